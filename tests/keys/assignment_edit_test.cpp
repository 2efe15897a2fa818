#include "keys/widgets/assignment_edit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "keys/english_texts.h"
#include "keys/key_tables.h"

namespace tessaron::keys {
namespace {

TEST(AssignmentEdit, ApplyBuildsTheEntryOfThePageInUse) {
  constexpr int kA = 0x1E;
  constexpr int kG1A = 256;
  constexpr int kG3B = 267;
  struct Case {
    int entry;
    AssignmentChoice choice;
    NewAssignment expected;
    const char* what;
  };
  const Case cases[] = {
      {kA, {.type = 0}, {0, 0, 0}, "default stays default"},
      {kA, {.type = 2, .captured_key = 0}, {0, 0, 0}, "nothing captured"},
      {kA, {.type = 2, .captured_key = 0x01E}, {0, 0, 0x01E}, "the key itself"},
      {kA, {.type = 2, .captured_key = 0x030}, {2, 0, 0x030}, "another key"},
      {0xB7, {.type = 2, .captured_key = 0x137}, {0, 0, 0x137}, "Print Screen on itself"},
      {kG1A, {.type = 2, .captured_key = 0x030}, {2, 0x0301, 0x030}, "G key keeps its G code"},
      {kG3B, {.type = 7, .media_index = 6}, {7, 0x1303, 6}, "G key of bank B"},
      {kG1A,
       {.type = 4, .macro_list_empty = false, .macro_id = 5, .loop_count = 3},
       {4, 3, 5},
       "macro on a G key stores the loop count"},
      {kA,
       {.type = 4, .macro_list_empty = true, .macro_id = 5, .loop_count = 3},
       {0, 0, 0},
       "no macros"},
      {kG1A, {.type = 4, .macro_list_empty = true}, {0, 0x0301, 0}, "no macros on a G key"},
      {kA, {.type = 8, .function_index = 10}, {8, 0, 10}, "editing function"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildAssignment(c.entry, c.choice), c.expected) << c.what;
}

TEST(AssignmentEdit, GEntriesAndMarks) {
  EXPECT_EQ(GEntryNumber(0, false), 256);
  EXPECT_EQ(GEntryNumber(0, true), 265);
  EXPECT_EQ(GEntryNumber(8, true), 273);
  EXPECT_EQ(GCodeOfEntry(264), 0x0309);
  EXPECT_EQ(GCodeOfEntry(265), 0x1301);
  EXPECT_EQ(GCodeOfEntry(274), 0);
  EXPECT_EQ(GCodeOfEntry(0x1E), 0);
  EXPECT_EQ(GMarkEntry(0, false), 0);  // the same flag key position 0 (A) shows
  EXPECT_EQ(GMarkEntry(2, true), 11);
}

class Tooltips : public ::testing::Test {
 protected:
  void SetUp() override {
    texts.Set("IDS_KEY_PROMPT_SET", " -> ");
    texts.Set("IDS_KEY_PROMPT_SINGLE", "Key (");
    texts.Set("IDS_KEY_PROMPT_MACRO", "Macro (");
    texts.Set("IDS_KEY_PROMPT_MEDIA", "Media (");
    texts.Set("IDS_KEY_PROMPT_FUNCTION", "Function (");
    texts.Set("IDS_COMPOSITE_FUNC_KEY_PASTE", "Paste it");
    std::memset(&macro, 0, sizeof macro);
    macros::SetName(macro, u"Combo");
    macro.id = 4;
  }
  EnglishTextSource texts;
  macros::MacroRecord macro;
};

TEST_F(Tooltips, SayWhatTheKeyDoes) {
  const std::span<const macros::MacroRecord> list(&macro, 1);
  struct Case {
    KeyEntry entry;
    const char* expected;
  };
  const Case cases[] = {
      {{.type = 0}, "A"},
      {{.type = 2, .value = 0x030}, "A -> Key (B)"},
      {{.type = 4, .value = 4}, "A -> Macro (Combo)"},
      {{.type = 4, .value = 9}, "A -> Macro ()"},
      {{.type = 7, .value = 7}, "A -> Media (Mute)"},
      {{.type = 8, .value = 6}, "A -> Function (Paste it)"},
      {{.type = 1}, "A -> "},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyTooltipText("A", c.entry, list, texts), c.expected);
  EXPECT_EQ(GButtonHead(0), "Y1");
}

TEST_F(Tooltips, AreCutAt260Characters) {
  macros::SetName(macro, std::u16string(200, u'\u00e9'));  // two bytes each in UTF-8
  const std::string text =
      KeyTooltipText(std::string(50, 'k'), {.type = 4, .value = 4}, std::span(&macro, 1), texts);
  EXPECT_EQ(macros::Utf8ToUtf16(text).size(), kTooltipMaxChars);
}

TEST(AssignmentEdit, DialogOpensBesideTheKeyWhereThereIsRoom) {
  constexpr int kW = 640, kH = 440, kScreenW = 1920, kScreenH = 1080;
  struct Case {
    ScreenRect key;
    ScreenPoint expected;
    const char* what;
  };
  const Case cases[] = {
      {{100, 100, 150, 140}, {150, 140}, "below right"},
      {{100, 900, 150, 940}, {150, 460}, "above right"},
      {{1500, 100, 1550, 140}, {860, 140}, "below left"},
      {{1500, 900, 1550, 940}, {860, 460}, "above left"},
      {{1500, 300, 1550, 700}, {1550, 700}, "no room anywhere: below right"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceBesideKey(c.key, kW, kH, kScreenW, kScreenH), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tessaron::keys
