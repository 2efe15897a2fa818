#include "keys/key_picker.h"

#include <algorithm>
#include <set>

#include "keys/key_tables.h"

namespace tessaron::keys {

std::string_view KeyGroupNameId(KeyGroup group) {
  switch (group) {
    case KeyGroup::kLetters:
      return "IDS_KEY_GROUP_LETTERS";
    case KeyGroup::kDigits:
      return "IDS_KEY_GROUP_DIGITS";
    case KeyGroup::kFunctionKeys:
      return "IDS_KEY_GROUP_FUNCTION";
    case KeyGroup::kModifiers:
      return "IDS_KEY_GROUP_MODIFIERS";
    case KeyGroup::kNavigation:
      return "IDS_KEY_GROUP_NAVIGATION";
    case KeyGroup::kKeypad:
      return "IDS_KEY_GROUP_KEYPAD";
    case KeyGroup::kMedia:
      return "IDS_KEY_GROUP_MEDIA";
    case KeyGroup::kOther:
      return "IDS_KEY_GROUP_OTHER";
  }
  return "IDS_KEY_GROUP_OTHER";
}

KeyGroup GroupOfKey(uint16_t key_code) {
  const KeyRecord& record = KeyTable()[KeyCodeToIndex(key_code)];
  if (record.label_kind == kLabelLetter) return KeyGroup::kLetters;
  if (key_code >= 0x02 && key_code <= 0x0B) return KeyGroup::kDigits;
  if ((key_code >= 0x3B && key_code <= 0x44) || key_code == 0x57 || key_code == 0x58 ||
      key_code == 0x64) {
    return KeyGroup::kFunctionKeys;
  }
  if (ModifierBitOfKeyCode(key_code) != 0 || key_code == 0x136) return KeyGroup::kModifiers;
  if (key_code >= 0x147 && key_code <= 0x153) return KeyGroup::kNavigation;
  if (record.label_kind == kLabelNumPadNavigation || key_code == 0x037 || key_code == 0x04A ||
      key_code == 0x04E || key_code == 0x11C || key_code == 0x135 || key_code == 0x145) {
    return KeyGroup::kKeypad;
  }
  const UsagePair usage = KeyUsage(key_code);
  if (usage.page == kPageConsumer || usage.page == kPageGenericDesktop) return KeyGroup::kMedia;
  return KeyGroup::kOther;
}

int MediaIndexOfKey(uint16_t key_code) {
  const auto& media = MediaList();
  for (size_t i = 0; i < media.size(); ++i) {
    if (media[i].key_code == key_code) return static_cast<int>(i);
  }
  return -1;
}

std::vector<uint16_t> PickableKeys(PickerUse use) {
  std::vector<uint16_t> keys;
  std::set<uint16_t> ids;
  for (size_t i = 0; i < kKeyTableSize; ++i) {
    const KeyRecord& record = KeyTable()[i];
    if (record.key_id == kNoKeyId || !ids.insert(record.key_id).second) continue;
    const uint16_t code = KeyIndexToCode(static_cast<uint16_t>(i));
    const UsagePair usage = KeyUsage(code);
    bool offered = false;
    if (use == PickerUse::kAssignment) {
      offered = (usage.page == kPageKeyboard && usage.usage != 0) ||
                ModifierBitOfKeyCode(code) != 0 || MediaIndexOfKey(code) >= 0;
    } else {
      offered = usage.page != kPageNone && usage.usage != 0;
    }
    if (offered) keys.push_back(code);
  }
  return keys;
}

}  // namespace tessaron::keys
