#include "lighting/lighting.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/result.h"
#include "lighting_rig.h"

namespace tessaron::lighting::testing {
namespace {

using link::kCmdBeginAccess;
using link::kCmdEndAccess;
using link::kCmdReadDeviceBlock;
using link::kCmdReadSettings;
using link::kCmdWriteKeyColours;
using link::kCmdWriteSettings;

// The WriteSettings of one lighting write, bracket checked.
std::vector<Wire> OneLightingWrite(const std::vector<Wire>& wires) {
  EXPECT_GE(wires.size(), 3u);
  if (wires.size() < 3) return {};
  EXPECT_EQ(wires.front().command, kCmdBeginAccess);
  EXPECT_EQ(wires.back().command, kCmdEndAccess);
  std::vector<Wire> writes(wires.begin() + 1, wires.end() - 1);
  for (const Wire& w : writes) EXPECT_EQ(w.command, kCmdWriteSettings);
  return writes;
}

TEST(EffectMenuTest, BuiltFromTheNonZeroIdsInOrder) {
  EffectList list;
  EXPECT_EQ(EffectMenu(list).size(), 0);
  list.ids[0] = 3;
  list.ids[2] = 20;
  const EffectMenu menu(list);
  ASSERT_EQ(menu.size(), 2);
  EXPECT_EQ(menu.IdAt(0), 3);
  EXPECT_EQ(menu.IdAt(1), 20);
  EXPECT_EQ(menu.IdAt(2), 0);
  EXPECT_EQ(menu.PositionOf(20), 1);
  EXPECT_EQ(menu.PositionOf(5), -1);
  EXPECT_TRUE(list.Contains(20));
  EXPECT_FALSE(list.Contains(0));
}

using LightingReadTest = LightingRig;

TEST_F(LightingReadTest, QuickReadTakesTheEffectsAndTheCurrentRecord) {
  SetMemories([](vkbd::Memories& m) {
    std::fill(m.device_block.begin() + 12, m.device_block.end(), 0);
    m.device_block[12] = 3;
    m.device_block[14] = 20;
    uint8_t* r = m.settings.data() + 42;  // profile 2
    r[record::kEffect] = 3;
    r[record::kBrightness] = 9;
    r[record::kSpeed] = 17;
    r[record::kDirection] = 0;
    r[record::kMulticolour] = 2;  // any non-zero value is on
    r[record::kColour] = 1, r[record::kColour + 1] = 2, r[record::kColour + 2] = 3;
    r[record::kFourColour] = 7;  // out of range: shown as red
    r[record::kReportRate] = 7;  // above 3: the fourth button
    r[record::kKept] = 0x34, r[record::kKept + 1] = 0x12;
  });
  profile = 1;
  ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
  EXPECT_EQ(lighting.effect_menu().size(), 2);
  EXPECT_EQ(lighting.effect_menu().IdAt(1), 20);
  const LightingState& s = lighting.state();
  EXPECT_EQ(s.effect, 3);
  EXPECT_EQ(s.brightness, 9);
  EXPECT_EQ(s.speed, 17);
  EXPECT_EQ(s.direction, 0);
  EXPECT_TRUE(s.multicolour);
  EXPECT_EQ(s.colour, MakeColour(1, 2, 3));
  EXPECT_EQ(s.four_colour, 0);
  EXPECT_EQ(lighting.ReportRateButton(), 3);
  EXPECT_EQ(lighting.record(1).kept[0] | (lighting.record(1).kept[1] << 8), 0x1234);
  // Quick: no user modes, no key colours, so none of the per-key commands.
  EXPECT_EQ(Commands(Take()),
            (std::vector<uint8_t>{kCmdReadDeviceBlock, kCmdBeginAccess, kCmdReadSettings,
                                  kCmdReadSettings, kCmdReadSettings, kCmdEndAccess}));
}

TEST_F(LightingReadTest, AnEmptyEffectListGivesAnEmptyMenu) {
  SetMemories(
      [](vkbd::Memories& m) { std::fill(m.device_block.begin() + 12, m.device_block.end(), 0); });
  ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
  EXPECT_EQ(lighting.effect_menu().size(), 0);
  EXPECT_EQ(lighting.SelectEffect(0), kChangeNone);
}

TEST_F(LightingReadTest, AnUnreadableDeviceBlockEmptiesTheListAndStops) {
  ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
  ASSERT_GT(lighting.effect_menu().size(), 0);
  Take();
  model.SetPlugged(false);
  EXPECT_EQ(lighting.ReadFull(), Reason::kNoDevice);
  EXPECT_EQ(lighting.effect_menu().size(), 0);
  EXPECT_FALSE(lighting.effect_list().Contains(1));
  EXPECT_EQ(lighting.state().brightness, 4);  // the state is left alone
}

TEST(LightingReadFaultTest, AFailedRecordReadKeepsTheRecordWeHad) {
  tessaron::testing::ScriptedTransport transport;
  ManualClock clock;
  link::Link link(transport, clock);
  link::CommandSet commands(link);
  TempFolder folder;
  Lighting lighting(
      commands, [] { return 0; }, folder.path() / "wskb.ini", (folder.path() / "u").string());
  using S = tessaron::testing::ScriptedTransport;
  std::vector<uint8_t> block(44, 0);
  block[12] = 1;
  std::vector<uint8_t> good(56, 0);
  good[record::kEffect] = 5;
  good[record::kBrightness] = 11;
  std::vector<uint8_t> junk(56, 0xEE);
  transport.Push(S::Echo(0, block));
  transport.Push(S::Echo());
  for (int i = 0; i < 3; ++i) transport.Push(S::Echo(0, good));
  transport.Push(S::Echo());
  ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
  transport.Push(S::Echo(0, block));
  transport.Push(S::Echo());
  // Busy is tried three times per read.
  for (int i = 0; i < 9; ++i) transport.Push(S::Echo(link::kStatusBusy, junk));
  transport.Push(S::Echo());
  ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(lighting.record(p).effect, 5);
    EXPECT_EQ(lighting.record(p).brightness, 11);
  }
  EXPECT_EQ(lighting.state().effect, 5);
}

TEST_F(LightingReadTest, FullReadLoadsTheUserModeAndReadsColoursInsideOneBracket) {
  WriteText(UserFile(0), "[PRESENTMODE]\nmode=1\n[Mode1]\njcolor=1,2,3\ncolor=4,5,6\ntool=1\n");
  WriteText(UserFile(1), "");  // present, so nothing is read to start them
  WriteText(UserFile(2), "");
  ASSERT_EQ(lighting.ReadFull(), Reason::kOk);
  const auto wires = Take();
  std::vector<uint8_t> expected = {kCmdReadDeviceBlock, kCmdBeginAccess, kCmdBeginAccess};
  expected.insert(expected.end(), 8, kCmdWriteKeyColours);
  expected.push_back(kCmdEndAccess);
  expected.insert(expected.end(), 30, link::kCmdReadKeyColours);
  expected.insert(expected.end(), 3, kCmdReadSettings);
  expected.push_back(kCmdEndAccess);
  EXPECT_EQ(Commands(wires), expected);
  EXPECT_EQ(lighting.current_user_mode(), 1);
  EXPECT_EQ(lighting.painting().tool, 1);
  EXPECT_EQ(lighting.painting().base_colour, MakeColour(1, 2, 3));
  // The record's colours replace those the user mode brought: the default record's white / red.
  EXPECT_EQ(lighting.state().base_colour, MakeColour(255, 255, 255));
  EXPECT_EQ(lighting.state().paint_colour, MakeColour(255, 0, 0));
}

TEST_F(LightingReadTest, PanelSwitchIsOnOnlyForTheNumberOne) {
  const auto wskb = folder.path() / "wskb.ini";
  const std::pair<const char*, bool> cases[] = {{"1", true},  {" 1", true},  {"0", false},
                                                {"2", false}, {"on", false}, {"", false}};
  for (const auto& [text, on] : cases) {
    WriteText(wskb, std::string("[KEYCOLOR]\nDengCheck=") + text + "\n");
    lighting.ReadQuick();
    EXPECT_EQ(lighting.state().panel_switch, on) << text;
  }
  std::filesystem::remove(wskb);
  lighting.ReadQuick();
  EXPECT_FALSE(lighting.state().panel_switch);
  ASSERT_TRUE(lighting.SetPanelSwitch(true));
  lighting.ReadQuick();
  EXPECT_TRUE(lighting.state().panel_switch);
}

class LightingWriteTest : public LightingRig {
 protected:
  void SetUp() override {
    profile = 1;
    ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);  // the default record: brightness 4, speed 1
    Take();
  }
};

TEST_F(LightingWriteTest, BrightnessWritesOneByteOnlyWhenItChanges) {
  lighting.SetBrightness(4);
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(lighting.SetBrightness(5) & kChangeWritten, 0u);
  const auto writes = OneLightingWrite(Take());
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].offset, 43);
  EXPECT_EQ(writes[0].data, std::vector<uint8_t>{5});
  EXPECT_EQ(model.memories().settings[43], 5);
}

TEST_F(LightingWriteTest, SpeedIsTheSliderReversed) {
  const std::pair<int, uint8_t> cases[] = {{0, 24}, {24, 0}, {12, 12}};
  for (const auto& [position, speed] : cases) {
    lighting.SetSpeed(position);
    const auto writes = OneLightingWrite(Take());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 44);
    EXPECT_EQ(writes[0].data, std::vector<uint8_t>{speed});
  }
  lighting.SetSpeed(12);  // unchanged
  EXPECT_TRUE(Take().empty());
}

TEST_F(LightingWriteTest, ColourClearsMulticolourThenWritesRgbInOneBracket) {
  ASSERT_TRUE(lighting.state().multicolour);
  lighting.SetColour(0x0000FF00);
  const auto writes = OneLightingWrite(Take());
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 46);
  EXPECT_EQ(writes[0].data, std::vector<uint8_t>{0});
  EXPECT_EQ(writes[1].offset, 47);
  EXPECT_EQ(writes[1].data, (std::vector<uint8_t>{0x00, 0xFF, 0x00}));
  EXPECT_FALSE(lighting.state().multicolour);
  EXPECT_EQ(lighting.state().colour, 0x0000FF00u);
}

TEST_F(LightingWriteTest, EachControlWritesItsByte) {
  struct Case {
    const char* name;
    std::function<void(Lighting&)> act;
    int offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"direction first", [](Lighting& l) { l.SetDirection(DirectionButton::kFirst); }, 45, 0xFF},
      {"direction second", [](Lighting& l) { l.SetDirection(DirectionButton::kSecond); }, 45, 0},
      {"four colour", [](Lighting& l) { l.SetFourColour(2); }, 50, 2},
      {"report rate", [](Lighting& l) { l.SetReportRate(3); }, 57, 3},
      {"multicolour off", [](Lighting& l) { l.ToggleMulticolour(); }, 46, 0},
      {"multicolour on", [](Lighting& l) { l.ToggleMulticolour(); }, 46, 1},
  };
  for (const Case& c : cases) {
    c.act(lighting);
    const auto writes = OneLightingWrite(Take());
    ASSERT_EQ(writes.size(), 1u) << c.name;
    EXPECT_EQ(writes[0].offset, c.offset) << c.name;
    EXPECT_EQ(writes[0].data, std::vector<uint8_t>{c.value}) << c.name;
  }
}

TEST_F(LightingWriteTest, WithARunnerTheStateChangesAtOnceAndTheWritesRunLaterInOrder) {
  std::vector<std::function<void()>> queued;
  lighting.SetWriteRunner([&](std::function<void()> write) { queued.push_back(std::move(write)); });
  lighting.SetBrightness(7);
  lighting.SetSpeed(20);  // speed 4
  lighting.SetColour(0x00123456);
  EXPECT_EQ(lighting.state().brightness, 7);
  EXPECT_EQ(lighting.state().colour, 0x00123456u);
  EXPECT_TRUE(Take().empty()) << "nothing reaches the keyboard before the runner runs the writes";
  ASSERT_EQ(queued.size(), 3u);
  // The setters' own bytes are gone from their stack frames by now: each write holds copies.
  for (auto& write : queued) write();
  const auto settings = model.memories().settings;
  EXPECT_EQ(settings[43], 7);
  EXPECT_EQ(settings[44], 4);
  EXPECT_EQ((std::vector<uint8_t>(settings.begin() + 47, settings.begin() + 50)),
            (std::vector<uint8_t>{0x56, 0x34, 0x12}));  // red first
}

TEST_F(LightingWriteTest, SelectingAnEffectWritesItsBytes) {
  struct Case {
    int effect;
    std::vector<int> offsets;
  };
  const Case cases[] = {{3, {42}},      {9, {42, 46}}, {14, {42, 46}},
                        {16, {42, 46}}, {17, {42}},    {20, {42}}};
  for (const Case& c : cases) {
    SelectEffectId(c.effect);
    const auto writes = OneLightingWrite(Take());
    ASSERT_EQ(writes.size(), c.offsets.size()) << c.effect;
    for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].offset, c.offsets[i]);
    EXPECT_EQ(writes[0].data, std::vector<uint8_t>{static_cast<uint8_t>(c.effect)});
    if (writes.size() > 1) {
      EXPECT_EQ(writes[1].data, std::vector<uint8_t>{1});
    }
    EXPECT_EQ(lighting.state().effect, c.effect);
  }
}

TEST_F(LightingWriteTest, AnUnlistedEffectIsSelectedWithoutWriting) {
  SetMemories([](vkbd::Memories& m) { m.device_block[12] = 19; });
  lighting.ReadQuick();
  Take();
  const Changes changes = lighting.SelectEffect(0);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(changes & kChangeWritten, 0u);
  EXPECT_EQ(lighting.state().effect, 19);
  EXPECT_FALSE(ParamsOf(19).listed);
}

TEST_F(LightingWriteTest, RestoreWritesEffectOneThenTheDefaultRecord) {
  lighting.SetBrightness(10);
  lighting.SetSpeed(0);
  Take();
  lighting.RestoreDefaults();
  const auto wires = Take();
  std::vector<Wire> settings;
  for (const Wire& w : wires) {
    if (w.command == kCmdWriteSettings) settings.push_back(w);
  }
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(settings[0].offset, 42);
  EXPECT_EQ(settings[0].data, std::vector<uint8_t>{1});
  EXPECT_EQ(settings[1].offset, 46);
  EXPECT_EQ(settings[2].offset, 42);
  EXPECT_EQ(settings[2].data,
            std::vector<uint8_t>(kDefaultLightingRecord.begin(), kDefaultLightingRecord.end()));
  // Effect 20 is offered, so the factory user modes were sent in between.
  EXPECT_EQ(std::count_if(wires.begin(), wires.end(),
                          [](const Wire& w) { return w.command == kCmdWriteKeyColours; }),
            8);
  // The state holds what the keyboard now holds: moving the brightness back to 10 writes it.
  EXPECT_EQ(lighting.state().brightness, 4);
  EXPECT_EQ(lighting.state().speed, 1);
  EXPECT_TRUE(lighting.state().multicolour);
  EXPECT_EQ(lighting.state().colour, MakeColour(255, 0, 0));
  EXPECT_NE(lighting.SetBrightness(10) & kChangeWritten, 0u);
}

TEST_F(LightingWriteTest, NothingIsWrittenInTheDefaultMode) {
  profile = 3;
  const std::function<Changes(Lighting&)> controls[] = {
      [](Lighting& l) { return l.SelectEffect(0); },
      [](Lighting& l) { return l.SetBrightness(9); },
      [](Lighting& l) { return l.SetSpeed(3); },
      [](Lighting& l) { return l.SetDirection(DirectionButton::kFirst); },
      [](Lighting& l) { return l.SetFourColour(1); },
      [](Lighting& l) { return l.SetReportRate(1); },
      [](Lighting& l) { return l.SetColour(0x123456); },
      [](Lighting& l) { return l.ToggleMulticolour(); },
      [](Lighting& l) { return l.SetBaseColour(0x123456); },
      [](Lighting& l) { return l.RestoreDefaults(); },
      [](Lighting& l) { return l.SelectUserMode(1); },
      [](Lighting& l) { return l.RenameUserMode("x"); },
      [](Lighting& l) { return l.PaintKey(1058); },
      [](Lighting& l) { return l.SetPaintColour(0x123456); },
      [](Lighting& l) { return l.SetTool(1); },
  };
  const LightingState before = lighting.state();
  for (const auto& control : controls) EXPECT_EQ(control(lighting), kChangeNone);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(lighting.state().brightness, before.brightness);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  // The default mode has no per-key colour slot to show or preview.
  EXPECT_EQ(lighting.KeyColours()[64], kShowFace);
  EXPECT_TRUE(lighting.PreviewInputNow().key_colours.empty());
}

}  // namespace
}  // namespace tessaron::lighting::testing
