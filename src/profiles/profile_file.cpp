#include "profiles/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "base/atomic_file.h"
#include "base/bytes.h"

namespace tessaron::profiles {

namespace {

constexpr uint8_t kFixedBlock[] = {0x4B, 0x48, 0x20, 0x00, 0x20, 0x80, 0x00, 0x00,
                                   0x04, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                                   0x45, 0x0C, 0x05, 0x79, 0x4F, 0x1C, 0x0E, 0x00};
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;

// Right after the failed write, while errno still says why (not a folder, disk full...).
Status NotWritten(const std::filesystem::path& path) {
  return {Reason::kFileNotWritten, path.string() + ": " + std::strerror(errno)};
}

bool IsTextEntry(uint16_t type) { return type == keys::kEntryLaunch || type == keys::kEntryText; }

uint64_t AnnouncedSize(uint16_t macro_count, uint32_t string_size) {
  return kHeaderBlockSize + uint64_t{macro_count} * kMacroRecordSize + string_size;
}

bool Fail(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
  return false;
}

std::string Replace(std::string text, std::string_view placeholder, std::string_view value) {
  const size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

uint8_t HeaderChecksum(const uint8_t* header) {
  unsigned sum = 0;
  for (size_t i = 0; i < file_header::kChecksum; ++i) sum += header[i];
  return static_cast<uint8_t>(sum);
}

void WriteFileHeader(uint8_t* header, uint16_t macro_count, uint32_t string_size) {
  std::memset(header, 0, kFileHeaderSize);
  PutU16(header + file_header::kMagic, kFileMagic);
  PutU16(header + file_header::kFormatA, 32);
  PutU16(header + file_header::kFormatB, 3);
  PutU16(header + file_header::kFormatC, 1);
  PutU32(header + file_header::kTotalSize,
         static_cast<uint32_t>(AnnouncedSize(macro_count, string_size)));
  PutU16(header + file_header::kEntryCount, keys::kEntryCount);
  PutU16(header + file_header::kMacroCount, macro_count);
  PutU32(header + file_header::kStringSize, string_size);
  std::memcpy(header + file_header::kFixedBlock, kFixedBlock, sizeof kFixedBlock);
  header[file_header::kChecksum] = HeaderChecksum(header);
}

std::filesystem::path ProfileFolder(const std::filesystem::path& documents) {
  return documents / kWorkingFolderName;
}

std::filesystem::path WorkingFilePath(const std::filesystem::path& documents, int) {
  return ProfileFolder(documents) / kWorkingFileName;
}

bool EnsureProfileFolder(const std::filesystem::path& documents) {
  std::error_code error;
  // Many Linux homes have no documents folder yet; without the whole path no working file could
  // ever be written and Apply would always fail.
  std::filesystem::create_directories(ProfileFolder(documents), error);
  return std::filesystem::is_directory(ProfileFolder(documents), error);
}

std::vector<uint8_t> PackProfile(ProfileData& data) {
  const uint32_t section_size = data.string_total();
  const auto& table = data.macros();
  WriteFileHeader(data.header_block().data(), static_cast<uint16_t>(table.size()), section_size);
  std::vector<uint8_t> bytes(AnnouncedSize(static_cast<uint16_t>(table.size()), section_size), 0);
  uint8_t* section = bytes.data() + kHeaderBlockSize + table.size() * kMacroRecordSize;
  uint32_t offset = 0;
  for (int i = 0; i < kStringSlotCount; ++i) {
    const StringSlot& slot = data.slot(i);
    if (slot.bytes == 0 || !IsTextEntry(data.entry(i).type)) continue;
    if (slot.bytes > section_size - offset) continue;  // cannot happen while the total is kept
    for (size_t k = 0; k < slot.text.size(); ++k) PutU16(section + offset + 2 * k, slot.text[k]);
    PutU32(data.entry_bytes(i) + keys::entry_field::kValue, offset);
    offset += slot.bytes;
  }
  std::memcpy(bytes.data(), data.header_block().data(), kHeaderBlockSize);
  if (!table.empty()) {
    std::memcpy(bytes.data() + kHeaderBlockSize, table.data(), table.size() * kMacroRecordSize);
  }
  return bytes;
}

Status WriteProfileFile(ProfileData& data, const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  try {
    std::lock_guard lock(data.lock());
    bytes = PackProfile(data);
  } catch (const std::bad_alloc&) {
    return Reason::kOutOfMemory;
  }
  if (!WriteFileAtomically(path, bytes)) return NotWritten(path);
  return Reason::kOk;
}

Status WriteDefaultProfileFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes(kHeaderBlockSize, 0);
  keys::ResetTable(keys::TableBytes(bytes.data() + kFileHeaderSize, keys::kTableBytes));
  WriteFileHeader(bytes.data(), 0, 0);
  if (!WriteFileAtomically(path, bytes)) return NotWritten(path);
  return Reason::kOk;
}

Status ReadProfileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {Reason::kFileUnreadable, path.string()};
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) return {Reason::kFileUnreadable, path.string()};
  // No profile file is that large; do not try to hold it.
  if (size > kMaxFileSize) return {Reason::kFileTooLarge, path.string()};
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return Reason::kOutOfMemory;
  }
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  return Reason::kOk;
}

std::string CheckProfileHeader(std::span<const uint8_t> bytes) {
  using namespace file_header;
  if (bytes.size() < kHeaderBlockSize) {
    return "file of " + std::to_string(bytes.size()) + " bytes is shorter than a header block";
  }
  if (bytes.size() > kMaxFileSize) return "file is larger than 4 GiB";
  const uint8_t* h = bytes.data();
  if (GetU16(h + kMagic) != kFileMagic) return "bad magic";
  if (GetU16(h + kFormatA) != 32 || GetU16(h + kFormatB) != 3 || GetU16(h + kFormatC) != 1) {
    return "unknown format words";
  }
  const uint32_t total = GetU32(h + kTotalSize);
  const uint16_t count = GetU16(h + kMacroCount);
  const uint32_t strings = GetU32(h + kStringSize);
  if (total < kHeaderBlockSize) return "total size below a header block";
  if (GetU16(h + kEntryCount) != keys::kEntryCount) return "key entry count is not 2048";
  if (count > macros::kMaxMacros) return "macro count " + std::to_string(count) + " above 100";
  if (h[kFlag] > 1) return "flag " + std::to_string(h[kFlag]) + " above 1";
  if (total != AnnouncedSize(count, strings)) return "total size does not match the counts";
  if (h[kChecksum] != HeaderChecksum(h)) return "header checksum mismatch";
  return {};
}

bool ParseProfile(std::span<const uint8_t> bytes, ProfileData& out, std::string* reason) {
  if (std::string why = CheckProfileHeader(bytes); !why.empty()) return Fail(reason, why);
  const uint16_t count = GetU16(bytes.data() + file_header::kMacroCount);
  const uint32_t section_size = GetU32(bytes.data() + file_header::kStringSize);
  const uint64_t announced = AnnouncedSize(count, section_size);
  if (bytes.size() < announced) {
    return Fail(reason, "file holds " + std::to_string(bytes.size()) + " of the " +
                            std::to_string(announced) + " bytes its header announces");
  }

  std::memcpy(out.header_block().data(), bytes.data(), kHeaderBlockSize);
  auto& table = out.macros();
  table.resize(count);
  if (count != 0) {
    std::memcpy(table.data(), bytes.data() + kHeaderBlockSize, count * kMacroRecordSize);
  }
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].action_count > macros::kMaxActions) {
      return Fail(reason, "macro " + std::to_string(i + 1) + " has " +
                              std::to_string(table[i].action_count) + " actions");
    }
    if (macros::NameLength(table[i]) >= macros::kNameUnits) {
      return Fail(reason, "name of macro " + std::to_string(i + 1) + " is not terminated");
    }
  }

  const uint8_t* section = bytes.data() + kHeaderBlockSize + size_t{count} * kMacroRecordSize;
  for (int i = 0; i < kStringSlotCount; ++i) out.ClearSlot(i);
  // Where the text starting at each code unit ends, so that many entries naming one long text
  // cost one pass over the section.
  std::vector<uint32_t> terminator;
  const uint32_t units = section_size / 2;
  struct TextAt {
    int entry;
    uint32_t start, end;
  };
  std::vector<TextAt> texts;
  uint64_t total = 0;
  for (int i = 0; i < kStringSlotCount; ++i) {
    const keys::KeyEntry entry = out.entry(i);
    if (!IsTextEntry(entry.type)) continue;
    if (terminator.empty() && units != 0) {
      terminator.resize(units);
      uint32_t next = units;  // none
      for (uint32_t k = units; k-- > 0;) {
        if (GetU16(section + 2 * k) == 0) next = k;
        terminator[k] = next;
      }
    }
    const uint32_t start = entry.value & ~1u;
    const uint32_t end = start / 2 < units ? 2 * terminator[start / 2] : section_size;
    if (end + 2 > section_size) {
      return Fail(reason, "text of key entry " + std::to_string(i) +
                              " does not lie inside the string section");
    }
    texts.push_back({i, start, end});
    total += end - start + 2;
  }
  // Each entry keeps its own copy and is written back on its own: entries sharing one long text
  // could add up to more than a file's sizes can announce, so the configuration could never be
  // saved whole (and would hold thousands of copies in memory).
  if (total > kMaxFileSize - kHeaderBlockSize - uint64_t{count} * kMacroRecordSize) {
    return Fail(reason, "the texts of the key entries add up to more than a file can hold");
  }
  for (const TextAt& at : texts) {
    std::u16string text((at.end - at.start) / 2, u'\0');
    for (size_t k = 0; k < text.size(); ++k) text[k] = GetU16(section + at.start + 2 * k);
    out.SetSlotText(at.entry, std::move(text));
  }
  return true;
}

Status ValidateProfileFile(const std::filesystem::path& path, Prompter& prompter) {
  std::vector<uint8_t> bytes;
  if (Status read = ReadProfileBytes(path, bytes); !read.ok()) return read;
  if (bytes.size() < kHeaderBlockSize) return {Reason::kWrongFormat, CheckProfileHeader(bytes)};
  if (std::string why = CheckProfileHeader(bytes); !why.empty()) {
    prompter.Message(Replace(kWrongFormatMessage, "%s", path.string()));
    return {Reason::kWrongFormat, std::move(why)};
  }
  return Reason::kOk;
}

Status LoadProfileFile(const std::filesystem::path& path, ProfileData& target) {
  try {
    std::vector<uint8_t> bytes;
    if (Status read = ReadProfileBytes(path, bytes); !read.ok()) return read;
    ProfileData fresh;
    if (std::string why; !ParseProfile(bytes, fresh, &why))
      return {Reason::kWrongFormat, std::move(why)};
    std::lock_guard lock(target.lock());
    target.SwapContent(fresh);
    return Reason::kOk;
  } catch (const std::bad_alloc&) {
    return Reason::kOutOfMemory;
  }
}

Status SaveToWorkingFile(ProfileData& working, const std::filesystem::path& documents) {
  const auto path = WorkingFilePath(documents);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {Reason::kFileNotWritten, "no working file"};
  return WriteProfileFile(working, path);
}

Status Backup(ProfileData& working, const std::filesystem::path& path) {
  return WriteProfileFile(working, path);
}

}  // namespace tessaron::profiles
