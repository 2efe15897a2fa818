#include "keys/key_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "keys/default_key_map.h"
#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "macros/macro_image.h"

namespace tessaron::keys {
namespace {

bool Offers(const std::vector<uint16_t>& keys, uint16_t code) {
  return std::find(keys.begin(), keys.end(), code) != keys.end();
}

TEST(KeyPicker, GroupsHandChecked) {
  struct Case {
    uint16_t code;
    KeyGroup group;
  };
  const Case cases[] = {
      {0x01E, KeyGroup::kLetters},      {0x02C, KeyGroup::kLetters},
      {0x002, KeyGroup::kDigits},       {0x00B, KeyGroup::kDigits},
      {0x03B, KeyGroup::kFunctionKeys}, {0x058, KeyGroup::kFunctionKeys},
      {0x02A, KeyGroup::kModifiers},    {0x138, KeyGroup::kModifiers},
      {0x15C, KeyGroup::kModifiers},    {0x147, KeyGroup::kNavigation},
      {0x150, KeyGroup::kNavigation},   {0x153, KeyGroup::kNavigation},
      {0x047, KeyGroup::kKeypad},       {0x11C, KeyGroup::kKeypad},
      {0x145, KeyGroup::kKeypad},       {0x037, KeyGroup::kKeypad},
      {0x120, KeyGroup::kMedia},        {0x16D, KeyGroup::kMedia},
      {0x15E, KeyGroup::kMedia},        {0x001, KeyGroup::kOther},
      {0x137, KeyGroup::kOther},        {0x00C, KeyGroup::kOther},
      {0x15D, KeyGroup::kOther},        {0x173, KeyGroup::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupOfKey(c.code), c.group) << std::hex << c.code;
}

// The keys the desktop keeps are the reason for the picker; they must all be there.
TEST(KeyPicker, OffersTheKeysThatCannotBePressedInTheWindow) {
  const std::vector<uint16_t> assignment = PickableKeys(PickerUse::kAssignment);
  const std::vector<uint16_t> macro = PickableKeys(PickerUse::kMacro);
  for (uint16_t code : {0x137, 0x15B, 0x15C, 0x15D, 0x038, 0x00F, 0x120, 0x12E, 0x130, 0x122}) {
    EXPECT_TRUE(Offers(assignment, code)) << std::hex << code;
    EXPECT_TRUE(Offers(macro, code)) << std::hex << code;
  }
  // The key map has no place for power keys; a macro has.
  for (uint16_t code : {0x15E, 0x15F, 0x163}) {
    EXPECT_FALSE(Offers(assignment, code)) << std::hex << code;
    EXPECT_TRUE(Offers(macro, code)) << std::hex << code;
  }
  // Each key once: the second Right Shift row is not a second key.
  EXPECT_FALSE(Offers(assignment, 0x136));
  EXPECT_EQ(std::set<uint16_t>(assignment.begin(), assignment.end()).size(), assignment.size());
}

// Every key offered for an assignment reaches the keyboard as that key: encoded into the key
// map and read back it is still the key (or a key with its usage), or the media entry.
TEST(KeyPicker, EveryOfferedKeyCanBeAssignedAndPlayedInAMacro) {
  const KeyMap& defaults = BuiltInDefaultKeyMap();
  for (uint16_t code : PickableKeys(PickerUse::kAssignment)) {
    // A key given itself is the default: put A on B.
    const int entry_number = code == 0x1E ? 0x30 : 0x1E;
    std::array<uint8_t, kLayerBytes> layer{};
    ResetLayer(layer);
    KeyEntry entry;
    const int media = MediaIndexOfKey(code);
    entry.type = media >= 0 ? kEntryMedia : kEntrySingleKey;
    entry.value = media >= 0 ? static_cast<uint32_t>(media) : code;
    entry.Write(layer.data() + entry_number * kEntrySize);
    const KeyMap map = EncodeKeyMap(layer, defaults, nullptr);
    std::array<uint8_t, kLayerBytes> back{};
    DecodeKeyMap(map.data(), defaults, back);
    const KeyEntry decoded = KeyEntry::Read(back.data() + entry_number * kEntrySize);
    EXPECT_EQ(decoded.type, entry.type) << std::hex << code;
    if (media >= 0) {
      EXPECT_EQ(decoded.value, entry.value) << std::hex << code;
    } else {
      EXPECT_EQ(KeyUsage(static_cast<uint16_t>(decoded.value)), KeyUsage(code)) << std::hex << code;
    }
  }
  for (uint16_t code : PickableKeys(PickerUse::kMacro)) {
    const auto words = macros::EncodeAction({0, code, macros::kPress});
    EXPECT_EQ(KeyUsage(macros::DecodeAction(words[0], words[1]).key_code), KeyUsage(code))
        << std::hex << code;
  }
}

}  // namespace
}  // namespace tessaron::keys
