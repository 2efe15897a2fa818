#pragma once

#include "text/skin_label_set.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/text_source.h"
#include "text/ini_file.h"
#include "text/program_key.h"

namespace tessaron::text {

// Languages the program ships, by index. German came last, so that the index an older install
// derived from its stored id stays the same.
inline constexpr int kLanguageCount = 8;
inline constexpr int kShippedLanguages = 8;
inline constexpr std::array<uint32_t, kLanguageCount> kSupportedLanguages = {
    0x0409,  // English (United States)
    0x040C,  // French
    0x040A,  // Spanish
    0x0416,  // Portuguese (Brazil)
    0x0412,  // Korean
    0x0804,  // Chinese (PRC)
    0x0404,  // Chinese (Taiwan)
    0x0407,  // German (Germany)
};
inline constexpr uint32_t kEnglish = 0x0409;

// A regional language id and the id the supported table can match in its place.
struct RegionalLanguage {
  uint16_t regional;
  uint16_t mapped;
};
// Searched in order; the first match wins.
extern const std::array<RegionalLanguage, 43> kRegionalLanguages;

inline constexpr std::string_view kLanguageValueName = "dwLanguageId";
inline constexpr std::string_view kTextSection = "TEXT";
inline constexpr std::string_view kEffectSection = "Mode";
inline constexpr std::string_view kMissingText = "#Error";
inline constexpr std::string_view kUnknownKeyId = "Unknown Key: %03x";

// The regional mapping applied once: the mapped id of the first pair for `id`, else `id`.
uint32_t MapRegionalLanguage(uint32_t id);
// The language to use on a system whose default language is `system_id`: the regional mapping,
// then the supported table (indexes 0..6), else English.
uint32_t DefaultLanguageFor(uint32_t system_id);
// The index 0..6 of `id` in the supported table; 0 when it is not there.
int LanguageIndexOf(uint32_t id);
// The index a language broadcast carries: 8 or more (and anything negative) is sent as 0.
int BroadcastLanguageIndex(int index);
// "Lang%04X.ini" in the program folder.
std::filesystem::path LanguageFilePath(const std::filesystem::path& program_dir, uint32_t id);

// The Windows language id of a POSIX or Qt locale name such as "es_ES.UTF-8", "pt_BR",
// "zh_Hant_TW" or "fr"; 0 when the language is not one the program knows of (callers then end
// on English through DefaultLanguageFor).
uint16_t LanguageIdFromLocaleName(std::string_view locale_name);

// The system's default user-interface language as a Windows language id; 0 when unknown.
class SystemLanguage {
 public:
  virtual ~SystemLanguage() = default;
  virtual uint16_t DefaultLanguageId() const = 0;
};

// The system language from the environment (LC_ALL, LC_MESSAGES, LANG), for programs without Qt.
class EnvironmentLanguage : public SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override;
};

// The section name of a label set; empty for kNone.
std::string_view SkinLabelSection(SkinLabelSet set);

// The language tables over the program folder's language files. Texts are read from the files
// each time (the files are re-parsed when they change on disk). Thread-safe as long as the
// program key is.
class Language : public TextSource {
 public:
  // `program_dir` holds the Lang%04X.ini files and the Skins folder.
  Language(std::filesystem::path program_dir, ProgramKey& key, const SystemLanguage& system);
  ~Language() override;

  // The stored dwLanguageId; when it is 0 or missing the default from the system language is
  // stored and returned. A stored id outside the table is kept as it is.
  uint32_t Id() const;
  // Index 0..7 of Id() in the supported table; 0 when not found.
  int Index() const;
  // Stores the language of table entry `index` as the user's choice; false when the index is
  // outside the table or the value could not be stored.
  bool Choose(int index);
  // The text of `id` in section TEXT of the file of table entry `index` (8 or more, or negative,
  // uses entry 0): "#Error" when the file or key is missing, "" when present and empty, cut to
  // 259 characters.
  std::string Text(std::string_view id, int index) const;
  // TextSource: Text(id, Index()).
  std::string Text(std::string_view id) const override;
  // The name of an effect from section Mode of the current language's file; "1" when missing.
  std::string EffectName(int effect_id) const;
  // Skins/language.ini, section LANGUAGE, key language: 0 (also a missing file or a value that
  // is not a number) -> Control_Name, 1 -> Control_Name1, anything else -> no skin labels.
  SkinLabelSet LabelSet() const;

  const std::filesystem::path& program_dir() const { return m_program_dir; }

 private:
  std::filesystem::path m_program_dir;
  ProgramKey& m_key;
  const SystemLanguage& m_system;
  std::array<std::unique_ptr<IniFile>, kLanguageCount> m_files;
  std::unique_ptr<IniFile> m_skin_language;

  const IniFile& FileAt(int index) const;
};

// Every id of section TEXT that the program uses (string ids, key and function names, the
// unknown-key format), and the effect ids that section Mode names.
std::span<const std::string_view> LanguageTextIds();
std::span<const int> LanguageEffectIds();
// The conversion an id's text must carry when the program formats it: "%d", "%x" or "" (none).
std::string_view ExpectedConversion(std::string_view text_id);

}  // namespace tessaron::text
