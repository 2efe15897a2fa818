#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keys/key_buttons.h"
#include "lighting/lighting_record.h"

namespace tessaron::lighting {

// The host copy of the keyboard's per-key colours: one 512-byte slot per profile, colour index k
// at k x 3 (R, G, B). Only indices 0..125 carry colours; the rest of a slot is padding.
class KeyColourTable {
 public:
  static constexpr size_t kSlotSize = 512;
  static constexpr int kProfiles = 3;

  Colour Get(int profile, int colour_index) const;
  void Set(int profile, int colour_index, Colour colour);
  // The slot of profile 0..2 (other values are taken as the nearest of them).
  std::span<const uint8_t, kSlotSize> Slot(int profile) const;
  std::span<uint8_t, kSlotSize> Slot(int profile);
  const std::array<uint8_t, kProfiles * kSlotSize>& bytes() const { return m_bytes; }

 private:
  std::array<uint8_t, kProfiles * kSlotSize> m_bytes{};
};

// The buttons that carry a per-key colour and a follow flag: the 104 key buttons in table order,
// then G1..G9, then Fn.
inline constexpr int kPaintButtonCount = keys::kKeyButtonCount + keys::kGButtonCount + 1;
inline constexpr int kFirstGPaintButton = keys::kKeyButtonCount;
inline constexpr int kFnPaintButton = kPaintButtonCount - 1;

// The paint button of a control id (key button, G button or Fn), or -1.
int PaintButtonOfControl(int control_id);
int ControlOfPaintButton(int button);
uint8_t ColourIndexOfPaintButton(int button);

// Per button and profile slot 0..3: the key follows that profile's base colour.
class FollowFlags {
 public:
  static constexpr int kProfileSlots = 4;
  bool Get(int button, int profile) const;
  void Set(int button, int profile, bool follows);

 private:
  std::array<std::array<bool, kProfileSlots>, kPaintButtonCount> m_flags{};
};

// What the on-screen keys show, per colour index 0..125: a colour, or kShowFace for the key's
// normal face picture.
inline constexpr Colour kShowFace = 0xFF000000u;
using KeyColourView = std::array<Colour, keys::kColourIndexCount>;

}  // namespace tessaron::lighting
