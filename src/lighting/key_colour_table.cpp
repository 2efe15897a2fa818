#include "lighting/key_colour_table.h"

#include <algorithm>

namespace tessaron::lighting {

namespace {
size_t At(int profile, int colour_index) {
  return static_cast<size_t>(profile) * KeyColourTable::kSlotSize +
         static_cast<size_t>(colour_index) * 3;
}
bool Valid(int profile, int colour_index) {
  return profile >= 0 && profile < KeyColourTable::kProfiles && colour_index >= 0 &&
         colour_index < keys::kColourIndexCount;
}
}  // namespace

Colour KeyColourTable::Get(int profile, int colour_index) const {
  if (!Valid(profile, colour_index)) return 0;
  return ColourAt(&m_bytes[At(profile, colour_index)]);
}

void KeyColourTable::Set(int profile, int colour_index, Colour colour) {
  if (!Valid(profile, colour_index)) return;
  const auto rgb = RgbOf(colour);
  const size_t at = At(profile, colour_index);
  m_bytes[at] = rgb[0];
  m_bytes[at + 1] = rgb[1];
  m_bytes[at + 2] = rgb[2];
}

std::span<const uint8_t, KeyColourTable::kSlotSize> KeyColourTable::Slot(int profile) const {
  return std::span<const uint8_t, kSlotSize>(
      m_bytes.data() + At(std::clamp(profile, 0, kProfiles - 1), 0), kSlotSize);
}

std::span<uint8_t, KeyColourTable::kSlotSize> KeyColourTable::Slot(int profile) {
  return std::span<uint8_t, kSlotSize>(
      m_bytes.data() + At(std::clamp(profile, 0, kProfiles - 1), 0), kSlotSize);
}

int PaintButtonOfControl(int control_id) {
  if (control_id == keys::kFnButtonId) return kFnPaintButton;
  const int g = keys::GButtonNumber(control_id);
  if (g >= 0) return kFirstGPaintButton + g;
  const keys::KeyButton* button = keys::FindKeyButtonById(control_id);
  return button != nullptr ? button->position : -1;
}

int ControlOfPaintButton(int button) {
  if (button == kFnPaintButton) return keys::kFnButtonId;
  if (button >= kFirstGPaintButton && button < kFnPaintButton) {
    return keys::kGButtonIds[static_cast<size_t>(button - kFirstGPaintButton)];
  }
  if (button >= 0 && button < keys::kKeyButtonCount) {
    return keys::KeyButtons()[static_cast<size_t>(button)].control_id;
  }
  return -1;
}

uint8_t ColourIndexOfPaintButton(int button) {
  if (button == kFnPaintButton) return keys::kFnColourIndex;
  if (button >= kFirstGPaintButton) return keys::kGColourIndex;
  return keys::KeyButtons()[static_cast<size_t>(button)].colour_index;
}

bool FollowFlags::Get(int button, int profile) const {
  if (button < 0 || button >= kPaintButtonCount || profile < 0 || profile >= kProfileSlots) {
    return false;
  }
  return m_flags[static_cast<size_t>(button)][static_cast<size_t>(profile)];
}

void FollowFlags::Set(int button, int profile, bool follows) {
  if (button < 0 || button >= kPaintButtonCount || profile < 0 || profile >= kProfileSlots) return;
  m_flags[static_cast<size_t>(button)][static_cast<size_t>(profile)] = follows;
}

}  // namespace tessaron::lighting
