// The profile file reader: the header checks, the full parse, and the file-level validate and
// load. A parsed file written back and parsed again must give the same configuration.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "fuzz_support.h"
#include "profiles/profile_data.h"
#include "profiles/profile_file.h"
#include "support/scripted_prompter.h"

namespace tessaron::profiles {
namespace {

bool IsText(uint16_t type) { return type == keys::kEntryLaunch || type == keys::kEntryText; }

// Writing a parsed configuration and reading it back loses nothing.
void CheckRoundTrip(ProfileData& first) {
  std::vector<uint8_t> table_before(first.table().begin(), first.table().end());
  const macros::MacroTable macros_before = first.macros();
  std::vector<uint8_t> packed;
  {
    std::lock_guard lock(first.lock());
    packed = PackProfile(first);
  }
  FUZZ_CHECK(CheckProfileHeader(packed).empty());
  ProfileData second;
  std::string why;
  FUZZ_CHECK(ParseProfile(packed, second, &why));
  FUZZ_CHECK(second.macros().size() == macros_before.size());
  FUZZ_CHECK(macros_before.empty() ||
             std::memcmp(second.macros().data(), macros_before.data(),
                         macros_before.size() * sizeof(macros::MacroRecord)) == 0);
  for (int i = 0; i < kStringSlotCount; ++i) {
    keys::KeyEntry before =
        keys::KeyEntry::Read(table_before.data() + size_t(i) * keys::kEntrySize);
    keys::KeyEntry after = second.entry(i);
    if (IsText(before.type)) {
      FUZZ_CHECK(second.slot(i).text == first.slot(i).text);
      before.value = after.value = 0;  // the text's offset is the writer's choice
    }
    FUZZ_CHECK(before == after);
  }
}

void CheckBytes(std::span<const uint8_t> bytes) {
  const std::string header_problem = CheckProfileHeader(bytes);
  ProfileData data;
  std::string why;
  const bool parsed = ParseProfile(bytes, data, &why);
  if (!header_problem.empty()) FUZZ_CHECK(!parsed);
  if (!parsed) {
    FUZZ_CHECK(!why.empty());
    return;
  }
  FUZZ_CHECK(data.macros().size() <= macros::kMaxMacros);
  CheckRoundTrip(data);
}

// Makes the header consistent with the file's length, so that the fuzzer's changes reach the
// key table, the macro records and the string section.
std::vector<uint8_t> Repaired(std::span<const uint8_t> bytes) {
  using namespace file_header;
  std::vector<uint8_t> out(bytes.begin(), bytes.end());
  uint8_t* h = out.data();
  uint16_t count = std::min<uint16_t>(GetU16(h + kMacroCount), macros::kMaxMacros);
  while (count > 0 && kHeaderBlockSize + size_t{count} * kMacroRecordSize > out.size()) --count;
  const uint32_t strings =
      static_cast<uint32_t>(out.size() - kHeaderBlockSize - size_t{count} * kMacroRecordSize);
  PutU16(h + kMagic, kFileMagic);
  PutU16(h + kFormatA, 32);
  PutU16(h + kFormatB, 3);
  PutU16(h + kFormatC, 1);
  PutU32(h + kTotalSize, static_cast<uint32_t>(out.size()));
  PutU16(h + kEntryCount, keys::kEntryCount);
  PutU16(h + kMacroCount, count);
  PutU32(h + kStringSize, strings);
  h[kFlag] &= 1;
  h[kChecksum] = HeaderChecksum(h);
  return out;
}

const std::filesystem::path& FilePath() {
  static const fuzz::ScratchFolder folder;
  static const std::filesystem::path path = folder / "profile.fwc";
  return path;
}

// The file-level entry points agree with the in-memory checks, and a failed load leaves the
// target as it was.
void CheckFile(std::span<const uint8_t> bytes) {
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  testing::ScriptedPrompter prompter;
  const Status valid = ValidateProfileFile(FilePath(), prompter);
  FUZZ_CHECK(valid.ok() == CheckProfileHeader(bytes).empty());
  FUZZ_CHECK(valid.ok() || valid == Reason::kWrongFormat);
  FUZZ_CHECK(prompter.messages.size() ==
             (!valid.ok() && bytes.size() >= kHeaderBlockSize ? 1u : 0u));

  ProfileData target;
  const std::vector<uint8_t> default_bytes(target.header_block().begin(),
                                           target.header_block().end());
  ProfileData scratch;
  const bool parsed = ParseProfile(bytes, scratch, nullptr);
  const Status loaded = LoadProfileFile(FilePath(), target);
  FUZZ_CHECK(loaded.ok() == parsed);
  if (!loaded.ok()) {
    FUZZ_CHECK(
        std::equal(default_bytes.begin(), default_bytes.end(), target.header_block().begin()));
    FUZZ_CHECK(target.macros().empty() && target.string_total() == 0);
  }
}

}  // namespace
}  // namespace tessaron::profiles

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron::profiles;
  const std::span<const uint8_t> bytes(data, size);
  CheckBytes(bytes);
  if (size >= kHeaderBlockSize) CheckBytes(Repaired(bytes));
  CheckFile(bytes);
  return 0;
}
