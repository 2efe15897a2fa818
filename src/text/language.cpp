#include "text/language.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tessaron::text {

const std::array<RegionalLanguage, 43> kRegionalLanguages = {{
    {0x0C04, 0x0804}, {0x1004, 0x0404}, {0x080A, 0x040A}, {0x0C0A, 0x040A}, {0x100A, 0x040A},
    {0x140A, 0x040A}, {0x180A, 0x040A}, {0x1C0A, 0x040A}, {0x200A, 0x040A}, {0x240A, 0x040A},
    {0x280A, 0x040A}, {0x2C0A, 0x040A}, {0x300A, 0x040A}, {0x340A, 0x040A}, {0x380A, 0x040A},
    {0x3C0A, 0x040A}, {0x400A, 0x040A}, {0x440A, 0x040A}, {0x480A, 0x040A}, {0x4C0A, 0x040A},
    {0x500A, 0x040A}, {0x080C, 0x040C}, {0x0C0C, 0x040C}, {0x100C, 0x040C}, {0x140C, 0x040C},
    {0x0810, 0x0410}, {0x0816, 0x0416}, {0x0813, 0x0413}, {0x081D, 0x041D}, {0x0809, 0x0409},
    {0x0C09, 0x0409}, {0x1009, 0x0409}, {0x1409, 0x0409}, {0x1809, 0x0409}, {0x1C09, 0x0409},
    {0x2009, 0x0409}, {0x2409, 0x0409}, {0x2809, 0x0409}, {0x2C09, 0x0409}, {0x0807, 0x0407},
    {0x0C07, 0x0407}, {0x1007, 0x0407}, {0x1407, 0x0407},
}};

uint32_t MapRegionalLanguage(uint32_t id) {
  for (const RegionalLanguage& pair : kRegionalLanguages) {
    if (pair.regional == id) return pair.mapped;
  }
  return id;
}

namespace {

// Index 0..6 of id, or -1.
int FindSupported(uint32_t id) {
  for (int i = 0; i < kShippedLanguages; ++i) {
    if (kSupportedLanguages[static_cast<size_t>(i)] == id) return i;
  }
  return -1;
}

}  // namespace

uint32_t DefaultLanguageFor(uint32_t system_id) {
  const uint32_t mapped = MapRegionalLanguage(system_id);
  return FindSupported(mapped) >= 0 ? mapped : kEnglish;
}

int LanguageIndexOf(uint32_t id) {
  const int index = FindSupported(id);
  return index >= 0 ? index : 0;
}

int BroadcastLanguageIndex(int index) { return index >= 0 && index < kLanguageCount ? index : 0; }

std::filesystem::path LanguageFilePath(const std::filesystem::path& program_dir, uint32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, "Lang%04X.ini", static_cast<unsigned>(id));
  return program_dir / name;
}

std::string_view SkinLabelSection(SkinLabelSet set) {
  switch (set) {
    case SkinLabelSet::kControlName:
      return "Control_Name";
    case SkinLabelSet::kControlName1:
      return "Control_Name1";
    case SkinLabelSet::kNone:
      break;
  }
  return {};
}

// --- locale names ---

namespace {

struct LocaleEntry {
  std::string_view language;   // ISO 639
  std::string_view territory;  // ISO 3166 letters or UN M.49 digits
  uint16_t id;
};

// The primary languages of the regional mapping and of the supported table, with their regional
// variants. The first entry of a language is its default.
constexpr LocaleEntry kLocales[] = {
    {"en", "US", 0x0409},
    {"en", "GB", 0x0809},
    {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809},
    {"en", "ZA", 0x1C09},
    {"en", "JM", 0x2009},
    {"en", "029", 0x2409},
    {"en", "BZ", 0x2809},
    {"en", "TT", 0x2C09},
    {"en", "ZW", 0x3009},
    {"en", "PH", 0x3409},
    {"en", "IN", 0x4009},
    {"en", "MY", 0x4409},
    {"en", "SG", 0x4809},
    {"fr", "FR", 0x040C},
    {"fr", "BE", 0x080C},
    {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C},
    {"fr", "MC", 0x180C},
    // Spain reports the modern sort order (0x0C0A) on current systems.
    {"es", "ES", 0x0C0A},
    {"es", "MX", 0x080A},
    {"es", "GT", 0x100A},
    {"es", "CR", 0x140A},
    {"es", "PA", 0x180A},
    {"es", "DO", 0x1C0A},
    {"es", "VE", 0x200A},
    {"es", "CO", 0x240A},
    {"es", "PE", 0x280A},
    {"es", "AR", 0x2C0A},
    {"es", "EC", 0x300A},
    {"es", "CL", 0x340A},
    {"es", "UY", 0x380A},
    {"es", "PY", 0x3C0A},
    {"es", "BO", 0x400A},
    {"es", "SV", 0x440A},
    {"es", "HN", 0x480A},
    {"es", "NI", 0x4C0A},
    {"es", "PR", 0x500A},
    {"es", "US", 0x540A},
    {"es", "419", 0x580A},
    {"pt", "BR", 0x0416},
    {"pt", "PT", 0x0816},
    {"ko", "KR", 0x0412},
    {"zh", "CN", 0x0804},
    {"zh", "TW", 0x0404},
    {"zh", "HK", 0x0C04},
    {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404},
    {"it", "IT", 0x0410},
    {"it", "CH", 0x0810},
    {"nl", "NL", 0x0413},
    {"nl", "BE", 0x0813},
    {"sv", "SE", 0x041D},
    {"sv", "FI", 0x081D},
    {"de", "DE", 0x0407},
    {"de", "CH", 0x0807},
    {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},
    {"de", "LI", 0x1407},
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

uint16_t LanguageIdFromLocaleName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));  // drop the code set and modifier
  std::string language, script, territory;
  size_t start = 0;
  for (int part = 0; start <= name.size(); ++part) {
    size_t end = name.find_first_of("_-", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view piece = name.substr(start, end - start);
    if (part == 0)
      language = Lower(piece);
    else if (piece.size() == 4)
      script = Lower(piece);
    else if (!piece.empty() && territory.empty())
      territory = Upper(piece);
    start = end + 1;
  }
  const LocaleEntry* language_default = nullptr;
  for (const LocaleEntry& entry : kLocales) {
    if (entry.language != language) continue;
    if (entry.territory == territory) return entry.id;
    if (language_default == nullptr) language_default = &entry;
  }
  if (language_default == nullptr) return 0;
  // Chinese without a known region: the script decides.
  if (language == "zh" && script == "hant") return 0x0404;
  return language_default->id;
}

uint16_t EnvironmentLanguage::DefaultLanguageId() const {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageIdFromLocaleName(value);
  }
  return 0;
}

// --- the language tables ---

Language::Language(std::filesystem::path program_dir, ProgramKey& key, const SystemLanguage& system)
    : m_program_dir(std::move(program_dir)), m_key(key), m_system(system) {
  for (size_t i = 0; i < m_files.size(); ++i) {
    m_files[i] = std::make_unique<IniFile>(LanguageFilePath(m_program_dir, kSupportedLanguages[i]));
  }
  m_skin_language = std::make_unique<IniFile>(m_program_dir / "Skins" / "language.ini");
}

Language::~Language() = default;

bool Language::Choose(int index) {
  if (index < 0 || index >= kLanguageCount) return false;
  return m_key.WriteDword(kLanguageValueName, kSupportedLanguages[static_cast<size_t>(index)]);
}

uint32_t Language::Id() const {
  const std::optional<uint32_t> stored = m_key.ReadDword(kLanguageValueName);
  if (stored.has_value() && *stored != 0) return *stored;
  const uint32_t id = DefaultLanguageFor(m_system.DefaultLanguageId());
  m_key.WriteDword(kLanguageValueName, id);  // a failed write only means we compute it again
  return id;
}

int Language::Index() const { return LanguageIndexOf(Id()); }

const IniFile& Language::FileAt(int index) const {
  return *m_files[static_cast<size_t>(index >= 0 && index < kLanguageCount ? index : 0)];
}

std::string Language::Text(std::string_view id, int index) const {
  return FileAt(index).GetString(kTextSection, id, kMissingText, IniFile::kTextBuffer);
}

std::string Language::Text(std::string_view id) const { return Text(id, Index()); }

std::string Language::EffectName(int effect_id) const {
  return FileAt(Index()).GetString(kEffectSection, std::to_string(effect_id), "1",
                                   IniFile::kTextBuffer);
}

SkinLabelSet Language::LabelSet() const {
  switch (m_skin_language->GetInt("LANGUAGE", "language", 0)) {
    case 0:
      return SkinLabelSet::kControlName;
    case 1:
      return SkinLabelSet::kControlName1;
    default:
      return SkinLabelSet::kNone;
  }
}

}  // namespace tessaron::text
