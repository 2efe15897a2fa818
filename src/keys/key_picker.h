#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// The keys a user can choose by name instead of pressing them: keys the desktop keeps for itself
// (Print Screen, Super, media and power keys) never reach a window, so the assignment dialog and
// the macro editor offer every key the key tables know, grouped.
namespace tessaron::keys {

enum class KeyGroup : uint8_t {
  kLetters,
  kDigits,
  kFunctionKeys,
  kModifiers,
  kNavigation,
  kKeypad,
  kMedia,
  kOther,
};
inline constexpr std::array<KeyGroup, 8> kKeyGroups = {
    KeyGroup::kLetters,    KeyGroup::kDigits, KeyGroup::kFunctionKeys, KeyGroup::kModifiers,
    KeyGroup::kNavigation, KeyGroup::kKeypad, KeyGroup::kMedia,        KeyGroup::kOther};

// The language id of a group's heading.
std::string_view KeyGroupNameId(KeyGroup group);
KeyGroup GroupOfKey(uint16_t key_code);

enum class PickerUse {
  // A key's assignment: keys the key map can hold (keyboard usages and modifiers) and the media
  // keys, which the dialog stores as media entries.
  kAssignment,
  // A macro action: every key with a usage the macro image can carry.
  kMacro,
};
// The keys offered, each key once (the first row of a key id), in table order.
std::vector<uint16_t> PickableKeys(PickerUse use);
// The media list's index of a media key; -1 for any other key.
int MediaIndexOfKey(uint16_t key_code);

}  // namespace tessaron::keys
