#include <gtest/gtest.h>

#include "keys/key_buttons.h"
#include "lighting/lighting.h"
#include "lighting_rig.h"

namespace tessaron::lighting::testing {
namespace {

using link::kCmdBeginAccess;
using link::kCmdEndAccess;
using link::kCmdWriteKeyColours;
using link::kCmdWriteSettings;

constexpr int kA = 1058;   // control id of key A (colour index 64)
constexpr int kG3 = 1002;  // G3 (colour index 125)
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

TEST(ColourEntryTest, ParsesLeniently) {
  struct Case {
    const char* text;
    Colour colour;
    bool follows;
  };
  const Case cases[] = {
      {"255,0,0,1", kRed, true},
      {"1,2,3", MakeColour(1, 2, 3), false},
      {"1,2", MakeColour(1, 2, 0), false},
      {"", 0, false},
      {" 10 , 20 , 30 , 0", MakeColour(10, 20, 30), false},
      {"300,-5,x,7", MakeColour(255, 0, 0), true},
      {"1,2,3,-1", MakeColour(1, 2, 3), true},
      {"99999999999999999999,0,0", MakeColour(255, 0, 0), false},
  };
  for (const Case& c : cases) {
    const ColourEntry e = ParseColourEntry(c.text);
    EXPECT_EQ(e.colour, c.colour) << c.text;
    EXPECT_EQ(e.follows, c.follows) << c.text;
  }
  EXPECT_EQ(FormatColourEntry(MakeColour(1, 22, 255), true), "1,22,255,1");
}

class UserModeTest : public LightingRig {
 protected:
  void SetUp() override {
    ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
    SelectEffectId(kUserModeEffect);
    Take();
  }
  std::string Entry(int profile_file, const char* section, const char* key) {
    return text::IniFile(UserFile(profile_file)).GetString(section, key, "(none)");
  }
};

TEST_F(UserModeTest, AMissingModeGivesRedFollowingKeysAndBlackTools) {
  WriteText(UserFile(0), "[Mode1]\ntool=1\njcolor=9,9,9\n1=1,2,3,0\n");
  lighting.PaintKey(kG3);  // tool 0, paint colour black
  Take();
  EXPECT_NE(lighting.SelectUserMode(2), kChangeNone);
  EXPECT_EQ(lighting.current_user_mode(), 2);
  EXPECT_EQ(Entry(0, "PRESENTMODE", "mode"), "2");
  EXPECT_EQ(lighting.painting().tool, 0);
  EXPECT_EQ(lighting.painting().base_colour, 0u);
  EXPECT_EQ(lighting.painting().paint_colour, 0u);
  for (const keys::KeyButton& b : keys::KeyButtons()) {
    EXPECT_EQ(lighting.key_colour_table().Get(0, b.colour_index), kRed) << b.name;
    EXPECT_TRUE(lighting.Follows(b.control_id, 0)) << b.name;
  }
  EXPECT_EQ(lighting.key_colour_table().Get(0, keys::kFnColourIndex), kRed);
  EXPECT_TRUE(lighting.Follows(keys::kFnButtonId, 0));
  EXPECT_FALSE(lighting.Follows(kG3, 0));  // G keeps what it had
  // The whole slot goes out: eight chunks of 54 bytes from key 0, in one bracket.
  const auto wires = Take();
  ASSERT_EQ(wires.size(), 10u);
  EXPECT_EQ(wires.front().command, kCmdBeginAccess);
  EXPECT_EQ(wires.back().command, kCmdEndAccess);
  for (int i = 0; i < 8; ++i) {
    const Wire& w = wires[static_cast<size_t>(i + 1)];
    EXPECT_EQ(w.command, kCmdWriteKeyColours);
    EXPECT_EQ(w.length, 54);
    EXPECT_EQ(w.offset, 54 * i);
  }
  EXPECT_EQ(lighting.KeyColours()[64], kRed);
  EXPECT_EQ(lighting.KeyColours()[17], kShowFace);  // no button carries index 17
}

TEST_F(UserModeTest, FollowingKeysTakeANewBaseColourUntilPaintedWithTheOtherTool) {
  profile = 1;
  lighting.SetTool(1);
  lighting.PaintKey(kA);
  EXPECT_TRUE(lighting.Follows(kA, 1));
  Take();

  lighting.SetBaseColour(kGreen);
  EXPECT_EQ(lighting.key_colour_table().Get(1, 64), kGreen);
  EXPECT_EQ(Entry(1, "Mode0", "64"), "0,255,0,1");
  const auto wires = Take();
  // The slot (bracketed), then the record's bytes 9..11 (bracketed).
  ASSERT_EQ(wires.size(), 13u);
  EXPECT_EQ(wires[9].command, kCmdEndAccess);
  EXPECT_EQ(wires[11].command, kCmdWriteSettings);
  EXPECT_EQ(wires[11].offset, 42 + 9);
  EXPECT_EQ(wires[11].data, (std::vector<uint8_t>{0, 255, 0}));
  const auto& keyboard = model.memories().key_colours;
  EXPECT_EQ(keyboard[512 + 64 * 3 + 1], 255);

  lighting.SetTool(0);
  lighting.SetPaintColour(kRed);
  lighting.PaintKey(kA);
  EXPECT_FALSE(lighting.Follows(kA, 1));
  EXPECT_EQ(Entry(1, "Mode0", "64"), "255,0,0,0");
  lighting.SetBaseColour(kBlue);
  EXPECT_EQ(lighting.key_colour_table().Get(1, 64), kRed);
  EXPECT_EQ(Entry(1, "Mode0", "jcolor"), "0,255,0");  // written by the tools, not by the base
  EXPECT_EQ(Entry(1, "Mode0", "color"), "255,0,0");
}

TEST_F(UserModeTest, TheSameBaseColourWritesNothing) {
  lighting.SetBaseColour(lighting.painting().base_colour);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(std::filesystem::exists(UserFile(0)));
}

TEST_F(UserModeTest, AGButtonPaintsTheSharedIndexAndSurvivesLoading) {
  profile = 2;
  lighting.SetPaintColour(kBlue);
  Take();
  lighting.PaintKey(kG3);
  const auto wires = Take();
  ASSERT_EQ(wires.size(), 3u);
  EXPECT_EQ(wires[1].command, kCmdWriteKeyColours);
  EXPECT_EQ(wires[1].length, 3);
  EXPECT_EQ(wires[1].offset, 2 * 512 + 125 * 3);
  EXPECT_EQ(wires[1].data, (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Entry(2, "Mode0", "125"), "0,0,255,0");
  EXPECT_EQ(lighting.KeyColours()[125], kBlue);

  WriteText(UserFile(2), "[Mode0]\n125=9,9,9,1\n");
  lighting.LoadUserMode(2);
  EXPECT_EQ(lighting.key_colour_table().Get(2, 125), kBlue);
  EXPECT_FALSE(lighting.Follows(kG3, 2));
}

TEST_F(UserModeTest, KeysArePaintedOnlyWithTheUserModeEffect) {
  SelectEffectId(1);
  Take();
  EXPECT_EQ(lighting.PaintKey(kA), kChangeNone);
  lighting.SetTool(7);
  SelectEffectId(kUserModeEffect);
  Take();
  EXPECT_EQ(lighting.PaintKey(kA), kChangeNone);  // no such tool
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Entry(0, "Mode0", "64"), "(none)");
}

TEST_F(UserModeTest, RenamingWritesEveryKeystrokeAsOneValue) {
  lighting.SelectUserMode(4);
  for (const char* text : {"G", "Ga", "Gam"}) {
    lighting.RenameUserMode(text);
    EXPECT_EQ(Entry(0, "MODENAME", "4"), text);
  }
  // A line break cannot start a new key or section in the file.
  lighting.RenameUserMode("a\n[Mode4]\ntool=9");
  EXPECT_EQ(Entry(0, "MODENAME", "4"), "a [Mode4] tool=9");
  EXPECT_EQ(lighting.user_mode_names()[4], "a [Mode4] tool=9");
  EXPECT_EQ(Entry(0, "Mode4", "tool"), "(none)");
  lighting.FillUserModeList();
  EXPECT_EQ(lighting.user_mode_names()[4], "a [Mode4] tool=9");
  EXPECT_EQ(lighting.user_mode_names()[3], "0");
}

TEST_F(UserModeTest, TheFactorySetCanLiveInTheProgramsFolder) {
  TempFolder program;
  const std::string factory_prefix = (program.path() / "UserDengColor_").string();
  Lighting separate(
      commands, [this] { return profile; }, folder.path() / "wskb.ini", Prefix(), factory_prefix);
  const std::string factory = "[MODENAME]\n3=Ocean\n";
  WriteText(UserModeFile::PathFor(factory_prefix, 3), factory);
  separate.RestoreUserModes(0);
  EXPECT_EQ(ReadText(UserFile(0)), factory);
  EXPECT_FALSE(std::filesystem::exists(UserModeFile::PathFor(factory_prefix, 0)));
}

TEST_F(UserModeTest, ReadBackDropsWhatOverhangsEachSlot) {
  SetMemories([](vkbd::Memories& m) {
    for (size_t i = 0; i < m.key_colours.size(); ++i) {
      m.key_colours[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
  });
  commands.BeginAccess();
  lighting.ReadBackKeyColours();
  commands.EndAccess();
  const auto wires = Take();
  ASSERT_EQ(wires.size(), 32u);
  EXPECT_EQ(wires[30].offset, 2 * 512 + 9 * 54);
  EXPECT_EQ(wires[30].length, 54);
  const auto keyboard = model.memories().key_colours;
  const auto& table = lighting.key_colour_table().bytes();
  EXPECT_TRUE(std::equal(table.begin(), table.end(), keyboard.begin()));
}

TEST_F(UserModeTest, FollowFlagsAreRecomputedFromEachProfilesBaseColour) {
  SetMemories([](vkbd::Memories& m) {
    m.settings[84 + 9] = 0, m.settings[84 + 10] = 0, m.settings[84 + 11] = 255;  // profile 3: blue
    for (size_t k : {64u, 125u}) {  // A and the G buttons blue, the rest red
      m.key_colours[2 * 512 + k * 3] = 0;
      m.key_colours[2 * 512 + k * 3 + 2] = 255;
    }
  });
  ASSERT_EQ(lighting.ReadFull(), Reason::kOk);
  lighting.RecomputeFollowFlags();
  EXPECT_TRUE(lighting.Follows(kA, 2));
  EXPECT_TRUE(lighting.Follows(kG3, 2));
  EXPECT_TRUE(lighting.Follows(1009 /*G9*/ + 134, 2));  // control 1143: G9 shares index 125
  EXPECT_FALSE(lighting.Follows(1075 /*B*/, 2));
}

TEST_F(UserModeTest, AMissingFileStartsAsTheKeyboardsColoursAndPaintsNothingOver) {
  // Colours given elsewhere: every key a colour of its own, A in profile 2's base colour.
  SetMemories([](vkbd::Memories& m) {
    for (size_t i = 0; i < m.key_colours.size(); ++i)
      m.key_colours[i] = static_cast<uint8_t>(i * 5 + 1);
    m.settings[84 + 9] = 9, m.settings[84 + 10] = 8, m.settings[84 + 11] = 7;
    m.key_colours[2 * 512 + 64 * 3] = 9, m.key_colours[2 * 512 + 64 * 3 + 1] = 8;
    m.key_colours[2 * 512 + 64 * 3 + 2] = 7;
  });
  WriteText(UserFile(1), "[Mode0]\n64=1,2,3,0\n");  // a file the user already has stays theirs
  const auto before = model.memories().key_colours;
  profile = 2;
  ASSERT_EQ(lighting.ReadFull(), Reason::kOk);
  EXPECT_EQ(model.memories().key_colours, before);
  for (int p : {0, 2}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Entry(p, "PRESENTMODE", "mode"), "0");
    EXPECT_EQ(Entry(p, "MODENAME", "0"), "(none)");
    for (int k : {0, 64, 110, 125}) {
      const size_t at = static_cast<size_t>(p * 512 + k * 3);
      const bool follows = p == 2 && k == 64;
      EXPECT_EQ(Entry(p, "Mode0", std::to_string(k).c_str()),
                FormatColourEntry(MakeColour(before[at], before[at + 1], before[at + 2]), follows))
          << k;
    }
  }
  EXPECT_EQ(Entry(2, "Mode0", "jcolor"), "9,8,7");
  EXPECT_EQ(ReadText(UserFile(1)), "[Mode0]\n64=1,2,3,0\n");
  EXPECT_TRUE(lighting.Follows(kA, 2));

  // A keyboard that cannot say what profile 0 holds leaves no file for it.
  std::filesystem::remove(UserFile(0));
  model.AimFault({vkbd::DeviceModel::FaultKind::kDrop, link::kCmdReadKeyColours, 1, 10});
  ASSERT_EQ(lighting.ReadFull(), Reason::kOk);
  EXPECT_FALSE(std::filesystem::exists(UserFile(0)));
}

TEST_F(UserModeTest, RestoreCopiesTheFactoryFileOrFallsBackToDefaults) {
  const std::string factory = "[PRESENTMODE]\nmode=3\n[MODENAME]\n3=Ocean\n[Mode3]\n64=0,0,255,0\n";
  WriteText(UserFile(3), factory);
  WriteText(UserFile(0), "[MODENAME]\n3=Mine\n");
  lighting.RestoreUserModes(0);
  EXPECT_EQ(ReadText(UserFile(0)), factory);
  EXPECT_EQ(lighting.user_mode_names()[3], "Ocean");
  EXPECT_EQ(lighting.current_user_mode(), 3);
  EXPECT_EQ(lighting.key_colour_table().Get(0, 64), kBlue);
  EXPECT_EQ(model.memories().key_colours[64 * 3 + 2], 255);

  std::filesystem::remove(UserFile(3));
  lighting.RestoreUserModes(0);
  EXPECT_TRUE(std::filesystem::exists(UserFile(0)));
  EXPECT_EQ(ReadText(UserFile(0)), "");
  EXPECT_EQ(lighting.current_user_mode(), 0);
  EXPECT_EQ(lighting.key_colour_table().Get(0, 64), kRed);
  EXPECT_EQ(lighting.user_mode_names()[3], "0");
}

TEST_F(UserModeTest, TheLayoutsARestoreReplacesAreKeptAndComeBack) {
  const std::string factory = "[MODENAME]\n3=Ocean\n[Mode3]\n64=0,0,255,0\n";
  const std::string mine = "[PRESENTMODE]\nmode=2\n[MODENAME]\n2=Mine\n[Mode2]\n64=0,255,0,0\n";
  WriteText(UserFile(3), factory);
  WriteText(UserFile(0), mine);
  const auto kept = lighting.KeptUserModesPath(0);
  EXPECT_EQ(kept.filename(), UserFile(0).filename().string() + ".bak");
  EXPECT_EQ(lighting.BringBackUserModes(0), kChangeNone);  // nothing kept yet

  lighting.RestoreUserModes(0);
  EXPECT_EQ(ReadText(UserFile(0)), factory);
  EXPECT_EQ(ReadText(kept), mine);
  // No temporary file is left beside them.
  for (const auto& entry : std::filesystem::directory_iterator(UserFile(0).parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == UserFile(0).filename() || name == UserFile(3).filename() ||
                name == kept.filename() || name == "wskb.ini")
        << name;
  }

  // Brought back: the file, the list, the shown layout and the keyboard's colours; what they
  // replace is kept the same way.
  EXPECT_NE(lighting.BringBackUserModes(0), kChangeNone);
  EXPECT_EQ(ReadText(UserFile(0)), mine);
  EXPECT_EQ(ReadText(kept), factory);
  EXPECT_EQ(lighting.user_mode_names()[2], "Mine");
  EXPECT_EQ(lighting.current_user_mode(), 2);
  EXPECT_EQ(lighting.key_colour_table().Get(0, 64), kGreen);
  EXPECT_EQ(model.memories().key_colours[64 * 3 + 1], 255);
}

}  // namespace
}  // namespace tessaron::lighting::testing
