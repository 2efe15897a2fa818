#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <string>

#include "base/prompter.h"
#include "base/text_source.h"
#include "link/commands.h"
#include "profiles/profile_data.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"
#include "ui/widgets/settings_store.h"

class QComboBox;
class QLabel;

namespace tessaron::update {

inline constexpr int kUpdateDialogTemplate = 149;
inline constexpr int kIdUpdateStart = 1147;
inline constexpr int kIdUpdatePath = 1178;
inline constexpr int kIdUpdateText = 1179;
inline constexpr int kIdUpdateCancel = 1180;
inline constexpr int kIdUpdateOpen = 1181;
inline constexpr int kIdUpdateBackup = 1182;
// The main window's command that opens the dialog.
inline constexpr int kIdFirmwareUpdate = 32780;

// The dialog's texts (the Chinese files hold them as the hand-over first had them).
inline constexpr char kBackupDoneId[] = "IDS_UPDATE_BACKUP_DONE";
inline constexpr char kBackupFailedId[] = "IDS_UPDATE_BACKUP_FAILED";
inline constexpr char kNoUpdaterId[] = "IDS_UPDATE_CHOOSE_UPDATER";
inline constexpr char kNoBootModeId[] = "IDS_UPDATE_NO_BOOT_MODE";
inline constexpr char kNotStartedId[] = "IDS_UPDATE_NOT_STARTED";
inline constexpr char kHandedToId[] = "IDS_UPDATE_HANDED_TO";
inline constexpr char kNoUpdaterSetId[] = "IDS_UPDATE_NO_UPDATER_SET";

// Where the chosen updater is kept between runs; none until the user chooses one.
class UpdaterSetting {
 public:
  virtual ~UpdaterSetting() = default;
  virtual std::string Read() const = 0;
  virtual bool Write(const std::string& path) = 0;
};

// "UPDATE/Updater" in the application's settings store.
class QtUpdaterSetting final : public UpdaterSetting {
 public:
  explicit QtUpdaterSetting(ui::SettingsStore& store) : m_store(store) {}
  std::string Read() const override;
  bool Write(const std::string& path) override;

 private:
  ui::SettingsStore& m_store;
};

// Starts a program by path, detached, without a shell and without arguments; false when it did
// not start.
using ProgramStarter = std::function<bool(const std::filesystem::path&)>;
bool StartDetached(const std::filesystem::path& program);

// Runs `job` on the keyboard worker, then `then` on the UI thread. Empty: both at once, here.
using KeyboardRunner = std::function<void(std::function<void()> job, std::function<void()> then)>;

// Whether `path` names a program that can be started: an existing regular file (symbolic links
// followed) that the user may execute.
bool IsStartableProgram(const std::filesystem::path& path);

// The firmware update hand-over: back up the configuration, name the updater, start it and put
// the keyboard into its boot loader. The updater is started first: a keyboard in its boot loader
// cannot be brought back by this program, so it only goes there once the updater runs.
class CTessaron_DlgUpdate final : public ui::CBaseDialog {
  Q_OBJECT
 public:
  CTessaron_DlgUpdate(QWidget* owner, std::filesystem::path program_dir,
                      profiles::ProfileData& working, link::CommandSet& commands,
                      Prompter& prompter, const TextSource& texts, UpdaterSetting& setting,
                      ProgramStarter starter = StartDetached);

  void SetKeyboardRunner(KeyboardRunner runner) { m_runner = std::move(runner); }
  // The updater the keyboard will be handed to (the setting); empty when none is set.
  const std::filesystem::path& UpdaterPath() const { return m_updater; }
  // What the text area says.
  QString Explanation() const;
  std::filesystem::path PackageFolder() const { return m_program_dir / "Package"; }

 protected:
  void OnInitDialog() override;
  void OnCancel() override;

 private:
  void BackUp();
  void ChooseUpdater();
  void Update();
  void ShowUpdaterPath(std::filesystem::path path);
  void Say(const char* id);

  std::filesystem::path m_program_dir;
  profiles::ProfileData& m_working;
  link::CommandSet& m_commands;
  Prompter& m_prompter;
  const TextSource& m_texts;
  UpdaterSetting& m_setting;
  ProgramStarter m_starter;
  KeyboardRunner m_runner;
  std::filesystem::path m_updater;
  bool m_pictures_checked = false;
  QComboBox* m_path_box = nullptr;
  QLabel* m_text = nullptr;
};

// Opens the update dialog on the main window's command 32780 and closes it when the keyboard goes.
class UpdatePart final : public ui::MainWindowPart {
 public:
  UpdatePart(ui::CBaseDialog& window, std::filesystem::path program_dir,
             profiles::ProfileData& working, link::CommandSet& commands, Prompter& prompter,
             const TextSource& texts, UpdaterSetting& setting)
      : m_window(window),
        m_program_dir(std::move(program_dir)),
        m_working(working),
        m_commands(commands),
        m_prompter(prompter),
        m_texts(texts),
        m_setting(setting) {}

  // The firmware update command opens the dialog from then on.
  void Build() override;
  void SetKeyboardRunner(KeyboardRunner runner) { m_runner = std::move(runner); }
  void OnKeyboardRemoved() override;
  CTessaron_DlgUpdate* Dialog() const { return m_dialog; }

 private:
  void Open();

  ui::CBaseDialog& m_window;
  std::filesystem::path m_program_dir;
  profiles::ProfileData& m_working;
  link::CommandSet& m_commands;
  Prompter& m_prompter;
  const TextSource& m_texts;
  UpdaterSetting& m_setting;
  KeyboardRunner m_runner;
  CTessaron_DlgUpdate* m_dialog = nullptr;  // owned by the window
};

}  // namespace tessaron::update
