#include "profiles/keyboard_ops.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/atomic_file.h"
#include "base/bytes.h"
#include "base/result.h"
#include "keys/english_texts.h"
#include "macros/macro_image.h"
#include "profile_fixture.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"

namespace tessaron::profiles {
namespace {

using tessaron::testing::TempFolder;
using testing::Assign;
using testing::EntryIndex;

// Forwards to the device model, refusing to send the reports a test picks.
class FaultyTransport final : public link::Transport {
 public:
  explicit FaultyTransport(link::Transport& inner) : m_inner(inner) {}
  std::function<bool(const link::Report&)> refuse;

  void SetSink(link::TransportSink* sink) override { m_inner.SetSink(sink); }
  int DeviceCount() override { return m_inner.DeviceCount(); }
  int WriteOne(const uint8_t* report) override {
    link::Report copy;
    std::copy(report, report + copy.size(), copy.begin());
    if (refuse && refuse(copy)) return 0;
    return m_inner.WriteOne(report);
  }
  void WriteBankReport(const uint8_t* report) override { m_inner.WriteBankReport(report); }

 private:
  link::Transport& m_inner;
};

uint16_t Offset(const link::Report& r) { return static_cast<uint16_t>(r[5] | (r[6] << 8)); }

class KeyboardOps : public ::testing::Test {
 protected:
  vkbd::DeviceModel model;
  tessaron::testing::LoopbackTransport loopback{model};
  FaultyTransport transport{loopback};
  ManualClock clock;
  link::Link link{transport, clock};
  link::CommandSet commands{link};
  tessaron::testing::ScriptedPrompter prompter;
  keys::EnglishTextSource english;
  size_t capacity = 255 * 128;
  ProfileData working;
  ProfileData download;
  TempFolder documents;

  KeyboardContext Keyboard() {
    return {commands, keys::BuiltInDefaultKeyMap(), capacity, prompter, english};
  }
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> sent;
    for (const auto& report : loopback.sent()) sent.push_back(report[3]);
    return sent;
  }
  std::vector<uint8_t> KeyBlock(int n) const {
    const auto blocks = model.memories().key_blocks;
    return {blocks.begin() + n * 378, blocks.begin() + (n + 1) * 378};
  }
};

TEST_F(KeyboardOps, DownloadWritesMacrosThenEveryKeyMapInOneAccessGroup) {
  testing::FillSample(working);
  ASSERT_EQ(PrepareAndDownload(Keyboard(), working, download, true).status, Reason::kOk);
  EXPECT_TRUE(prompter.messages.empty());

  const auto sent = Commands();
  ASSERT_GE(sent.size(), 2u + 21u);
  EXPECT_EQ(sent.front(), link::kCmdBeginAccess);
  EXPECT_EQ(sent.back(), link::kCmdEndAccess);
  const auto first_key_write = std::find(sent.begin(), sent.end(), link::kCmdWriteKeyBlock);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), link::kCmdWriteKeyBlock), 21);
  EXPECT_EQ(std::find(first_key_write, sent.end(), link::kCmdWriteMacroArea), sent.end());

  const auto image = macros::BuildMacroImage(working.macros(), true);
  const auto area = model.memories().macro_area;
  EXPECT_TRUE(std::equal(image->begin(), image->end(), area.begin()));
  for (int n = 0; n < 3; ++n) {
    const keys::KeyMap expected = keys::EncodeKeyMap(
        working.layer(n), keys::BuiltInDefaultKeyMap(),
        [this](uint32_t id) { return macros::PositionOfId(working.macros(), id); });
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 378, KeyBlock(n).begin())) << n;
  }
  // F1 of layer 0 names macro 2, the first in the table.
  const auto block0 = KeyBlock(0);
  EXPECT_EQ(block0[3 * 16 + 2], 0);
  EXPECT_EQ(KeyBlock(1)[3 * 16 + 2], 1);
}

TEST_F(KeyboardOps, MacroSpaceDecidesNamesOrRefusal) {
  testing::FillSample(working);
  const macros::MacroSizes sizes = macros::ComputeSizes(working.macros());
  struct Case {
    const char* name;
    size_t capacity;
    Reason result;
    bool sent;
    int names_flag;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"room for the names", sizes.with_names, Reason::kOk, true, 1, {}},
      {"exactly the size without names",
       sizes.without_names,
       Reason::kOk,
       true,
       0,
       {kNamesDroppedMessage}},
      {"one byte short",
       sizes.without_names - 1,
       Reason::kMacroSpace,
       false,
       -1,
       {kMacroSpaceMessage}},
      {"capacity not known yet", 0, Reason::kMacroSpace, false, -1, {kMacroSpaceMessage}},
  };
  for (const Case& c : cases) {
    model.SetMemories(vkbd::Memories::Factory());
    loopback.ClearSent();
    prompter.messages.clear();
    capacity = c.capacity;
    const DownloadResult result = PrepareAndDownload(Keyboard(), working, download, true);
    EXPECT_EQ(result.status, c.result) << c.name;
    EXPECT_EQ(result.names_dropped, c.names_flag == 0) << c.name;
    EXPECT_EQ(!loopback.sent().empty(), c.sent) << c.name;
    EXPECT_EQ(prompter.messages, c.messages) << c.name;
    if (c.names_flag >= 0) {
      EXPECT_EQ(model.memories().macro_area[6], c.names_flag) << c.name;
    }
  }
  EXPECT_EQ(std::string(kMacroSpaceMessage),
            "Macro space exceeds the hardware space.\r\n Please reduce the number of macros or "
            "macro action number\uFF0Cand then download.");
}

TEST_F(KeyboardOps, AnyFailedWriteFailsTheDownload) {
  testing::FillSample(working);
  struct Case {
    const char* name;
    std::function<bool(const link::Report&)> refuse;
    Reason result;
  };
  const Case cases[] = {
      {"macro area",
       [](const link::Report& r) { return r[3] == link::kCmdWriteMacroArea && Offset(r) == 56; },
       Reason::kSendRefused},
      {"first key map",
       [](const link::Report& r) { return r[3] == link::kCmdWriteKeyBlock && Offset(r) == 0; },
       Reason::kSendRefused},
      {"middle key map",
       [](const link::Report& r) {
         return r[3] == link::kCmdWriteKeyBlock && Offset(r) == 378 + 336;
       },
       Reason::kSendRefused},
      {"last key map",
       [](const link::Report& r) { return r[3] == link::kCmdWriteKeyBlock && Offset(r) == 756; },
       Reason::kSendRefused},
      {"end of access is not a write",
       [](const link::Report& r) { return r[3] == link::kCmdEndAccess; }, Reason::kOk},
  };
  for (const Case& c : cases) {
    transport.refuse = c.refuse;
    loopback.ClearSent();
    EXPECT_EQ(PrepareAndDownload(Keyboard(), working, download, true).status, c.result) << c.name;
    // The later writes are still attempted and the access group is closed.
    EXPECT_EQ(loopback.sent().back()[3],
              c.result == Reason::kOk ? link::kCmdWriteKeyBlock : link::kCmdEndAccess)
        << c.name;
  }
}

TEST_F(KeyboardOps, CurrentProfileDownloadWritesOnlyItsKeyMap) {
  Assign(working, 1, 0x01E, keys::kEntryDisabled, 0);
  model.PressProfile(1);
  EXPECT_EQ(CurrentLayer(commands), 1);
  ASSERT_EQ(PrepareAndDownload(Keyboard(), working, download, false).status, Reason::kOk);
  for (const auto& report : loopback.sent()) {
    if (report[3] == link::kCmdWriteKeyBlock) {
      EXPECT_GE(Offset(report), 378);
      EXPECT_LT(Offset(report), 756);
    }
  }
  EXPECT_EQ(KeyBlock(1)[3 * 19], 0);

  model.PressProfile(3);  // the default profile is never downloaded
  EXPECT_EQ(CurrentLayer(commands), 3);
  loopback.ClearSent();
  EXPECT_EQ(PrepareAndDownload(Keyboard(), working, download, false).status, Reason::kNotAProfile);
  EXPECT_EQ(Commands(), std::vector<uint8_t>{link::kCmdReadDeviceBlock});

  model.SetPlugged(false);
  EXPECT_EQ(CurrentLayer(commands), -1);
  EXPECT_EQ(PrepareAndDownload(Keyboard(), working, download, false).status, Reason::kNoDevice);
}

// A file with every entry type, named macros and three layers goes into the keyboard and comes
// back as the keyboard can hold it: texts dropped, macro ids renumbered by position, G codes
// in every profile layer, layer 3 empty.
TEST_F(KeyboardOps, RestoreThenBackupRoundTrip) {
  ProfileData sample;
  testing::FillSample(sample);
  ASSERT_EQ(WriteProfileFile(sample, documents / "in.fwc"), Reason::kOk);
  ASSERT_TRUE(EnsureProfileFolder(documents.path()));
  ASSERT_EQ(WriteDefaultProfileFile(WorkingFilePath(documents.path())), Reason::kOk);

  const RestoreOutcome outcome =
      RestoreProfileFile(Keyboard(), working, download, documents / "in.fwc", documents.path());
  ASSERT_EQ(outcome.result, RestoreResult::kDone) << outcome.status;
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(std::filesystem::file_size(WorkingFilePath(documents.path())),
            std::filesystem::file_size(documents / "in.fwc"));

  ASSERT_EQ(BuildFileFromKeyboard(Keyboard(), documents / "back.fwc"), Reason::kOk);

  ProfileData expected;
  std::fill(expected.table().begin(), expected.table().end(), uint8_t{0});
  for (int n = 0; n < 3; ++n) {
    keys::ResetLayer(expected.layer(n));
    Assign(expected, n, 0x01E, keys::kEntrySingleKey, 0x030 + static_cast<uint32_t>(n));
    Assign(expected, n, 0x01F, keys::kEntrySingleKey, 0x01D);
    Assign(expected, n, 0x001, keys::kEntryDisabled, 0);
    Assign(expected, n, 0x03B, keys::kEntryMacro, n == 1 ? 2 : 1);
    Assign(expected, n, 0x03C, keys::kEntryStopMacro, 0);
    Assign(expected, n, 0x03D, keys::kEntryMedia, 6 + static_cast<uint32_t>(n));
    Assign(expected, n, 0x03E, keys::kEntryEditFunction, 4);
    Assign(expected, n, 0x040, keys::kEntryDisabled, 0);
    Assign(expected, n, 0x00D, keys::kEntrySingleKey, 0x15C);
  }
  expected.macros() = sample.macros();
  expected.macros()[0].id = 1;
  expected.macros()[1].id = 2;
  const std::vector<uint8_t> want = PackProfile(expected);
  std::vector<uint8_t> got;
  ASSERT_EQ(ReadProfileBytes(documents / "back.fwc", got), Reason::kOk);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;
}

TEST_F(KeyboardOps, RefusedFilesChangeNothing) {
  ProfileData sample;
  testing::FillSample(sample);
  ASSERT_EQ(WriteProfileFile(sample, documents / "good.fwc"), Reason::kOk);
  std::vector<uint8_t> good;
  ASSERT_EQ(ReadProfileBytes(documents / "good.fwc", good), Reason::kOk);
  ASSERT_TRUE(EnsureProfileFolder(documents.path()));
  ASSERT_EQ(WriteDefaultProfileFile(WorkingFilePath(documents.path())), Reason::kOk);
  english.Set("IDS_MAIN_PROMPT_INPORT", "Import failed");

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool wrong_format;
  };
  auto fix = [](std::vector<uint8_t>& b) { b[31] = HeaderChecksum(b.data()); };
  const Case cases[] = {
      {"truncated", [](auto& b) { b.resize(b.size() - 100); }, true},
      {"too short for a header block", [](auto& b) { b.resize(1000); }, false},
      {"wrong checksum", [](auto& b) { b[31] ^= 0x10; }, true},
      {"count 101",
       [&](auto& b) {
         PutU16(&b[14], 101);
         PutU32(&b[8], static_cast<uint32_t>(32832 + 101 * 16512 + GetU32(&b[16])));
         fix(b);
       },
       true},
      {"flag 2",
       [&](auto& b) {
         b[30] = 2;
         fix(b);
       },
       true},
      {"text offset outside the section",
       [](auto& b) { PutU32(&b[64 + EntryIndex(0, 0x03F) * 16 + 4], 1u << 30); }, true},
  };
  testing::FillSample(working);
  Assign(working, 0, 0x02C, keys::kEntryDisabled, 0);
  const std::vector<uint8_t> working_before = PackProfile(working);
  const vkbd::Memories keyboard_before = model.memories();
  std::vector<uint8_t> working_file_before;
  ASSERT_EQ(ReadProfileBytes(WorkingFilePath(documents.path()), working_file_before), Reason::kOk);

  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    ASSERT_TRUE(WriteFileAtomically(documents / "bad.fwc", bytes));
    prompter.messages.clear();
    loopback.ClearSent();
    const RestoreOutcome outcome =
        RestoreProfileFile(Keyboard(), working, download, documents / "bad.fwc", documents.path());
    EXPECT_EQ(outcome.result, RestoreResult::kRefused) << c.name;
    EXPECT_FALSE(outcome.status.ok()) << c.name;
    EXPECT_FALSE(outcome.status.details().empty()) << c.name;
    EXPECT_TRUE(loopback.sent().empty()) << c.name;
    EXPECT_EQ(PackProfile(working), working_before) << c.name;
    EXPECT_EQ(model.memories(), keyboard_before) << c.name;
    std::vector<uint8_t> working_file;
    ASSERT_EQ(ReadProfileBytes(WorkingFilePath(documents.path()), working_file), Reason::kOk);
    EXPECT_EQ(working_file, working_file_before) << c.name;
    ASSERT_FALSE(prompter.messages.empty()) << c.name;
    EXPECT_EQ(prompter.messages.back(), "Import failed") << c.name;
    EXPECT_EQ(prompter.messages.size(), c.wrong_format ? 2u : 1u) << c.name;
  }
}

TEST_F(KeyboardOps, SettingTheKeyboardsProfile) {
  EXPECT_EQ(SetKeyboardProfile(commands, -1), std::nullopt);
  EXPECT_TRUE(loopback.sent().empty());
  EXPECT_EQ(SetKeyboardProfile(commands, 2), 2);
  EXPECT_EQ(ReadActiveProfile(commands), 2);
  EXPECT_EQ(model.memories().device_block[11], 255);  // the rest of the block is kept
  EXPECT_EQ(SetKeyboardProfile(commands, 3), 3);
  EXPECT_EQ(CurrentLayer(commands), 3);

  transport.refuse = [](const link::Report& r) { return r[3] == link::kCmdWriteDeviceBlock; };
  EXPECT_EQ(SetKeyboardProfile(commands, 1), -1);
  model.SetPlugged(false);
  EXPECT_EQ(SetKeyboardProfile(commands, 1), std::nullopt);
}

TEST_F(KeyboardOps, LoadingTheKeyboardsConfiguration) {
  testing::FillSample(working);
  ASSERT_EQ(PrepareAndDownload(Keyboard(), working, download, true).status, Reason::kOk);
  model.PressProfile(1);

  ProfileData fresh;
  const LoadOutcome loaded = LoadKeyboardConfiguration(Keyboard(), fresh, documents.path());
  EXPECT_EQ(loaded.active_profile, 1);
  EXPECT_TRUE(loaded.from_keyboard);
  EXPECT_EQ(fresh.macros().size(), 2u);
  EXPECT_EQ(fresh.entry(EntryIndex(2, 0x03D)), (keys::KeyEntry{keys::kEntryMedia, 0, 8, 0, 0}));
  ProfileData from_file;
  ASSERT_EQ(LoadProfileFile(WorkingFilePath(documents.path()), from_file), Reason::kOk);
  EXPECT_EQ(PackProfile(from_file), PackProfile(fresh));

  // Without an answer the working file stays what the program holds.
  model.SetPlugged(false);
  ProfileData unplugged_copy;
  const LoadOutcome unplugged =
      LoadKeyboardConfiguration(Keyboard(), unplugged_copy, documents.path());
  EXPECT_EQ(unplugged.active_profile, -1);
  EXPECT_FALSE(unplugged.from_keyboard);
  EXPECT_EQ(PackProfile(unplugged_copy), PackProfile(fresh));
  // Without a working file either, the working copy stays: edits not yet applied live only there.
  std::filesystem::remove(WorkingFilePath(documents.path()));
  const LoadOutcome nothing =
      LoadKeyboardConfiguration(Keyboard(), unplugged_copy, documents.path());
  EXPECT_FALSE(nothing.from_keyboard);
  EXPECT_EQ(PackProfile(unplugged_copy), PackProfile(fresh));

  // A keyboard that answers while the working file cannot be written (a folder in its place):
  // the working copy is what the keyboard holds, not the default configuration.
  model.SetPlugged(true);
  std::filesystem::create_directory(WorkingFilePath(documents.path()));
  ProfileData unwritable;
  const LoadOutcome read = LoadKeyboardConfiguration(Keyboard(), unwritable, documents.path());
  EXPECT_TRUE(read.from_keyboard);
  EXPECT_EQ(PackProfile(unwritable), PackProfile(fresh));
}

// What only the program holds: G keys, layer 3, launch and text entries with their texts, the
// colour-keys marks, macro names and ids.
void AddHostOnlySettings(ProfileData& data) {
  auto set = [&data](int entry, keys::KeyEntry e) { e.Write(data.entry_bytes(entry)); };
  set(keys::kGKeyFirstEntry, {keys::kEntryMacro, 3, 2, 0, 0});  // G1 → Alpha
  set(keys::kEntriesPerLayer + keys::kGKeyFirstEntry + 1,
      {keys::kEntryText, keys::kGCodeBankA + 1, 0, 0, 0});
  data.SetSlotText(keys::kEntriesPerLayer + keys::kGKeyFirstEntry + 1, u"gg");  // G2 of profile 2
  for (int entry : {EntryIndex(0, 0x01E), EntryIndex(0, 0x03F), 40}) {
    keys::KeyEntry e = data.entry(entry);
    e.marked = 1;
    e.Write(data.entry_bytes(entry));
  }
  data.macros()[0].play_mode = 2;
}

TEST_F(KeyboardOps, ArrivalOfAnAgreeingKeyboardKeepsEveryHostSetting) {
  testing::FillSample(working);
  AddHostOnlySettings(working);
  const macros::MacroSizes sizes = macros::ComputeSizes(working.macros());
  for (const size_t room : {sizes.with_names, sizes.without_names}) {
    capacity = room;
    ASSERT_TRUE(EnsureProfileFolder(documents.path()));
    ASSERT_EQ(WriteProfileFile(working, WorkingFilePath(documents.path())), Reason::kOk);
    prompter.messages.clear();
    ASSERT_EQ(PrepareAndDownload(Keyboard(), working, download, true).status, Reason::kOk);

    ProfileData arrived;  // a fresh start: the program holds the default configuration
    ASSERT_TRUE(LoadKeyboardConfiguration(Keyboard(), arrived, documents.path()).from_keyboard);
    EXPECT_EQ(PackProfile(arrived), PackProfile(working)) << room;
    ProfileData from_file;
    ASSERT_EQ(LoadProfileFile(WorkingFilePath(documents.path()), from_file), Reason::kOk);
    EXPECT_EQ(PackProfile(from_file), PackProfile(working)) << room;
  }
}

TEST_F(KeyboardOps, ArrivalOfAContradictingKeyboardTakesItsAssignments) {
  testing::FillSample(working);
  AddHostOnlySettings(working);
  ASSERT_TRUE(EnsureProfileFolder(documents.path()));
  ASSERT_EQ(WriteProfileFile(working, WorkingFilePath(documents.path())), Reason::kOk);

  // Another computer changed the keyboard: A of profile 1 disabled, F6's text became a key, F5's
  // launch of profile 3 a media key, and Alpha got other cycles.
  ProfileData other;
  other.AssignContent(working);
  Assign(other, 0, 0x01E, keys::kEntryDisabled, 0);
  Assign(other, 0, 0x040, keys::kEntrySingleKey, 0x01E);
  Assign(other, 2, 0x03F, keys::kEntryMedia, 3);
  other.macros()[0].cycles = 9;
  ASSERT_EQ(PrepareAndDownload(Keyboard(), other, download, true).status, Reason::kOk);

  ProfileData arrived;
  ASSERT_TRUE(LoadKeyboardConfiguration(Keyboard(), arrived, documents.path()).from_keyboard);

  ProfileData expected;
  expected.AssignContent(working);
  auto taken = [&expected](int entry, uint16_t type, uint32_t value) {
    keys::KeyEntry e = expected.entry(entry);
    e = {type, 0, value, e.marked, e.reserved};
    e.Write(expected.entry_bytes(entry));
    expected.ClearSlot(entry);
  };
  taken(EntryIndex(0, 0x01E), keys::kEntryDisabled, 0);  // its mark stays
  taken(EntryIndex(0, 0x040), keys::kEntrySingleKey, 0x01E);
  taken(EntryIndex(2, 0x03F), keys::kEntryMedia, 3);
  // The changed Alpha is the keyboard's record at its position; the old one stays for G1, which
  // plays it on this computer. The keys that play position 0 follow the keyboard's macro.
  auto rebuilt = macros::RebuildMacroRecords(model.memories().macro_area, english);
  ASSERT_TRUE(rebuilt);
  macros::MacroRecord changed = (*rebuilt)[0];
  changed.id = 3;
  expected.macros() = {changed, working.macros()[1], working.macros()[0]};
  taken(EntryIndex(0, 0x03B), keys::kEntryMacro, 3);
  taken(EntryIndex(2, 0x03B), keys::kEntryMacro, 3);

  const auto got = PackProfile(arrived);
  const auto want = PackProfile(expected);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;

  // What the merge gives is what the keyboard holds: a download changes no key map.
  const auto before = model.memories().key_blocks;
  ASSERT_EQ(PrepareAndDownload(Keyboard(), arrived, download, true).status, Reason::kOk);
  EXPECT_EQ(model.memories().key_blocks, before);
}

}  // namespace
}  // namespace tessaron::profiles
