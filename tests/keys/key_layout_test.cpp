#include "keys/key_layout.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include "keys/english_texts.h"

namespace tessaron::keys {
namespace {

// Keymaps built from names as a desktop would name them; no desktop needed. The expected
// legends are those printed on the keycaps of each layout.
TEST(KeyLayout, LegendsFollowTheLayoutByKeyPosition) {
  struct Case {
    const char* layout;
    uint16_t key_code;
    LayoutLegend legend;
    const char* where;
  };
  const Case cases[] = {
      {"us", 0x015, {"Y", ""}, "Y"},
      {"us", 0x027, {";", ":"}, "semicolon"},
      {"us", 0x002, {"1", "!"}, "1"},
      {"de", 0x015, {"Z", ""}, "US Y"},
      {"de", 0x02C, {"Y", ""}, "US Z"},
      {"de", 0x027, {"\u00D6", ""}, "US semicolon"},
      {"de", 0x00C, {"\u00DF", "?"}, "US minus"},
      {"de", 0x00D, {"\u00B4", "`"}, "US equals: dead accents"},
      {"de", 0x029, {"^", "\u00B0"}, "US grave"},
      {"de", 0x003, {"2", "\""}, "2"},
      {"de", 0x056, {"<", ">"}, "the 102nd key"},
      {"fr", 0x010, {"A", ""}, "US Q"},
      {"fr", 0x01E, {"Q", ""}, "US A"},
      {"fr", 0x011, {"Z", ""}, "US W"},
      {"fr", 0x027, {"M", ""}, "US semicolon"},
      {"fr", 0x032, {",", "?"}, "US M"},
      {"fr", 0x002, {"&", "1"}, "1"},
      {"fr", 0x003, {"\u00E9", "2"}, "2"},
      {"fr", 0x01A, {"^", "\u00A8"}, "US left bracket: dead keys"},
      // Keys whose caps do not change with the layout keep the language's names.
      {"de", 0x03B, {}, "F1"},
      {"de", 0x039, {}, "Space"},
      {"de", 0x047, {}, "keypad 7"},
      {"fr", 0x15B, {}, "Win"},
      {"fr", 0x137, {}, "Print Screen"},
  };
  for (const Case& c : cases) {
    const auto layout = KeyLayout::FromNames(c.layout);
    ASSERT_NE(layout, nullptr) << c.layout;
    EXPECT_EQ(layout->Legend(c.key_code), c.legend) << c.layout << " " << c.where;
  }
}

TEST(KeyLayout, LabelsFallBackToTheLanguageNames) {
  EnglishTextSource english;
  english.Set("IDS_KEYBOARD_F1", "F1");
  const auto german = KeyLayout::FromNames("de");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(KeyLabel(0x015, english, german.get()), "Z");
  EXPECT_EQ(KeyLabel(0x03B, english, german.get()), "F1");
  EXPECT_EQ(KeyLabel(0x015, english, nullptr), "Y");
  EXPECT_EQ(german->Name(), "German");
  EXPECT_EQ(KeyLayout::FromNames("no-such-layout-here"), nullptr);
  EXPECT_EQ(EvdevFromKeyCode(0x137), KEY_SYSRQ);
  EXPECT_EQ(EvdevFromKeyCode(0x015), KEY_Y);
  EXPECT_EQ(EvdevFromKeyCode(0x054), 0);
}

}  // namespace
}  // namespace tessaron::keys
