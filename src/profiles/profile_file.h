#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "base/result.h"
#include "profiles/profile_data.h"

// The profile file (".fwc" backups and the working file): the header block, the macro records
// verbatim, then the texts of launch-program and text-block entries packed in entry order.
namespace tessaron::profiles {

inline constexpr uint16_t kFileMagic = 0x4446;
inline constexpr size_t kMacroRecordSize = sizeof(macros::MacroRecord);

// Byte positions of the file header.
namespace file_header {
inline constexpr size_t kMagic = 0;
inline constexpr size_t kFormatA = 2;  // 32
inline constexpr size_t kFormatB = 4;  // 3
inline constexpr size_t kFormatC = 6;  // 1
inline constexpr size_t kTotalSize = 8;
inline constexpr size_t kEntryCount = 12;
inline constexpr size_t kMacroCount = 14;
inline constexpr size_t kStringSize = 16;
inline constexpr size_t kFlag = 30;
inline constexpr size_t kChecksum = 31;  // sum of bytes 0..30
inline constexpr size_t kFixedBlock = 32;
}  // namespace file_header

inline constexpr char kWorkingFolderName[] = "Tessaron_09A";
// The one working file of all profiles: "$Profile%d" with the number 0.
inline constexpr char kWorkingFileName[] = "$Profile0";
inline constexpr char kWrongFormatMessage[] =
    "wrong file format, revert to the default values: \n  %s";

// The header for the counts, flag 0, the fixed block and the checksum.
void WriteFileHeader(uint8_t* header, uint16_t macro_count, uint32_t string_size);
uint8_t HeaderChecksum(const uint8_t* header);

std::filesystem::path ProfileFolder(const std::filesystem::path& documents);
// The same file whatever the profile number.
std::filesystem::path WorkingFilePath(const std::filesystem::path& documents, int profile = 0);
// Creates the profile folder (one level) when missing; false when it is still missing.
bool EnsureProfileFolder(const std::filesystem::path& documents);

// The file's bytes. Rewrites the data's header for its counts and stores each packed text's
// offset in its entry, as the file holds them. The caller holds the data's lock.
std::vector<uint8_t> PackProfile(ProfileData& data);
// Writes the data to a file atomically, under the data's lock; kFileNotWritten (details: the
// path and the system's reason) or kOutOfMemory when it could not.
Status WriteProfileFile(ProfileData& data, const std::filesystem::path& path);
Status WriteDefaultProfileFile(const std::filesystem::path& path);

// Reads a whole file; kFileTooLarge from 4 GiB on, kFileUnreadable, kOutOfMemory.
Status ReadProfileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes);
// The acceptance checks of a restore, on the header alone; empty when acceptable, else why not.
std::string CheckProfileHeader(std::span<const uint8_t> bytes);
// Everything a load needs to trust, then the content into out (which it replaces): the header
// checks, the announced sizes present, action counts, name terminators, text offsets and
// terminators inside the string section. False with the reason otherwise; out is then unusable.
bool ParseProfile(std::span<const uint8_t> bytes, ProfileData& out, std::string* reason);

// kOk when acceptable; kWrongFormat with why when too short or wrong (a wrong file shows the
// wrong-format message); or why the file could not be read.
Status ValidateProfileFile(const std::filesystem::path& path, Prompter& prompter);
// Loads the file into target; target changes only when the whole file is sound. kWrongFormat
// with why, or why the file could not be read.
Status LoadProfileFile(const std::filesystem::path& path, ProfileData& target);
// Writes the working copy to the working file, only when that file already exists
// (kFileNotWritten otherwise).
Status SaveToWorkingFile(ProfileData& working, const std::filesystem::path& documents);
// The Backup command: the working copy, under its lock, into a file of the user's choice.
Status Backup(ProfileData& working, const std::filesystem::path& path);

}  // namespace tessaron::profiles
