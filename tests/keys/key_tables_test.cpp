#include "keys/key_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "keys/default_key_map.h"
#include "keys/english_texts.h"
#include "keys/key_assignment.h"

namespace tessaron::keys {
namespace {

TEST(KeyTable, PopulatedRowsAndIndexRoundTrip) {
  int populated = 0;
  for (size_t i = 0; i < kKeyTableSize; ++i) {
    const KeyRecord& record = KeyTable()[i];
    if (record.key_id != kNoKeyId) {
      ++populated;
      EXPECT_NE(record.english[0], '\0') << i;
    } else {
      EXPECT_STREQ(record.english, "") << i;
      EXPECT_EQ(record.function, 0) << i;
    }
    EXPECT_EQ(KeyCodeToIndex(KeyIndexToCode(static_cast<uint16_t>(i))), i);
  }
  EXPECT_EQ(populated, 155);
}

TEST(KeyTable, Conversions) {
  EXPECT_EQ(KeyCodeToIndex(0x145), 0xC5);
  EXPECT_EQ(KeyIndexToCode(0xC5), 0x145);
  EXPECT_EQ(KeyCodeToIndex(0x045), 0x45);
  EXPECT_EQ(KeyTable()[0x45].function, 0x48);
  EXPECT_EQ(KeyIndexToCode(0x7F), 0x7F);
  EXPECT_EQ(KeyIndexToCode(0x80), 0x100);
  EXPECT_EQ(KeyCodeFromKeyId(0x0067), 0x036);  // both Right Shift rows share the id
  EXPECT_EQ(KeyIdFromKeyCode(0x136), 0x0067);
  EXPECT_EQ(KeyCodeFromKeyId(0x0000), 0x01E);
  EXPECT_EQ(KeyCodeFromKeyId(0x7000), 0);
  EXPECT_EQ(ModifierBitToKeyCode(0x22), 0x02A);
  EXPECT_EQ(ModifierBitToKeyCode(0x80), 0x15C);
  EXPECT_EQ(ModifierBitToKeyCode(0x00), 0);
  EXPECT_EQ(IsMakeOnlyKey(0x137), 1);
  EXPECT_EQ(IsMakeOnlyKey(0x071), 1);
  EXPECT_EQ(IsMakeOnlyKey(0x045), 0);
  EXPECT_EQ(IsMediaKey(0x130), 1);
  EXPECT_EQ(IsMediaKey(0x174), 0);  // Zoom- is a software function, not a media key
}

TEST(KeyTable, Usages) {
  struct Case {
    uint16_t key;
    UsagePair usage;
  };
  const Case to_usage[] = {
      {0x01E, {7, 0x04}},    {0x174, {12, 0}},  // Zoom-: consumer entry without a usage
      {0x130, {12, 0xE9}},   {0x15E, {1, 0x81}},
      {0x054, {0, 0}},       {0x055, {0, 0}},   // Sys Req has no function; 0x55 is empty
      {0x146, {7, 0x48}},    {0x171, {7, 0xF1}},
  };
  for (const Case& c : to_usage) EXPECT_EQ(KeyUsage(c.key), c.usage) << std::hex << c.key;

  const Case from_usage[] = {
      {0x130, {12, 0x00E9}}, {0, {12, 0x0999}}, {0, {1, 0x0084}}, {0x15F, {1, 0x82}},
      {0x045, {7, 0x48}},  // Pause wins over Break
      {0x036, {7, 0xE5}},  // the lower Right Shift row wins
      {0, {7, 0}},         {0, {7, 0x104}}, {0, {9, 1}},
  };
  for (const Case& c : from_usage) {
    EXPECT_EQ(KeyFromUsage(c.usage), c.key) << c.usage.page << ":" << std::hex << c.usage.usage;
  }
}

TEST(KeyTable, VirtualKeysAndEvents) {
  const std::pair<uint8_t, uint16_t> vks[] = {
      {0x0D, 0x01C}, {0xA1, 0x036}, {0x2C, 0x137}, {0x10, 0x02A}, {0x11, 0x01D},
      {0x12, 0x038}, {0x01, 0},     {0x88, 0},     {0xFF, 0},     {0x41, 0x01E},
  };
  for (auto [vk, key] : vks) EXPECT_EQ(KeyCodeFromVk(vk), key) << std::hex << int(vk);

  constexpr uint32_t kExtended = 1u << 24;
  auto scan = [](uint32_t code) { return code << 16; };
  struct Case {
    uint8_t vk;
    uint32_t lparam;
    uint16_t key;
  };
  const Case events[] = {
      {0x10, scan(0x36), 0x036},
      {0x0D, scan(0x1C) | kExtended, 0x11C},
      {0x24, scan(0x47), 0x047},              // numeric-pad 7 with Num Lock off
      {0x24, scan(0x47) | kExtended, 0x147},  // the Home key
      {0x41, 0, 0x01E},                       // no scan code: from the virtual key
      {0xFF, scan(0x70), 0x070},              // no virtual key: from the scan code
      {0x41, scan(0x30), 0x01E},              // scan code of another key: the virtual key wins
  };
  for (const Case& c : events) {
    EXPECT_EQ(KeyCodeFromEvent(c.vk, c.lparam), c.key) << std::hex << int(c.vk) << " " << c.lparam;
  }
}

TEST(KeyTable, NamesUseTheLanguageAndAFormatThatCannotMisbehave) {
  EnglishTextSource english;
  EXPECT_EQ(KeyName(0x01E, english), "A");
  EXPECT_EQ(KeyName(0x148, english), "↑");
  EXPECT_EQ(KeyName(0x055, english), "Unknown Key: 055");
  EXPECT_EQ(KeyName(0x064, english), "Unknown Key: 064");  // F13 has no name id
  EXPECT_EQ(KeyName(0x00E, english, 5), "Back");
  EXPECT_EQ(KeyName(0x148, english, 1), "");
  EXPECT_EQ(KeyNameFromKeyId(0x0067, english), "Right Shift");
  EXPECT_EQ(KeyNameFromKeyId(0x8030, english), "");  // F13: no name, no fallback
  EXPECT_EQ(KeyNameFromKeyId(0x7000, english), "");

  // A language file whose text is empty falls back; one whose format is hostile is shown safely.
  english.Set("IDS_KEYBOARD_A", "");
  english.Set(std::string(kUnknownKeyFormatId), "%s%n %08X %x %d%");
  EXPECT_EQ(KeyName(0x01E, english), "%s%n 0000001E %x %d%");
}

// The built-in default key map, slot by slot, by the English text of the key each slot stands
// for ("" where the slot has no key).
TEST(DefaultKeyMap, SlotsNameTheExpectedKeys) {
  const char* const layout[kKeyMapSlots] = {
      "", "", "", "", "", "", "", "",
      "Esc", "`", "Tab", "Caps Lock", "Shift", "Ctrl", "", "",
      "F1", "1", "Q", "A", "Z", "Win", "", "",
      "F2", "2", "W", "S", "X", "Alt", "", "",
      "F3", "3", "E", "D", "C", "Space", "Print Screen", "",
      "F4", "4", "R", "F", "V", "Right Alt", "Scroll Lock", "",
      "F5", "5", "T", "G", "B", "", "=", "",
      "F6", "6", "Y", "H", "N", "App", "Pause", "",
      "F7", "7", "U", "J", "M", "Right Ctrl", "Insert", "",
      "F8", "8", "I", "K", ",", "←", "Home", "",
      "F9", "9", "O", "L", ".", "↓", "Page Up", "",
      "F10", "0", "P", ";", "/", "↑", "Delete", "",
      "F11", "-", "[", "'", "Right Shift", "→", "End", "",
      "F12", "=", "]", "\\", "Enter", "Backspace", "Page Down", "",
      "Prev Track", "Num Lock", "Num 7", "Num 4", "Num 1", "Num 0", "Num -", "",
      "Play/Pause", "Num /", "Num 8", "Num 5", "Num 2", "Num .",
  };
  const KeyMap& map = BuiltInDefaultKeyMap();
  for (size_t s = 0; s < kKeyMapSlots; ++s) {
    const uint16_t key = SlotKey(map.data() + 3 * s);
    EXPECT_STREQ(key == 0 ? "" : KeyTable()[KeyCodeToIndex(key)].english, layout[s]) << "slot " << s;
  }
  EXPECT_EQ(map[378], 0x02);
  EXPECT_EQ(map[379], 0x63);
  const uint8_t stop[] = {0x05, 0x02, 0x02};
  EXPECT_TRUE(std::equal(stop, stop + 3, map.data() + 3 * 53));
}

}  // namespace
}  // namespace tessaron::keys
