#include "lighting/effects.h"

namespace tessaron::lighting {

namespace {

constexpr EffectParams Make(bool speed, DirectionKind direction, ColourControl colour,
                            bool writes_multicolour) {
  EffectParams p;
  p.listed = true;
  p.speed = speed;
  p.direction = direction;
  p.colour = colour;
  p.writes_multicolour = writes_multicolour;
  return p;
}

using D = DirectionKind;
using C = ColourControl;

// Index = effect id 0..20.
constexpr std::array<EffectParams, 21> kEffects = [] {
  std::array<EffectParams, 21> t{};
  t[1] = t[2] = t[5] = Make(true, D::kLeftRight, C::kBreathing, true);
  t[3] = Make(true, D::kUpDown, C::kNone, false);
  t[4] = Make(false, D::kSpreadGather, C::kNone, false);
  t[6] = t[9] = t[10] = t[11] = t[12] = t[15] = Make(true, D::kNone, C::kBreathing, true);
  t[7] = Make(false, D::kNone, C::kReactive, false);
  t[8] = t[13] = Make(true, D::kNone, C::kNone, false);
  // Effect 14 ignores the multicolour switch but its selection still stores the flag, as the
  // other effects with a colour switch do, so byte 4 never holds a stale value.
  t[14] = Make(true, D::kNone, C::kNone, true);
  t[16] = Make(false, D::kNone, C::kReactiveRandom, true);
  t[17] = Make(false, D::kNone, C::kReactiveRandom, false);
  t[18] = Make(false, D::kNone, C::kNone, false);
  t[18].four_colour = true;
  t[20] = Make(false, D::kNone, C::kNone, false);
  t[20].user_modes = true;
  return t;
}();

constexpr EffectParams kUnlisted{};

}  // namespace

const EffectParams& ParamsOf(int effect) {
  if (effect < 0 || effect >= static_cast<int>(kEffects.size())) return kUnlisted;
  return kEffects[static_cast<size_t>(effect)];
}

bool EffectList::Contains(int effect) const {
  if (effect <= 0) return false;
  for (uint8_t id : ids) {
    if (id == effect) return true;
  }
  return false;
}

EffectMenu::EffectMenu(const EffectList& list) {
  for (uint8_t id : list.ids) {
    if (id != 0) m_ids.push_back(id);
  }
}

int EffectMenu::PositionOf(int effect) const {
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (m_ids[i] == effect) return static_cast<int>(i);
  }
  return -1;
}

int EffectMenu::IdAt(int position) const {
  if (position < 0 || position >= size()) return 0;
  return m_ids[static_cast<size_t>(position)];
}

}  // namespace tessaron::lighting
