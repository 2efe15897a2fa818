#include "profiles/assignments.h"

#include <gtest/gtest.h>

#include "profile_fixture.h"

namespace tessaron::profiles {
namespace {

using keys::kEntryDefault;
using keys::kEntryMacro;
using testing::EntryIndex;
using testing::SampleMacro;

TEST(Assignments, SetAssignmentKeepsMarkAndReserved) {
  ProfileData data;
  keys::KeyEntry marked{keys::kEntryDisabled, 0, 0, 1, 0xABCD};
  marked.Write(data.entry_bytes(EntryIndex(1, 0x01E)));
  SetAssignment(data, 1, 0x1E, keys::kEntrySingleKey, 0, 0x030);
  EXPECT_EQ(GetEntry(data, 1, 0x1E), (keys::KeyEntry{keys::kEntrySingleKey, 0, 0x030, 1, 0xABCD}));
}

// Keys bound to macros 1..3 plus one whose macro is not chosen yet, in two layers.
class MacroCommit : public ::testing::Test {
 protected:
  ProfileData data;
  const int unchosen = EntryIndex(0, 0x01E);
  const int bound1 = EntryIndex(0, 0x01F);
  const int bound3 = EntryIndex(2, 0x020);
  const int bound2 = EntryIndex(3, 0x021);

  void SetUp() override {
    data.macros() = {SampleMacro(1, u"one", 2, 1), SampleMacro(2, u"two", 2, 1),
                     SampleMacro(3, u"three", 2, 1)};
    for (auto [index, id] : {std::pair{unchosen, 0}, {bound1, 1}, {bound3, 3}, {bound2, 2}}) {
      keys::KeyEntry{kEntryMacro, 5, static_cast<uint32_t>(id), 0, 0}.Write(
          data.entry_bytes(index));
    }
  }
};

TEST_F(MacroCommit, EmptyListUnbindsChosenMacrosOnly) {
  const MacroCommitResult result = CommitMacroList(data, {});
  EXPECT_TRUE(data.macros().empty());
  EXPECT_EQ(data.entry(unchosen), (keys::KeyEntry{kEntryMacro, 5, 0, 0, 0}));
  for (int index : {bound1, bound3, bound2}) EXPECT_EQ(data.entry(index).type, kEntryDefault);
  EXPECT_EQ(result.unbound, (std::vector<int>{bound1, bound3, bound2}));
  EXPECT_EQ(result.changed, result.unbound);
}

TEST_F(MacroCommit, ReusedIdOfADeletedMacroUnbindsItsKeys) {
  // The editor deleted macro 3 and created a new one, which took the free id 3.
  std::vector<macros::MacroRecord> list = {data.macros()[1], data.macros()[0]};
  list.push_back(macros::NewMacroRecord(list, u"new"));
  ASSERT_EQ(list.back().id, 3);

  const MacroCommitResult result = CommitMacroList(data, list);
  EXPECT_EQ(data.entry(bound3).type, kEntryDefault);
  EXPECT_EQ(data.entry(bound1), (keys::KeyEntry{kEntryMacro, 5, 1, 0, 0}));
  EXPECT_EQ(data.entry(bound2).value, 2u);
  EXPECT_EQ(data.entry(unchosen).value, 2u);  // the first macro of the list
  EXPECT_EQ(result.unbound, (std::vector<int>{bound3}));
  EXPECT_EQ(result.changed, (std::vector<int>{unchosen, bound3}));
  ASSERT_EQ(data.macros().size(), 3u);
  EXPECT_EQ(data.macros()[0].id, 2);
  for (const auto& record : data.macros()) EXPECT_EQ(record.new_macro, 0);

  // Committed once, the new macro 3 is a macro like any other.
  keys::KeyEntry{kEntryMacro, 0, 3, 0, 0}.Write(data.entry_bytes(bound3));
  EXPECT_TRUE(CommitMacroList(data, data.macros()).changed.empty());
  EXPECT_EQ(data.entry(bound3).value, 3u);
}

}  // namespace
}  // namespace tessaron::profiles
