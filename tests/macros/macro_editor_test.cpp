#include "macros/macro_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "keys/english_texts.h"
#include "support/scripted_prompter.h"

namespace tessaron::macros {
namespace {

using Row = std::tuple<uint16_t, uint16_t, uint32_t>;  // key code, state, delay

class MacroEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texts.Set("IDS_MACRO_ERR_MAX", "At most %d macros.");
    texts.Set("IDS_MACRO_ACTION_ERR_DELAY_MAX", "At most %d ms.");
    texts.Set("IDS_KEY_MACRO_DELETE_CONFIRM_OF_KEYS", "In use. Delete?");
    texts.Set("IDS_MACRO_ACTION_CLEAR_CONFIRM", "Clear?");
    editor.SetModifiedHandler([this] { ++modified_calls; });
  }

  static MacroRecord Record(uint16_t id, std::u16string_view name,
                            std::vector<MacroAction> actions = {}) {
    MacroRecord record;
    std::memset(&record, 0, sizeof record);
    SetName(record, name);
    record.id = id;
    record.cycles = 1;
    record.action_count = static_cast<uint16_t>(actions.size());
    std::copy(actions.begin(), actions.end(), record.actions);
    return record;
  }

  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    for (const MacroAction& a : editor.rows()) rows.emplace_back(a.key_code, a.state, a.delay_ms);
    return rows;
  }

  void Key(uint16_t code, bool release, int at_ms, bool repeat = false) {
    editor.OnKeyEvent({code, release, repeat}, Millis(at_ms));
  }

  keys::EnglishTextSource texts;
  testing::ScriptedPrompter prompter;
  MacroEditor editor{texts, prompter};
  int modified_calls = 0;
};

constexpr uint16_t kA = 0x01E, kB = 0x030, kPrint = 0x137, kWin = 0x15B;

TEST_F(MacroEditorTest, RecordingKeepsMeasuredPausesAsThePauseAfterEachAction) {
  editor.Open({});
  ASSERT_TRUE(editor.NewMacro());
  editor.SetRecordDelay(true);
  editor.StartRecording(Millis(1000));
  Key(kA, false, 1300);  // the 300 ms before the first key are dropped
  Key(kA, true, 1420);
  EXPECT_EQ(Rows(), (std::vector<Row>{{kA, kPress, 120}, {kA, kRelease, 0}}));
  EXPECT_TRUE(editor.modified());
}

TEST_F(MacroEditorTest, RecordingWithoutTheOptionUsesFiftyMilliseconds) {
  editor.Open({});
  editor.NewMacro();
  editor.StartRecording(Millis(0));
  Key(kA, false, 7);
  Key(kA, false, 40, true);  // auto-repeat: swallowed, not recorded
  Key(kA, false, 70, true);
  Key(kA, true, 900);
  Key(kB, false, 901);
  Key(kB, true, 1500);
  EXPECT_EQ(Rows(),
            (std::vector<Row>{
                {kA, kPress, 50}, {kA, kRelease, 50}, {kB, kPress, 50}, {kB, kRelease, 0}}));
}

// A held key reaches a Linux program in several forms; each must record as the presses and
// releases a person made, with the pauses the events' own timestamps give. Every event is seen
// at the same moment, as when a busy program takes a burst of queued events at once.
TEST_F(MacroEditorTest, HeldKeysRecordOnceWithTimestampPausesInEveryLinuxOrder) {
  constexpr uint16_t kW = 0x011, kShift = 0x02A, kH = 0x023, kI = 0x017;
  struct Event {
    uint16_t code;
    bool release;
    bool repeat;
    uint32_t stamp;
  };
  auto down = [](uint16_t c, uint32_t t) { return Event{c, false, false, t}; };
  auto up = [](uint16_t c, uint32_t t) { return Event{c, true, false, t}; };
  // W held from 1000 to 2500 ms, repeating every 33 ms after 500 ms, in the given form.
  auto held_w = [&](const std::function<void(std::vector<Event>&, uint32_t)>& repeat) {
    std::vector<Event> events{down(kW, 1000)};
    for (uint32_t t = 1500; t < 2500; t += 33) repeat(events, t);
    events.push_back(up(kW, 2500));
    return events;
  };
  const std::vector<Row> held_w_rows = {{kW, kPress, 1500}, {kW, kRelease, 0}};
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<Row> expected;
  };
  const Case cases[] = {
      {"X11, detectable auto-repeat: repeat-marked presses", held_w([](auto& e, uint32_t t) {
         e.push_back({kW, false, true, t});
       }),
       held_w_rows},
      {"X11, release/press pairs marked as repeats", held_w([](auto& e, uint32_t t) {
         e.push_back({kW, true, true, t});
         e.push_back({kW, false, true, t});
       }),
       held_w_rows},
      {"X11, release/press pairs with one timestamp, not marked", held_w([&](auto& e, uint32_t t) {
         e.push_back(up(kW, t));
         e.push_back(down(kW, t));
       }),
       held_w_rows},
      {"unmarked presses of the key still down",
       held_w([&](auto& e, uint32_t t) { e.push_back(down(kW, t)); }), held_w_rows},
      {"Wayland, client-side repeat: marked pairs carrying the press's time",
       held_w([](auto& e, uint32_t) {
         e.push_back({kW, true, true, 1000});
         e.push_back({kW, false, true, 1000});
       }),
       held_w_rows},
      {"a word typed with a held Shift that repeats until H goes down",
       {down(kShift, 1000), up(kShift, 1500), down(kShift, 1500), down(kShift, 1533),
        down(kH, 1650), up(kH, 1730), up(kShift, 1800), down(kI, 1900), up(kI, 1960)},
       {{kShift, kPress, 650},
        {kH, kPress, 80},
        {kH, kRelease, 70},
        {kShift, kRelease, 100},
        {kI, kPress, 60},
        {kI, kRelease, 0}}},
      {"the same key tapped twice is two strokes",
       {down(kW, 1000), up(kW, 1080), down(kW, 1160), up(kW, 1240)},
       {{kW, kPress, 80}, {kW, kRelease, 80}, {kW, kPress, 80}, {kW, kRelease, 0}}},
      {"pauses round down to whole steps as typed delays do",
       {down(kW, 1000), up(kW, 1039), down(kH, 1041), up(kH, 1376)},
       {{kW, kPress, 30}, {kW, kRelease, 0}, {kH, kPress, 330}, {kH, kRelease, 0}}},
      {"the platform's 32-bit time wraps",
       {down(kW, 0xFFFF'FF00u), up(kW, 0x64)},
       {{kW, kPress, 350}, {kW, kRelease, 0}}},
  };
  for (const Case& c : cases) {
    editor.Open({});
    editor.NewMacro();
    editor.SetRecordDelay(true);
    editor.StartRecording(Millis(0));
    for (const Event& e : c.events) {
      EXPECT_TRUE(editor.OnKeyEvent({e.code, e.release, e.repeat, e.stamp}, Millis(7000)))
          << c.what;
    }
    EXPECT_EQ(Rows(), c.expected) << c.what;
  }
}

// Pressing Record and the first key have no common time base: that pause comes from the
// program's clock, and a recording that continues a selected row keeps it.
TEST_F(MacroEditorTest, PausesWithoutTimestampsComeFromTheClock) {
  editor.Open({});
  editor.NewMacro();
  editor.SetRecordDelay(true);
  editor.StartRecording(Millis(0));
  editor.OnKeyEvent({kA, false, false, 5000}, Millis(40));
  editor.OnKeyEvent({kA, true, false, 0}, Millis(95));      // no timestamp: the clock's 55 ms
  editor.OnKeyEvent({kB, false, false, 5100}, Millis(96));  // the last had none: the clock again
  EXPECT_EQ(Rows(), (std::vector<Row>{{kA, kPress, 50}, {kA, kRelease, 0}, {kB, kPress, 0}}));
  editor.StopRecording();
  editor.SelectRow(0);
  editor.StartRecording(Millis(1000));
  editor.OnKeyEvent({kB, true, false, 9000}, Millis(1250));
  EXPECT_EQ(Rows(),
            (std::vector<Row>{
                {kA, kPress, 250}, {kB, kRelease, 50}, {kA, kRelease, 0}, {kB, kPress, 0}}));
}

TEST_F(MacroEditorTest, RecorderPassesOnMediaKeysAndSwallowsRepeatsAndRecordedKeys) {
  editor.Open({});
  editor.NewMacro();
  EXPECT_FALSE(editor.OnKeyEvent({kA, false, false}, Millis(1)));  // not recording yet
  editor.StartRecording(Millis(0));
  EXPECT_FALSE(editor.OnKeyEvent({0x130, false, false}, Millis(1)));  // Volume Up
  EXPECT_FALSE(editor.OnKeyEvent({0, false, false}, Millis(1)));
  EXPECT_TRUE(editor.OnKeyEvent({kA, false, false}, Millis(2)));
  EXPECT_TRUE(editor.OnKeyEvent({kA, false, true}, Millis(3)));
  // The Windows key repeats as plain presses; only the first is recorded.
  EXPECT_TRUE(editor.OnKeyEvent({kWin, false, false}, Millis(4)));
  EXPECT_TRUE(editor.OnKeyEvent({kWin, false, false}, Millis(5)));
  EXPECT_TRUE(editor.OnKeyEvent({kWin, true, false}, Millis(6)));
  EXPECT_EQ(Rows().size(), 3u);
  editor.StopRecording();
  EXPECT_FALSE(editor.OnKeyEvent({kB, false, false}, Millis(7)));
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(MacroEditorTest, PrintScreenReportedOnlyOnReleaseGetsAPressFirst) {
  struct Case {
    bool record_delay;
    std::vector<Row> expected;
  };
  const Case cases[] = {
      // The 2 ms before the added press round down to 0, as the keyboard would play them.
      {true, {{kA, kPress, 100}, {kA, kRelease, 0}, {kPrint, kPress, 500}, {kPrint, kRelease, 0}}},
      {false, {{kA, kPress, 50}, {kA, kRelease, 50}, {kPrint, kPress, 50}, {kPrint, kRelease, 0}}},
  };
  for (const Case& c : cases) {
    editor.Open({});
    editor.NewMacro();
    editor.SetRecordDelay(c.record_delay);
    editor.StartRecording(Millis(0));
    Key(kA, false, 50);
    Key(kA, true, 150);
    Key(kPrint, true, 650);
    EXPECT_EQ(Rows(), c.expected) << "record delay " << c.record_delay;
  }
  // Where the system does report the press, the key is recorded once.
  editor.Open({});
  editor.NewMacro();
  editor.StartRecording(Millis(0));
  Key(kPrint, false, 10);
  Key(kPrint, true, 20);
  EXPECT_EQ(Rows(), (std::vector<Row>{{kPrint, kPress, 50}, {kPrint, kRelease, 0}}));
}

TEST_F(MacroEditorTest, RecordedActionsGoAfterTheSelectedRowAndStopAt2000) {
  editor.Open({});
  editor.NewMacro();
  editor.SetRecordDelay(true);
  editor.StartRecording(Millis(0));
  Key(kA, false, 10);
  Key(kA, true, 30);  // rows: A↓ 20, A↑ 0
  editor.SelectRow(0);
  Key(kB, false, 100);  // after row 0: A↓ takes the pause, B↓ takes A↓'s old delay
  EXPECT_EQ(Rows(), (std::vector<Row>{{kA, kPress, 70}, {kB, kPress, 20}, {kA, kRelease, 0}}));
  EXPECT_EQ(editor.selected_row(), 1);

  editor.SelectRow(-1);
  for (int i = 0; editor.rows().size() < kMaxActions; ++i) Key(kB, i % 2 == 1, 200 + i);
  Key(kA, false, 9000);
  Key(kA, true, 9001);
  EXPECT_EQ(editor.rows().size(), kMaxActions);
  EXPECT_EQ(editor.rows().back().key_code, kB);
}

TEST_F(MacroEditorTest, MeasuredPausesAreKeptWithinTheDelayLimit) {
  editor.Open({});
  editor.NewMacro();
  editor.SetRecordDelay(true);
  editor.StartRecording(Millis(0));
  Key(kA, false, 10);
  Key(kA, true, 10 + 90'000);
  EXPECT_EQ(editor.rows()[0].delay_ms, kMaxDelayMs);
}

TEST_F(MacroEditorTest, DelayCellsAreClampedAndRoundedDown) {
  editor.Open({});
  editor.NewMacro();
  editor.StartRecording(Millis(0));
  Key(kA, false, 1);
  editor.StopRecording();
  struct Case {
    const char* typed;
    uint32_t stored;
    bool message;
  };
  const Case cases[] = {{"15", 10, false},      {"40000", 40000, false},
                        {"40001", 40000, true}, {"99999999999", 40000, true},
                        {"", 0, false},         {"7", 0, false}};
  for (const Case& c : cases) {
    prompter.messages.clear();
    EXPECT_EQ(editor.CommitDelay(0, c.typed), c.stored) << c.typed;
    EXPECT_EQ(editor.rows()[0].delay_ms, c.stored) << c.typed;
    EXPECT_EQ(prompter.messages, c.message ? std::vector<std::string>{"At most 40000 ms."}
                                           : std::vector<std::string>{})
        << c.typed;
  }
}

TEST_F(MacroEditorTest, CyclesAreCorrectedToOneThrough255) {
  editor.Open({});
  editor.NewMacro();
  const std::pair<const char*, const char*> cases[] = {
      {"0", "1"}, {"300", "255"}, {"7", "7"}, {"", "1"}, {"x", "1"}, {"99999999999999", "255"}};
  for (const auto& [typed, shown] : cases) EXPECT_EQ(editor.SetCyclesText(typed), shown) << typed;
  editor.SetCyclesText("42");
  EXPECT_EQ(editor.PrepareCommit()[0].cycles, 42);
}

TEST_F(MacroEditorTest, MovesClampToTheListAndCarryDelays) {
  const std::vector<MacroAction> actions = {{10, kA, kPress}, {20, kA, kRelease}, {30, kB, kPress}};
  const MacroRecord record = Record(1, u"m", actions);
  struct Case {
    int row;
    RowMove move;
    std::vector<uint32_t> delays;
    int selected;
  };
  const Case cases[] = {
      {2, RowMove::kTop, {30, 10, 20}, 0},    {1, RowMove::kUp, {20, 10, 30}, 0},
      {0, RowMove::kUp, {10, 20, 30}, 0},     {2, RowMove::kDown, {10, 20, 30}, 2},
      {0, RowMove::kBottom, {20, 30, 10}, 2}, {1, RowMove::kDown, {10, 30, 20}, 2},
  };
  for (const Case& c : cases) {
    editor.Open(std::span(&record, 1));
    editor.Select(0);
    editor.SelectRow(c.row);
    editor.MoveRow(c.move);
    std::vector<uint32_t> delays;
    for (const auto& a : editor.rows()) delays.push_back(a.delay_ms);
    EXPECT_EQ(delays, c.delays) << c.row;
    EXPECT_EQ(editor.selected_row(), c.selected) << c.row;
  }
}

TEST_F(MacroEditorTest, DeletingAMacroAsksOnlyWhenKeysUseIt) {
  const MacroRecord table[] = {Record(1, u"one"), Record(2, u"two"), Record(3, u"three")};
  auto used = [](uint16_t id) { return id == 2; };

  editor.Open(table);
  editor.Select(2);
  EXPECT_TRUE(editor.DeleteMacro(used));  // unused: no question
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_EQ(editor.selected(), -1);  // nothing is chosen for the user
  EXPECT_TRUE(editor.rows().empty());
  editor.Select(1);

  prompter.yes_no = {false};
  EXPECT_FALSE(editor.DeleteMacro(used));
  EXPECT_EQ(prompter.questions, std::vector<std::string>{"In use. Delete?"});
  EXPECT_EQ(editor.count(), 2);

  prompter.yes_no = {true};
  EXPECT_TRUE(editor.DeleteMacro(used));
  EXPECT_EQ(editor.count(), 1);
  EXPECT_EQ(editor.selected(), -1);
  editor.Select(0);

  // A macro made in this editor is not known to any key yet.
  editor.NewMacro();
  EXPECT_EQ(editor.record(1).id, 2);  // the freed id is taken again
  prompter.questions.clear();
  EXPECT_TRUE(editor.DeleteMacro([](uint16_t) { return true; }));
  EXPECT_TRUE(prompter.questions.empty());
}

TEST_F(MacroEditorTest, TypingANameRenamesOrCreatesTheFirstMacro) {
  editor.Open({});
  editor.TypeName(u"Combo");
  ASSERT_EQ(editor.count(), 1);
  EXPECT_EQ(Name(editor.record(0)), u"Combo");
  EXPECT_EQ(editor.record(0).id, 1);
  EXPECT_EQ(editor.record(0).new_macro, 1);
  EXPECT_EQ(editor.selected(), 0);
  EXPECT_TRUE(editor.modified());

  editor.TypeName(u"Combo 2");
  EXPECT_EQ(editor.count(), 1);
  EXPECT_EQ(Name(editor.record(0)), u"Combo 2");
}

TEST_F(MacroEditorTest, NewMacrosGetFreeDefaultNamesUpToOneHundred) {
  const MacroRecord table[] = {Record(1, u"MACRO2x")};
  editor.Open(table);
  editor.NewMacro();
  editor.NewMacro();
  EXPECT_EQ(Name(editor.record(1)), u"Macro1");
  EXPECT_EQ(Name(editor.record(2)), u"Macro3");  // "Macro2" begins an existing name
  EXPECT_EQ(editor.selected(), 2);
  while (editor.count() < 100) ASSERT_TRUE(editor.NewMacro());
  EXPECT_FALSE(editor.NewMacro());
  EXPECT_EQ(editor.count(), 100);
  EXPECT_EQ(prompter.messages, std::vector<std::string>{"At most 100 macros."});
}

TEST_F(MacroEditorTest, TheShownMacroIsSavedBeforeSelectionAndCommit) {
  const MacroRecord table[] = {Record(1, u"one", {{0, kA, 7}}), Record(2, u"two")};
  editor.Open(table);
  editor.Select(0);
  EXPECT_EQ(editor.rows()[0].state, kPress);  // a state above 1 enters the list as a press
  editor.SetCyclesText("9");
  editor.SelectRow(0);
  editor.DeleteRow();
  editor.Select(1);
  EXPECT_EQ(editor.cycles_text(), "1");
  editor.Select(0);
  EXPECT_EQ(editor.cycles_text(), "9");
  EXPECT_TRUE(editor.rows().empty());

  prompter.yes_no = {false};
  editor.Select(1);
  editor.StartRecording(Millis(0));
  Key(kB, false, 5);
  EXPECT_FALSE(editor.ClearRows());  // the user said No
  const auto& list = editor.PrepareCommit();
  EXPECT_FALSE(editor.recording());
  EXPECT_EQ(list[0].action_count, 0);
  EXPECT_EQ(list[0].cycles, 9);
  EXPECT_EQ(list[1].action_count, 1);
  prompter.yes_no = {true};
  EXPECT_TRUE(editor.ClearRows());
  EXPECT_TRUE(editor.rows().empty());
}

}  // namespace
}  // namespace tessaron::macros
