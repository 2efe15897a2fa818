#include "text/language.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "support/temp_folder.h"

namespace tessaron::text {
namespace {

class MemoryProgramKey : public ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view name) const override {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool WriteDword(std::string_view name, uint32_t value) override {
    ++writes;
    values[std::string(name)] = value;
    return true;
  }
  std::map<std::string, uint32_t> values;
  int writes = 0;
};

class FixedSystemLanguage : public SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return id; }
  uint16_t id = 0x0409;
};

// A program folder with one small language file per shipped language; each file names itself.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "Skins");
    for (int i = 0; i < kShippedLanguages; ++i) {
      const uint32_t id = kSupportedLanguages[static_cast<size_t>(i)];
      char name[8];
      std::snprintf(name, sizeof name, "%04X", static_cast<unsigned>(id));
      Write(LanguageFilePath(dir, id), std::string("[TEXT]\nIDS_MAIN_Cancel=cancel-") + name +
                                           "\n[Mode]\n1=wave-" + name + "\n");
    }
  }
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  tessaron::testing::TempFolder dir{"language-test"};
  MemoryProgramKey key;
  FixedSystemLanguage system;
};

TEST_F(LanguageTest, DefaultFromTheSystemLanguageIsStoredAndSelectsTheFile) {
  struct Case {
    uint16_t system;
    uint32_t stored;
    const char* file;
  };
  const Case cases[] = {
      {0x0C0A, 0x040A, "040A"},  // Spanish, modern sort
      {0x1004, 0x0404, "0404"},  // Chinese, Singapore
      {0x0C04, 0x0804, "0804"},  // Chinese, Hong Kong
      {0x0816, 0x0416, "0416"},  // Portuguese, Portugal
      {0x140C, 0x040C, "040C"},  // French, Luxembourg
      {0x2C09, 0x0409, "0409"}, {0x0412, 0x0412, "0412"}, {0x0407, 0x0407, "0407"},  // German
      {0x0C07, 0x0407, "0407"},  // German, Austria
      {0x0810, 0x0409, "0409"},  // Italian, Switzerland: mapped to Italian, not shipped
      {0x1404, 0x0409, "0409"},  // Chinese, Macao: not in the mapping
      {0x0000, 0x0409, "0409"},  // unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    key.values.clear();
    system.id = c.system;
    Language language(dir, key, system);
    EXPECT_EQ(language.Id(), c.stored);
    EXPECT_EQ(key.values.at("dwLanguageId"), c.stored);
    EXPECT_EQ(language.Text("IDS_MAIN_Cancel"), std::string("cancel-") + c.file);
    EXPECT_EQ(language.EffectName(1), std::string("wave-") + c.file);
  }
}

TEST_F(LanguageTest, StoredLanguageIsKeptEvenWhenNotShipped) {
  system.id = 0x040C;
  Language language(dir, key, system);

  key.values["dwLanguageId"] = 0x0411;  // stored by hand
  EXPECT_EQ(language.Index(), 0);
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel"), "cancel-0409");
  const TextSource& texts = language;
  EXPECT_EQ(texts.Text("IDS_MAIN_Cancel"), "cancel-0409");
  EXPECT_EQ(key.values["dwLanguageId"], 0x0411u);
  EXPECT_EQ(key.writes, 0);

  // The stored ids of an older install keep their indexes and files.
  key.values["dwLanguageId"] = 0x0404;
  EXPECT_EQ(language.Index(), 6);
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel"), "cancel-0404");
  key.values["dwLanguageId"] = 0x0409;
  EXPECT_EQ(language.Index(), 0);
  key.values["dwLanguageId"] = 0x0407;
  EXPECT_EQ(language.Index(), 7);
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel"), "cancel-0407");

  key.values["dwLanguageId"] = 0;  // 0 means nothing chosen yet
  EXPECT_EQ(language.Id(), 0x040Cu);
  EXPECT_EQ(key.values["dwLanguageId"], 0x040Cu);
}

TEST_F(LanguageTest, MissingAndEmptyTexts) {
  Write(LanguageFilePath(dir, 0x0409),
        "[TEXT]\nIDS_MAIN_OK=\nIDS_MAIN_Cancel=Cancel\n[Mode]\n7=\n");
  Language language(dir, key, system);
  EXPECT_EQ(language.Text("IDS_MAIN_OK", 0), "");
  EXPECT_EQ(language.Text("IDS_MAIN_Apply", 0), "#Error");
  EXPECT_EQ(language.Text("ids_main_cancel", 0), "Cancel");
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel", 8), "Cancel");  // out of the table: entry 0
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel", -1), "Cancel");
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel", 7), "cancel-0407");
  EXPECT_EQ(language.EffectName(7), "");
  EXPECT_EQ(language.EffectName(2), "1");

  std::filesystem::remove(LanguageFilePath(dir, 0x0409));
  EXPECT_EQ(language.Text("IDS_MAIN_Cancel", 0), "#Error");
  EXPECT_EQ(language.EffectName(1), "1");
}

TEST_F(LanguageTest, SkinLabelSetFromLanguageIni) {
  Language language(dir, key, system);
  EXPECT_EQ(language.LabelSet(), SkinLabelSet::kControlName);  // no file
  const std::pair<const char*, SkinLabelSet> cases[] = {
      {"0", SkinLabelSet::kControlName},
      {"1", SkinLabelSet::kControlName1},
      {"2", SkinLabelSet::kNone},
      {"-1", SkinLabelSet::kNone},
      {"abc", SkinLabelSet::kControlName},
      {"", SkinLabelSet::kControlName},
      {"1 ; one", SkinLabelSet::kControlName1},
  };
  for (const auto& [value, expected] : cases) {
    Write(dir / "Skins" / "language.ini", std::string("[LANGUAGE]\nlanguage=") + value + "\n");
    EXPECT_EQ(language.LabelSet(), expected) << value;
  }
  EXPECT_EQ(SkinLabelSection(SkinLabelSet::kControlName1), "Control_Name1");
  EXPECT_EQ(SkinLabelSection(SkinLabelSet::kNone), "");
}

TEST(LanguageTables, FilesIndexesAndBroadcast) {
  EXPECT_EQ(LanguageFilePath("/p", 0x040C), std::filesystem::path("/p/Lang040C.ini"));
  EXPECT_EQ(LanguageFilePath("/p", 0x0804), std::filesystem::path("/p/Lang0804.ini"));
  EXPECT_EQ(LanguageIndexOf(0x0416), 3);
  EXPECT_EQ(LanguageIndexOf(0), 0);       // no entry holds 0
  EXPECT_EQ(LanguageIndexOf(0x0407), 7);  // German after the languages an older install knew
  EXPECT_EQ(LanguageIndexOf(0x0C0A), 0);  // lookups do not fold regional ids
  for (const auto& [index, sent] : {std::pair{0, 0}, {6, 6}, {7, 7}, {8, 0}, {255, 0}, {-1, 0}}) {
    EXPECT_EQ(BroadcastLanguageIndex(index), sent) << index;
  }
}

TEST(LanguageTables, LocaleNamesGiveWindowsLanguageIds) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"en_US.UTF-8", 0x0409},
      {"en_GB", 0x0809},
      {"en", 0x0409},
      {"es_ES.UTF-8", 0x0C0A},
      {"es_MX", 0x080A},
      {"es-AR", 0x2C0A},
      {"es_419", 0x580A},
      {"fr_CA", 0x0C0C},
      {"fr_FR@euro", 0x040C},
      {"pt_BR", 0x0416},
      {"pt_PT", 0x0816},
      {"pt", 0x0416},
      {"ko_KR.eucKR", 0x0412},
      {"zh_CN", 0x0804},
      {"zh_TW", 0x0404},
      {"zh_Hant_HK", 0x0C04},
      {"zh_SG", 0x1004},
      {"zh_Hant", 0x0404},
      {"zh", 0x0804},
      {"de_AT", 0x0C07},
      {"it_CH", 0x0810},
      {"nl_BE", 0x0813},
      {"sv_FI", 0x081D},
      {"ja_JP", 0},
      {"C", 0},
      {"POSIX", 0},
      {"", 0},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(LanguageIdFromLocaleName(name), id) << name;
  // Through the default rule the locale ends on a shipped language.
  EXPECT_EQ(DefaultLanguageFor(LanguageIdFromLocaleName("fr_BE.UTF-8")), 0x040Cu);
  EXPECT_EQ(DefaultLanguageFor(LanguageIdFromLocaleName("de_DE.UTF-8")), 0x0407u);
  EXPECT_EQ(DefaultLanguageFor(LanguageIdFromLocaleName("de_CH.UTF-8")), 0x0407u);
}

}  // namespace
}  // namespace tessaron::text
