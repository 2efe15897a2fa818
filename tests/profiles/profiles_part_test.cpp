#include "profiles/widgets/profiles_part.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "keys/english_texts.h"
#include "profile_fixture.h"
#include "profiles/profile_file.h"
#include "profiles/widgets/profile_dialog.h"
#include "support/application.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"
#include "window_fixture.h"

namespace tessaron::profiles {
namespace {

using tessaron::testing::TempFolder;
using tessaron::testing::VirtualKeyboard;
using testing::Assign;
using testing::EntryIndex;

constexpr uint16_t kKeyA = 0x01E;

// Hands every question to the script, noting the thread it came on; a hook may run inside the
// question, as a message box's own event loop would let other handlers run.
class ObservedPrompter final : public Prompter {
 public:
  tessaron::testing::ScriptedPrompter script;
  std::function<void()> during_question;
  std::vector<QThread*> threads;
  int beside_busy_box = 0;  // messages shown while a progress box was still up

  static bool BusyBoxShown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QProgressDialog*>(w) != nullptr && w->isVisible()) return true;
    }
    return false;
  }
  void Message(std::string_view text, std::string_view caption) override {
    threads.push_back(QThread::currentThread());
    if (BusyBoxShown()) ++beside_busy_box;
    script.Message(text, caption);
  }
  bool AskYesNo(std::string_view text, bool default_no) override {
    threads.push_back(QThread::currentThread());
    if (auto hook = std::exchange(during_question, nullptr)) hook();
    return script.AskYesNo(text, default_no);
  }
  std::optional<std::string> OpenFile(const FileDialog& dialog) override {
    return script.OpenFile(dialog);
  }
  std::optional<std::string> SaveFile(const FileDialog& dialog) override {
    return script.SaveFile(dialog);
  }
  std::optional<uint32_t> ChooseColour(uint32_t initial) override {
    return script.ChooseColour(initial);
  }
};

class ProfilesPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaron::testing::EnsureApplication();
    testing::WriteSkin(program.path());
    for (int i = 1; i <= 3; ++i)
      texts.Set("IDS_MAIN_PROFILE" + std::to_string(i), "Profile " + std::to_string(i));
    texts.Set(kDefaultProfileNameId, "Default profile");
    texts.Set(kProfileSelectPromptId, "Apply first?");
    texts.Set("IDS_MAIN_PROMPT_INPORT", "Cannot restore.");
    texts.Set("IDS_BACKUP_SAVED", "Backed up to:");
    texts.Set("IDS_BACKUP_FAILED", "Not backed up to:");
    presence.macro_capacity = 255 * 128;
    window = std::make_unique<testing::PartWindow>(program.path());
    window->Initialise();
    ui = std::make_unique<ui::UiThread>(*window);
    part = std::make_unique<ProfilesPart>(
        ProfilesPartContext{*window,
                            working,
                            download,
                            kb.commands,
                            worker,
                            *ui,
                            presence,
                            texts,
                            observed,
                            documents.path(),
                            program.path(),
                            settings,
                            [this](bool on) { apply_enabled = on; },
                            [this] { return apply_enabled; },
                            [this] { RunApply(); },
                            [this] { return editors_open; },
                            [this] { ++lighting_refreshes; },
                            [this] { ++redraws; },
                            [this](int profile) { current_profile = profile; },
                            [this] { ++lighting_switches; },
                            [this](bool silent) { keyboard_silent = silent; }});
    part->Build();
    part->LoadConfiguration(false);
    worker.WaitIdle();
    QCoreApplication::processEvents();
    part->RebuildProfileMenu();
    kb.transport.ClearSent();
    redraws = 0;
  }

  // The main window's Apply: the working file, then the active profile's key map.
  void RunApply() {
    ++applies;
    if (!apply_enabled) return;
    const keys::KeyMap map = keys::BuiltInDefaultKeyMap();
    KeyboardContext keyboard{kb.commands, map, presence.macro_capacity, prompter, texts};
    SaveToWorkingFile(working, documents.path());
    if (PrepareAndDownload(keyboard, working, download, false).ok()) apply_enabled = false;
  }

  keys::KeyEntry KeyA(int layer) const { return working.entry(EntryIndex(layer, kKeyA)); }
  std::vector<uint8_t> KeyBlock(int n) const {
    const auto blocks = kb.model.memories().key_blocks;
    return {blocks.begin() + n * 378, blocks.begin() + (n + 1) * 378};
  }
  QMenu& Menu() { return *part->ProfileMenu(); }
  // The profile the keyboard holds once the worker has written what it was given.
  int KeyboardProfile() {
    worker.WaitIdle();
    QCoreApplication::processEvents();
    return kb.ActiveProfile();
  }
  int TickedPosition() {
    const auto actions = Menu().actions();
    for (int i = 0; i < actions.size(); ++i) {
      if (actions[i]->isChecked()) return i;
    }
    return -1;
  }
  ui::CPngButton* Button(int id) { return window->Button(id); }
  CTessaron_DlgProfile& OpenDialog() {
    window->SendCommand(kIdProfileManager);
    return *part->ProfileDialog();
  }

  TempFolder program;
  TempFolder documents;
  VirtualKeyboard kb;
  link::KeyboardWorker worker;
  profiles::PresenceState presence;
  keys::EnglishTextSource texts;
  ObservedPrompter observed;
  tessaron::testing::ScriptedPrompter& prompter = observed.script;
  MemoryProfileSettings settings;
  ProfileData working;
  ProfileData download;
  bool apply_enabled = false;
  int applies = 0;
  int editors_open = 0;
  int lighting_refreshes = 0;
  int lighting_switches = 0;
  std::optional<bool> keyboard_silent;
  int redraws = 0;
  int current_profile = -1;
  std::unique_ptr<testing::PartWindow> window;
  std::unique_ptr<ui::UiThread> ui;
  std::unique_ptr<ProfilesPart> part;
};

TEST_F(ProfilesPartTest, MenuNamesEveryProfileAndTicksTheActiveOne) {
  struct Case {
    int active;
    int ticked_position;
    const char* caption;
  };
  const Case cases[] = {{-1, 0, "Default profile"},
                        {0, 2, "Profile 1"},
                        {1, 3, "Profile 2"},
                        {2, 4, "Profile 3"},
                        {3, 0, "Default profile"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    presence.active_profile = c.active;
    part->RebuildProfileMenu();
    const auto actions = Menu().actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->data().toInt(), 9000);
    EXPECT_TRUE(actions[1]->isSeparator());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(actions[2 + i]->data().toInt(), 9001 + i);
      EXPECT_EQ(actions[2 + i]->text(), QStringLiteral("Profile %1").arg(i + 1));
    }
    EXPECT_EQ(TickedPosition(), c.ticked_position);
    EXPECT_EQ(Button(kIdProfileManager)->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(Button(kIdProfileManager)->TooltipText(),
              QStringLiteral("The current contextual  mode: ") + QString::fromUtf8(c.caption));
  }
}

TEST_F(ProfilesPartTest, MenuItemsSwitchAndTheFirstLeavesTheKeyboardAlone) {
  Menu().actions()[3]->trigger();  // 9002: profile 1
  EXPECT_EQ(KeyboardProfile(), 1);
  EXPECT_EQ(presence.active_profile.load(), 1);
  EXPECT_EQ(TickedPosition(), 3);
  EXPECT_EQ(redraws, 1);

  kb.transport.ClearSent();
  Menu().actions()[0]->trigger();  // 9000
  EXPECT_EQ(kb.Sent(link::kCmdWriteDeviceBlock), 0);
  EXPECT_EQ(KeyboardProfile(), 1);
  EXPECT_EQ(TickedPosition(), 3);
  EXPECT_EQ(redraws, 2);
}

TEST_F(ProfilesPartTest, ProfileButtonSwitchesButTheActiveOneDoesNothing) {
  texts.Set("IDS_MAIN_PROFILE3", "Profile 3");
  part->OnLanguage(0);
  EXPECT_EQ(Button(kIdProfileButton1 + 2)->text(), "Profile 3");
  window->SendCommand(kIdProfileButton1);  // profile 0 is active, as last read
  worker.WaitIdle();
  EXPECT_TRUE(kb.transport.sent().empty());
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(lighting_refreshes, 1);
  EXPECT_EQ(lighting_switches, 0);
  EXPECT_EQ(current_profile, -1);

  window->SendCommand(kIdProfileButton1 + 2);
  EXPECT_EQ(KeyboardProfile(), 2);
  EXPECT_EQ(current_profile, 2);
  EXPECT_EQ(lighting_refreshes, 2);
  EXPECT_EQ(lighting_switches, 1);
  EXPECT_FALSE(Button(kIdProfileButton1)->IsSelected());
  EXPECT_TRUE(Button(kIdProfileButton1 + 2)->IsSelected());
  EXPECT_FALSE(part->DefaultModeShown());
}

TEST_F(ProfilesPartTest, DefaultModeShowsItsIndicatorUntilAProfileIsChosen) {
  kb.model.PressProfile(3);
  EXPECT_EQ(part->ReadActiveProfile(), 3);
  part->OnProfileReloaded();
  EXPECT_TRUE(part->DefaultModeShown());
  EXPECT_TRUE(Button(kIdProfileManager)->IsSelected());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Button(kIdProfileButton1 + i)->IsSelected());

  window->SendCommand(kIdProfileButton1 + 1);
  EXPECT_EQ(KeyboardProfile(), 1);
  EXPECT_FALSE(part->DefaultModeShown());
}

TEST_F(ProfilesPartTest, SwitchIsRefusedWhileTheAssignmentDialogIsOpen) {
  editors_open = 1;
  apply_enabled = true;
  EXPECT_EQ(part->SwitchProfile(1), 0);
  EXPECT_EQ(prompter.messages,
            std::vector<std::string>{
                "When fast switch scene mode, you must first close the editor dialog box."});
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_TRUE(kb.transport.sent().empty());
  EXPECT_EQ(redraws, 0);
}

TEST_F(ProfilesPartTest, UnappliedChangesNoDiscardsThemYesWritesThemToTheOldProfileFirst) {
  const keys::KeyEntry original = KeyA(0);
  const auto block0 = KeyBlock(0);
  Assign(working, 0, kKeyA, keys::kEntryDisabled, 0);
  apply_enabled = true;

  prompter.yes_no = {false};
  EXPECT_EQ(part->SwitchProfile(1), 1);
  EXPECT_EQ(prompter.questions, std::vector<std::string>{"Apply first?"});
  EXPECT_EQ(KeyA(0).type, original.type);  // reloaded from the working file
  EXPECT_EQ(KeyA(0).value, original.value);
  EXPECT_FALSE(apply_enabled);
  EXPECT_EQ(KeyBlock(0), block0);
  EXPECT_EQ(KeyboardProfile(), 1);

  // Back on profile 0, an edit answered Yes reaches key block 0 before the profile byte changes.
  part->SwitchProfile(0);
  EXPECT_EQ(KeyboardProfile(), 0);
  Assign(working, 0, kKeyA, keys::kEntryDisabled, 0);
  apply_enabled = true;
  kb.transport.ClearSent();
  prompter.yes_no = {true};
  EXPECT_EQ(part->SwitchProfile(2), 1);
  EXPECT_EQ(applies, 1);
  EXPECT_NE(KeyBlock(0), block0);
  EXPECT_EQ(KeyboardProfile(), 2);
  const auto sent = kb.SentCommands();
  const auto key_write = std::find(sent.begin(), sent.end(), link::kCmdWriteKeyBlock);
  const auto profile_write = std::find(sent.begin(), sent.end(), link::kCmdWriteDeviceBlock);
  ASSERT_NE(key_write, sent.end());
  EXPECT_LT(key_write, profile_write);
  EXPECT_EQ(KeyA(0).type, keys::kEntryDisabled);
}

TEST_F(ProfilesPartTest, NoWithoutAWorkingFileFallsBackToTheKeyboard) {
  std::filesystem::remove(WorkingFilePath(documents.path()));
  const keys::KeyEntry original = KeyA(0);
  Assign(working, 0, kKeyA, keys::kEntryDisabled, 0);
  apply_enabled = true;
  part->SwitchProfile(1);
  EXPECT_EQ(KeyboardProfile(), 1);
  EXPECT_EQ(KeyA(0).type, original.type);
  EXPECT_EQ(KeyA(0).value, original.value);
}

TEST_F(ProfilesPartTest, AKeyboardThatDoesNotAnswerIsSaidAndTheEditsStay) {
  EXPECT_EQ(keyboard_silent, false);  // the read at start answered
  // An edit not yet applied, and no working file that holds it.
  std::filesystem::remove(WorkingFilePath(documents.path()));
  Assign(working, 0, kKeyA, keys::kEntryDisabled, 0);
  kb.model.AnswerBusy(3);  // every attempt at the first request
  part->LoadConfiguration(true);
  worker.WaitIdle();
  QCoreApplication::processEvents();
  EXPECT_EQ(keyboard_silent, true);
  EXPECT_EQ(KeyA(0).type, keys::kEntryDisabled);
  // The next read that is answered takes the line away.
  part->LoadConfiguration(true);
  worker.WaitIdle();
  QCoreApplication::processEvents();
  EXPECT_EQ(keyboard_silent, false);
}

TEST_F(ProfilesPartTest, ASwitchDuringTheQuestionDoesNotAskAgain) {
  apply_enabled = true;
  // A keyboard-side switch arrives while the message box runs its own event loop.
  observed.during_question = [this] { EXPECT_EQ(part->SwitchProfile(2), 1); };
  prompter.yes_no = {false};
  EXPECT_EQ(part->SwitchProfile(1), 1);
  EXPECT_EQ(prompter.questions.size(), 1u);
  EXPECT_EQ(KeyboardProfile(), 1);
}

TEST_F(ProfilesPartTest, ProfileDialogOpensWithTheWorkingFileAndTheActiveRowTicked) {
  const char* ids[] = {"IDS_PROFILE_COLUMN_ACTIVE", "IDS_PROFILE_COLUMN_NAME",
                       "IDS_PROFILE_COLUMN_FOLDER"};
  for (const char* id : ids) texts.Set(id, std::string(id).substr(19));
  part->SwitchProfile(1);
  CTessaron_DlgProfile& dialog = OpenDialog();
  ASSERT_TRUE(dialog.isVisible());
  QTableWidget* list = dialog.List();
  ASSERT_EQ(list->columnCount(), 3);
  // The headers come from the language, and follow a change of it.
  const int widths[] = {60, 120, 230};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->horizontalHeaderItem(i)->text().toStdString(), texts.Text(ids[i]));
    EXPECT_EQ(list->columnWidth(i), widths[i]);
  }
  texts.Set(ids[1], "Nom");
  part->OnLanguage(1);
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Nom"));
  const auto rows = dialog.Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.name, "$Profile0");
    EXPECT_EQ(std::filesystem::path(row.folder) / "$Profile0", WorkingFilePath(documents.path()));
  }
  EXPECT_EQ(dialog.TickedRow(), 1);
  EXPECT_FALSE(dialog.HasUnapplied());
  EXPECT_FALSE(dialog.Button(kIdProfileApply)->isEnabled());

  // Ticking a row clears the other tick and enables Apply; a switch meanwhile follows the keyboard.
  list->item(2, 0)->setCheckState(Qt::Checked);
  EXPECT_EQ(dialog.TickedRow(), 2);
  EXPECT_TRUE(dialog.Button(kIdProfileApply)->isEnabled());
  prompter.yes_no = {false};
  part->SwitchProfile(0);
  EXPECT_EQ(prompter.questions.size(), 1u);  // the dialog's own changes are unapplied too
  dialog.SendCommand(ui::kIdCancel);
  EXPECT_FALSE(dialog.isVisible());
  part->SwitchProfile(1);
  EXPECT_TRUE(settings.values.empty());
}

TEST_F(ProfilesPartTest, ProfileDialogApplyStoresTheListAndSetsTheTickedProfile) {
  CTessaron_DlgProfile& dialog = OpenDialog();
  // No "New": the default file it wrote was never used by anything.
  EXPECT_EQ(dialog.Button(kIdProfileAdd), nullptr);
  const auto unused = documents.path() / "Tessaron_09A" / "Racing.fwc";
  prompter.files = {unused.string()};
  dialog.SendCommand(kIdProfileAdd);
  EXPECT_TRUE(prompter.file_dialogs.empty());
  EXPECT_FALSE(std::filesystem::exists(unused));

  const auto loaded = documents.path() / "elsewhere" / "Shared.fwc";
  const auto other = documents.path() / "elsewhere" / "Other.fwc";
  prompter.files = {loaded.string(), other.string()};
  dialog.SendCommand(kIdProfileLoad);
  dialog.SendCommand(kIdProfileLoad);
  ASSERT_EQ(prompter.file_dialogs.size(), 2u);
  EXPECT_EQ(std::filesystem::path(prompter.file_dialogs[0].initial_dir),
            ProfileFolder(documents.path()));
  EXPECT_FALSE(std::filesystem::exists(loaded));  // Load only lists the file

  auto rows = dialog.Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].name, "Shared");
  EXPECT_EQ(rows[4].name, "Other");
  dialog.List()->setCurrentCell(4, 1);
  dialog.SendCommand(kIdProfileDelete);
  rows = dialog.Rows();
  ASSERT_EQ(rows.size(), 4u);

  // The fourth row stands for the keyboard's default mode.
  dialog.TickRow(3);
  dialog.SendCommand(kIdProfileApply);
  EXPECT_TRUE(prompter.questions.empty());  // nothing of the window's to lose
  EXPECT_EQ(KeyboardProfile(), 3);
  EXPECT_EQ(presence.active_profile.load(), 3);
  EXPECT_TRUE(part->DefaultModeShown());
  EXPECT_EQ(TickedPosition(), 0);
  EXPECT_FALSE(dialog.HasUnapplied());
  const std::string folder = rows[0].folder;
  const std::map<std::string, std::string, std::less<>> expected = {
      {"PROFILE00", "4"},
      {"PROFILE01", folder + "$Profile0.fwc"},
      {"PROFILE02", folder + "$Profile0.fwc"},
      {"PROFILE03", folder + "$Profile0.fwc"},
      {"PROFILE04", (loaded.parent_path() / "Shared.fwc").string()}};
  EXPECT_EQ(settings.values, expected);
}

// Its Apply reloads the working copy from the keyboard: the window's unapplied edits are asked
// about first, as a profile switch does (Yes writes them to the profile they were made in).
TEST_F(ProfilesPartTest, ProfileDialogApplyAsksBeforeTheWindowsEditsGo) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    part->SwitchProfile(0);
    prompter.questions.clear();
    CTessaron_DlgProfile& dialog = OpenDialog();
    Assign(working, 0, kKeyA, keys::kEntryDisabled, 0);
    apply_enabled = true;
    dialog.TickRow(1);
    prompter.yes_no = {yes};
    dialog.SendCommand(ui::kIdOk);
    EXPECT_EQ(prompter.questions, std::vector<std::string>{"Apply first?"});
    EXPECT_EQ(KeyboardProfile(), 1);
    EXPECT_FALSE(apply_enabled);
    // Yes: the edit reached profile 1's key block before the switch; No: it is gone.
    EXPECT_EQ(KeyA(0).type == keys::kEntryDisabled, yes);
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(ProfilesPartTest, ProfileDialogCancelAsksBeforeTheListsChangesGo) {
  texts.Set(kListUnappliedPromptId, "Apply the list?");
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    settings.values.clear();
    prompter.questions.clear();
    CTessaron_DlgProfile& dialog = OpenDialog();
    dialog.SendCommand(ui::kIdCancel);  // nothing changed: no question
    EXPECT_TRUE(prompter.questions.empty());
    OpenDialog();
    prompter.files = {(documents.path() / "Shared.fwc").string()};
    dialog.SendCommand(kIdProfileLoad);
    prompter.yes_no = {yes};
    dialog.reject();  // as the window's close button does
    EXPECT_EQ(prompter.questions, std::vector<std::string>{"Apply the list?"});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(settings.values.count("PROFILE04"), yes ? 1u : 0u);
  }
}

TEST_F(ProfilesPartTest, ProfileDialogApplyWithoutATickOnlyStoresAndReloads) {
  const keys::KeyEntry original = KeyA(1);
  CTessaron_DlgProfile& dialog = OpenDialog();
  dialog.TickRow(-1);
  Assign(working, 1, kKeyA, keys::kEntryDisabled, 0);
  apply_enabled = true;
  prompter.yes_no = {false};      // the window's edit goes
  dialog.SendCommand(ui::kIdOk);  // OK applies, then closes
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(kb.Sent(link::kCmdWriteDeviceBlock), 0);
  EXPECT_EQ(KeyboardProfile(), 0);
  EXPECT_EQ(settings.values.at("PROFILE00"), "3");
  EXPECT_EQ(KeyA(1).type, original.type);  // rebuilt from the keyboard
  EXPECT_FALSE(apply_enabled);
}

// The backup file holds the working copy; Restore loads a file on a worker and writes it to the
// keyboard while the window keeps handling events.
TEST_F(ProfilesPartTest, BackupThenRestoreRoundTripsThroughTheKeyboard) {
  testing::FillSample(working);
  const auto file = documents.path() / "backup.fwc";
  prompter.files = {file.string()};
  window->SendCommand(kIdBackup);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(prompter.messages, std::vector<std::string>{"Backed up to:\n" + file.string()});
  prompter.messages.clear();
  // A folder that cannot be written says so.
  prompter.files = {(documents.path() / "none" / "x.fwc").string()};
  window->SendCommand(kIdBackup);
  EXPECT_EQ(prompter.messages,
            std::vector<std::string>{"Not backed up to:\n" +
                                     (documents.path() / "none" / "x.fwc").string()});
  prompter.messages.clear();
  std::vector<uint8_t> expected(working.header_block().begin(), working.header_block().end());

  working.InstallDefault();
  apply_enabled = true;
  prompter.files = {file.string()};
  window->SendCommand(kIdRestore);
  EXPECT_TRUE(part->RestoreRunning());  // the command returned before the download ended
  ASSERT_TRUE(testing::RunEventsUntil([&] { return !part->RestoreRunning(); }));
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_FALSE(apply_enabled);
  EXPECT_GT(part->RestoreReports(), 10);
  EXPECT_GT(redraws, 0);
  std::vector<uint8_t> restored(working.header_block().begin(), working.header_block().end());
  // The checksum and counts of the header are rewritten by the backup; compare the key table.
  EXPECT_TRUE(std::equal(expected.begin() + kFileHeaderSize, expected.end(),
                         restored.begin() + kFileHeaderSize));
  EXPECT_EQ(working.macros().size(), 2u);

  ProfileData keyboard;
  const keys::KeyMap map = keys::BuiltInDefaultKeyMap();
  ASSERT_EQ(ReadKeyboardConfiguration({kb.commands, map, presence.macro_capacity, prompter, texts},
                                      keyboard),
            Reason::kOk);
  EXPECT_EQ(keyboard.entry(EntryIndex(2, kKeyA)).value, working.entry(EntryIndex(2, kKeyA)).value);
  EXPECT_EQ(keyboard.macros().size(), 2u);
}

TEST_F(ProfilesPartTest, RestoreFailuresAskOnTheUiThreadAndSaySo) {
  struct Case {
    const char* what;
    std::function<std::filesystem::path()> file;
    size_t capacity;
    std::vector<std::string> first_messages;  // prefixes
    bool working_replaced;
  };
  const auto broken = documents.path() / "broken.fwc";
  const auto sample = documents.path() / "sample.fwc";
  const Case cases[] = {
      {"missing file",
       [&] { return documents.path() / "none.fwc"; },
       255 * 128,
       {"Cannot restore."},
       false},
      {"wrong format",
       [&] {
         ProfileData data;
         WriteProfileFile(data, broken);
         std::vector<uint8_t> bytes;
         ReadProfileBytes(broken, bytes);
         bytes[file_header::kFlag] = 2;
         bytes[file_header::kChecksum] = HeaderChecksum(bytes.data());
         testing::WriteText(broken, std::string(bytes.begin(), bytes.end()));
         return broken;
       },
       255 * 128,
       {"wrong file format, revert to the default values: ", "Cannot restore."},
       false},
      {"keyboard too small",
       [&] {
         ProfileData data;
         testing::FillSample(data);
         WriteProfileFile(data, sample);
         return sample;
       },
       8,
       {kMacroSpaceMessage, kRestoreNotDownloadedMessage},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    working.InstallDefault();
    Assign(working, 0, kKeyA, keys::kEntryDisabled, 0);
    apply_enabled = false;
    prompter.messages.clear();
    observed.threads.clear();
    observed.beside_busy_box = 0;
    presence.macro_capacity = c.capacity;
    prompter.files = {c.file().string()};
    window->SendCommand(kIdRestore);
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !part->RestoreRunning(); }));
    ASSERT_EQ(prompter.messages.size(), c.first_messages.size())
        << ::testing::PrintToString(prompter.messages);
    for (size_t i = 0; i < c.first_messages.size(); ++i) {
      EXPECT_EQ(prompter.messages[i].rfind(c.first_messages[i], 0), 0u) << prompter.messages[i];
    }
    for (QThread* thread : observed.threads) EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_EQ(observed.beside_busy_box, 0);
    EXPECT_EQ(KeyA(0).type == keys::kEntryDisabled, !c.working_replaced);
    // A refusal leaves Apply alone; a partial download leaves it on.
    EXPECT_EQ(apply_enabled, c.working_replaced);
  }
}

TEST_F(ProfilesPartTest, DestroyingThePartDuringARestoreEndsTheWorker) {
  // The refusal's message waits for the UI thread, which is busy destroying the part.
  prompter.files = {(documents.path() / "none.fwc").string()};
  window->SendCommand(kIdRestore);
  part.reset();
  EXPECT_TRUE(prompter.messages.empty());
}

}  // namespace
}  // namespace tessaron::profiles
