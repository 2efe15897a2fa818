#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/prompter.h"
#include "base/text_source.h"
#include "link/commands.h"
#include "link/keyboard_worker.h"
#include "profiles/device_presence.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_data.h"
#include "profiles/widgets/profile_dialog.h"
#include "profiles/widgets/profile_settings.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"
#include "ui/widgets/ui_thread.h"

class QMenu;
class QProgressDialog;

namespace tessaron::profiles {

// Command and control ids of the main window that belong to the profiles.
inline constexpr int kIdProfileManager = 1005;      // profile button; opens the profile dialog
inline constexpr int kIdProfileMenu = 1009;         // hidden button: the profile menu at the cursor
inline constexpr int kIdProfileButton1 = 1135;      // ..1137 for profiles 0..2
inline constexpr int kIdMenuDefaultProfile = 9000;  // 9001..9003 for profiles 0..2
inline constexpr int kIdRestore = 32776;
inline constexpr int kIdBackup = 32777;
inline constexpr int kProfileCount = 3;

inline constexpr char kEditorOpenMessage[] =
    "When fast switch scene mode, you must first close the editor dialog box.";
inline constexpr char kProfileTooltipPrefix[] = "The current contextual  mode: ";
inline constexpr char kDefaultProfileNameId[] = "IDS_DEFAULT_PROFILE_NAME";
inline constexpr char kProfileSelectPromptId[] = "IDS_PROFILE_SELECT_PROMPT";
inline constexpr char kRestoreNotDownloadedMessage[] =
    "The configuration was restored, but the keyboard did not take all of it. Press Apply to "
    "write it again.";
inline constexpr char kProfileFileFilter[] = "(*.fwc)|*.fwc|(*.*)|*.*||";

// What the profile controls of the main window need from the window and the other parts.
struct ProfilesPartContext {
  ui::CBaseDialog& window;
  ProfileData& working;
  ProfileData& download;
  link::CommandSet& commands;
  link::KeyboardWorker& worker;  // runs Restore's download
  ui::UiThread& ui;              // how the worker asks the user
  profiles::PresenceState& presence;
  const TextSource& texts;  // the window's language
  Prompter& prompter;       // used on the UI thread only
  std::filesystem::path documents;
  std::filesystem::path program_dir;  // holds Skins/Profile.ini
  ProfileSettings& settings;
  std::function<void(bool)> set_apply_enabled;
  std::function<bool()> apply_enabled;
  std::function<void()> run_apply;         // the window's Apply (command 1006)
  std::function<int()> editor_open_count;  // open key assignment dialogs
  std::function<void()> refresh_lighting;  // the lighting panel is rebuilt
  std::function<void()> redraw_keys;       // key buttons from the active layer; working copy locked
  std::function<void(int)> set_current_profile;     // the profile the window shows, 0..3
  std::function<void()> lighting_profile_switched;  // the lighting panel follows a switch
  // The keyboard is there but did not answer the read of its configuration (true), or answered.
  std::function<void(bool)> keyboard_silent;
};

// The profile button and menu, the three profile buttons, Backup and Restore of the main window,
// and the profile dialog they open. Everything runs on the UI thread except Restore's download,
// which runs on the keyboard worker.
class ProfilesPart final : public QObject, public ui::MainWindowPart {
  Q_OBJECT
 public:
  explicit ProfilesPart(ProfilesPartContext context);
  ~ProfilesPart() override;

  // Places the buttons; they and the profile menu's items run the part's slots from then on.
  void Build() override;
  void OnLanguage(int index) override;
  void OnProfileReloaded() override;
  void OnKeyboardRemoved() override;
  void OnKeyboardPresence(bool present) override;

  // Reads the keyboard's active profile and shows it: the shared value, the default-mode
  // indicator. -1 without an answer.
  int ReadActiveProfile();
  // Switches the keyboard to profile n (3 and above count as 0). 1 done, 0 refused.
  int SwitchProfile(int n);
  // Writes n into the keyboard's device block (nothing for n < 0); the shared value follows.
  void SetProfile(int n);
  // Rebuilds the working copy from the keyboard (the default configuration when it cannot be
  // read) on the keyboard worker, then redraws; clears the window's Apply unless `keep_apply`.
  void LoadConfiguration(bool keep_apply);
  void RebuildProfileMenu();
  // The three buttons and the default-mode indicator for the shared active profile.
  void ShowActiveProfile();

  // The profile name shown for profile n: the working file's name without folder or extension.
  std::string ProfileName(int n) const;
  // The working file's folder with a trailing separator.
  std::string ProfileFolderText() const;

  QMenu* ProfileMenu() const { return m_menu; }
  CTessaron_DlgProfile* ProfileDialog() const { return m_dialog; }
  bool DefaultModeShown() const { return m_default_mode_shown; }
  bool RestoreRunning() const { return m_restore_running; }
  int RestoreReports() const { return m_restore_reports.load(); }
  ProfilesPartContext& context() { return m_ctx; }

 private:
  void BindCommands();
  void PopUpProfileMenu();
  // Profile button n (0..2): switches the keyboard unless it is on that profile already.
  void ChooseProfile(int profile);
  void OpenProfileDialog();
  void Backup();
  void Restore();
  void ShowDefaultMode(bool shown);
  KeyboardContext Keyboard(Prompter& prompter, const keys::KeyMap& map) const;

  ProfilesPartContext m_ctx;
  QMenu* m_menu = nullptr;
  QPointer<CTessaron_DlgProfile> m_dialog;
  bool m_asking = false;  // a switch is asking about unapplied changes
  bool m_default_mode_shown = false;

  void CloseProgress();

  // Restore's download on the keyboard worker: it restores into staging copies of its own, and
  // the window's copies change only when it is done. Its questions close the busy box first, so
  // that a message is not hidden behind it or shown beside a box that claims the restore runs.
  struct RestoreJob {
    ProfileData working;
    ProfileData download;
    keys::KeyMap map;
  };
  void FinishRestore(RestoreJob& job, RestoreResult result);
  bool m_restore_running = false;
  std::atomic<int> m_restore_reports{0};
  ui::WorkerPrompter m_worker_prompter;
  QPointer<QProgressDialog> m_progress;
};

}  // namespace tessaron::profiles
