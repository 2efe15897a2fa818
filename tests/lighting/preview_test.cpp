#include "lighting/preview.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "keys/key_buttons.h"

namespace tessaron::lighting {
namespace {

using namespace preview;

constexpr Colour kWhite = 0xFFFFFF;

int Key(const char* name) { return PreviewKeyIndex(name); }

std::string NameOf(int colour_index) {
  if (colour_index == keys::kFnColourIndex) return "Fn";
  for (const keys::KeyButton& b : keys::KeyButtons()) {
    if (b.colour_index == colour_index) return b.name;
  }
  return "?";
}

// The keys that show the given colour: with a white colour, the keys lit this very tick.
std::set<std::string> KeysShowing(const PreviewFrame& frame, Colour colour) {
  std::set<std::string> out;
  for (int k = 0; k < keys::kColourIndexCount; ++k) {
    if (frame[static_cast<size_t>(k)] == colour) out.insert(NameOf(k));
  }
  return out;
}

// A standard-fade key lit this tick is drawn at 255 - 20.
const Colour kFresh = Scale(kWhite, 235);

PreviewInput Input(int effect, bool multicolour = false, int direction = kDirectionFirst) {
  PreviewInput in;
  in.effect = effect;
  in.multicolour = multicolour;
  in.colour = kWhite;
  in.direction = direction;
  return in;
}

TEST(PreviewTablesTest, EveryTableHoldsEveryKeyButtonAndFn) {
  const Tables& t = PreviewTables();
  std::set<int> grid;
  for (const auto& row : t.grid) {
    for (uint8_t k : row) {
      if (k != kNoKey) grid.insert(k);
    }
  }
  const std::set<int> order(t.key_order.begin(), t.key_order.end());
  const std::set<int> sparkle(t.sparkle.begin(), t.sparkle.end());
  EXPECT_EQ(grid.size(), 105u);
  EXPECT_EQ(order, grid);
  EXPECT_EQ(sparkle, grid);
  EXPECT_EQ(grid.count(keys::kFnColourIndex), 1u);
  EXPECT_EQ(grid.count(keys::FindKeyButtonByName("RightWin")->colour_index), 1u);
  for (int k : grid) EXPECT_NE(t.ring_of[static_cast<size_t>(k)], 0) << NameOf(k);
  EXPECT_EQ(t.ring_of[static_cast<size_t>(Key("O"))], 1);
  EXPECT_EQ(t.ring_of[static_cast<size_t>(Key("NumEnter"))], 12);
  ASSERT_EQ(t.sweep.size(), 20u);
  for (const auto& row : t.sweep) {
    for (uint8_t k : row) EXPECT_TRUE(grid.count(k));
  }
  for (const auto& pair : t.pairs) EXPECT_TRUE(grid.count(pair[0]) && grid.count(pair[1]));
  EXPECT_EQ(t.grid[2][11], Key("P"));
  EXPECT_EQ(t.grid[5][11], Key("Fn"));
}

TEST(PreviewTablesTest, WheelAndRampsFollowTheirCurves) {
  EXPECT_EQ(Wheel()[0], MakeColour(255, 1, 0));
  EXPECT_EQ(Wheel()[31], MakeColour(255, 255, 0));
  EXPECT_EQ(Wheel()[32], MakeColour(248, 255, 0));
  EXPECT_EQ(Wheel()[100], MakeColour(0, 194, 255));
  EXPECT_EQ(Wheel()[191], MakeColour(255, 0, 0));
  const std::tuple<const uint8_t*, int, int> cases[] = {
      {BreathingRamp().data(), 0, 22},   {BreathingRamp().data(), 47, 255},
      {BreathingRamp().data(), 48, 255}, {BreathingRamp().data(), 95, 22},
      {FlashRamp().data(), 16, 255},     {FlashRamp().data(), 17, 248},
      {FlashRamp().data(), 63, 22},      {FlashRamp().data(), 64, 20},
      {FlashRamp().data(), 79, 1},       {FlashRamp().data(), 80, 0},
      {SlowBreathing().data(), 0, 3},    {SlowBreathing().data(), 16, 22},
      {SlowBreathing().data(), 63, 255}, {SlowBreathing().data(), 64, 255},
      {SlowBreathing().data(), 127, 3},
  };
  for (const auto& [table, index, value] : cases) EXPECT_EQ(table[index], value) << index;
  EXPECT_EQ(FlashRamp()[127], 0);
  const std::pair<int, int> fades[] = {{255, 235}, {128, 108}, {127, 111}, {64, 48},
                                       {63, 53},   {32, 22},   {31, 26},   {17, 12},
                                       {16, 15},   {1, 0},     {0, 0}};
  for (const auto& [b, after] : fades) EXPECT_EQ(FadeStandard(static_cast<uint8_t>(b)), after) << b;
  EXPECT_EQ(FadeFast(255), 225);
  EXPECT_EQ(FadeFast(64), 44);
  EXPECT_EQ(Scale(MakeColour(255, 128, 3), 100), MakeColour(100, 50, 1));
}

TEST(PreviewTest, PhaseEffectsDrawTheirTables) {
  struct Case {
    int effect;
    bool multicolour;
    int direction;
    int ticks;
    const char* key;
    Colour expected;
  };
  const auto& w = Wheel();
  const Case cases[] = {
      {1, true, kDirectionFirst, 1, "Esc", w[18]},  // column 2, offset 9
      {1, true, kDirectionFirst, 2, "Esc", w[27]},
      {1, true, kDirectionSecond, 2, "Esc", w[9]},
      {1, false, kDirectionFirst, 1, "Esc", Scale(kWhite, 69)},      // breathing ramp entry 14
      {2, false, kDirectionFirst, 1, "Esc", Scale(kWhite, 114)},     // flash ramp entry 10
      {2, false, kDirectionSecond, 1, "Pause", Scale(kWhite, 119)},  // entry -90, i.e. 38
      {3, true, kDirectionFirst, 1, "LeftCtrl", w[160]},             // row 5
      {3, false, kDirectionSecond, 2, "Esc", w[189]},
      {3, false, kDirectionSecond, 2, "Grave", w[29]},
      {4, true, kDirectionFirst, 1, "O", w[21]},
      {4, true, kDirectionFirst, 1, "NumEnter", w[60]},
      {4, true, kDirectionSecond, 2, "O", w[19]},
      {5, true, kDirectionFirst, 1, "ScrollLock", w[5]},
      {5, false, kDirectionFirst, 2, "Pause", Scale(kWhite, 33)},
      {7, false, kDirectionFirst, 1, "Q", kWhite},
      {8, true, kDirectionSecond, 2, "Space", w[2]},
      {9, true, kDirectionFirst, 1, "Esc", Scale(w[14], 3)},
      {9, false, kDirectionFirst, 2, "Esc", Scale(kWhite, 4)},
      {13, true, kDirectionFirst, 1, "ScrollLock", w[33]},
      {13, true, kDirectionFirst, 2, "Pause", w[3]},
  };
  for (const Case& c : cases) {
    PreviewEngine engine([] { return 0; });
    for (int i = 0; i < c.ticks; ++i) engine.Tick(Input(c.effect, c.multicolour, c.direction));
    EXPECT_EQ(engine.frame()[static_cast<size_t>(Key(c.key))], c.expected)
        << "effect " << c.effect << " key " << c.key << " tick " << c.ticks;
  }
}

TEST(PreviewTest, StillEffectsShowFacesColoursOrTheKeyColours) {
  PreviewEngine engine([] { return 0; });
  const size_t right_win = keys::FindKeyButtonByName("RightWin")->colour_index;
  for (int effect : {10, 11, 12, 18, 19, 0}) {
    engine.Tick(Input(effect));
    for (Colour c : engine.frame()) ASSERT_EQ(c, kShowFace) << effect;
  }
  engine.Tick(Input(7));
  EXPECT_EQ(engine.frame()[keys::kFnColourIndex], kWhite);
  EXPECT_EQ(engine.frame()[right_win], kWhite);  // lit like every other key
  std::array<uint8_t, 512> slot{};
  slot[64 * 3 + 2] = 200;
  slot[125 * 3] = 7;
  PreviewInput user = Input(20);
  user.key_colours = slot;
  engine.Tick(user);
  EXPECT_EQ(engine.frame()[64], MakeColour(0, 0, 200));
  EXPECT_EQ(engine.frame()[125], MakeColour(7, 0, 0));
  EXPECT_EQ(engine.frame()[right_win], 0u);
  EXPECT_EQ(engine.frame()[17], kShowFace);
}

TEST(PreviewTest, FallingDropsAfterTheReset) {
  PreviewEngine engine([] { return 0; });
  engine.SelectEffect(Input(15));
  engine.Tick(Input(15));
  EXPECT_EQ(KeysShowing(engine.frame(), kFresh),
            (std::set<std::string>{"F7", "F10", "PrintScreen"}));
  engine.Tick(Input(15));
  EXPECT_EQ(KeysShowing(engine.frame(), kFresh),
            (std::set<std::string>{"F1", "F4", "F6", "9", "Equals", "Insert", "RightAlt"}));
  EXPECT_EQ(KeysShowing(engine.frame(), Scale(kWhite, 215)),
            (std::set<std::string>{"F7", "F10", "PrintScreen"}));
}

TEST(PreviewTest, CornerWavesAfterTheReset) {
  // The program may start with the effect already chosen: its first tick resets as a selection
  // would, or the waves would never be seeded.
  for (const bool select : {true, false}) {
    PreviewEngine engine([] { return 0; });
    if (select) engine.SelectEffect(Input(17));
    const std::set<std::string> expected[] = {{}, {"Grave", "Esc"}, {"Tab", "1", "F1"}};
    for (const auto& keys : expected) {
      engine.Tick(Input(17));
      EXPECT_EQ(KeysShowing(engine.frame(), kFresh), keys) << "selected: " << select;
    }
  }
}

TEST(PreviewTest, CentreWaveRunsInCyclesOfTwelveTicks) {
  PreviewEngine engine([] { return 0; });
  std::vector<std::set<std::string>> lit;
  for (int tick = 1; tick <= 72; ++tick) {
    engine.Tick(Input(16));
    lit.push_back(KeysShowing(engine.frame(), kFresh));
  }
  EXPECT_EQ(lit[0], std::set<std::string>{});
  EXPECT_EQ(lit[1], std::set<std::string>{"RightAlt"});
  EXPECT_EQ(lit[2], (std::set<std::string>{"Comma", "RightWin"}));
  // The top seed lights F6 every twelfth tick from the seventh on.
  for (size_t i = 0; i < 48; ++i) {
    EXPECT_EQ(lit[i].count("F6") == 1, i % 12 == 6) << "tick " << i + 1;
  }
  // Once the first rings have left the grid, what lights repeats every twelve ticks.
  for (size_t i = 36; i < 60; ++i) EXPECT_EQ(lit[i + 12], lit[i]) << "tick " << i + 13;
  // A selection runs a step (tick 73) but does not restart the wave: tick 74 is like tick 62.
  engine.SelectEffect(Input(16));
  engine.Tick(Input(16));
  EXPECT_EQ(KeysShowing(engine.frame(), kFresh), lit[61]);
}

TEST(PreviewTest, SweepStartsAtEscAndNumpadEnterAfterTheReset) {
  PreviewEngine engine([] { return 0; });
  engine.SelectEffect(Input(6, true));
  engine.Tick(Input(6, true));
  const auto& w = Wheel();
  EXPECT_EQ(engine.frame()[static_cast<size_t>(Key("Esc"))], Scale(w[12], 225));
  EXPECT_EQ(engine.frame()[static_cast<size_t>(Key("NumEnter"))], Scale(w[23], 225));

  PreviewEngine single([] { return 0; });
  single.SelectEffect(Input(6));
  single.Tick(Input(6));
  EXPECT_EQ(KeysShowing(single.frame(), Scale(kWhite, 225)),
            (std::set<std::string>{"Esc", "NumEnter"}));
  single.Tick(Input(6));
  EXPECT_EQ(KeysShowing(single.frame(), Scale(kWhite, 225)),
            (std::set<std::string>{"F1", "NumPeriod"}));
}

TEST(PreviewTest, SparkleCounterStartsAtEntryOneAndIsNeverReset) {
  int next = 7;
  PreviewEngine engine([&next] { return next++; });
  engine.Tick(Input(14));
  const auto& w = Wheel();
  EXPECT_EQ(engine.frame()[static_cast<size_t>(Key("RightAlt"))], Scale(w[7], 235));
  EXPECT_EQ(engine.frame()[static_cast<size_t>(Key("Enter"))], Scale(w[8], 235));
  EXPECT_EQ(engine.frame()[static_cast<size_t>(Key("Z"))], Scale(w[9], 235));
  EXPECT_EQ(engine.frame()[static_cast<size_t>(Key("R"))], 0u);

  engine.SelectEffect(Input(15));  // the reset clears the brightnesses, not the counter
  engine.Tick(Input(14));
  const auto lit = [&] {
    std::set<std::string> out;
    for (uint8_t k : PreviewTables().key_order) {
      if (engine.frame()[k] != 0) out.insert(NameOf(k));
    }
    return out;
  };
  EXPECT_EQ(lit(), (std::set<std::string>{"Grave", "Num1", "NumMinus"}));
  for (int i = 0; i < 33; ++i) engine.Tick(Input(14));
  // Tick 35 takes entries 103, 104 (the right Win key, last in the sequence) and 0, with the
  // last three random values.
  const std::pair<const char*, int> last[] = {{"M", 3}, {"RightWin", 2}, {"R", 1}};
  for (const auto& [name, back] : last) {
    EXPECT_EQ(engine.frame()[static_cast<size_t>(Key(name))],
              Scale(w[static_cast<size_t>(next - back) % 192], 235))
        << name;
  }
}

TEST(PreviewTest, ATickDuringAStepIsSkipped) {
  PreviewEngine* self = nullptr;
  int skipped = 0;
  PreviewEngine engine([&] {
    if (!self->Tick(Input(14))) ++skipped;
    return 0;
  });
  self = &engine;
  EXPECT_TRUE(engine.Tick(Input(14)));
  EXPECT_EQ(skipped, 3);
}

}  // namespace
}  // namespace tessaron::lighting
