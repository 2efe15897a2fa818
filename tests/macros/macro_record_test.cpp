#include "macros/macro_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keys/english_texts.h"

namespace tessaron::macros {
namespace {

MacroRecord WithId(uint16_t id) {
  MacroRecord record;
  std::memset(&record, 0, sizeof record);
  record.id = id;
  return record;
}

TEST(MacroRecord, IdsAndPositions) {
  std::vector<MacroRecord> list;
  EXPECT_EQ(AllocateMacroId(list), 1);
  for (uint16_t id : {1, 2, 4}) list.push_back(WithId(id));
  EXPECT_EQ(AllocateMacroId(list), 3);
  const MacroRecord created = NewMacroRecord(list, u"Hello");
  EXPECT_EQ(created.id, 3);
  EXPECT_EQ(created.cycles, 1);
  EXPECT_EQ(created.new_macro, 1);
  EXPECT_EQ(created.action_count, 0);
  EXPECT_EQ(Name(created), u"Hello");

  list.clear();
  for (uint16_t id = 100; id >= 1; --id) list.push_back(WithId(id));
  EXPECT_EQ(AllocateMacroId(list), 0);

  EXPECT_EQ(PositionOfId(list, 100), 0);
  EXPECT_EQ(PositionOfId(list, 1), 99);
  EXPECT_EQ(PositionOfId(list, 101), 0);  // unknown ids play the first macro
  EXPECT_EQ(PositionOfId({}, 5), 0);
}

TEST(MacroRecord, NamesAreCutAndDefaultNamesNumbered) {
  MacroRecord record = WithId(1);
  SetName(record, std::u16string(300, u'x'));
  EXPECT_EQ(NameLength(record), kMaxNameLength);
  EXPECT_EQ(record.name[kMaxNameLength], u'\0');
  const keys::EnglishTextSource english;
  EXPECT_EQ(DefaultMacroName(english, 7), u"Macro7");

  std::vector<MacroRecord> list = {WithId(1), WithId(2)};
  SetName(list[0], u"MACRO1");
  SetName(list[1], u"macro2 copy");
  int number = 1;
  EXPECT_EQ(NextEditorMacroName(list, english, number), u"Macro3");
  EXPECT_EQ(number, 3);
  number = 4;
  EXPECT_EQ(NextEditorMacroName(list, english, number), u"Macro4");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Makro ↑ é 😀")), "Makro ↑ é 😀");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                      // cut sequence
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
}

TEST(MacroRecord, SizesInTheKeyboard) {
  std::vector<MacroRecord> table = {WithId(1), WithId(2)};
  table[0].action_count = 3;
  SetName(table[0], u"abc");
  table[1].action_count = 2000;
  const MacroSizes sizes = ComputeSizes(table);
  EXPECT_EQ(sizes.without_names, 16u + 2 * 2 + (4 + 12) + (4 + 8000));
  EXPECT_EQ(sizes.with_names, sizes.without_names + 6);
  EXPECT_EQ(ComputeSizes({}).with_names, 16u);
}

}  // namespace
}  // namespace tessaron::macros
