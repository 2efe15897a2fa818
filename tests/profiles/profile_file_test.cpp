#include "profiles/profile_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>

#include "base/bytes.h"
#include "profile_fixture.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"

namespace tessaron::profiles {
namespace {

using tessaron::testing::TempFolder;
using testing::Assign;
using testing::EntryIndex;

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadProfileBytes(path, bytes), Reason::kOk);
  return bytes;
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

bool SameContent(const ProfileData& a, const ProfileData& b) {
  if (!std::equal(a.header_block().begin(), a.header_block().end(), b.header_block().begin()))
    return false;
  if (a.macros().size() != b.macros().size()) return false;
  if (!a.macros().empty() && std::memcmp(a.macros().data(), b.macros().data(),
                                         a.macros().size() * sizeof(macros::MacroRecord)) != 0) {
    return false;
  }
  for (int i = 0; i < kStringSlotCount; ++i) {
    if (a.slot(i).text != b.slot(i).text || a.slot(i).bytes != b.slot(i).bytes) return false;
  }
  return a.string_total() == b.string_total();
}

TEST(ProfileFile, DefaultHeaderAndChecksum) {
  const ProfileData data;
  const std::vector<uint8_t> expected = {0x46, 0x44, 0x20, 0x00, 0x03, 0x00, 0x01, 0x00,
                                         0x40, 0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.header_block().begin()));
  for (size_t i = 16; i < 31; ++i) EXPECT_EQ(data.header_block()[i], 0) << i;
  EXPECT_EQ(data.header_block()[31], 0x76);
  EXPECT_EQ(data.header_block()[48], 0x45);  // vendor and product id in the fixed block
  EXPECT_EQ(data.header_block()[51], 0x79);
  EXPECT_EQ(data.entry(256).code, 0x0301);
  EXPECT_EQ(data.entry(273).code, 0x1309);
  EXPECT_EQ(data.entry(512 + 256).code, 0);
}

TEST(ProfileFile, TextsArePackedInEntryOrder) {
  ProfileData data;
  Assign(data, 0, 0x005, keys::kEntryLaunch, 999);
  Assign(data, 1, 0x13C, keys::kEntryText, 999);
  ASSERT_EQ(EntryIndex(1, 0x13C), 700);
  data.SetSlotText(5, u"abcde");
  data.SetSlotText(700, u"xy");
  data.SetSlotText(9, u"stale text of an entry that is no longer a text entry");
  const uint32_t total = data.string_total();

  const std::vector<uint8_t> bytes = PackProfile(data);
  EXPECT_EQ(data.entry(5).value, 0u);
  EXPECT_EQ(data.entry(700).value, 12u);
  EXPECT_EQ(bytes.size(), kHeaderBlockSize + total);
  EXPECT_EQ(GetU32(&bytes[16]), total);
  const uint8_t* section = &bytes[kHeaderBlockSize];
  EXPECT_EQ(GetU16(section), u'a');
  EXPECT_EQ(GetU16(section + 10), 0);
  EXPECT_EQ(GetU16(section + 12), u'x');
  EXPECT_EQ(GetU16(section + 16), 0);
}

TEST(ProfileFile, WriteThenLoadKeepsEverything) {
  TempFolder folder;
  ProfileData data;
  testing::FillSample(data);
  ASSERT_EQ(WriteProfileFile(data, folder / "sample.fwc"), Reason::kOk);
  ProfileData loaded;
  ASSERT_EQ(LoadProfileFile(folder / "sample.fwc", loaded), Reason::kOk);
  EXPECT_TRUE(SameContent(data, loaded));
  EXPECT_EQ(macros::Name(loaded.macros()[1]), u"Βήτα");
  EXPECT_EQ(loaded.slot(EntryIndex(2, 0x040)).text, u"Grüße 2");
}

// Each case changes a sound file; the header checks decide validation, the load checks more.
struct FileCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;
  bool validates;
  bool wrong_format_message;
  bool loads;
};

void FixChecksum(std::vector<uint8_t>& b) { b[31] = HeaderChecksum(b.data()); }

TEST(ProfileFile, ValidationAndLoadChecks) {
  TempFolder folder;
  ProfileData sample;
  testing::FillSample(sample);
  ASSERT_EQ(WriteProfileFile(sample, folder / "good.fwc"), Reason::kOk);
  const std::vector<uint8_t> good = ReadAll(folder / "good.fwc");
  const size_t macros_at = kHeaderBlockSize;
  const size_t strings_at = kHeaderBlockSize + 2 * sizeof(macros::MacroRecord);

  const FileCase cases[] = {
      {"sound", [](auto&) {}, 1, false, true},
      {"default configuration of exactly 32832 bytes",
       [](auto& b) {
         b.resize(kHeaderBlockSize);
         ProfileData fresh;
         std::copy(fresh.header_block().begin(), fresh.header_block().end(), b.begin());
       },
       1, false, true},
      {"flag 1",
       [](auto& b) {
         b[30] = 1;
         FixChecksum(b);
       },
       1, false, true},
      {"flag 2",
       [](auto& b) {
         b[30] = 2;
         FixChecksum(b);
       },
       0, true, false},
      {"wrong checksum", [](auto& b) { b[31] ^= 1; }, 0, true, false},
      {"bad magic",
       [](auto& b) {
         b[0] = 0x47;
         FixChecksum(b);
       },
       0, true, false},
      {"count 101 with matching sizes",
       [](auto& b) {
         PutU16(&b[14], 101);
         PutU32(&b[8], static_cast<uint32_t>(kHeaderBlockSize + 101 * sizeof(macros::MacroRecord) +
                                             GetU32(&b[16])));
         FixChecksum(b);
       },
       0, true, false},
      {"total size not matching the counts",
       [](auto& b) {
         PutU32(&b[8], GetU32(&b[8]) + 2);
         FixChecksum(b);
       },
       0, true, false},
      {"shorter than a header block", [](auto& b) { b.resize(kHeaderBlockSize - 1); }, 0, false,
       false},
      {"shorter than the header announces", [](auto& b) { b.resize(b.size() - 1); }, 1, false,
       false},
      {"text offset outside the section",
       [&](auto& b) { PutU32(&b[64 + EntryIndex(2, 0x040) * 16 + 4], 4096); }, 1, false, false},
      {"text without terminator",
       [&](auto& b) { std::fill(b.begin() + static_cast<long>(strings_at), b.end(), 0x41); }, 1,
       false, false},
      {"2001 actions", [&](auto& b) { PutU16(&b[macros_at + 508], 2001); }, 1, false, false},
      {"name without terminator",
       [&](auto& b) {
         std::fill(b.begin() + static_cast<long>(macros_at),
                   b.begin() + static_cast<long>(macros_at) + 500, 0x41);
       },
       1, false, false},
  };
  for (const FileCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    WriteAll(folder / "case.fwc", bytes);
    tessaron::testing::ScriptedPrompter prompter;
    EXPECT_EQ(ValidateProfileFile(folder / "case.fwc", prompter),
              c.validates ? Reason::kOk : Reason::kWrongFormat)
        << c.name;
    if (c.wrong_format_message) {
      ASSERT_EQ(prompter.messages.size(), 1u) << c.name;
      EXPECT_EQ(prompter.messages[0], "wrong file format, revert to the default values: \n  " +
                                          (folder / "case.fwc").string());
    } else {
      EXPECT_TRUE(prompter.messages.empty()) << c.name;
    }

    ProfileData target;
    testing::FillSample(target);
    Assign(target, 3, 0x02C, keys::kEntryDisabled, 0);  // tells the target apart from the file
    ProfileData before;
    before.AssignContent(target);
    const Status loaded = LoadProfileFile(folder / "case.fwc", target);
    EXPECT_EQ(loaded, c.loads ? Reason::kOk : Reason::kWrongFormat) << c.name;
    if (!c.loads) {
      EXPECT_TRUE(SameContent(target, before)) << c.name << ": a failed load changed the target";
      EXPECT_FALSE(loaded.details().empty()) << c.name;
    }
  }

  tessaron::testing::ScriptedPrompter prompter;
  EXPECT_EQ(ValidateProfileFile(folder / "missing.fwc", prompter), Reason::kFileUnreadable);
  EXPECT_TRUE(prompter.messages.empty());
}

// Every text entry naming one 2 MiB text: each would hold its own copy and be written back on
// its own, more than a file's 32-bit sizes can announce. Accepting it once wrapped the running
// total, so the next save dropped texts and left entries pointing at others.
TEST(ProfileFile, TextsAddingUpBeyondAFileAreRefused) {
  ProfileData data;
  for (int i = 0; i < kStringSlotCount; ++i) {
    keys::KeyEntry entry = data.entry(i);
    entry.type = i % 2 == 0 ? keys::kEntryText : keys::kEntryLaunch;
    entry.value = 0;
    entry.Write(data.entry_bytes(i));
  }
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(data.lock());
    bytes = PackProfile(data);
  }
  const uint32_t units = 1u << 20;  // 2048 x (2 MiB + 2) bytes is above 4 GiB
  bytes.resize(bytes.size() + 2 * units + 2, 0x41);
  bytes[bytes.size() - 2] = bytes[bytes.size() - 1] = 0;
  WriteFileHeader(bytes.data(), 0, 2 * units + 2);

  ProfileData out;
  std::string reason;
  EXPECT_FALSE(ParseProfile(bytes, out, &reason));
  EXPECT_NE(reason.find("more than a file can hold"), std::string::npos) << reason;

  // Entries sharing a short text still load, each with its copy.
  bytes.resize(kHeaderBlockSize + 8, 0x41);
  bytes[bytes.size() - 2] = bytes[bytes.size() - 1] = 0;
  WriteFileHeader(bytes.data(), 0, 8);
  ASSERT_TRUE(ParseProfile(bytes, out, &reason)) << reason;
  EXPECT_EQ(out.slot(kStringSlotCount - 1).text, u"\u4141\u4141\u4141");
  EXPECT_EQ(out.string_total(), uint32_t{kStringSlotCount} * 8);
}

TEST(ProfileFile, WorkingFileIsSavedOnlyOnceItExists) {
  TempFolder documents;
  ProfileData data;
  testing::FillSample(data);
  EXPECT_EQ(WorkingFilePath(documents.path(), 2), documents.path() / "Tessaron_09A" / "$Profile0");
  EXPECT_EQ(SaveToWorkingFile(data, documents.path()), Reason::kFileNotWritten);
  EXPECT_FALSE(std::filesystem::exists(WorkingFilePath(documents.path())));

  ASSERT_TRUE(EnsureProfileFolder(documents.path()));
  ASSERT_EQ(WriteDefaultProfileFile(WorkingFilePath(documents.path())), Reason::kOk);
  EXPECT_EQ(std::filesystem::file_size(WorkingFilePath(documents.path())), kHeaderBlockSize);
  EXPECT_EQ(SaveToWorkingFile(data, documents.path()), Reason::kOk);
  ProfileData loaded;
  ASSERT_EQ(LoadProfileFile(WorkingFilePath(documents.path()), loaded), Reason::kOk);
  EXPECT_TRUE(SameContent(data, loaded));
  // Nothing but the working file is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ProfileFolder(documents.path())),
                          std::filesystem::directory_iterator{}),
            1);
}

}  // namespace
}  // namespace tessaron::profiles
