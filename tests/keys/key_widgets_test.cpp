#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "keys/english_texts.h"
#include "keys/key_tables.h"
#include "keys/widgets/assignment_edit.h"
#include "keys/widgets/composite_dialog.h"
#include "keys/widgets/desktop_layout.h"
#include "keys/widgets/key_picker_dialog.h"
#include "keys/widgets/keyboard_view.h"
#include "profiles/assignments.h"
#include "profiles/keyboard_ops.h"
#include "support/application.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"

namespace tessaron::keys {
namespace {

// Evdev positions of the keys the tests press.
constexpr uint16_t kEvA = 30, kEvB = 48, kEvC = 46, kEvPrint = 99, kEvLeftWin = 125,
                   kEvVolumeUp = 115;
constexpr int kA = 0x1E;
constexpr int kButtonA = 1058, kButtonPrint = 1091, kButtonG1 = 1000;

// Counts the key presses that reach a widget after the application's filters.
class KeySpy : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

class KeyWidgets : public ::testing::Test, protected tessaron::testing::VirtualKeyboard {
 public:
  void SetUp() override {
    tessaron::testing::EnsureApplication();
    QImage back(420, 260, QImage::Format_RGB32);
    back.fill(qRgb(30, 34, 40));
    back.save(QString::fromStdString((dir / "back.png").string()));
    std::ofstream(dir / "Main.ini")
        << "[SCREEN]\nMain=back.png\n[BUTTONINFO]\n"
           "KEY_01E=10,10,30,30\nKEY_0B7=50,10,30,30\nKEY_015=170,60,30,30\nKEY_00C=210,60,30,"
           "30\nFUNC_G1=90,10,30,30\n"
           "FUNC_SWITCH=130,10,200,30\nFUNC_D1=10,60,30,30\nKEY_03B=50,60,30,30\n";
    std::ofstream(dir / "Composite.ini")
        << "[SCREEN]\nMain=back.png\n[BUTTONINFO]\n"
           "FUNC_KEY_INPUT=20,60,200,28\nFUNC_MACRO_LIST2=20,100,300,140\n";
    texts.Set("IDS_KEY_PROMPT_SET", " -> ");
    texts.Set("IDS_KEY_PROMPT_MEDIA", "Media (");
    texts.Set("IDS_KEY_PROMPT_SINGLE", "Key (");
    texts.Set("IDS_KEY_APPLY_PROMPT", "No profile.");
    texts.Set("IDS_MAIN_PROMPT_DEFAULT", "Reset?");
    texts.Set("IDS_MACRO_ACTION_ERR_DELAY_MAX", "At most %d ms.");
    texts.Set("IDS_MACRO_ACTION_RECORD_DELAY", "RecordDelay");
    texts.Set("IDS_KEY_MACRO_DELETE_CONFIRM_OF_KEYS", "In use. Delete?");
    texts.Set("IDS_KEYBOARD_GONE_CLOSED", "Unplugged, closed.");
    texts.Set("IDS_KEYBOARD_GONE_KEPT", "Kept.");

    window = std::make_unique<ui::CBaseDialog>(102, nullptr, dir / "Main.ini");
    window->Initialise();
    KeyboardViewHooks hooks;
    hooks.enable_apply = [this] { ++main_apply_enabled; };
    hooks.run_apply = [this] { ++applies; };
    hooks.per_key_colour_on = [this] { return per_key_colour; };
    hooks.lighting_click = [this](int id) { lighting_clicks.push_back(id); };
    hooks.help = [this] { ++help_calls; };
    view = std::make_unique<KeyboardView>(
        KeyboardViewContext{*window, working, [this] { return profiles::CurrentLayer(commands); },
                            link_state, texts, prompter, settings, clock, dir / "Composite.ini"},
        hooks);
    view->Build();
    view->SetDialogRunner([this](Tessaron_DlgComposite& dialog) {
      if (picked_key) {
        // The picker is a modal dialog; the tests answer for it.
        dialog.SetKeyPicker([this](QWidget*, PickerUse use, uint16_t) {
          picker_uses.push_back(use);
          return picked_key;
        });
      }
      dialog.show();
      opened_entries.push_back(dialog.EntryNumber());
      if (script) script(dialog);
      if (dialog.isVisible()) dialog.SendCommand(ui::kIdCancel);
    });
  }
  void TearDown() override {
    view.reset();
    window.reset();
  }

  void Key(QWidget& target, uint16_t evdev, bool release, bool repeat = false) {
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, Qt::Key_unknown,
                    Qt::NoModifier, evdev + 8u, 0, 0, QString(), repeat);
    QApplication::sendEvent(&target, &event);
  }
  // A key event as a Linux platform plugin delivers it, with the time the key moved.
  void StampedKey(QWidget& target, uint16_t evdev, bool release, bool repeat, quint64 stamp) {
    QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, Qt::Key_unknown,
                    Qt::NoModifier, evdev + 8u, 0, 0, QString(), repeat);
    event.setTimestamp(stamp);
    QApplication::sendEvent(&target, &event);
  }
  int Layer() const { return model.memories().device_block[10]; }
  KeyEntry Entry(int entry_number) const {
    return profiles::GetEntry(working, Layer(), entry_number);
  }
  void SetBankB() {
    link_state.bank_report[1] = link::LinkState::kBankStart | link::LinkState::kBankBit;
  }
  static macros::MacroRecord Macro(uint16_t id, std::u16string_view name) {
    macros::MacroRecord record;
    std::memset(&record, 0, sizeof record);
    macros::SetName(record, name);
    record.id = id;
    record.cycles = 1;
    return record;
  }

  tessaron::testing::TempFolder dir{"key-widgets"};
  profiles::ProfileData working;
  link::LinkState link_state;
  tessaron::testing::ScriptedPrompter prompter;
  EnglishTextSource texts;
  MemoryViewSettings settings;
  std::unique_ptr<ui::CBaseDialog> window;
  std::unique_ptr<KeyboardView> view;
  std::function<void(Tessaron_DlgComposite&)> script;
  std::vector<int> opened_entries;
  uint16_t picked_key = 0;
  std::vector<PickerUse> picker_uses;
  int main_apply_enabled = 0;
  int applies = 0;
  int help_calls = 0;
  bool per_key_colour = false;
  std::vector<int> lighting_clicks;
};

TEST_F(KeyWidgets, SingleKeyCaptureAndApply) {
  struct Case {
    const char* what;
    KeyEntry before;
    std::function<void(KeyWidgets&, Tessaron_DlgComposite&)> act;
    uint16_t type;
    uint32_t value;
  };
  const Case cases[] = {
      {"type 0, nothing captured", {}, [](KeyWidgets&, Tessaron_DlgComposite&) {}, 0, 0},
      {"the key itself",
       {},
       [](KeyWidgets& t, Tessaron_DlgComposite& d) { t.Key(d, kEvA, false); },
       0,
       0x01E},
      {"another key, held down",
       {},
       [](KeyWidgets& t, Tessaron_DlgComposite& d) {
         t.Key(d, kEvB, false);
         t.Key(d, kEvC, false, true);  // an auto-repeat and a release change nothing
         t.Key(d, kEvC, true);
       },
       2,
       0x030},
      {"Print Screen from its release",
       {},
       [](KeyWidgets& t, Tessaron_DlgComposite& d) { t.Key(d, kEvPrint, true); },
       2,
       0x137},
      {"Clear on a macro key",
       {.type = 4, .code = 1, .value = 1},
       [](KeyWidgets&, Tessaron_DlgComposite& d) { d.SendCommand(composite_id::kClear); },
       0,
       0},
  };
  working.macros() = {Macro(1, u"m")};
  for (const Case& c : cases) {
    profiles::SetAssignment(working, Layer(), kA, c.before.type, c.before.code, c.before.value);
    script = [&](Tessaron_DlgComposite& d) {
      EXPECT_EQ(d.Capturing(), c.before.type == 0) << c.what;
      EXPECT_FALSE(d.ApplyEnabled()) << c.what;
      c.act(*this, d);
      d.SendCommand(ui::kIdOk);
      EXPECT_FALSE(d.isVisible()) << c.what;
      EXPECT_FALSE(d.Capturing()) << c.what;
    };
    view->ClickKeyButton(kButtonA);
    EXPECT_EQ(Entry(kA).type, c.type) << c.what;
    if (c.type != 0) {
      EXPECT_EQ(Entry(kA).value, c.value) << c.what;
    }
  }
  EXPECT_EQ(view->Dialog().OpenCount(), 0);
}

TEST_F(KeyWidgets, WinIsCapturedAndMediaKeysPassOn) {
  script = [&](Tessaron_DlgComposite& d) {
    KeySpy spy;
    d.installEventFilter(&spy);
    Key(d, kEvVolumeUp, false);
    EXPECT_EQ(spy.presses, 1);  // the system gets it
    EXPECT_EQ(d.Captured(), 0);
    Key(d, kEvLeftWin, false);
    EXPECT_EQ(spy.presses, 1);  // swallowed
    EXPECT_EQ(d.Captured(), 0x15B);
    EXPECT_TRUE(d.ApplyEnabled());
    d.removeEventFilter(&spy);
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonA);
  EXPECT_EQ(Entry(kA).type, kEntrySingleKey);
  EXPECT_EQ(Entry(kA).value, 0x15Bu);
}

TEST_F(KeyWidgets, ClicksOpenTheEntryOfTheKeyAndBank) {
  view->ClickKeyButton(kButtonPrint);
  view->ClickKeyButton(kButtonG1);
  SetBankB();
  view->ClickKeyButton(kButtonG1);
  view->ClickKeyButton(kFnButtonId);  // no entry
  view->ClickKeyButton(kDButtonIds[0]);
  EXPECT_EQ(opened_entries, (std::vector<int>{0xB7, 256, 265}));

  per_key_colour = true;
  view->ClickKeyButton(kButtonA);
  view->ClickKeyButton(kFnButtonId);
  EXPECT_EQ(lighting_clicks, (std::vector<int>{kButtonA, kFnButtonId}));
  EXPECT_EQ(opened_entries.size(), 3u);
}

TEST_F(KeyWidgets, GKeysKeepTheirCodeOrTakeTheLoopCount) {
  working.macros() = {Macro(3, u"first"), Macro(5, u"five")};
  SetBankB();
  profiles::SetAssignment(working, Layer(), 265, kEntryMacro, 1, 5);
  script = [&](Tessaron_DlgComposite& d) {
    EXPECT_EQ(d.Type(), kEntryMacro);
    EXPECT_EQ(d.Editor().selected(), 1);  // the entry's macro
    auto* cycles = d.ControlAs<QLineEdit>(composite_id::kCycles);
    cycles->setText(QString());
    QTest::keyClicks(cycles, "300");
    EXPECT_EQ(cycles->text(), "255");
    cycles->selectAll();
    QTest::keyClicks(cycles, "3");
    EXPECT_EQ(cycles->text(), "3");
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonG1);
  EXPECT_EQ(Entry(265), (KeyEntry{.type = 4, .code = 3, .value = 5}));
  EXPECT_EQ(working.macros()[1].cycles, 3);

  script = [&](Tessaron_DlgComposite& d) {
    d.SendCommand(composite_id::kTabKey);
    Key(d, kEvB, false);
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonG1);
  EXPECT_EQ(Entry(265), (KeyEntry{.type = 2, .code = 0x1301, .value = 0x030}));
}

TEST_F(KeyWidgets, MacroButtonOpensOnlyTheMacroPageForG9) {
  script = [&](Tessaron_DlgComposite& d) {
    EXPECT_TRUE(d.MacroOnly());
    EXPECT_EQ(d.Type(), kEntryMacro);
    EXPECT_FALSE(d.Capturing());
    for (int id : {composite_id::kTabKey, composite_id::kTabMedia, composite_id::kTabFunction,
                   composite_id::kClear}) {
      EXPECT_FALSE(d.Control(id)->isEnabled()) << id;
    }
    // No captionless tabs: only the macro tab shows.
    for (int id : {composite_id::kTabKey, composite_id::kTabMedia, composite_id::kTabFunction}) {
      EXPECT_FALSE(d.Control(id)->isVisibleTo(&d)) << id;
    }
    EXPECT_TRUE(d.Control(composite_id::kTabMacro)->isVisibleTo(&d));
    d.SendCommand(composite_id::kNewMacro);
    d.SendCommand(ui::kIdOk);
  };
  window->SendCommand(view_id::kMacroButton);
  EXPECT_EQ(opened_entries, std::vector<int>{264});
  bool tabs_back = false;
  auto macro_script = script;
  script = [&](Tessaron_DlgComposite& d) {
    tabs_back = d.Control(composite_id::kTabKey)->isVisibleTo(&d);
  };
  view->ClickKeyButton(kButtonA);
  EXPECT_TRUE(tabs_back);
  script = macro_script;
  EXPECT_EQ(Entry(264), (KeyEntry{.type = 4, .code = 1, .value = 1}));
  ASSERT_EQ(working.macros().size(), 1u);
  EXPECT_EQ(working.macros()[0].new_macro, 0);
}

TEST_F(KeyWidgets, ApplyWithoutAnAnsweringKeyboardStoresNothing) {
  script = [&](Tessaron_DlgComposite& d) {
    Key(d, kEvB, false);
    model.SetPlugged(false);
    d.SendCommand(composite_id::kApply);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter.messages, std::vector<std::string>{"No profile."});
    d.SendCommand(ui::kIdOk);  // OK still closes
    EXPECT_FALSE(d.isVisible());
  };
  view->ClickKeyButton(kButtonA);
  model.SetPlugged(true);
  EXPECT_EQ(Entry(kA).type, kEntryDefault);
}

TEST_F(KeyWidgets, DialogSwallowsEnterAndEscapeAndRunsHelpOnF1) {
  script = [&](Tessaron_DlgComposite& d) {
    d.SendCommand(composite_id::kTabMedia);  // no capture on this page
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &escape);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&d, &enter);
    EXPECT_TRUE(d.isVisible());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&d, &f1);
    EXPECT_EQ(help_calls, 1);
    d.SendCommand(composite_id::kClose);
    EXPECT_FALSE(d.isVisible());
  };
  view->ClickKeyButton(kButtonA);
}

TEST_F(KeyWidgets, RecordingInTheDialogFollowsTheWorkedExample) {
  working.macros() = {Macro(1, u"m")};
  settings.values["RecordDelay"] = "1";
  script = [&](Tessaron_DlgComposite& d) {
    d.SendCommand(composite_id::kTabMacro);
    d.SendCommand(composite_id::kRecord);
    EXPECT_TRUE(d.Editor().recording());
    clock.SleepFor(Millis(300));
    Key(d, kEvA, false);
    Key(d, kEvA, false, true);
    clock.SleepFor(Millis(120));
    Key(d, kEvA, true);
    d.SendCommand(composite_id::kRecord);
    QTreeWidget* list = d.ActionList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "A");
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8("\u2193"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), "120");
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8("  \u2191"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), "0");

    d.BeginCellEdit(1, 2);
    auto* cell = qobject_cast<QLineEdit*>(d.CellEditor());
    ASSERT_NE(cell, nullptr);
    cell->setText("40001");
    d.EndCellEdit();
    EXPECT_EQ(prompter.messages, std::vector<std::string>{"At most 40000 ms."});
    EXPECT_EQ(list->topLevelItem(1)->text(2), "40000");
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonA);
  ASSERT_EQ(working.macros().size(), 1u);
  const macros::MacroRecord& m = working.macros()[0];
  ASSERT_EQ(m.action_count, 2);
  EXPECT_EQ(m.actions[0].delay_ms, 120u);
  EXPECT_EQ(m.actions[1].delay_ms, 40000u);
  EXPECT_EQ(m.actions[1].state, macros::kRelease);
  EXPECT_EQ(Entry(kA), (KeyEntry{.type = 4, .code = 1, .value = 1}));
}

// Events reach the recorder in a burst, long after they happened (the program was busy: the
// clock does not move), with X11's forms of auto-repeat; the rows are what the person typed.
TEST_F(KeyWidgets, RecordingTakesLinuxKeyEventsByTheirOwnTimes) {
  constexpr uint16_t kEvShift = 42;
  working.macros() = {Macro(1, u"m")};
  settings.values["RecordDelay"] = "1";
  script = [&](Tessaron_DlgComposite& d) {
    d.SendCommand(composite_id::kTabMacro);
    d.SendCommand(composite_id::kRecord);
    StampedKey(d, kEvShift, false, false, 1000);
    StampedKey(d, kEvShift, true, false, 1500);  // an unmarked repeat pair
    StampedKey(d, kEvShift, false, false, 1500);
    StampedKey(d, kEvShift, false, true, 1533);  // a marked repeat
    StampedKey(d, kEvB, false, false, 1645);
    StampedKey(d, kEvB, true, true, 2145);
    StampedKey(d, kEvB, false, true, 2145);
    StampedKey(d, kEvB, true, false, 2200);
    StampedKey(d, kEvShift, true, false, 2309);
    d.SendCommand(composite_id::kRecord);
    QTreeWidget* list = d.ActionList();
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      rows << item->text(0) + item->text(1).trimmed() + item->text(2);
    }
    EXPECT_EQ(rows.join(' ').toStdString(), "Shift\u2193640 B\u2193550 B\u2191100 Shift\u21910");
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonA);
  ASSERT_EQ(working.macros().size(), 1u);
  EXPECT_EQ(working.macros()[0].action_count, 4);
  EXPECT_EQ(working.macros()[0].actions[1].delay_ms, 550u);
}

// Keys the desktop keeps never arrive: they are chosen by name, in the current language, with
// the keyboard alone.
TEST_F(KeyWidgets, KeyPickerFindsKeysByTheirNameAndIsKeyboardOperated) {
  texts.Set("IDS_KEYBOARD_PRINT", "Impr. \u00e9cran");
  texts.Set("IDS_KEY_GROUP_OTHER", "Autres touches");
  KeyPickerDialog picker(texts, PickerUse::kAssignment);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  EXPECT_EQ(picker.VisibleKeys().size(), PickableKeys(PickerUse::kAssignment).size());
  QTest::keyClicks(picker.Search(), QStringLiteral("impr"));
  EXPECT_EQ(picker.VisibleKeys(), std::vector<uint16_t>{0x137});
  EXPECT_EQ(picker.Current(), 0x137);
  // The English name finds keys too; the arrows move in the list while typing goes on.
  picker.Search()->clear();
  QTest::keyClicks(picker.Search(), QStringLiteral("win"));
  EXPECT_EQ(picker.VisibleKeys(), (std::vector<uint16_t>{0x15B, 0x15C}));
  QTest::keyClick(picker.Search(), Qt::Key_Down);
  EXPECT_EQ(picker.Current(), 0x15C);
  QTest::keyClick(picker.Search(), Qt::Key_Return);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.Chosen(), 0x15C);

  KeyPickerDialog none(texts, PickerUse::kAssignment);
  none.show();
  QTest::keyClicks(none.Search(), QStringLiteral("no such key"));
  EXPECT_EQ(none.Current(), 0);
  QTest::keyClick(none.Search(), Qt::Key_Return);  // nothing to choose: stays open
  EXPECT_TRUE(none.isVisible());
  QTest::keyClick(none.Search(), Qt::Key_Escape);
  EXPECT_EQ(none.Chosen(), 0);
}

TEST_F(KeyWidgets, PickedKeysAreAssignedAndInsertedIntoMacros) {
  struct Case {
    uint16_t picked;
    KeyEntry expected;
  };
  const Case cases[] = {
      {0x15B, {.type = kEntrySingleKey, .value = 0x15B}},  // Win, which the desktop keeps
      {0x130, {.type = kEntryMedia, .value = 6}},          // Volume Up: a media entry
  };
  for (const Case& c : cases) {
    picked_key = c.picked;
    script = [&](Tessaron_DlgComposite& d) {
      d.SendCommand(composite_id::kPickKey);
      d.SendCommand(ui::kIdOk);
    };
    view->ClickKeyButton(kButtonA);
    EXPECT_EQ(Entry(kA), c.expected) << std::hex << c.picked;
  }
  EXPECT_EQ(picker_uses, (std::vector<PickerUse>{PickerUse::kAssignment, PickerUse::kAssignment}));

  working.macros() = {Macro(1, u"m")};
  picked_key = 0x137;
  script = [&](Tessaron_DlgComposite& d) {
    d.SendCommand(composite_id::kTabMacro);
    d.SendCommand(composite_id::kInsertKey);
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonA);
  const macros::MacroRecord& m = working.macros()[0];
  ASSERT_EQ(m.action_count, 2);
  EXPECT_EQ(m.actions[0].key_code, 0x137);
  EXPECT_EQ(m.actions[0].state, macros::kPress);
  EXPECT_EQ(m.actions[0].delay_ms, macros::kFixedRecordPauseMs);
  EXPECT_EQ(m.actions[1].state, macros::kRelease);
  EXPECT_EQ(picker_uses.back(), PickerUse::kMacro);
}

// On a German layout the key at the US Y position is labelled Z: on the keyboard view, in its
// tooltip, in the assignment dialog. The stored code stays the position's.
TEST_F(KeyWidgets, LabelsFollowTheKeyboardLayout) {
  constexpr int kButtonY = 1049, kButtonMinus = 1040;
  auto patch_of = [&](int control_id) -> const KeyLegendPatch* {
    ui::CPngButton* button = window->Button(control_id);
    return button == nullptr ? nullptr : button->findChild<KeyLegendPatch*>();
  };
  auto button_of = [](uint16_t code) {
    for (const KeyButton& key : KeyButtons()) {
      if (key.key_code == code) return key.control_id;
    }
    return 0;
  };
  ASSERT_EQ(button_of(0x015), kButtonY);
  ASSERT_EQ(button_of(0x00C), kButtonMinus);
  SetActiveKeyLayout(KeyLayout::FromNames("de"));
  view->ApplyKeyLayout();
  ASSERT_NE(patch_of(kButtonY), nullptr);
  EXPECT_EQ(patch_of(kButtonY)->legend(), (LayoutLegend{"Z", ""}));
  ASSERT_NE(patch_of(kButtonMinus), nullptr);
  EXPECT_EQ(patch_of(kButtonMinus)->legend(), (LayoutLegend{"\u00DF", "?"}));
  EXPECT_EQ(patch_of(kButtonA), nullptr);  // A is A on both
  EXPECT_TRUE(window->Button(kButtonY)->TooltipText().startsWith("Z"));

  script = [&](Tessaron_DlgComposite& d) {
    Key(d, 21, false);  // the key at the US Y position
    EXPECT_EQ(d.Captured(), 0x015);
    EXPECT_EQ(d.findChild<QLineEdit*>("control_1127")->text(), "Z");
    d.SendCommand(ui::kIdOk);
  };
  view->ClickKeyButton(kButtonA);
  EXPECT_EQ(Entry(kA), (KeyEntry{.type = kEntrySingleKey, .value = 0x015}));

  SetActiveKeyLayout(nullptr);
  view->ApplyKeyLayout();
  EXPECT_EQ(patch_of(kButtonY), nullptr);
  EXPECT_TRUE(window->Button(kButtonY)->TooltipText().startsWith("Y"));
}

TEST_F(KeyWidgets, DeletingAMacroUsedInAnyLayerAsks) {
  working.macros() = {Macro(1, u"m")};
  profiles::SetAssignment(working, 2, 0x30, kEntryMacro, 1, 1);
  prompter.yes_no = {false};
  script = [&](Tessaron_DlgComposite& d) {
    d.SendCommand(composite_id::kTabMacro);
    d.SendCommand(composite_id::kDeleteMacro);
    EXPECT_EQ(prompter.questions, std::vector<std::string>{"In use. Delete?"});
    EXPECT_EQ(d.Editor().count(), 1);
  };
  view->ClickKeyButton(kButtonA);
}

// A plays "Hold", F1 "Greeting". "Hold" is deleted in the dialog of either key and OK pressed:
// the list selects nothing, and no key is given a macro the user did not choose.
TEST_F(KeyWidgets, DeletingAMacroThenOkAssignsNoOtherMacro) {
  constexpr int kF1 = 0x3B, kButtonF1 = 1010;
  const KeyEntry greeting{.type = kEntryMacro, .code = 1, .value = 1};
  for (const int button : {kButtonA, kButtonF1}) {
    working.macros() = {Macro(1, u"Greeting"), Macro(2, u"Hold")};
    profiles::SetAssignment(working, Layer(), kA, kEntryMacro, 1, 2);
    profiles::SetAssignment(working, Layer(), kF1, kEntryMacro, 1, 1);
    prompter.yes_no = {true};
    script = [&](Tessaron_DlgComposite& d) {
      d.Editor().Select(1);
      d.SendCommand(composite_id::kDeleteMacro);
      EXPECT_EQ(d.Editor().selected(), -1) << button;
      d.SendCommand(ui::kIdOk);
    };
    view->ClickKeyButton(button);
    EXPECT_EQ(Entry(kA).type, kEntryDefault) << button;  // its macro went: back to its default
    EXPECT_EQ(Entry(kF1), greeting) << button;
    ASSERT_EQ(working.macros().size(), 1u);
  }
}

// The keyboard has no slot for G keys: their dialog says where the assignment is kept. Every
// dialog's title names the key it edits.
TEST_F(KeyWidgets, DialogTitleNamesTheKeyAndGKeysSayTheProgramKeepsThem) {
  texts.Set("IDS_KEY_KEPT_BY_PROGRAM", "Kept here.");
  texts.Set("IDS_KEYBOARD_KEY_SETTING", "Key Assignment");
  std::vector<QString> notes, titles;
  script = [&](Tessaron_DlgComposite& d) {
    notes.push_back(d.KeptNote());
    titles.push_back(d.windowTitle());
  };
  view->ClickKeyButton(kButtonG1);
  view->ClickKeyButton(kButtonA);
  SetBankB();
  view->ClickKeyButton(kButtonG1);
  EXPECT_EQ(notes, (std::vector<QString>{"Kept here.", "", "Kept here."}));
  EXPECT_EQ(titles, (std::vector<QString>{"Key Assignment: G1 (A)", "Key Assignment: A",
                                          "Key Assignment: G1 (B)"}));
}

// The keyboard goes away while the dialog is open: what was captured is stored, the dialog
// closes, and the user is told why (and whether anything was kept).
TEST_F(KeyWidgets, UnplugClosesTheDialogKeepingItsEditAndSaysWhy) {
  for (const bool edited : {true, false}) {
    prompter.messages.clear();
    script = [&](Tessaron_DlgComposite& d) {
      if (edited) Key(d, kEvB, false);
      view->OnKeyboardPresence(false);
      EXPECT_FALSE(d.isVisible());
    };
    view->ClickKeyButton(kButtonA);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{edited ? "Unplugged, closed. Kept." : "Unplugged, closed."});
    EXPECT_EQ(Entry(kA), (KeyEntry{.type = kEntrySingleKey, .value = 0x30})) << edited;
  }
}

// Without an on-screen keyboard on the path, its button says which packages provide one.
TEST_F(KeyWidgets, OnScreenKeyboardButtonSaysWhenNoneIsInstalled) {
  texts.Set("IDS_KEY_NO_OSK", "Install onboard.");
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", dir.path().c_str(), 1);
  script = [&](Tessaron_DlgComposite& d) { d.SendCommand(composite_id::kKeyboardButton); };
  view->ClickKeyButton(kButtonA);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(prompter.messages, std::vector<std::string>{"Install onboard."});
}

TEST_F(KeyWidgets, ColourKeysModeFlipsMarksByButtonPosition) {
  auto* g1 = window->Button(kButtonG1);
  auto* a = window->Button(kButtonA);
  EXPECT_EQ(window->Button(view_id::kSwitchMode)->text(), kSwitchToColourKeys);
  texts.Set("IDS_MAIN_MACRO", "Macros");
  view->OnLanguage(0);
  EXPECT_EQ(window->Button(view_id::kMacroButton)->text(), "Macros");
  view->ToggleColourKeysMode();
  EXPECT_EQ(window->Button(view_id::kSwitchMode)->text(), kSwitchToFunctionKeys);
  EXPECT_TRUE(a->MarkMode());
  view->ClickKeyButton(kButtonA);
  EXPECT_EQ(Entry(0).marked, 1u);  // entry 0 = position 0, not A's key index
  EXPECT_EQ(Entry(kA).marked, 0u);
  EXPECT_EQ(a->MarkChoice(), 1);
  EXPECT_EQ(main_apply_enabled, 1);
  view->RefreshKeyButtons();
  EXPECT_EQ(g1->MarkChoice(), 1);  // G1 of bank A shows the same flag
  // The bank key: G1 shows bank B's own flag, and bank A's again on the way back.
  SetBankB();
  view->OnBankChanged();
  EXPECT_EQ(g1->MarkChoice(), 0);
  EXPECT_TRUE(g1->MarkMode());
  link_state.bank_report[1] = link::LinkState::kBankStart;
  view->OnBankChanged();
  EXPECT_EQ(g1->MarkChoice(), 1);
  EXPECT_TRUE(opened_entries.empty());
  view->ToggleColourKeysMode();
  EXPECT_FALSE(a->MarkMode());
}

TEST_F(KeyWidgets, ColourKeysModeEndsWhenTheProfileChangesByAnyPath) {
  // Every path of a profile change (a profile button, the tray menu, the profile dialog: a
  // reload; the keyboard's own key: a switch) reaches the view through one of these two.
  const std::pair<const char*, void (KeyboardView::*)()> paths[] = {
      {"reload", &KeyboardView::OnProfileReloaded},
      {"keyboard's own key", &KeyboardView::OnKeyboardProfileSwitched}};
  for (const auto& [what, notify] : paths) {
    SCOPED_TRACE(what);
    view->ToggleColourKeysMode();
    ASSERT_TRUE(view->ColourKeysMode());
    (view.get()->*notify)();  // the same profile again (an Apply, a reload): the mode stays
    EXPECT_TRUE(view->ColourKeysMode());
    vkbd::Memories memories = model.memories();
    memories.device_block[10] = static_cast<uint8_t>((memories.device_block[10] + 1) % 3);
    model.SetMemories(memories);
    (view.get()->*notify)();
    EXPECT_FALSE(view->ColourKeysMode());
    EXPECT_FALSE(window->Button(kButtonA)->MarkMode());
    EXPECT_EQ(window->Button(view_id::kSwitchMode)->text(), kSwitchToColourKeys);
  }
}

TEST_F(KeyWidgets, TooltipsSayWhatKeysDoAndResetClearsThem) {
  const int layer = Layer();
  profiles::SetAssignment(working, layer, kA, kEntryMedia, 0, 7);
  profiles::SetAssignment(working, layer, 0x3B, kEntrySingleKey, 0, 0x30);
  profiles::SetAssignment(working, layer, 256, kEntryMedia, 0x0301, 1);
  view->RefreshKeyButtons();
  EXPECT_EQ(window->Button(kButtonA)->TooltipText(), "A -> Media (Mute)");
  EXPECT_TRUE(window->Button(kButtonA)->IsSelected());
  EXPECT_EQ(window->Button(1010)->TooltipText(), "F1 -> Key (B)");
  EXPECT_EQ(window->Button(kButtonG1)->TooltipText(), "Y1 -> Media (Play/Pause)");

  prompter.yes_no = {false};
  view->ResetAllKeys();
  EXPECT_EQ(Entry(kA).type, kEntryMedia);
  EXPECT_EQ(applies, 0);

  prompter.yes_no = {true};
  view->ResetAllKeys();
  EXPECT_EQ(applies, 1);
  for (const KeyButton& key : KeyButtons()) {
    EXPECT_EQ(window->Button(key.control_id)->TooltipText().toStdString(),
              KeyName(key.key_code, texts))
        << key.name;
    EXPECT_FALSE(window->Button(key.control_id)->IsSelected()) << key.name;
  }
  EXPECT_EQ(window->Button(kButtonG1)->TooltipText(), "Y1");
  EXPECT_EQ(Entry(256), (KeyEntry{.code = 0x0301}));
}

TEST_F(KeyWidgets, TheResetsQuestionNamesTheColourLayoutsWhenItReplacesThem) {
  texts.Set("IDS_MAIN_PROMPT_DEFAULT_LAYOUTS", "Reset, colour layouts too?");
  for (const bool on : {false, true}) {
    per_key_colour = on;
    prompter.questions.clear();
    prompter.yes_no = {false};
    view->ResetAllKeys();
    EXPECT_EQ(prompter.questions,
              std::vector<std::string>{on ? "Reset, colour layouts too?" : "Reset?"});
  }
}

TEST_F(KeyWidgets, KeyboardPagesAndBanks) {
  EXPECT_TRUE(window->Control(1010)->isEnabled());
  EXPECT_FALSE(window->Control(kDButtonIds[0])->isEnabled());
  window->SendCommand(view_id::kPageRight);
  EXPECT_EQ(settings.values["Flip"], "1");
  EXPECT_FALSE(window->Control(1010)->isEnabled());
  EXPECT_TRUE(window->Control(kDButtonIds[0])->isEnabled());
  window->SendCommand(view_id::kPageLeft);
  EXPECT_EQ(settings.values["Flip"], "0");
  EXPECT_TRUE(window->Control(1010)->isEnabled());

  EXPECT_EQ(window->Button(kButtonG1)->text(), "A1");
  SetBankB();
  view->OnBankChanged();
  EXPECT_EQ(window->Button(kButtonG1)->text(), "B1");
  EXPECT_EQ(window->Button(1140)->text(), "");
  EXPECT_FALSE(window->Button(1140)->isEnabled());  // G6..G9 start disabled
}

}  // namespace
}  // namespace tessaron::keys
