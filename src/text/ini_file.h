#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tessaron::text {

// An INI file with the profile-string semantics the program relies on: section and key names are
// case-insensitive, a missing section or key yields the caller's default, a key present with an
// empty value yields "", values are cut to the caller's buffer size, and a write changes one value
// while keeping the rest of the file. Texts are UTF-8. The file is parsed again whenever it
// changes on disk, so edits made outside the program show at the next read. Thread-safe.
class IniFile {
 public:
  // Buffer sizes in characters, terminator included: texts and skin values.
  static constexpr size_t kTextBuffer = 260;
  static constexpr size_t kSkinBuffer = 2047;

  explicit IniFile(std::filesystem::path path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::filesystem::path& path() const { return m_path; }

  // The value cut to buffer - 1 characters (never inside a UTF-8 sequence).
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value, size_t buffer = kTextBuffer) const;
  // Leading optional sign and digits of the value; 0 when it holds no number; the default when
  // the key is missing.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;
  bool Has(std::string_view section, std::string_view key) const;

  // Writes one value (creating the file, section or key as needed) atomically; false on failure.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Parsed;
  std::filesystem::path m_path;
  mutable std::mutex m_mutex;
  mutable std::unique_ptr<Parsed> m_parsed;

  // Re-parses the file when its size or time changed. Caller holds m_mutex.
  void Refresh() const;
  const char* Lookup(std::string_view section, std::string_view key) const;
};

// Cuts a UTF-8 text to at most max_chars characters.
std::string CutUtf8(std::string_view text, size_t max_chars);

}  // namespace tessaron::text
