#include "update/widgets/update_dialog.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "keys/english_texts.h"
#include "profiles/profile_file.h"
#include "profiles/profile_fixture.h"
#include "profiles/window_fixture.h"
#include "support/application.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"

namespace tessaron::update {
namespace {

using tessaron::testing::TempFolder;

class MemorySetting final : public UpdaterSetting {
 public:
  std::string Read() const override { return value; }
  bool Write(const std::string& path) override {
    value = path;
    return true;
  }
  std::string value;
};

class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaron::testing::EnsureApplication();
    profiles::testing::WriteSkin(program.path());
    std::filesystem::create_directories(program.path() / "Package");
    for (const char* id : {kBackupDoneId, kBackupFailedId, kNoUpdaterId, kNoBootModeId,
                           kNotStartedId, kHandedToId, kNoUpdaterSetId}) {
      texts.Set(id, id);
    }
    Open(StartDetached);
  }
  void Open(ProgramStarter starter) {
    dialog = std::make_unique<CTessaron_DlgUpdate>(nullptr, program.path(), working, kb.commands,
                                                   prompter, texts, setting, std::move(starter));
    dialog->show();
  }
  // A program that leaves a mark where the test can see it.
  std::filesystem::path WriteUpdater(const std::string& name, bool executable = true) {
    const auto path = program.path() / "Package" / name;
    std::ofstream(path) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    return path;
  }
  void Choose(std::optional<std::string> answer) {
    prompter.files = {std::move(answer)};
    dialog->SendCommand(kIdUpdateOpen);
  }
  QString PathBoxText() const { return dialog->ControlAs<QComboBox>(kIdUpdatePath)->currentText(); }
  QString TextArea() const { return dialog->ControlAs<QLabel>(kIdUpdateText)->text(); }

  TempFolder program;
  tessaron::testing::VirtualKeyboard kb;
  tessaron::testing::ScriptedPrompter prompter;
  keys::EnglishTextSource texts;
  MemorySetting setting;
  profiles::ProfileData working;
  std::filesystem::path marker = program.path() / "marker";
  std::unique_ptr<CTessaron_DlgUpdate> dialog;
};

TEST_F(UpdateDialogTest, WithoutAnUpdaterItSaysSoAndTheKeyboardStaysInNormalMode) {
  // None is set at first, and the text area says what that means.
  EXPECT_TRUE(dialog->UpdaterPath().empty());
  EXPECT_EQ(TextArea(), QString::fromLatin1(kNoUpdaterSetId));
  struct Case {
    const char* what;
    std::function<std::optional<std::string>()> choose;
  };
  const Case cases[] = {
      {"nothing chosen", [] { return std::nullopt; }},
      {"deleted since",
       [&] {
         const auto path = WriteUpdater("gone");
         return path.string();
       }},
      {"not executable", [&] { return WriteUpdater("plain", false).string(); }},
      {"a folder", [&] { return (program.path() / "Package").string(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompter.messages.clear();
    Choose(c.choose());
    std::filesystem::remove(program.path() / "Package" / "gone");
    dialog->SendCommand(kIdUpdateStart);
    EXPECT_EQ(prompter.messages, std::vector<std::string>{kNoUpdaterId});
    EXPECT_TRUE(kb.transport.sent().empty());
    EXPECT_FALSE(kb.model.boot_mode());
    EXPECT_TRUE(dialog->isVisible());
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(UpdateDialogTest, UpdateStartsTheNamedUpdaterThenEntersBootModeOnceAndCloses) {
  const auto updater = WriteUpdater("updater");
  Choose(updater.string());
  ASSERT_EQ(prompter.file_dialogs.size(), 1u);
  EXPECT_EQ(std::filesystem::path(prompter.file_dialogs[0].initial_dir),
            program.path() / "Package");
  // The choice is the setting, named in the text area, and what a later opening shows.
  EXPECT_EQ(setting.value, updater.string());
  EXPECT_EQ(PathBoxText(), QString::fromStdString(updater.string()));
  EXPECT_EQ(TextArea(), QString::fromStdString(std::string(kHandedToId) + "\n" + updater.string()));
  Choose(std::nullopt);  // cancelling the file dialog keeps it
  EXPECT_EQ(dialog->UpdaterPath(), updater);

  std::vector<std::string> order;
  dialog.reset();
  Open([&](const std::filesystem::path& path) {
    order.push_back("started");
    EXPECT_FALSE(kb.model.boot_mode());
    return StartDetached(path);
  });
  EXPECT_EQ(PathBoxText(), QString::fromStdString(updater.string()));
  dialog->SendCommand(kIdUpdateStart);
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(order, std::vector<std::string>{"started"});
  EXPECT_EQ(kb.SentCommands(), std::vector<uint8_t>{link::kCmdEnterBootMode});
  EXPECT_TRUE(kb.model.boot_mode());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(setting.value, updater.string());
  EXPECT_TRUE(profiles::testing::RunEventsUntil([&] { return std::filesystem::exists(marker); }));
}

TEST_F(UpdateDialogTest, TheBootRequestRunsOnTheKeyboardWorkerAndTheButtonWaitsForIt) {
  Choose(WriteUpdater("updater").string());
  // The worker's queue, run by hand: the window goes on while the keyboard is asked.
  std::vector<std::pair<std::function<void()>, std::function<void()>>> queued;
  dialog->SetKeyboardRunner([&](std::function<void()> job, std::function<void()> then) {
    queued.emplace_back(std::move(job), std::move(then));
  });
  dialog->SendCommand(kIdUpdateStart);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_FALSE(kb.model.boot_mode());
  EXPECT_FALSE(dialog->Control(kIdUpdateStart)->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  queued[0].first();
  EXPECT_TRUE(kb.model.boot_mode());
  queued[0].second();
  EXPECT_TRUE(dialog->Control(kIdUpdateStart)->isEnabled());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(UpdateDialogTest, AFailedHandOverNeverLeavesTheKeyboardInBootMode) {
  const auto updater = WriteUpdater("updater");
  // The updater does not start: the keyboard is not touched.
  dialog.reset();
  int starts = 0;
  Open([&](const std::filesystem::path&) {
    ++starts;
    return false;
  });
  Choose(updater.string());
  dialog->SendCommand(kIdUpdateStart);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(prompter.messages, std::vector<std::string>{kNotStartedId});
  EXPECT_TRUE(kb.transport.sent().empty());
  EXPECT_FALSE(kb.model.boot_mode());
  EXPECT_TRUE(dialog->isVisible());

  // No keyboard to switch: said so, and the updater stays named for another try.
  prompter.messages.clear();
  kb.model.SetPlugged(false);
  dialog.reset();
  Open([](const std::filesystem::path&) { return true; });
  dialog->SendCommand(kIdUpdateStart);
  EXPECT_EQ(prompter.messages, std::vector<std::string>{kNoBootModeId});
  EXPECT_EQ(dialog->UpdaterPath(), updater);
  EXPECT_TRUE(dialog->isVisible());

  // Cancel sends nothing.
  kb.model.SetPlugged(true);
  dialog->SendCommand(kIdUpdateCancel);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(kb.model.boot_mode());
  EXPECT_TRUE(kb.transport.sent().empty());
}

TEST_F(UpdateDialogTest, BackupReportsWhetherTheFileWasWritten) {
  profiles::testing::FillSample(working);
  const auto blocker = program.path() / "a-file";
  std::ofstream(blocker) << "x";
  const auto read_only = program.path() / "read-only";
  std::filesystem::create_directories(read_only);
  std::filesystem::permissions(
      read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct Case {
    std::filesystem::path file;
    const char* message;
  };
  std::vector<Case> cases = {{program.path() / "saved.fwc", kBackupDoneId},
                             {blocker / "inside.fwc", kBackupFailedId},
                             {"/proc/tessaron-backup.fwc", kBackupFailedId}};
  // Permissions do not stop the superuser.
  if (::geteuid() != 0) cases.push_back({read_only / "backup.fwc", kBackupFailedId});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    prompter.messages.clear();
    prompter.files = {c.file.string()};
    dialog->SendCommand(kIdUpdateBackup);
    EXPECT_EQ(prompter.messages, std::vector<std::string>{c.message});
  }
  profiles::ProfileData loaded;
  EXPECT_EQ(profiles::LoadProfileFile(program.path() / "saved.fwc", loaded), Reason::kOk);
  EXPECT_EQ(loaded.macros().size(), 2u);
  EXPECT_TRUE(kb.transport.sent().empty());
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_all);
}

// The window title comes from the language of the moment each time the dialog opens.
TEST_F(UpdateDialogTest, PartTitlesTheDialogInTheCurrentLanguage) {
  ui::CBaseDialog window(0, nullptr, program.path() / "Skins" / "UpdateDlg.ini");
  UpdatePart part(window, program.path(), working, kb.commands, prompter, texts, setting);
  part.Build();
  for (const char* title : {"Firmware update", "固件更新"}) {
    texts.Set("IDS_UPDATE_TITLE", title);
    window.SendCommand(kIdFirmwareUpdate);
    ASSERT_NE(part.Dialog(), nullptr);
    EXPECT_EQ(part.Dialog()->windowTitle().toStdString(), title);
    part.Dialog()->reject();
  }
}

}  // namespace
}  // namespace tessaron::update
