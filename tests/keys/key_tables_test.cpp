#include "keys/key_tables.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <map>
#include <set>
#include <string>

#include "keys/default_key_map.h"
#include "keys/english_texts.h"
#include "keys/key_assignment.h"
#include "keys/key_capture.h"

namespace tessaron::keys {
namespace {

// Every key a keyboard can send, by its kernel name: the set-1 scan code it must become, the
// usage the keyboard sends for it (HID usage tables: page 7 keyboard, 12 consumer, 1 generic
// desktop; page 0 where the key table gives it no function), and its English name. Written from
// the kernel header and the usage tables, not from the key table.
struct KernelKey {
  uint16_t evdev;
  const char* kernel_name;
  uint16_t set1;
  UsagePair usage;
  const char* english;
};
// clang-format off
#define K(name, set1, page, usage, english) {name, #name, set1, {page, usage}, english}
const KernelKey kKernelKeys[] = {
    K(KEY_ESC, 0x01, 7, 0x29, "Esc"),           K(KEY_1, 0x02, 7, 0x1E, "1"),
    K(KEY_2, 0x03, 7, 0x1F, "2"),               K(KEY_3, 0x04, 7, 0x20, "3"),
    K(KEY_4, 0x05, 7, 0x21, "4"),               K(KEY_5, 0x06, 7, 0x22, "5"),
    K(KEY_6, 0x07, 7, 0x23, "6"),               K(KEY_7, 0x08, 7, 0x24, "7"),
    K(KEY_8, 0x09, 7, 0x25, "8"),               K(KEY_9, 0x0A, 7, 0x26, "9"),
    K(KEY_0, 0x0B, 7, 0x27, "0"),               K(KEY_MINUS, 0x0C, 7, 0x2D, "-"),
    K(KEY_EQUAL, 0x0D, 7, 0x2E, "="),           K(KEY_BACKSPACE, 0x0E, 7, 0x2A, "Backspace"),
    K(KEY_TAB, 0x0F, 7, 0x2B, "Tab"),           K(KEY_Q, 0x10, 7, 0x14, "Q"),
    K(KEY_W, 0x11, 7, 0x1A, "W"),               K(KEY_E, 0x12, 7, 0x08, "E"),
    K(KEY_R, 0x13, 7, 0x15, "R"),               K(KEY_T, 0x14, 7, 0x17, "T"),
    K(KEY_Y, 0x15, 7, 0x1C, "Y"),               K(KEY_U, 0x16, 7, 0x18, "U"),
    K(KEY_I, 0x17, 7, 0x0C, "I"),               K(KEY_O, 0x18, 7, 0x12, "O"),
    K(KEY_P, 0x19, 7, 0x13, "P"),               K(KEY_LEFTBRACE, 0x1A, 7, 0x2F, "["),
    K(KEY_RIGHTBRACE, 0x1B, 7, 0x30, "]"),      K(KEY_ENTER, 0x1C, 7, 0x28, "Enter"),
    K(KEY_LEFTCTRL, 0x1D, 7, 0xE0, "Ctrl"),     K(KEY_A, 0x1E, 7, 0x04, "A"),
    K(KEY_S, 0x1F, 7, 0x16, "S"),               K(KEY_D, 0x20, 7, 0x07, "D"),
    K(KEY_F, 0x21, 7, 0x09, "F"),               K(KEY_G, 0x22, 7, 0x0A, "G"),
    K(KEY_H, 0x23, 7, 0x0B, "H"),               K(KEY_J, 0x24, 7, 0x0D, "J"),
    K(KEY_K, 0x25, 7, 0x0E, "K"),               K(KEY_L, 0x26, 7, 0x0F, "L"),
    K(KEY_SEMICOLON, 0x27, 7, 0x33, ";"),       K(KEY_APOSTROPHE, 0x28, 7, 0x34, "'"),
    K(KEY_GRAVE, 0x29, 7, 0x35, "`"),           K(KEY_LEFTSHIFT, 0x2A, 7, 0xE1, "Shift"),
    K(KEY_BACKSLASH, 0x2B, 7, 0x31, "\\"),      K(KEY_Z, 0x2C, 7, 0x1D, "Z"),
    K(KEY_X, 0x2D, 7, 0x1B, "X"),               K(KEY_C, 0x2E, 7, 0x06, "C"),
    K(KEY_V, 0x2F, 7, 0x19, "V"),               K(KEY_B, 0x30, 7, 0x05, "B"),
    K(KEY_N, 0x31, 7, 0x11, "N"),               K(KEY_M, 0x32, 7, 0x10, "M"),
    K(KEY_COMMA, 0x33, 7, 0x36, ","),           K(KEY_DOT, 0x34, 7, 0x37, "."),
    K(KEY_SLASH, 0x35, 7, 0x38, "/"),           K(KEY_RIGHTSHIFT, 0x36, 7, 0xE5, "Right Shift"),
    K(KEY_KPASTERISK, 0x37, 7, 0x55, "Num *"),  K(KEY_LEFTALT, 0x38, 7, 0xE2, "Alt"),
    K(KEY_SPACE, 0x39, 7, 0x2C, "Space"),       K(KEY_CAPSLOCK, 0x3A, 7, 0x39, "Caps Lock"),
    K(KEY_F1, 0x3B, 7, 0x3A, "F1"),             K(KEY_F2, 0x3C, 7, 0x3B, "F2"),
    K(KEY_F3, 0x3D, 7, 0x3C, "F3"),             K(KEY_F4, 0x3E, 7, 0x3D, "F4"),
    K(KEY_F5, 0x3F, 7, 0x3E, "F5"),             K(KEY_F6, 0x40, 7, 0x3F, "F6"),
    K(KEY_F7, 0x41, 7, 0x40, "F7"),             K(KEY_F8, 0x42, 7, 0x41, "F8"),
    K(KEY_F9, 0x43, 7, 0x42, "F9"),             K(KEY_F10, 0x44, 7, 0x43, "F10"),
    K(KEY_NUMLOCK, 0x145, 7, 0x53, "Num Lock"), K(KEY_SCROLLLOCK, 0x46, 7, 0x47, "Scroll Lock"),
    K(KEY_KP7, 0x47, 7, 0x5F, "Num 7"),         K(KEY_KP8, 0x48, 7, 0x60, "Num 8"),
    K(KEY_KP9, 0x49, 7, 0x61, "Num 9"),         K(KEY_KPMINUS, 0x4A, 7, 0x56, "Num -"),
    K(KEY_KP4, 0x4B, 7, 0x5C, "Num 4"),         K(KEY_KP5, 0x4C, 7, 0x5D, "Num 5"),
    K(KEY_KP6, 0x4D, 7, 0x5E, "Num 6"),         K(KEY_KPPLUS, 0x4E, 7, 0x57, "Num +"),
    K(KEY_KP1, 0x4F, 7, 0x59, "Num 1"),         K(KEY_KP2, 0x50, 7, 0x5A, "Num 2"),
    K(KEY_KP3, 0x51, 7, 0x5B, "Num 3"),         K(KEY_KP0, 0x52, 7, 0x62, "Num 0"),
    K(KEY_KPDOT, 0x53, 7, 0x63, "Num ."),       K(KEY_102ND, 0x56, 7, 0x64, "K45"),
    K(KEY_F11, 0x57, 7, 0x44, "F11"),           K(KEY_F12, 0x58, 7, 0x45, "F12"),
    K(KEY_RO, 0x73, 7, 0x87, "K56"),            K(KEY_HENKAN, 0x79, 7, 0x8A, "CHG (132)"),
    K(KEY_KATAKANAHIRAGANA, 0x70, 7, 0x88, "ROMA (133)"),
    K(KEY_MUHENKAN, 0x7B, 7, 0x8B, "N-CHG (131)"),
    K(KEY_KPENTER, 0x11C, 7, 0x58, "Num Enter"), K(KEY_RIGHTCTRL, 0x11D, 7, 0xE4, "Right Ctrl"),
    K(KEY_KPSLASH, 0x135, 7, 0x54, "Num /"),    K(KEY_SYSRQ, 0x137, 7, 0x46, "Print Screen"),
    K(KEY_RIGHTALT, 0x138, 7, 0xE6, "Right Alt"), K(KEY_HOME, 0x147, 7, 0x4A, "Home"),
    K(KEY_UP, 0x148, 7, 0x52, "↑"),             K(KEY_PAGEUP, 0x149, 7, 0x4B, "Page Up"),
    K(KEY_LEFT, 0x14B, 7, 0x50, "←"),           K(KEY_RIGHT, 0x14D, 7, 0x4F, "→"),
    K(KEY_END, 0x14F, 7, 0x4D, "End"),          K(KEY_DOWN, 0x150, 7, 0x51, "↓"),
    K(KEY_PAGEDOWN, 0x151, 7, 0x4E, "Page Down"), K(KEY_INSERT, 0x152, 7, 0x49, "Insert"),
    K(KEY_DELETE, 0x153, 7, 0x4C, "Delete"),    K(KEY_PAUSE, 0x45, 7, 0x48, "Pause"),
    K(KEY_KPCOMMA, 0x7E, 7, 0x85, "K107"),      K(KEY_HANGEUL, 0x72, 7, 0x90, "KR"),
    K(KEY_HANJA, 0x71, 7, 0x91, "KL"),          K(KEY_YEN, 0x7D, 7, 0x89, "K14"),
    K(KEY_LEFTMETA, 0x15B, 7, 0xE3, "Win"),     K(KEY_RIGHTMETA, 0x15C, 7, 0xE7, "Right Win"),
    K(KEY_COMPOSE, 0x15D, 7, 0x65, "App"),      K(KEY_F13, 0x64, 0, 0, "F13"),
    K(KEY_MUTE, 0x120, 12, 0xE2, "Mute"),       K(KEY_VOLUMEDOWN, 0x12E, 12, 0xEA, "V-"),
    K(KEY_VOLUMEUP, 0x130, 12, 0xE9, "V+"),     K(KEY_PLAYPAUSE, 0x122, 12, 0xCD, "Play/Pause"),
    K(KEY_STOPCD, 0x124, 12, 0xB7, "Stop Play"), K(KEY_PREVIOUSSONG, 0x110, 12, 0xB6, "Prev Track"),
    K(KEY_NEXTSONG, 0x119, 12, 0xB5, "Next Track"), K(KEY_CONFIG, 0x16D, 12, 0x183, "Media Player"),
    K(KEY_MEDIA, 0x16D, 12, 0x183, "Media Player"), K(KEY_MAIL, 0x16C, 12, 0x18A, "Mail"),
    K(KEY_CALC, 0x121, 12, 0x192, "Calc"),      K(KEY_COMPUTER, 0x16B, 12, 0x194, "My PC"),
    K(KEY_SEARCH, 0x165, 12, 0x221, "WWW Search"), K(KEY_HOMEPAGE, 0x132, 12, 0x223, "WWW Home"),
    K(KEY_BACK, 0x16A, 12, 0x224, "WWW Back"),  K(KEY_FORWARD, 0x169, 12, 0x225, "WWW Forward"),
    K(KEY_STOP, 0x168, 12, 0x226, "WWW Stop"),  K(KEY_REFRESH, 0x167, 12, 0x227, "WWW Refresh"),
    K(KEY_BOOKMARKS, 0x166, 12, 0x22A, "WWW Favorite"),
    K(KEY_POWER, 0x15E, 1, 0x81, "Power"),      K(KEY_SLEEP, 0x15F, 1, 0x82, "Sleep"),
    K(KEY_WAKEUP, 0x163, 1, 0x83, "Wake"),
};
// clang-format on
#undef K

TEST(KeyTable, EveryKernelKeyBecomesItsScanCodeUsageAndName) {
  std::set<uint16_t> listed;
  for (const KernelKey& k : kKernelKeys) {
    listed.insert(k.evdev);
    EXPECT_EQ(SetOneCodeFromEvdev(k.evdev), k.set1) << k.kernel_name;
    EXPECT_EQ(KeyUsage(k.set1), k.usage) << k.kernel_name;
    EXPECT_STREQ(KeyTable()[KeyCodeToIndex(k.set1)].english, k.english) << k.kernel_name;
  }
  // No other kernel key turns into a key of the table (a Print command key is no Print Screen).
  for (uint16_t evdev = 0; evdev < 0x300; ++evdev) {
    if (listed.count(evdev) == 0) {
      EXPECT_EQ(SetOneCodeFromEvdev(evdev), 0) << "evdev " << evdev;
    }
  }
  EXPECT_EQ(SetOneCodeFromEvdev(KEY_PRINT), 0);
}

// Every key of the table that the keyboard itself sends (it has a keyboard-page, consumer or
// system usage) can be reached from a kernel key, so capture and labels can find it.
TEST(KeyTable, EveryKeyWithAUsageHasAKernelKey) {
  std::set<uint16_t> reached;
  for (const KernelKey& k : kKernelKeys) reached.insert(k.set1);
  for (size_t i = 0; i < kKeyTableSize; ++i) {
    const uint16_t code = KeyIndexToCode(static_cast<uint16_t>(i));
    const UsagePair usage = KeyUsage(code);
    // Mouse buttons sit on the keyboard page with usages above the keyboard's last key.
    if (usage.page == kPageNone || usage.usage == 0 ||
        (usage.page == kPageKeyboard && usage.usage > 0xE7)) {
      continue;
    }
    // Break and Pause share a usage; the second Right Shift row is the first's.
    if (code == 0x146 || code == 0x136) continue;
    EXPECT_EQ(reached.count(code), 1u) << std::hex << code << " " << KeyTable()[i].english;
  }
}

// The media list and the consumer table must agree with each other and with the keys.
TEST(KeyTable, MediaListMatchesTheConsumerUsagesOfItsKeys) {
  for (const MediaFunction& media : MediaList()) {
    EXPECT_EQ(KeyUsage(media.key_code), (UsagePair{kPageConsumer, media.consumer_usage}))
        << media.english;
    EXPECT_STREQ(KeyTable()[KeyCodeToIndex(media.key_code)].english, media.english);
    EXPECT_EQ(IsMediaKey(media.key_code), 1) << media.english;
  }
  // Hand-checked: first and last consumer function codes.
  EXPECT_EQ(ConsumerTable()[0], 0x00E9);   // Volume Increment
  EXPECT_EQ(ConsumerTable()[17], 0x00B5);  // Scan Next Track
  EXPECT_EQ(ConsumerTable()[18], 0);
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
      {0x01E, {7, 0x04}},  {0x174, {12, 0}},  // Zoom-: consumer entry without a usage
      {0x130, {12, 0xE9}}, {0x15E, {1, 0x81}},
      {0x054, {0, 0}},     {0x055, {0, 0}},  // Sys Req has no function; 0x55 is empty
      {0x146, {7, 0x48}},  {0x171, {7, 0xF1}},
  };
  for (const Case& c : to_usage) EXPECT_EQ(KeyUsage(c.key), c.usage) << std::hex << c.key;

  const Case from_usage[] = {
      {0x130, {12, 0x00E9}}, {0, {12, 0x0999}},  {0, {1, 0x0084}},
      {0x15F, {1, 0x82}},    {0x045, {7, 0x48}},  // Pause wins over Break
      {0x036, {7, 0xE5}},                         // the lower Right Shift row wins
      {0, {7, 0}},           {0, {7, 0x104}},    {0, {9, 1}},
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
  // clang-format off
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
  // clang-format on
  const KeyMap& map = BuiltInDefaultKeyMap();
  for (size_t s = 0; s < kKeyMapSlots; ++s) {
    const uint16_t key = SlotKey(map.data() + 3 * s);
    EXPECT_STREQ(key == 0 ? "" : KeyTable()[KeyCodeToIndex(key)].english, layout[s])
        << "slot " << s;
  }
  EXPECT_EQ(map[378], 0x02);
  EXPECT_EQ(map[379], 0x63);
  const uint8_t stop[] = {0x05, 0x02, 0x02};
  EXPECT_TRUE(std::equal(stop, stop + 3, map.data() + 3 * 53));
}

}  // namespace
}  // namespace tessaron::keys
