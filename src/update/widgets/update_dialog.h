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

inline constexpr char kBackupDoneMessage[] = "备份成功!";
inline constexpr char kBackupFailedMessage[] = "备份失败,请重新备份!";
inline constexpr char kNoUpdaterMessage[] = "请选择正确的更新文件! ";
inline constexpr char kNoBootModeMessage[] = "无法进入Boot模式! ";
inline constexpr char kNotStartedMessage[] = "无法执行更新文件! ";

// Starts a program by path, detached, without a shell and without arguments; false when it did
// not start.
using ProgramStarter = std::function<bool(const std::filesystem::path&)>;
bool StartDetached(const std::filesystem::path& program);

// Whether `path` names a program that can be started: an existing regular file (symbolic links
// followed) that the user may execute.
bool IsStartableProgram(const std::filesystem::path& path);

// The firmware update hand-over: back up the configuration, pick the updater, put the keyboard
// into its boot loader and start the updater.
class CTessaron_DlgUpdate final : public ui::CBaseDialog {
  Q_OBJECT
 public:
  CTessaron_DlgUpdate(QWidget* owner, std::filesystem::path program_dir,
                      profiles::ProfileData& working, link::CommandSet& commands,
                      Prompter& prompter, ProgramStarter starter = StartDetached);

  // The chosen updater; empty until chosen and after every update attempt or cancel.
  const std::filesystem::path& UpdaterPath() const { return m_updater; }
  std::filesystem::path PackageFolder() const { return m_program_dir / "Package"; }

 protected:
  void OnInitDialog() override;
  void OnCancel() override;

 private:
  void BackUp();
  void ChooseUpdater();
  void Update();
  void SetUpdaterPath(std::filesystem::path path);

  std::filesystem::path m_program_dir;
  profiles::ProfileData& m_working;
  link::CommandSet& m_commands;
  Prompter& m_prompter;
  ProgramStarter m_starter;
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
             const TextSource& texts)
      : m_window(window),
        m_program_dir(std::move(program_dir)),
        m_working(working),
        m_commands(commands),
        m_prompter(prompter),
        m_texts(texts) {}

  void Build() override {}
  bool OnCommand(int id) override;
  void OnKeyboardRemoved() override;
  CTessaron_DlgUpdate* Dialog() const { return m_dialog; }

 private:
  ui::CBaseDialog& m_window;
  std::filesystem::path m_program_dir;
  profiles::ProfileData& m_working;
  link::CommandSet& m_commands;
  Prompter& m_prompter;
  const TextSource& m_texts;
  CTessaron_DlgUpdate* m_dialog = nullptr;  // owned by the window
};

}  // namespace tessaron::update
