#pragma once

#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/keyboard_session.h"
#include "app/paths.h"
#include "app/shared_state.h"
#include "app/widgets/tray_icon.h"
#include "link/window_notifier.h"
#include "text/language.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"
#include "ui/widgets/qt_language.h"
#include "ui/widgets/ui_thread.h"

class QDialog;
class QLabel;
class QMenu;

namespace tessaron::app {

// What the main window is given by the application: where things are, how to reach the
// keyboard, and the platform services. Tests replace the transport and the prompter.
struct MainWindowEnvironment {
  ProgramPaths paths;
  std::filesystem::path documents;
  // Binds the keyboard link (the program ends the process on failure, silently).
  std::function<std::unique_ptr<link::Transport>(link::LinkState&)> bind_transport;
  // Registers the listening channels once the link listens (the real library needs it).
  std::function<void(link::Transport&)> register_channels;
  // Keyboards present but closed to this user (-1: unknown); tells the user about the udev rule.
  std::function<int()> denied_devices;
  Prompter* prompter = nullptr;  // the window's own Qt dialogs when null
  Clock* clock = nullptr;        // the system clock when null
  text::Language* language = nullptr;
  bool start_hidden = false;
  std::function<void()> help;              // the help launcher
  std::function<void()> release_instance;  // gives up the single-instance lock at shutdown
  // Whether the window system keeps minimised windows (null: judged from the platform).
  std::function<bool()> window_system_minimises;
  // The protocol trace for bug reports: start recording into a file (stop with an empty path);
  // false when the file cannot be created. Without it the menu offers no trace.
  std::function<bool(const std::string&)> record_protocol_trace;
  std::function<bool()> protocol_trace_recording;
};

// The program's one top-level window: the hub of its life cycle. It starts hidden and lives in
// the notification area; the keyboard view, the profile buttons and the lighting panel live on
// it as parts. It implements the link's window notifications by posting to its own thread.
class CTessaronDlg final : public ui::CBaseDialog, public link::WindowNotifier {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 102;
  // Controls and commands.
  static constexpr int kIdApply = 1006;
  static constexpr int kIdBrandLink = 1121;
  static constexpr int kIdHelp = 1122;
  static constexpr int kIdMinimize = 1123;
  static constexpr int kIdClose = 1124;
  static constexpr int kIdMenu = 1139;
  static constexpr int kIdProgress = 1177;
  static constexpr int kIdVersion = 1208;
  static constexpr int kIdStatus = 1209;
  static constexpr int kIdAbsentLine = 1210;
  static constexpr int kCmdOpen = 32771;
  static constexpr int kCmdAbout = 32773;
  static constexpr int kCmdExit = 32774;
  static constexpr int kCmdRestore = 32776;
  static constexpr int kCmdBackup = 32777;
  static constexpr int kCmdExit2 = 32779;
  static constexpr int kCmdUpdate = 32780;
  // Timers.
  static constexpr int kTimerBusy = 1050;
  static constexpr int kTimerLighting = 1051;
  static constexpr int kTimerPreview = 1052;
  static constexpr int kTimerProfileSwitched = 1054;
  static constexpr int kTimerReload = 1055;

  explicit CTessaronDlg(MainWindowEnvironment environment);
  ~CTessaronDlg() override;

  // Adds a group of controls owned by another subsystem; call before Initialise().
  void AddPart(std::unique_ptr<ui::MainWindowPart> part);

  SharedState& state() { return m_state; }
  KeyboardSession* session() { return m_session.get(); }
  CTrayIcon& tray() { return m_tray; }
  Prompter& prompter() { return *m_prompter; }
  // How the keyboard worker reaches this thread; parts ask the user from the worker through it.
  ui::UiThread& uiThread() { return m_ui; }
  text::Language& language() { return *m_env.language; }
  const MainWindowEnvironment& environment() const { return m_env; }

  // Apply runs its save and download on the keyboard worker with a copy of the working copy; the
  // window stays responsive, and editable, meanwhile.
  void Apply();
  // While it holds, Apply does nothing (another download is writing the keyboard).
  void SetApplyBlocker(std::function<bool()> blocked) { m_applyBlocked = std::move(blocked); }
  bool ApplyRunning() const { return m_applyRunning; }
  void SetApplyEnabled(bool enabled);
  // The orderly shutdown; ends the window's run.
  void Shutdown();
  // A request of a newly started instance (open or shut down), as the single-instance channel
  // carries it; any other message or tag is ignored.
  void HandleInstanceRequest(uint16_t message, uint32_t tag);
  bool ShutDown() const { return m_shutDown; }
  // Hidden by the program, but kept on screen (or minimised) because no tray could take it.
  bool Parked() const { return m_parked; }
  // The keyboard was unplugged; edits are kept until it is back.
  bool KeyboardAbsent() const { return m_keyboardAbsent; }
  // The keyboard's configuration is being read; the controls wait under a veil.
  bool Reading() const { return m_reading; }
  // Another program holds the keyboard and the window's keyboard work waits for it; said in a
  // band over the window once the wait has lasted a second.
  void ShowKeyboardInUse(bool waiting);
  // The keyboard is there but its configuration could not be read: shown until a read succeeds.
  void ShowKeyboardSilent(bool silent);
  // The button menu's trace entry: records into the working folder's protocol-trace.txt and says
  // where; off stops it.
  void SetProtocolTrace(bool on);
  // The Menu button's entries (the button shows them at its foot).
  void FillButtonMenu(QMenu& menu);
  // Makes table entry `index` the program's language, at once and for the next starts.
  void ChooseLanguage(int index);

  // link::WindowNotifier, callable from any thread.
  void StartTimer(int timer_id, int elapse_ms) override;
  void SendBankMessage() override;
  void SetBankCaptions(const std::array<std::string, 5>& captions) override;
  void IndicateTray() override;
  void RestoreTray() override;
  void SetTrayIcon(int icon_id) override;
  void ShowMessage(std::string_view string_id) override;
  void SendProfileReload() override;
  void SendCloseChildDialogs() override;
  void HideWindow() override;
  void PostOpenRequest() override;

 signals:
  // Apply's worker finished (on the UI thread).
  void applyFinished(int outcome);

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindowEnvironment m_env;
  SharedState m_state;
  std::unique_ptr<Prompter> m_ownPrompter;
  Prompter* m_prompter = nullptr;
  ui::UiThread m_ui{*this};
  std::unique_ptr<ui::WorkerPrompter> m_workerPrompter;  // what the keyboard worker asks through
  std::unique_ptr<KeyboardSession> m_session;
  std::vector<std::unique_ptr<ui::MainWindowPart>> m_parts;
  CTrayIcon m_tray;
  ui::QtStandardTexts m_qtTexts;
  QPointer<QDialog> m_about;
  QLabel* m_version = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_absentLine = nullptr;
  QLabel* m_readingVeil = nullptr;
  QLabel* m_inUseLine = nullptr;
  QLabel* m_silentLine = nullptr;
  // A band across the bottom of the window with a text, made on first use.
  QLabel* Band(QLabel*& band, const char* name, const char* text_id, bool shown);
  bool m_keyboardAbsent = false;
  bool m_reading = false;
  std::function<bool()> m_applyBlocked;
  bool m_applyRunning = false;
  uint64_t m_edits = 0;  // counts the changes that enabled Apply: one made during Apply stays
  bool m_busyShown = false;
  std::atomic<bool> m_closing{false};
  bool m_shutDown = false;
  bool m_parked = false;

  std::string Text(std::string_view id) const;
  void PlaceControls();
  void Relabel(int index);
  void OpenRequest();
  bool Minimises() const;
  void Minimise();
  void Park();
  void OnTrayShownChanged(bool shown);
  void FinishInit();
  void ProfileReload();
  void KeyboardProfileSwitched();
  void FinishReload(profiles::ProfileData& read, bool keep_edits, int active);
  void ShowReading(bool reading, int reports);
  void CloseChildDialogs();
  void BankChanged();
  void PlaceAbsentLine();
  void ShowKeyboardAbsent(bool absent);
  void ShowAbout();
  void ShowButtonMenu();
  void OpenBrandLink();
  void FinishApply(ApplyOutcome outcome, uint64_t edits);
  void StopWorkers();
};

}  // namespace tessaron::app
