#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaron::lighting {

inline constexpr int kUserModeEffect = 20;

enum class DirectionKind { kNone, kLeftRight, kUpDown, kSpreadGather };

// Which colour controls an effect offers.
enum class ColourControl {
  kNone,
  kBreathing,       // colour button with the multicolour switch
  kReactive,        // reactive colour button, no switch
  kReactiveRandom,  // reactive colour button with the random switch
};

// The parameter set of one effect: which controls the panel shows, and which record bytes
// selecting the effect writes (byte 0 always, byte 4 when writes_multicolour).
struct EffectParams {
  bool listed = false;  // false: no controls at all, no preview, selecting writes nothing
  bool speed = false;
  DirectionKind direction = DirectionKind::kNone;
  ColourControl colour = ColourControl::kNone;
  bool four_colour = false;
  bool user_modes = false;
  bool writes_multicolour = false;
};

// The parameter set of any id; ids outside 1..18 and 20 give the unlisted set.
const EffectParams& ParamsOf(int effect);

// The effect ids the keyboard offers: bytes 12..43 of its device block; 0 is an empty slot.
struct EffectList {
  static constexpr size_t kSlots = 32;
  std::array<uint8_t, kSlots> ids{};

  void Clear() { ids.fill(0); }
  bool Contains(int effect) const;
};

// The effect combo box's entries: the non-zero ids of an EffectList, in order.
class EffectMenu {
 public:
  EffectMenu() = default;
  explicit EffectMenu(const EffectList& list);

  int size() const { return static_cast<int>(m_ids.size()); }
  // The first position carrying the id, or -1.
  int PositionOf(int effect) const;
  // The id at a position, or 0 when there is no such position.
  int IdAt(int position) const;

 private:
  std::vector<int> m_ids;
};

}  // namespace tessaron::lighting
