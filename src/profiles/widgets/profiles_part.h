#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/prompter.h"
#include "base/text_source.h"
#include "link/commands.h"
#include "link/device_presence.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_data.h"
#include "profiles/widgets/profile_dialog.h"
#include "profiles/widgets/profile_settings.h"
#include "profiles/widgets/ui_thread_prompter.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"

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
  link::PresenceState& presence;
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
  std::function<void()> wait_for_apply;  // returns once the window's Apply is not writing
};

// The profile button and menu, the three profile buttons, Backup and Restore of the main window,
// and the profile dialog they open. Everything runs on the UI thread except Restore's download.
class ProfilesPart final : public QObject, public ui::MainWindowPart {
  Q_OBJECT
 public:
  explicit ProfilesPart(ProfilesPartContext context);
  ~ProfilesPart() override;

  void Build() override;
  bool OnCommand(int id) override;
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
  // read) and redraws; clears the window's Apply unless `keep_apply`.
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
  bool RestoreRunning() const { return m_restore_thread.joinable() || m_restore_starting; }
  int RestoreReports() const { return m_restore_reports.load(); }
  ProfilesPartContext& context() { return m_ctx; }

 private:
  void OpenProfileDialog();
  void Backup();
  void Restore();
  void FinishRestore(RestoreResult result);
  void ShowDefaultMode(bool shown);
  KeyboardContext Keyboard(Prompter& prompter, const keys::KeyMap& map) const;

  ProfilesPartContext m_ctx;
  QMenu* m_menu = nullptr;
  QPointer<CTessaron_DlgProfile> m_dialog;
  bool m_asking = false;  // a switch is asking about unapplied changes
  bool m_default_mode_shown = false;

  // What Restore's worker says: the busy box closes first, so that the message is not hidden
  // behind it or shown beside a box that claims the restore still runs.
  class ProgressClosingPrompter final : public Prompter {
   public:
    explicit ProgressClosingPrompter(ProfilesPart& part) : m_part(part) {}
    void Message(std::string_view text, std::string_view caption = {}) override;
    bool AskYesNo(std::string_view text, bool default_no = true) override;
    std::optional<std::string> OpenFile(const FileDialog& dialog) override;
    std::optional<std::string> SaveFile(const FileDialog& dialog) override;
    std::optional<uint32_t> ChooseColour(uint32_t initial) override;

   private:
    ProfilesPart& m_part;
  };
  void CloseProgress();

  // Restore's download on a worker; the staging copies are the worker's alone until it ends.
  std::thread m_restore_thread;
  bool m_restore_starting = false;  // waiting for Apply before the worker starts
  std::atomic<int> m_restore_reports{0};
  std::unique_ptr<ProfileData> m_restore_working;
  std::unique_ptr<ProfileData> m_restore_download;
  std::unique_ptr<keys::KeyMap> m_restore_map;
  ProgressClosingPrompter m_progress_closing{*this};
  UiThreadPrompter m_worker_prompter;
  QPointer<QProgressDialog> m_progress;
};

}  // namespace tessaron::profiles
