#include "macros/macro_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "support/fake_transports.h"
#include "support/virtual_keyboard.h"

using enum tessaron::Reason;

namespace tessaron::macros {
namespace {

MacroRecord Record(std::u16string_view name, std::vector<MacroAction> actions, uint8_t cycles = 1) {
  MacroRecord record;
  std::memset(&record, 0, sizeof record);
  SetName(record, name);
  record.cycles = cycles;
  record.action_count = static_cast<uint16_t>(actions.size());
  std::copy(actions.begin(), actions.end(), record.actions);
  return record;
}

TEST(MacroImage, WorkedExampleIsThirtyTwoBytes) {
  const std::vector<MacroRecord> table = {
      Record(u"M", {{100, 0x01E, kPress}, {0, 0x01E, kRelease}})};
  const auto image = BuildMacroImage(table, true);
  ASSERT_TRUE(image);
  const std::vector<uint8_t> expected = {0xAA, 0x55, 0x20, 0x00, 0x01, 0x00, 0x01, 0x00,
                                         0,    0,    0,    0,    0,    0,    0,    0,
                                         0x12, 0x00, 0x02, 0x00, 0x01, 0x01, 0x0A, 0xA0,
                                         0x02, 0x04, 0x00, 0x20, 0x02, 0x04, 0x4D, 0x00};
  EXPECT_EQ(*image, expected);

  const auto empty = BuildMacroImage({}, true);
  EXPECT_EQ(*empty, (std::vector<uint8_t>{0xAA, 0x55, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  const auto without = BuildMacroImage(table, false);
  EXPECT_EQ(without->size(), 30u);
  EXPECT_EQ((*without)[6], 0);           // names flag
  EXPECT_EQ((*without)[16 + 2 + 3], 0);  // name length
}

TEST(MacroImage, ActionWords) {
  struct Case {
    MacroAction action;
    uint16_t w0;
    uint16_t w1;
  };
  const Case cases[] = {
      {{40000, 0x01E, kPress}, 0x8000 | 0x2000 | 4000, 0x0402},
      {{15, 0x01E, kRelease}, 0x2000 | 1, 0x0402},
      {{50000, 0x01E, kRelease}, 0x2000 | 0xFFF, 0x0402},  // above 12 bits: the ceiling
      {{0, 0x15C, kPress}, 0xA000, 0x8001},                // right Win: modifier bit
      {{0, 0x036, kPress}, 0xA000, 0x2001},
      {{0, 0x130, kPress}, 0xB000, 0x00E9},  // V+: consumer page
      {{0, 0x15E, kPress}, 0xC000, 0x0081},  // Power: generic desktop
      {{0, 0x054, kPress}, 0x8000, 0x0000},  // Sys Req: no usage
      {{0, 0x01E, 7}, 0xA000, 0x0402},       // unknown states are presses
  };
  for (const Case& c : cases) {
    const auto words = EncodeAction(c.action);
    EXPECT_EQ(words[0], c.w0) << c.action.key_code << " " << c.action.delay_ms;
    EXPECT_EQ(words[1], c.w1) << c.action.key_code;
  }
  const MacroAction back = DecodeAction(0x2000 | 1, 0x0402);
  EXPECT_EQ(back.delay_ms, 10u);
  EXPECT_EQ(back.key_code, 0x01E);
  EXPECT_EQ(back.state, kRelease);
  EXPECT_EQ(DecodeAction(0xA000, 0x2201).key_code, 0x02A);  // lowest set modifier bit
}

TEST(MacroImage, RebuildRestoresRecordsAndDefaultNames) {
  const keys::EnglishTextSource english;
  std::vector<MacroRecord> table = {
      Record(u"First", {{120, 0x01D, kPress}, {0, 0x130, kPress}, {30, 0x01D, kRelease}}, 3),
      Record(u"", {{0, 0x15E, kPress}})};
  table[0].id = 9;
  table[0].play_mode = 2;
  for (bool names : {true, false}) {
    const auto image = BuildMacroImage(table, names);
    const auto rebuilt = RebuildMacroRecords(*image, english);
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(rebuilt->size(), 2u);
    const MacroRecord& first = (*rebuilt)[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.cycles, 3);
    EXPECT_EQ(first.play_mode, 0);
    EXPECT_EQ(Name(first), names ? u"First" : u"Macro1");
    EXPECT_EQ(Name((*rebuilt)[1]), u"Macro2");  // an empty stored name is a default name too
    ASSERT_EQ(first.action_count, 3);
    EXPECT_EQ(first.actions[0].delay_ms, 120u);
    EXPECT_EQ(first.actions[1].key_code, 0x130);
    EXPECT_EQ(first.actions[2].state, kRelease);
    EXPECT_EQ((*rebuilt)[1].actions[0].key_code, 0x15E);
  }
}

TEST(MacroImage, UnsoundImagesAreRefused) {
  const keys::EnglishTextSource english;
  const std::vector<MacroRecord> table = {Record(u"AB", {{0, 0x01E, kPress}})};
  const std::vector<uint8_t> good = *BuildMacroImage(table, true);  // 16 + 2 + 4 + 4 + 4
  ASSERT_TRUE(RebuildMacroRecords(good, english));

  struct Case {
    const char* name;
    size_t at;
    uint16_t value;
  };
  const Case cases[] = {
      {"no magic", 0, 0x1234},
      {"size beyond the bytes", 2, 31},
      {"size below the header", 2, 8},
      {"count above 100", 4, 101},
      {"offsets past the size", 4, 8},
      {"offset inside the offsets", 16, 16},
      {"offset past the end", 16, 28},
      {"action count past the end", 18, 3},
      {"action count above 2000", 18, 2001},
      {"name past the end", 20, 0x0301},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    PutU16(&bad[c.at], c.value);
    EXPECT_FALSE(RebuildMacroRecords(bad, english)) << c.name;
  }
  std::vector<uint8_t> long_name = good;
  long_name[21] = 250;
  EXPECT_FALSE(RebuildMacroRecords(long_name, english));
  EXPECT_FALSE(RebuildMacroRecords(std::vector<uint8_t>(good.begin(), good.begin() + 10), english));
}

TEST(MacroImage, ReadBackFromTheKeyboard) {
  testing::VirtualKeyboard keyboard;
  const size_t capacity = 255 * 128;
  std::vector<uint8_t> image;

  ASSERT_EQ(ReadMacroImage(keyboard.commands, capacity, image), kOk);
  EXPECT_TRUE(image.empty());  // factory area: no magic

  const std::vector<MacroRecord> table = {Record(u"M", {{100, 0x01E, kPress}})};
  const auto written = BuildMacroImage(table, true);
  ASSERT_EQ(keyboard.commands.WriteMacroArea(written->data(), written->size()), kOk);
  ASSERT_EQ(ReadMacroImage(keyboard.commands, capacity, image), kOk);
  EXPECT_EQ(image, *written);

  std::vector<uint8_t> huge = *written;
  PutU16(&huge[2], 0xF000);  // claims more than the area holds
  ASSERT_EQ(keyboard.commands.WriteMacroArea(huge.data(), huge.size()), kOk);
  ASSERT_EQ(ReadMacroImage(keyboard.commands, capacity, image), kOk);
  EXPECT_TRUE(image.empty());

  keyboard.model.SetPlugged(false);
  EXPECT_NE(ReadMacroImage(keyboard.commands, capacity, image), kOk);
}

}  // namespace
}  // namespace tessaron::macros
