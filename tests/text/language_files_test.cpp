// Checks the language files that ship in the program folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/format_text.h"
#include "keys/key_tables.h"
#include "support/files.h"
#include "text/ini_file.h"
#include "text/language.h"

namespace tessaron::text {
namespace {

std::filesystem::path ProgramDir() {
  const char* dir = std::getenv("TESSARON_PROGRAM_DIR");
  return dir != nullptr && *dir != '\0' ? dir : TESSARON_TEST_PROGRAM_DIR;
}

using tessaron::testing::ReadText;

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0)
        extra = 1;
      else if ((c & 0xF0) == 0xE0)
        extra = 2;
      else if ((c & 0xF8) == 0xF0)
        extra = 3;
      else
        return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The % sequences of a text.
std::vector<std::string> Conversions(std::string_view text) {
  std::vector<std::string> found;
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
    size_t end = i + 1;
    while (end < text.size() &&
           std::string_view("-+ #0123456789.hl").find(text[end]) != std::string_view::npos)
      ++end;
    found.emplace_back(text.substr(i, end - i + 1));
    i = end;
  }
  return found;
}

// Keys of one section as they stand in the file, with how often each occurs.
std::map<std::string, int> RawKeys(const std::string& text, std::string_view section) {
  std::map<std::string, int> keys;
  std::string current;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      current = line.substr(1, line.find(']') - 1);
    } else if (current == section && line.find('=') != std::string::npos) {
      std::string key = line.substr(0, line.find('='));
      while (!key.empty() && key.back() == ' ') key.pop_back();
      ++keys[key];
    }
  }
  return keys;
}

std::string FileName(const ::testing::TestParamInfo<uint32_t>& file) {
  char name[16];
  std::snprintf(name, sizeof name, "Lang%04X", static_cast<unsigned>(file.param));
  return name;
}

class LanguageFileTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LanguageFileTest, HasEveryTextWithItsConversions) {
  const std::filesystem::path path = LanguageFilePath(ProgramDir(), GetParam());
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::string raw = ReadText(path);
  EXPECT_TRUE(IsUtf8(raw)) << path;

  const std::map<std::string, int> keys = RawKeys(raw, kTextSection);
  const std::set<std::string_view> known(LanguageTextIds().begin(), LanguageTextIds().end());
  for (const auto& [key, count] : keys) {
    EXPECT_EQ(count, 1) << key << " is given more than once";
    EXPECT_TRUE(known.count(key)) << key << " is not an id the program uses";
  }

  IniFile ini(path);
  for (const std::string_view id : LanguageTextIds()) {
    SCOPED_TRACE(std::string(id));
    if (!ini.Has(kTextSection, id)) {
      ADD_FAILURE() << "missing";
      continue;
    }
    const std::string text = ini.GetString(kTextSection, id, "", IniFile::kTextBuffer);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, ini.GetString(kTextSection, id, "", 1 << 20)) << "longer than a text buffer";
    const std::vector<std::string> conversions = Conversions(text);
    const std::string_view expected = ExpectedConversion(id);
    if (expected.empty()) {
      EXPECT_TRUE(conversions.empty()) << text;
    } else {
      ASSERT_EQ(conversions.size(), 1u) << text;
      const char kind = conversions[0].back();
      if (expected == "%d") {
        EXPECT_TRUE(kind == 'd' || kind == 'i' || kind == 'u') << text;
        EXPECT_NE(FormatText(text, {40000}).find("40000"), std::string::npos) << text;
      } else {
        EXPECT_TRUE(kind == 'x' || kind == 'X') << text;
        EXPECT_NE(FormatText(text, {0x055}).find("055"), std::string::npos) << text;
      }
    }
  }
  for (const int effect : LanguageEffectIds()) {
    const std::string name = ini.GetString(kEffectSection, std::to_string(effect), "");
    EXPECT_FALSE(name.empty()) << "effect " << effect;
    EXPECT_TRUE(Conversions(name).empty()) << name;
  }
}

TEST(EnglishLanguageFile, KeyNamesThatLookLikeIniSyntaxReadBack) {
  IniFile ini(LanguageFilePath(ProgramDir(), kEnglish));
  const std::pair<const char*, const char*> cases[] = {
      {"IDS_KEYBOARD_AV", "\\"},           {"IDS_KEYBOARD_SEM", ";"},
      {"IDS_KEYBOARD_QUOT", "'"},          {"IDS_KEYBOARD_AID1", "`"},
      {"IDS_KEYBOARD_EQU", "="},           {"IDS_KEYBOARD_UP", "↑"},
      {"IDS_KEYBOARD_ROMA", "ROMA (133)"}, {"Unknown Key: %03x", "Unknown Key: %03x"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(ini.GetString(kTextSection, id, ""), text) << id;
}

TEST(EnglishLanguageFile, KeyNamesAreTheKeyTablesEnglishTexts) {
  IniFile ini(LanguageFilePath(ProgramDir(), kEnglish));
  const std::set<std::string_view> ids(LanguageTextIds().begin(), LanguageTextIds().end());
  for (const keys::KeyRecord& record : keys::KeyTable()) {
    if (record.name_id[0] == '\0') continue;
    EXPECT_TRUE(ids.count(record.name_id)) << record.name_id;
    EXPECT_EQ(ini.GetString(kTextSection, record.name_id, ""), record.english) << record.name_id;
  }
}

class FixedLanguage : public SystemLanguage {
 public:
  explicit FixedLanguage(uint16_t id) : m_id(id) {}
  uint16_t DefaultLanguageId() const override { return m_id; }

 private:
  uint16_t m_id;
};

class NoStore : public ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return std::nullopt; }
  bool WriteDword(std::string_view, uint32_t) override { return false; }
};

TEST(ShippedLanguages, KeyNamesThroughTheLanguageTables) {
  NoStore key;
  const std::tuple<uint16_t, uint16_t, std::string> cases[] = {
      {0x0409, 0x01C, "Enter"},
      {0x0409, 0x055, "Unknown Key: 055"},
      {0x040C, 0x01C, "Entrée"},
      {0x040C, 0x08A, "Touche inconnue : 08a"},
      {0x0412, 0x072, "한/영"},
      {0x1004, 0x039, "空白鍵"},  // Singapore folds onto the Taiwan file
      {0x0407, 0x01C, "Eingabe"},
      {0x0807, 0x153, "Entf"},  // Switzerland folds onto German
  };
  for (const auto& [system, key_code, name] : cases) {
    FixedLanguage language_of_system(system);
    Language language(ProgramDir(), key, language_of_system);
    EXPECT_EQ(keys::KeyName(key_code, language), name) << system << " " << key_code;
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFileTest,
                         ::testing::Values(0x0409, 0x040C, 0x040A, 0x0416, 0x0412, 0x0804, 0x0404,
                                           0x0407),
                         FileName);

}  // namespace
}  // namespace tessaron::text
