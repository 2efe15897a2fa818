#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "keys/default_key_map.h"

// The key assignment table (4 layers of 512 entries of 16 bytes; layer n is keyboard profile
// n + 1, layer 3 the keyboard's default profile) and its conversion to and from the keyboard's
// 126-slot key maps.
namespace tessaron::keys {

inline constexpr int kLayerCount = 4;
inline constexpr int kDownloadedLayers = 3;
inline constexpr int kEntriesPerLayer = 512;
inline constexpr int kEntryCount = kLayerCount * kEntriesPerLayer;
inline constexpr size_t kEntrySize = 16;
inline constexpr size_t kLayerBytes = kEntriesPerLayer * kEntrySize;
inline constexpr size_t kTableBytes = kEntryCount * kEntrySize;
static_assert(kTableBytes == 32768);

// Entries 256..264 are G1..G9 of bank A, 265..273 the same keys of bank B.
inline constexpr int kGKeyFirstEntry = 256;
inline constexpr int kGKeysPerBank = 9;
inline constexpr uint16_t kGCodeBankA = 0x0301;
inline constexpr uint16_t kGCodeBankB = 0x1301;

enum EntryType : uint16_t {
  kEntryDefault = 0,
  kEntryDisabled = 1,
  kEntrySingleKey = 2,
  kEntryLaunch = 3,
  kEntryMacro = 4,
  kEntryStopMacro = 5,
  kEntryText = 6,
  kEntryMedia = 7,
  kEntryEditFunction = 8,
};
inline constexpr int kEditFunctionCount = 11;

// Byte positions of an entry.
namespace entry_field {
inline constexpr size_t kType = 0;
inline constexpr size_t kCode = 2;  // G code, or the loop count of a macro entry
inline constexpr size_t kValue = 4;
inline constexpr size_t kMarked = 8;  // colour-keys mode mark, by button position
inline constexpr size_t kReserved = 12;
}  // namespace entry_field

struct KeyEntry {
  uint16_t type = 0;
  uint16_t code = 0;
  uint32_t value = 0;
  uint32_t marked = 0;
  uint32_t reserved = 0;

  static KeyEntry Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
  bool operator==(const KeyEntry&) const = default;
};

using LayerBytes = std::span<uint8_t, kLayerBytes>;
using ConstLayerBytes = std::span<const uint8_t, kLayerBytes>;
using TableBytes = std::span<uint8_t, kTableBytes>;

// All zero except the G codes of layer 0.
void ResetTable(TableBytes table);
// All zero except the G codes.
void ResetLayer(LayerBytes layer);

// The key a slot code of the default key map stands for; 0 when the slot has no key.
uint16_t SlotKey(const uint8_t* slot);

// The 0-based position in the keyboard's macro area of the macro with an id.
using MacroPositionOf = std::function<uint8_t(uint32_t macro_id)>;

// The key map of a layer: the default map with the slot of every key that the layer assigns
// replaced. Entries of unknown type, and media indices outside the media list, keep the default.
KeyMap EncodeKeyMap(ConstLayerBytes layer, const KeyMap& default_map,
                    const MacroPositionOf& position_of);
// A freshly reset layer filled from a key map the keyboard reported (kKeyMapWireSize bytes).
void DecodeKeyMap(const uint8_t* key_map, const KeyMap& default_map, LayerBytes layer);

}  // namespace tessaron::keys
