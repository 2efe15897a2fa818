#include "app/widgets/application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/command_line.h"
#include "app/paths.h"
#include "app/widgets/help_viewer.h"
#include "app/widgets/main_window.h"
#include "app/widgets/single_instance.h"
#include "focus/keyboard_switch.h"
#include "focus/widgets/follow_part.h"
#include "keys/widgets/keyboard_view.h"
#include "keys/widgets/view_settings.h"
#include "lighting/widgets/lighting_panel.h"
#include "link/hidserv_transport.h"
#include "link/protocol_trace.h"
#include "profiles/keyboard_ops.h"
#include "profiles/widgets/profile_settings.h"
#include "profiles/widgets/profiles_part.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/qt_language.h"
#include "ui/widgets/qt_prompter.h"
#include "update/widgets/update_dialog.h"

#ifndef TESSARON_APP_ID
#  define TESSARON_APP_ID "tessaron"
#endif

namespace tessaron::app {

namespace {

std::filesystem::path RuntimeFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return dir.toStdString();
}

// A part made when the window builds its parts, once the keyboard session exists.
class DeferredPart final : public ui::MainWindowPart {
 public:
  explicit DeferredPart(std::function<std::unique_ptr<ui::MainWindowPart>()> make)
      : m_make(std::move(make)) {}
  void Build() override {
    if (!m_part) m_part = m_make();
    if (m_part) m_part->Build();
  }
  void OnLanguage(int index) override {
    if (m_part) m_part->OnLanguage(index);
  }
  void OnProfileReloaded() override {
    if (m_part) m_part->OnProfileReloaded();
  }
  void OnKeyboardProfileSwitched() override {
    if (m_part) m_part->OnKeyboardProfileSwitched();
  }
  void OnBankChanged() override {
    if (m_part) m_part->OnBankChanged();
  }
  void OnKeyboardRemoved() override {
    if (m_part) m_part->OnKeyboardRemoved();
  }

 private:
  std::function<std::unique_ptr<ui::MainWindowPart>()> m_make;
  std::unique_ptr<ui::MainWindowPart> m_part;
};

// The parts that call each other; a part made later (or never, without a keyboard) is null.
struct WindowParts {
  profiles::ProfilesPart* profiles = nullptr;
  keys::KeyboardView* keyboard = nullptr;
  lighting::LightingPanel* lighting = nullptr;
};

// Runs `job` on the keyboard worker, then `then` on the UI thread; both at once without a keyboard
// session.
std::function<void(std::function<void()>, std::function<void()>)> KeyboardRunner(
    CTessaronDlg& window) {
  return [&window](std::function<void()> job, std::function<void()> then) {
    KeyboardSession* session = window.session();
    if (session == nullptr) {
      job();
      then();
      return;
    }
    session->worker().Post([&window, job = std::move(job), then = std::move(then)] {
      job();
      window.uiThread().Post(then);
    });
  };
}

// The profile buttons and menu, Backup and Restore, and the firmware update command.
void AddProfileParts(CTessaronDlg& window, WindowParts& parts, const ProgramPaths& paths,
                     const std::filesystem::path& documents, profiles::ProfileSettings& settings,
                     update::UpdaterSetting& updater) {
  window.AddPart(std::make_unique<DeferredPart>(
      [&window, &parts, &paths, documents, &settings]() -> std::unique_ptr<ui::MainWindowPart> {
        if (window.session() == nullptr) return nullptr;
        SharedState& state = window.state();
        auto part = std::make_unique<profiles::ProfilesPart>(profiles::ProfilesPartContext{
            window, state.working, state.download, window.session()->commands(),
            window.session()->worker(), window.uiThread(), state.presence, window.language(),
            window.prompter(), documents, paths.program_dir, settings,
            [&window](bool on) { window.SetApplyEnabled(on); },
            [&window] { return window.state().apply_enabled.load(); },
            // The worker writes the old profile before it switches: its jobs run in order.
            [&window] { window.Apply(); },
            [&parts] { return parts.keyboard != nullptr ? parts.keyboard->OpenEditorCount() : 0; },
            [&parts] {
              if (parts.lighting != nullptr) parts.lighting->BuildPanel();
            },
            [&parts] {
              if (parts.keyboard != nullptr) parts.keyboard->RefreshKeyButtons();
            },
            [&window](int profile) { window.state().current_profile.store(profile); },
            [&parts] {
              if (parts.lighting != nullptr) parts.lighting->OnProfileSwitched();
            },
            [&window](bool silent) { window.ShowKeyboardSilent(silent); }});
        parts.profiles = part.get();
        return part;
      }));
  window.AddPart(std::make_unique<DeferredPart>(
      [&window, &paths, &updater]() -> std::unique_ptr<ui::MainWindowPart> {
        if (window.session() == nullptr) return nullptr;
        auto part = std::make_unique<update::UpdatePart>(
            window, paths.program_dir, window.state().working, window.session()->commands(),
            window.prompter(), window.language(), updater);
        part->SetKeyboardRunner(KeyboardRunner(window));
        return part;
      }));
}

void AddKeyboardView(CTessaronDlg& window, WindowParts& parts, const ProgramPaths& paths,
                     text::Language& language, keys::ViewSettings& view_settings) {
  keys::KeyboardViewHooks hooks;
  hooks.enable_apply = [&window] { window.SetApplyEnabled(true); };
  hooks.run_apply = [&window] { window.Apply(); };
  hooks.per_key_colour_on = [&parts] {
    return parts.lighting != nullptr && parts.lighting->PerKeySwitchOn();
  };
  hooks.lighting_click = [&parts](int control_id) {
    parts.lighting->OnKeyButtonClicked(control_id);
  };
  hooks.restore_lighting_defaults = [&parts] { parts.lighting->RestoreLightingDefaults(); };
  hooks.help = [&window] {
    if (window.environment().help) window.environment().help();
  };
  hooks.colour_keys_mode_changed = [&window](bool on) {
    window.state().key_view_mode.store(on ? 1 : 0);
  };
  auto view = std::make_unique<keys::KeyboardView>(
      keys::KeyboardViewContext{window, window.state().working,
                                [&window] {
                                  if (window.session() == nullptr) return -1;
                                  // As last read: the keyboard reports its own switches, and
                                  // every read and write of the profile updates it.
                                  const int active = window.state().presence.active_profile.load();
                                  // Unplugged: an edit goes to the profile shown and waits there
                                  // for Apply.
                                  if (active < 0 && window.KeyboardAbsent())
                                    return window.state().current_profile.load();
                                  return active < 0 ? -1 : std::min(active, 3);
                                },
                                window.state().link, language, window.prompter(), view_settings,
                                SystemClock::Instance(), paths.skin_dir / "Composite.ini"},
      std::move(hooks));
  parts.keyboard = view.get();
  window.AddPart(std::move(view));
}

// After the keyboard view, so that its colours are drawn over the keys' assignment looks.
void AddLightingPanel(CTessaronDlg& window, WindowParts& parts, const ProgramPaths& paths,
                      text::Language& language) {
  lighting::LightingPanel::Hooks hooks;
  hooks.profile_guard = [&window, &parts] {
    if (parts.profiles == nullptr) return false;
    return parts.profiles->SwitchProfile(window.state().presence.active_profile.load()) == 1;
  };
  hooks.refresh_key_assignments = [&parts] {
    if (parts.keyboard != nullptr) parts.keyboard->RefreshKeyButtons();
  };
  hooks.keyboard = KeyboardRunner(window);
  hooks.keyboard_write = [&window](std::function<void()> write) {
    if (KeyboardSession* session = window.session()) {
      session->worker().Post(std::move(write));
    } else {
      write();
    }
  };
  auto panel = std::make_unique<lighting::LightingPanel>(
      window,
      [&window]() -> link::CommandSet* {
        return window.session() != nullptr ? &window.session()->commands() : nullptr;
      },
      window.state().current_profile, language, window.prompter(), paths.lighting_settings,
      (paths.lighting_settings.parent_path() / "UserDengColor_").string(), std::move(hooks));
  panel->SetFactoryUserModePrefix(paths.key_colour_prefix.string());
  parts.lighting = panel.get();
  window.AddPart(std::move(panel));
}

// Profiles that follow the application in front. Ahead of the profile parts, so that it sees the
// profile buttons' commands (a choice by hand) before they are taken.
void AddFollowPart(CTessaronDlg& window) {
  window.AddPart(std::make_unique<DeferredPart>([&window]() -> std::unique_ptr<ui::MainWindowPart> {
    if (window.session() == nullptr) return nullptr;
    focus::FollowPartContext context{window, window.language(), window.prompter(),
                                     focus::FocusRulesPath()};
    // The one place the follower reaches the keyboard; it runs on the follower's worker.
    context.switch_keyboard = [&window](int n) {
      return focus::SwitchKeyboardTo(window.session()->commands(), n);
    };
    // As when the keyboard switches by itself: the window reads the profile and redraws.
    context.profile_switched = [&window] {
      window.StartTimer(CTessaronDlg::kTimerProfileSwitched, 0);
    };
    context.active_profile = [&window] { return window.state().presence.active_profile.load(); };
    context.kind = focus::ChooseSource(RealEnvironment);
    context.own_pid = QCoreApplication::applicationPid();
    return std::make_unique<focus::FollowPart>(std::move(context));
  }));
}

}  // namespace

int CTessaronApp::Run(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tessaron_Halvane"));
  QCoreApplication::setApplicationName(QStringLiteral("tessaron"));
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  // The skin's colours for every dialog, list and menu, whatever the desktop's theme.
  ui::ApplySkinStyle(application);
  // The Wayland app_id names the installed desktop entry, so docks and panels show its icon and
  // name (on X11 the entry's StartupWMClass matches the window class).
  QGuiApplication::setDesktopFileName(QStringLiteral(TESSARON_APP_ID));

  const std::filesystem::path documents = DocumentsDir();
  const ProgramPaths paths = ProgramPaths::FromExecutable(
      QCoreApplication::applicationFilePath().toStdString(), documents);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine command_line = CommandLine::Parse(args);

  SingleInstance instance(QString::fromStdString(RuntimeFolder().string()));
  if (command_line.kill) {
    instance.Deliver(SingleInstance::kKillMessage, SingleInstance::kKillTag);
    return 0;
  }
  const uint32_t open_tag =
      command_line.update ? SingleInstance::kUpdateTag : SingleInstance::kOpenTag;
  const SingleInstance::Outcome acquired = instance.Acquire();
  if (acquired == SingleInstance::Outcome::kHeld) {
    instance.Deliver(SingleInstance::kOpenMessage, open_tag);
    return 0;
  }
  // Without the lock the program cannot know whether it runs twice: one that answers there
  // takes the request as usual; otherwise this one runs, and says why it may not be alone.
  if (acquired == SingleInstance::Outcome::kFailed &&
      instance.Deliver(SingleInstance::kOpenMessage, open_tag, 1000)) {
    return 0;
  }

  // The companion is optional; the program never talks to it.
  if (QFileInfo(QString::fromStdString(paths.companion.string())).isExecutable()) {
    QProcess::startDetached(QString::fromStdString(paths.companion.string()), {});
  }

  const std::unique_ptr<ui::SettingsStore> program_key_store = ui::SettingsStore::ProgramKey();
  ui::QtProgramKey program_key(*program_key_store);
  ui::QtSystemLanguage system_language;
  text::Language language(paths.program_dir, program_key, system_language);

  link::HidServTransport* hidserv = nullptr;
  link::TracingTransport* tracer = nullptr;
  MainWindowEnvironment environment;
  environment.paths = paths;
  environment.documents = documents;
  environment.language = &language;
  environment.start_hidden = command_line.start_hidden;
  environment.bind_transport =
      [&hidserv, &tracer, &language](link::LinkState& state) -> std::unique_ptr<link::Transport> {
    auto transport = link::HidServTransport::BindOrExit(
        state, link::HidServTransport::kLibraryName, [&language](const std::string& reason) {
          ui::QtPrompter().Message(language.Text("IDS_MAIN_TRANSPORT_MISSING") + "\n\n" + reason);
        });
    hidserv = transport.get();
    // Records every report for a bug report from the start with TESSARON_PROTOCOL_TRACE=FILE, or
    // from the button menu.
    auto traced = link::TraceableTransport(std::move(transport), SystemClock::Instance());
    tracer = traced.get();
    return traced;
  };
  environment.record_protocol_trace = [&tracer](const std::string& file) {
    return tracer != nullptr && tracer->RecordTo(file);
  };
  environment.protocol_trace_recording = [&tracer] {
    return tracer != nullptr && tracer->recording();
  };
  environment.register_channels = [&hidserv](link::Transport&) { hidserv->RegisterChannels(); };
  environment.denied_devices = [&hidserv] {
    return hidserv != nullptr ? hidserv->DeniedDeviceCount() : -1;
  };
  // In a window of the program's own: a desktop without a handler for local pages would
  // otherwise show nothing at all.
  environment.help = [help = paths.help_dir / "index.html", &language] {
    ShowGuide(nullptr, help, QString::fromStdString(language.Text("IDS_MAIN_HELP_PROMPT")),
              QString::fromStdString(language.Text("IDS_HELP_LOCATION")));
  };
  environment.release_instance = [&instance] { instance.Release(); };

  // Outlive the window, whose parts store their settings in them.
  const std::unique_ptr<ui::SettingsStore> app_settings = ui::SettingsStore::Application();
  profiles::QtProfileSettings profile_settings(*app_settings);
  keys::QtViewSettings view_settings(*app_settings);
  update::QtUpdaterSetting updater_setting(*app_settings);
  WindowParts parts;  // outlives the window too: its parts call each other until they are gone
  CTessaronDlg window(std::move(environment));
  AddFollowPart(window);
  AddProfileParts(window, parts, paths, documents, profile_settings, updater_setting);
  window.SetApplyBlocker(
      [&parts] { return parts.profiles != nullptr && parts.profiles->RestoreRunning(); });
  AddKeyboardView(window, parts, paths, language, view_settings);
  AddLightingPanel(window, parts, paths, language);
  QObject::connect(
      &instance, &SingleInstance::requestReceived, &window,
      [&window](quint16 message, quint32 tag) { window.HandleInstanceRequest(message, tag); });
  window.Initialise();
  if (command_line.update) {
    QTimer::singleShot(0, &window, [&window] {
      window.HandleInstanceRequest(SingleInstance::kOpenMessage, SingleInstance::kUpdateTag);
    });
  }
  if (acquired == SingleInstance::Outcome::kFailed) {
    const std::string why = instance.FailureText().toStdString();
    std::cerr << "tessaron: the single-instance lock cannot be made, running without it: " << why
              << "\n"
              << std::flush;
    // Once the window runs: the keyboard is served while the box waits for its OK.
    QTimer::singleShot(0, &window, [&window, &language, why] {
      window.prompter().Message(language.Text("IDS_MAIN_INSTANCE_LOCK_FAILED") + "\n\n" + why);
    });
  }
  if (!window.ShutDown()) {
    QEventLoop run;
    QObject::connect(&window, &QDialog::finished, &run, &QEventLoop::quit);
    run.exec();
  }
  return 0;
}

}  // namespace tessaron::app
