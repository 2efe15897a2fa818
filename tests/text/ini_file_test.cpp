#include "text/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/files.h"
#include "support/temp_folder.h"

namespace tessaron::text {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path = dir / "test.ini"; }
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string ReadBack() { return tessaron::testing::ReadText(path); }
  tessaron::testing::TempFolder dir{"ini-test"};
  std::filesystem::path path;
};

TEST_F(IniFileTest, ProfileStringSemantics) {
  Write(
      "; a comment\n[TEXT]\nIDS_MAIN_OK=\nIDS_MAIN_Cancel=Annuler\nnumber= -42abc\nword=abc\n"
      "[Mode]\n1=Vague\n");
  IniFile ini(path);
  EXPECT_EQ(ini.GetString("TEXT", "IDS_MAIN_OK", "#Error"), "");             // present and empty
  EXPECT_EQ(ini.GetString("TEXT", "IDS_MAIN_Apply", "#Error"), "#Error");    // missing
  EXPECT_EQ(ini.GetString("text", "ids_main_cancel", "#Error"), "Annuler");  // any case
  EXPECT_EQ(ini.GetString("Nowhere", "x", "d"), "d");
  EXPECT_EQ(ini.GetInt("TEXT", "number", 5), -42);
  EXPECT_EQ(ini.GetInt("TEXT", "word", 5), 0);
  EXPECT_EQ(ini.GetInt("TEXT", "missing", 5), 5);
  EXPECT_TRUE(ini.Has("MODE", "1"));
  EXPECT_FALSE(ini.Has("MODE", "2"));
}

TEST_F(IniFileTest, ValuesAreCutToTheBufferWithoutSplittingCharacters) {
  std::string long_value(300, 'x');
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "\xE4\xB8\xAD";  // one character, three bytes
  Write("[S]\nlong=" + long_value + "\nzh=" + chinese + "\n");
  IniFile ini(path);
  EXPECT_EQ(ini.GetString("S", "long", "").size(), 259u);
  EXPECT_EQ(ini.GetString("S", "long", "", IniFile::kSkinBuffer).size(), 300u);
  EXPECT_EQ(ini.GetString("S", "zh", "").size(), 259u * 3);
  EXPECT_EQ(ini.GetString("S", "zh", "", 4), "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");
}

TEST_F(IniFileTest, WritesKeepTheRestAndShowThroughOtherHandles) {
  Write("; keep me\n[KEYCOLOR]\nDengCheck=0\n[Other]\nx=1\n");
  IniFile writer(path), reader(path);
  EXPECT_EQ(reader.GetString("KEYCOLOR", "DengCheck", "0"), "0");
  ASSERT_TRUE(writer.SetString("keycolor", "DengCheck", "1"));
  ASSERT_TRUE(writer.SetString("New", "k", "255,0,0,1"));
  EXPECT_EQ(reader.GetString("KEYCOLOR", "DengCheck", "0"), "1");
  EXPECT_EQ(reader.GetString("New", "k", ""), "255,0,0,1");
  const std::string text = ReadBack();
  EXPECT_NE(text.find("; keep me"), std::string::npos);
  EXPECT_NE(text.find("x = 1"), std::string::npos);
}

TEST_F(IniFileTest, AKeyStartingWithAByteOrderMarkSurvivesAWrite) {
  // The unreadable first line is dropped by the write, which puts the marked key first.
  Write("\xFF\xFFjunk\n\xEF\xBB\xBFname=0409\n");
  IniFile ini(path);
  ASSERT_EQ(ini.GetString("", "\xEF\xBB\xBFname", "missing"), "0409");
  ASSERT_TRUE(ini.SetString("Other", "k", "1"));
  EXPECT_EQ(ini.GetString("", "\xEF\xBB\xBFname", "missing"), "0409");
}

TEST_F(IniFileTest, ADamagedHeaderOrLoneCarriageReturnReadsTheSameAfterAWrite) {
  // A header without its ']' ends at its line's end, whichever of CR, LF or CRLF ends it.
  const struct {
    std::string text, section, key, value;
  } cases[] = {
      {std::string("[K\r;\r]\n\x98=", 9), "K", "\x98", ""},  // found by fuzzing
      {"[K\nA=1\n", "K", "A", "1"},
      {"\xEF\xBB\xBF [K\r\nA=1", "K", "A", "1"},
      {"[S]\rA=1\rB=2\r\n", "S", "B", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    Write(c.text);
    IniFile ini(path);
    EXPECT_EQ(ini.GetString(c.section, c.key, "missing"), c.value);
    ASSERT_TRUE(ini.SetString("Other", "k", "1"));
    EXPECT_EQ(ini.GetString(c.section, c.key, "missing"), c.value);
    ASSERT_TRUE(ini.SetString("Other", "k", "2"));
    EXPECT_EQ(ini.GetString(c.section, c.key, "missing"), c.value);
  }
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedByTheFirstWrite) {
  IniFile ini(path);
  EXPECT_EQ(ini.GetString("PRESENTMODE", "mode", "0"), "0");
  ASSERT_TRUE(ini.SetString("PRESENTMODE", "mode", "3"));
  EXPECT_EQ(ini.GetInt("PRESENTMODE", "mode", 0), 3);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(IniFileTest, WriteIntoMissingFolderFailsAndChangesNothing) {
  IniFile ini(dir / "no" / "such" / "file.ini");
  EXPECT_FALSE(ini.SetString("S", "k", "v"));
  EXPECT_EQ(ini.GetString("S", "k", "d"), "d");
}

}  // namespace
}  // namespace tessaron::text
