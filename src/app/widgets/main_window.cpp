#include "app/widgets/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <thread>

#include "app/autostart.h"
#include "app/desktop.h"
#include "app/instance_request.h"
#include "focus/widgets/follow_part.h"
#include "keys/key_buttons.h"
#include "keys/widgets/desktop_layout.h"
#include "lighting/widgets/lighting_panel_ids.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_file.h"
#include "ui/widgets/qt_prompter.h"

namespace tessaron::app {

namespace {

constexpr int kLanguageCount = 8;
constexpr const char* kVersion = TESSARON_VERSION;

// Shown instead of "no keyboard" when a keyboard is attached but closed to this user.
// The command that opens the keyboard's nodes to the user, with the rule beside the program.
std::string NoAccessCommand(const std::filesystem::path& program_dir) {
  std::string quoted = "'";
  for (char c : (program_dir / "70-tessaron.rules").string()) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  quoted += "'";
  return "sudo cp " + quoted +
         " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger";
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CTessaronDlg::CTessaronDlg(MainWindowEnvironment environment)
    : ui::CBaseDialog(kTemplateId, nullptr, environment.paths.main_skin),
      m_env(std::move(environment)),
      m_tray([skins = m_env.paths.skin_dir](int id) {
        return QIcon(
            QString::fromStdString((skins / ("icon" + std::to_string(id) + ".png")).string()));
      }) {
  if (m_env.prompter == nullptr) {
    m_ownPrompter = std::make_unique<ui::QtPrompter>(this);
    m_prompter = m_ownPrompter.get();
  } else {
    m_prompter = m_env.prompter;
  }
  m_workerPrompter = std::make_unique<ui::WorkerPrompter>(m_ui, *m_prompter);
  m_state.presence.start_hidden.store(m_env.start_hidden);
  BindCommand(ui::kIdOk, this, &CTessaronDlg::OnOK);
  BindCommand(ui::kIdCancel, this, &CTessaronDlg::OnCancel);
  BindCommand(kIdApply, this, &CTessaronDlg::Apply);
  BindCommand(kIdBrandLink, this, &CTessaronDlg::OpenBrandLink);
  BindCommand(kIdHelp, [this] {
    if (m_env.help) m_env.help();
  });
  BindCommand(kIdMinimize, this, &CTessaronDlg::Minimise);
  for (const int id : {kIdClose, kCmdExit, kCmdExit2})
    BindCommand(id, this, &CTessaronDlg::Shutdown);
  BindCommand(kIdMenu, this, &CTessaronDlg::ShowButtonMenu);
  BindCommand(kCmdOpen, this, &CTessaronDlg::OpenRequest);
  BindCommand(kCmdAbout, this, &CTessaronDlg::ShowAbout);
  // The lighting timers are the lighting panel's; without it they stop at their first tick.
  BindTimer(kTimerProfileSwitched, [this] { KeyboardProfileSwitched(); });
  BindTimer(kTimerReload, [this] {
    StopTimer(kTimerReload);
    if (!m_closing) ProfileReload();
  });
  connect(&m_tray, &CTrayIcon::command, this, [this](int id) { SendCommand(id); });
  connect(&m_tray, &CTrayIcon::shownChanged, this, &CTessaronDlg::OnTrayShownChanged);
  qApp->installEventFilter(this);
}

CTessaronDlg::~CTessaronDlg() {
  qApp->removeEventFilter(this);
  m_closing = true;
  StopWorkers();
  m_parts.clear();
  m_session.reset();
}

void CTessaronDlg::AddPart(std::unique_ptr<ui::MainWindowPart> part) {
  m_parts.push_back(std::move(part));
}

std::string CTessaronDlg::Text(std::string_view id) const {
  return m_env.language != nullptr ? m_env.language->Text(id) : std::string(id);
}

// --- Life cycle ---

void CTessaronDlg::OnInitDialog() {
  ui::CBaseDialog::OnInitDialog();
  setWindowIcon(QIcon(Q((m_env.paths.skin_dir / "icon128.png").string())));
  m_state.presence.init_complete.store(false);
  m_state.presence.active_profile.store(-1);

  Clock& clock = m_env.clock != nullptr ? *m_env.clock : SystemClock::Instance();
  m_session =
      std::make_unique<KeyboardSession>(m_state, m_env.bind_transport(m_state.link), *this, clock);
  m_session->SetWaitingNotice(
      [this](bool waiting) { m_ui.Post([this, waiting] { ShowKeyboardInUse(waiting); }); });
  const int count = m_session->Start(m_env.register_channels);
  if (count <= 0) {
    m_state.presence.start_hidden.store(true);
    // Without a keyboard the program shows, and edits, what it last knew.
    std::lock_guard lock(m_state.working.lock());
    profiles::LoadProfileFile(profiles::WorkingFilePath(m_env.documents), m_state.working);
  }

  SetApplyEnabled(false);
  PlaceControls();
  // Key labels follow the desktop's keyboard layout as it is when the window is built.
  keys::SetActiveKeyLayout(keys::DesktopKeyLayout());
  for (auto& part : m_parts) part->Build();
  setWindowTitle(Q(Text("IDS_MAIN_CAPTION")));
  m_state.key_view_mode.store(0);
  PostToWindow("init", [this] {
    if (!m_closing) FinishInit();
  });
  const int index = m_env.language != nullptr ? m_env.language->Index() : 0;
  if (!m_closing) Relabel(index);
  if (count <= 0) ShowKeyboardAbsent(true);
  StartTimer(kTimerPreview, 100);
}

void CTessaronDlg::PlaceControls() {
  const ui::ButtonFaces dialog_faces = Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                             "main_normal.jpg", "main_normal.jpg");
  const std::pair<int, const char*> buttons[] = {
      {ui::kIdOk, "CONTROL_OK"},    {ui::kIdCancel, "CONTROL_CANCEL"},
      {kIdApply, "CONTROL2_APPLY"}, {kIdHelp, "CONTROL_HELP"},
      {kIdClose, "CONTROL_CLOSE"},  {kIdMinimize, "CONTROL_MINIMIZE"},
      {kIdMenu, "CONTROL_MENU"},    {kIdBrandLink, "OSTREL_LINK"},
  };
  for (const auto& [id, key] : buttons) {
    ui::CPngButton* button = PlaceImageButton(id, key, dialog_faces);
    ui::CaptionStyle style;
    style.font_family = QStringLiteral("DejaVu Sans");
    style.point_size = 9;
    if (id == ui::kIdOk || id == ui::kIdCancel || id == kIdApply) button->SetCaptionStyle(style);
  }
  if (m_version == nullptr) {
    m_version = new QLabel(this);
    RegisterControl(kIdVersion, m_version);
    m_version->setStyleSheet(QStringLiteral("color: #8c93a3; background: transparent;"));
  }
  PlaceControl(kIdVersion, "OSTREL_VER", text::DisableRule::kNeverDisable);
  if (m_status == nullptr) {
    m_status = new QLabel(this);
    RegisterControl(kIdStatus, m_status);
    QFont font(QStringLiteral("Arial Unicode MS"));
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    m_status->setFont(font);
    m_status->setStyleSheet(QStringLiteral("color: #66abba; background: transparent;"));
    m_status->hide();
  }
  PlaceAbsentLine();
  SetApplyEnabled(m_state.apply_enabled.load());
}

void CTessaronDlg::Relabel(int index) {
  if (index < 0 || index >= kLanguageCount) index = 0;
  auto text = [this, index](std::string_view id) {
    return Q(m_env.language != nullptr ? m_env.language->Text(id, index) : std::string(id));
  };
  Button(ui::kIdOk)->setText(text("IDS_MAIN_OK"));
  Button(ui::kIdCancel)->setText(text("IDS_MAIN_Cancel"));
  Button(kIdApply)->setText(text("IDS_MAIN_Apply"));
  Button(kIdApply)->SetTooltipText(
      text(m_keyboardAbsent ? "IDS_MAIN_KEYBOARD_ABSENT" : "IDS_MAIN_APPLY_PROMPT"));
  m_absentLine->setText(text("IDS_MAIN_KEYBOARD_ABSENT"));
  Button(kIdHelp)->SetTooltipText(text("IDS_MAIN_HELP_PROMPT"));
  Button(kIdMinimize)->SetTooltipText(text("IDS_MAIN_MINIMIZE_PROMPT"));
  Button(kIdMenu)->SetTooltipText(text("IDS_MAIN_MENU_PROMPT"));
  Button(kIdClose)->SetTooltipText(text("IDS_MAIN_CLOSE_PROMPT"));
  m_version->setText(text("IDS_ABOUT_VERSION") + QStringLiteral(" ") +
                     QString::fromLatin1(kVersion));
  setWindowTitle(text("IDS_MAIN_CAPTION"));
  if (index >= 0 && index < text::kLanguageCount)
    m_qtTexts.Show(text::kSupportedLanguages[static_cast<size_t>(index)]);
  for (auto& part : m_parts) part->OnLanguage(index);
}

void CTessaronDlg::HandleInstanceRequest(uint16_t message, uint32_t tag) {
  if (message == InstanceRequest::kKillMessage && tag == InstanceRequest::kKillTag) {
    Shutdown();
  } else if (message == InstanceRequest::kReloadMessage && tag == InstanceRequest::kReloadTag) {
    // Another program changed the keyboard; the read is queued ahead of any later Apply, so the
    // window never writes its stale copy back.
    ProfileReload();
  } else if (message == InstanceRequest::kOpenMessage && !m_closing) {
    if (tag == InstanceRequest::kOpenTag) OpenRequest();
    if (tag == InstanceRequest::kUpdateTag) {
      OpenRequest();
      if (m_state.presence.last_count.load() != 0) SendCommand(kCmdUpdate);
    }
  }
}

void CTessaronDlg::FinishInit() {
  m_tray.SetMenuPreparer([this](QMenu& menu) {
    const char* ids[] = {"IDS_POP_UP_MENU_OPEN", "IDS_POP_UP_MENU_ABOUT", "IDS_POP_UP_MENU_EXIT"};
    for (int i = 0; i < 3 && i < menu.actions().size(); ++i)
      menu.actions()[i]->setText(Q(Text(ids[i])));
  });
  m_tray.Create(Q(Text("IDS_KEYBOARD_TRAY_DESC")), CTrayIcon::kIconNoKeyboard);
  OnTrayShownChanged(m_tray.shown());
  m_state.presence.init_complete.store(true);
  HideWindow();
}

void CTessaronDlg::CloseChildDialogs() {
  if (m_about) m_about->close();
  ShowKeyboardAbsent(true);
  for (auto& part : m_parts) part->OnKeyboardRemoved();
}

void CTessaronDlg::BankChanged() {
  for (auto& part : m_parts) part->OnBankChanged();
}

void CTessaronDlg::OpenRequest() {
  if (m_state.presence.last_count.load() != 0) {
    m_parked = false;
    showNormal();
    raise();
    activateWindow();
    return;
  }
  const int denied = m_env.denied_devices ? m_env.denied_devices() : 0;
  m_prompter->Message(denied > 0 ? Text("IDS_MAIN_DEVICE_NO_ACCESS") + "\n\n" +
                                       NoAccessCommand(m_env.paths.program_dir)
                                 : Text("IDS_MAIN_DEVICE_PROMRT"),
                      "");
}

void CTessaronDlg::ProfileReload() {
  if (!m_session || m_closing) return;
  // Edits made while the keyboard was away stay, waiting for Apply.
  const bool keep_edits = m_keyboardAbsent && m_state.apply_enabled.load();
  ShowKeyboardAbsent(false);
  // The worker merges the keyboard over a copy; the window takes the result when it is whole.
  auto read = std::make_shared<profiles::ProfileData>();
  if (!keep_edits) {
    std::lock_guard lock(m_state.working.lock());
    read->AssignContent(m_state.working);
  }
  const bool posted = m_session->worker().Post([this, read, keep_edits] {
    int active = -1;
    if (keep_edits) {
      active = profiles::ReadActiveProfile(m_session->commands());
    } else {
      link::CommandSet& commands = m_session->commands();
      auto reports = std::make_shared<std::atomic<int>>(0);
      commands.SetReportObserver([this, reports] {
        // Every eighth report is enough to show it moves.
        const int n = ++*reports;
        if (n % 8 == 0) m_ui.Post([this, n] { ShowReading(true, n); });
      });
      auto context = m_session->MakeContext(*m_workerPrompter, *m_env.language);
      active = profiles::LoadKeyboardConfiguration(context->keyboard, *read, m_env.documents)
                   .active_profile;
      commands.SetReportObserver(nullptr);
    }
    m_ui.Post([this, read, keep_edits, active] { FinishReload(*read, keep_edits, active); });
  });
  if (posted) ShowReading(true, 0);
}

void CTessaronDlg::FinishReload(profiles::ProfileData& read, bool keep_edits, int active) {
  ShowReading(false, 0);
  if (m_closing) return;
  if (!keep_edits) {
    {
      std::lock_guard lock(m_state.working.lock());
      m_state.working.SwapContent(read);
    }
    SetApplyEnabled(false);
  }
  // A keyboard that left meanwhile has no active profile.
  if (!m_keyboardAbsent) {
    m_state.presence.active_profile.store(active);
    if (active >= 0) m_state.current_profile.store(std::min(active, 3));
  }
  for (auto& part : m_parts) part->OnProfileReloaded();
}

void CTessaronDlg::ShowReading(bool reading, int reports) {
  // A veil over the controls while the keyboard is read: they show, and edit, what is not
  // there yet. The window's own buttons stay above it.
  if (m_readingVeil == nullptr) {
    m_readingVeil = new QLabel(this);
    m_readingVeil->setObjectName(QStringLiteral("keyboard_reading"));
    m_readingVeil->setAlignment(Qt::AlignCenter);
    m_readingVeil->setWordWrap(true);
    m_readingVeil->setStyleSheet(QStringLiteral(
        "color: #f0f2f5; background: rgba(20, 22, 28, 170); font-size: 15px; font-weight: 600;"));
    m_readingVeil->hide();
  }
  m_reading = reading;
  if (!reading) {
    m_readingVeil->hide();
    SetApplyEnabled(m_state.apply_enabled.load());
    return;
  }
  QString text = Q(Text("IDS_MAIN_KEYBOARD_READING"));
  if (reports > 0) text += QStringLiteral(" (%1)").arg(reports);
  m_readingVeil->setText(text);
  if (m_readingVeil->isHidden()) {
    m_readingVeil->setGeometry(rect());
    m_readingVeil->show();
    m_readingVeil->raise();
    for (int id : {kIdClose, kIdMinimize, kIdHelp, kIdMenu}) {
      if (QWidget* control = Control(id)) control->raise();
    }
    SetApplyEnabled(m_state.apply_enabled.load());
  }
}

void CTessaronDlg::PlaceAbsentLine() {
  if (m_absentLine == nullptr) {
    m_absentLine = new QLabel(this);
    m_absentLine->setObjectName(QStringLiteral("keyboard_absent"));
    m_absentLine->setAlignment(Qt::AlignCenter);
    m_absentLine->setWordWrap(true);
    m_absentLine->setStyleSheet(
        QStringLiteral("color: #1b1d22; background: #f0b429; border-radius: 6px; padding: 2px 10px;"
                       " font-weight: 600;"));
    RegisterControl(kIdAbsentLine, m_absentLine);
    m_absentLine->hide();
  }
  PlaceControl(kIdAbsentLine, "CONTROL_Absent", text::DisableRule::kNeverDisable);
  // A skin without its place: a band across the bottom of the window.
  if (m_absentLine->width() <= 1) m_absentLine->setGeometry(16, height() - 44, width() - 32, 28);
}

QLabel* CTessaronDlg::Band(QLabel*& band, const char* name, const char* text_id, bool shown) {
  if (band == nullptr) {
    band = new QLabel(this);
    band->setObjectName(QString::fromLatin1(name));
    band->setAlignment(Qt::AlignCenter);
    band->setWordWrap(true);
    band->setStyleSheet(
        QStringLiteral("color: #1b1d22; background: #f0b429; border-radius: 6px; padding: 2px 10px;"
                       " font-weight: 600;"));
  }
  band->setText(Q(Text(text_id)));
  // Where the unplugged keyboard is said: none of these matter while it is away.
  band->setGeometry(m_absentLine != nullptr ? m_absentLine->geometry()
                                            : QRect(16, height() - 44, width() - 32, 28));
  band->setVisible(shown);
  if (shown) band->raise();
  return band;
}

void CTessaronDlg::ShowKeyboardInUse(bool waiting) {
  if (m_closing) return;
  Band(m_inUseLine, "keyboard_in_use", "IDS_MAIN_KEYBOARD_IN_USE", waiting);
}

void CTessaronDlg::ShowKeyboardSilent(bool silent) {
  if (m_closing || (!silent && m_silentLine == nullptr)) return;
  Band(m_silentLine, "keyboard_silent", "IDS_MAIN_KEYBOARD_SILENT", silent);
}

void CTessaronDlg::ShowKeyboardAbsent(bool absent) {
  if (m_keyboardAbsent == absent || m_closing) return;
  m_keyboardAbsent = absent;
  if (m_absentLine != nullptr) {
    m_absentLine->setVisible(absent);
    m_absentLine->raise();
  }
  SetApplyEnabled(m_state.apply_enabled.load());
  if (ui::CPngButton* apply = Button(kIdApply)) {
    apply->SetTooltipText(Q(Text(absent ? "IDS_MAIN_KEYBOARD_ABSENT" : "IDS_MAIN_APPLY_PROMPT")));
  }
  for (auto& part : m_parts) part->OnKeyboardPresence(!absent);
}

// The keyboard switched its profile by itself (or the follower did): read which, then redraw.
void CTessaronDlg::KeyboardProfileSwitched() {
  StopTimer(kTimerProfileSwitched);
  m_state.key_view_mode.store(0);
  if (!m_session) return;
  m_session->worker().Post([this] {
    const int active = profiles::ReadActiveProfile(m_session->commands());
    m_ui.Post([this, active] {
      if (m_closing) return;
      m_state.presence.active_profile.store(active);
      if (active >= 0) m_state.current_profile.store(std::min(active, 3));
      for (auto& part : m_parts) part->OnKeyboardProfileSwitched();
    });
  });
}

void CTessaronDlg::OnOK() {
  Apply();
  HideWindow();
}

void CTessaronDlg::OnCancel() { HideWindow(); }

bool CTessaronDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return true;
      const bool arrow =
          key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
      if (arrow && Control(1146) != nullptr && Control(1146)->hasFocus()) return true;
    }
  }
  return ui::CBaseDialog::eventFilter(watched, event);
}

// --- Apply ---

void CTessaronDlg::SetApplyEnabled(bool enabled) {
  if (enabled) ++m_edits;
  m_state.apply_enabled.store(enabled);
  if (ui::CPngButton* apply = Button(kIdApply)) {
    apply->setEnabled(enabled && !m_applyRunning && !m_keyboardAbsent && !m_reading);
  }
}

void CTessaronDlg::Apply() {
  if (m_applyRunning || !m_session || m_closing || m_keyboardAbsent || m_reading ||
      (m_applyBlocked && m_applyBlocked())) {
    return;
  }
  // The worker writes what the working copy holds now; the UI keeps its own copy to edit.
  auto snapshot = std::make_shared<profiles::ProfileData>();
  {
    std::lock_guard lock(m_state.working.lock());
    snapshot->AssignContent(m_state.working);
  }
  const bool changes = m_state.apply_enabled.load();
  const uint64_t edits = m_edits;
  const bool posted = m_session->worker().Post([this, snapshot, changes, edits] {
    const ApplyOutcome outcome = RunApply(*m_session, m_state.presence, *snapshot, changes,
                                          *m_workerPrompter, *m_env.language, m_env.documents);
    m_ui.Post([this, outcome, edits] { FinishApply(outcome, edits); });
  });
  if (!posted) return;
  m_applyRunning = true;
  if (ui::CPngButton* apply = Button(kIdApply)) apply->setEnabled(false);
  QTimer::singleShot(100, this, [this] {
    if (!m_applyRunning) return;
    m_busyShown = true;
    if (QWidget* progress = Control(kIdProgress)) progress->show();
    ui::CBaseDialog::StartTimer(kTimerBusy, 50);
  });
}

void CTessaronDlg::FinishApply(ApplyOutcome outcome, uint64_t edits) {
  m_applyRunning = false;
  // A change made while the worker wrote is not on the keyboard yet.
  if (outcome == ApplyOutcome::kApplied && edits == m_edits) m_state.apply_enabled.store(false);
  SetApplyEnabled(m_state.apply_enabled.load());
  if (m_busyShown) {
    m_busyShown = false;
    QTimer::singleShot(100, this, [this] {
      StopTimer(kTimerBusy);
      if (QWidget* progress = Control(kIdProgress)) progress->hide();
    });
  }
  emit applyFinished(static_cast<int>(outcome));
}

// --- Shutdown ---

void CTessaronDlg::StopWorkers() {
  // Questions from the worker end unanswered; the job in hand finishes its block and the rest are
  // dropped. Events are served meanwhile, so nothing the worker hands over can wait on this thread.
  m_state.presence.init_complete.store(true);
  m_ui.Abandon();
  if (!m_session) return;
  std::atomic<bool> idle{false};
  if (m_session) m_session->StopWaiting();
  std::thread waiter([this, &idle] {
    m_session->Stop();
    m_session->WaitIdle();
    idle.store(true);
  });
  while (!idle.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  waiter.join();
}

void CTessaronDlg::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  m_closing = true;
  hide();
  if (m_about) m_about->close();
  for (auto& part : m_parts) part->OnKeyboardRemoved();
  // A question left open would keep its own event loop, and with it the program, running.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog != this && dialog->isVisible()) dialog->reject();
  }
  if (m_env.release_instance) m_env.release_instance();
  m_tray.Remove();
  SetApplyEnabled(false);
  StopWorkers();
  {
    std::scoped_lock locks(m_state.working.lock());
    m_state.working.InstallDefault();
  }
  {
    std::scoped_lock locks(m_state.download.lock());
    m_state.download.InstallDefault();
  }
  done(0);
}

// --- Menus, about box, brand link ---

void CTessaronDlg::ShowButtonMenu() {
  QMenu menu(this);
  FillButtonMenu(menu);
  // Below its button: on Wayland menus are placed relative to their window, not the pointer.
  QWidget* button = Button(kIdMenu);
  menu.exec(button != nullptr ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void CTessaronDlg::FillButtonMenu(QMenu& menu) {
  AddMenuCommand(&menu, kCmdRestore, Q(Text("IDS_BUTTON_MENU_IMPORT")))
      ->setEnabled(!m_keyboardAbsent);
  AddMenuCommand(&menu, kCmdBackup, Q(Text("IDS_BUTTON_MENU_EXPORT")));
  AddMenuCommand(&menu, kCmdUpdate, Q(Text("IDS_BUTTON_MENU_UPDATE")))
      ->setEnabled(!m_keyboardAbsent);
  AddMenuCommand(&menu, lighting::kCmdBringBackLayouts, Q(Text("IDS_BUTTON_MENU_LAYOUTS_BACK")))
      ->setEnabled(!m_keyboardAbsent);
  menu.addSeparator();
  QAction* autostart = menu.addAction(Q(Text("IDS_BUTTON_MENU_AUTOSTART")));
  autostart->setCheckable(true);
  autostart->setChecked(IsAutostartEnabled(AutostartEntryPath()));
  connect(autostart, &QAction::toggled, this, [](bool on) {
    const std::filesystem::path entry = AutostartEntryPath();
    if (on) {
      EnableAutostart(entry, QCoreApplication::applicationFilePath().toStdString());
    } else {
      DisableAutostart(entry);
    }
  });
  if (m_env.record_protocol_trace && m_env.protocol_trace_recording) {
    QAction* trace = menu.addAction(Q(Text("IDS_BUTTON_MENU_TRACE")));
    trace->setObjectName(QStringLiteral("protocolTrace"));
    trace->setCheckable(true);
    trace->setChecked(m_env.protocol_trace_recording());
    connect(trace, &QAction::toggled, this, [this](bool on) { SetProtocolTrace(on); });
  }
  AddMenuCommand(&menu, focus::kIdFollowRules, Q(Text("IDS_BUTTON_MENU_FOLLOW")))
      ->setObjectName(QStringLiteral("followRules"));
  if (m_env.language != nullptr) {
    // Each language under its own name, from its own file.
    QMenu* languages = menu.addMenu(Q(Text("IDS_BUTTON_MENU_LANGUAGE")));
    languages->menuAction()->setObjectName(QStringLiteral("language"));
    const int current = m_env.language->Index();
    for (int i = 0; i < kLanguageCount; ++i) {
      const std::string name = m_env.language->Text("IDS_LANGUAGE_NAME", i);
      if (name == text::kMissingText) continue;  // not installed
      QAction* choice = languages->addAction(Q(name));
      choice->setObjectName(QStringLiteral("language%1").arg(i));
      choice->setCheckable(true);
      choice->setChecked(i == current);
      connect(choice, &QAction::triggered, this, [this, i] { ChooseLanguage(i); });
    }
  }
  AddMenuCommand(&menu, kCmdAbout, Q(Text("IDS_BUTTON_MENU_ABOUT")));
}

void CTessaronDlg::ChooseLanguage(int index) {
  if (m_env.language == nullptr) return;
  if (!m_env.language->Choose(index)) {
    m_prompter->Message(Text("IDS_LANGUAGE_NOT_STORED"), "");
    return;
  }
  if (!m_closing) Relabel(index);
  m_tray.SetTooltip(Q(Text("IDS_KEYBOARD_TRAY_DESC")));
}

void CTessaronDlg::SetProtocolTrace(bool on) {
  if (!m_env.record_protocol_trace) return;
  if (!on) {
    m_env.record_protocol_trace({});
    return;
  }
  const std::filesystem::path file =
      m_env.documents / profiles::kWorkingFolderName / "protocol-trace.txt";
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  if (m_env.record_protocol_trace(file.string())) {
    m_prompter->Message(Text("IDS_TRACE_RECORDING") + "\n" + file.string(), "");
  }
}

QString BrandLinkOf(const text::IniFile& layout) {
  return Q(layout.GetString("SCREEN", "Link", "", text::IniFile::kTextBuffer));
}

void CTessaronDlg::OpenBrandLink() {
  // Only web addresses are opened; anything else in a skin file falls back to the help page.
  const QUrl url(BrandLinkOf(Layout()));
  if (url.isValid() &&
      (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
    QDesktopServices::openUrl(url);
  } else if (m_env.help) {
    m_env.help();
  }
}

void CTessaronDlg::ShowAbout() {
  if (!m_about) {
    auto* about = new QDialog(this);
    about->setObjectName(QStringLiteral("about"));
    auto* layout = new QVBoxLayout(about);
    auto* title = new QLabel(about);
    title->setObjectName(QStringLiteral("title"));
    auto* version = new QLabel(about);
    version->setObjectName(QStringLiteral("version"));
    auto* copyright = new QLabel(about);
    copyright->setObjectName(QStringLiteral("copyright"));
    auto* link = new QLabel(about);
    link->setObjectName(QStringLiteral("link"));
    link->setOpenExternalLinks(true);
    auto* ok = new QPushButton(about);
    ok->setObjectName(QStringLiteral("ok"));
    for (QWidget* w : std::initializer_list<QWidget*>{title, version, copyright, link, ok})
      layout->addWidget(w);
    connect(ok, &QPushButton::clicked, about, &QDialog::close);
    m_about = about;
  }
  m_about->setWindowTitle(Q(Text("IDS_ABOUT_TITLE")));
  m_about->findChild<QLabel*>(QStringLiteral("title"))->setText(Q(Text("IDS_MAIN_CAPTION")));
  m_about->findChild<QLabel*>(QStringLiteral("version"))
      ->setText(Q(Text("IDS_ABOUT_VERSION")) + QStringLiteral(" ") + QString::fromLatin1(kVersion));
  m_about->findChild<QLabel*>(QStringLiteral("copyright"))->setText(Q(Text("IDS_ABOUT_COPYRIGHT")));
  const QString link = BrandLinkOf(Layout());
  m_about->findChild<QLabel*>(QStringLiteral("link"))
      ->setText(link.isEmpty() ? QString()
                               : QStringLiteral("<a href=\"%1\">%1</a>").arg(link.toHtmlEscaped()));
  m_about->findChild<QPushButton*>(QStringLiteral("ok"))->setText(Q(Text("IDS_ABOUT_OK")));
  m_about->show();
  m_about->raise();
}

// --- Window notifications from the link's threads ---

void CTessaronDlg::StartTimer(int timer_id, int elapse_ms) {
  if (!m_closing) ui::CBaseDialog::StartTimer(timer_id, elapse_ms);
}

// The keyboard's own threads never wait for this one: what they say is queued.
void CTessaronDlg::SendBankMessage() {
  if (m_closing) return;
  PostToWindow("bank change", [this] {
    if (!m_closing) BankChanged();
  });
}

void CTessaronDlg::SetBankCaptions(const std::array<std::string, 5>& captions) {
  m_ui.Post([this, captions] {
    for (size_t i = 0; i < captions.size(); ++i) {
      if (ui::CPngButton* g = Button(keys::kGButtonIds[i])) g->setText(Q(captions[i]));
    }
  });
}

void CTessaronDlg::IndicateTray() {
  m_ui.Post([this] { m_tray.Indicate(); });
}

void CTessaronDlg::RestoreTray() {
  m_ui.Post([this] { m_tray.Restore(); });
}

void CTessaronDlg::SetTrayIcon(int icon_id) {
  m_ui.Post([this, icon_id] { m_tray.SetAndRemember(icon_id); });
}

void CTessaronDlg::ShowMessage(std::string_view string_id) {
  m_ui.Post([this, id = std::string(string_id)] {
    if (!m_closing) m_prompter->Message(Text(id), "");
  });
}

void CTessaronDlg::SendProfileReload() {
  if (m_closing) return;
  PostToWindow("profile reload", [this] {
    if (!m_closing) ProfileReload();
  });
}

void CTessaronDlg::SendCloseChildDialogs() {
  if (m_closing) return;
  PostToWindow("close dialogs", [this] {
    if (!m_closing) CloseChildDialogs();
  });
}

void CTessaronDlg::HideWindow() {
  m_ui.Post([this] {
    if (m_tray.shown()) {
      m_parked = false;
      hide();
    } else if (!m_closing) {
      Park();
    }
  });
}

bool CTessaronDlg::Minimises() const {
  if (m_env.window_system_minimises) return m_env.window_system_minimises();
  return WindowSystemMinimises(QGuiApplication::platformName().toStdString(),
                               qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString());
}

void CTessaronDlg::Minimise() {
  // Where the window system has no minimised state the request would change nothing; the tray
  // takes the window instead, and without a tray the button is disabled (OnTrayShownChanged).
  if (Minimises()) {
    showMinimized();
  } else if (m_tray.shown()) {
    hide();
  }
}

void CTessaronDlg::Park() {
  // Without a notification area a hidden window could not be found again: it is minimised where
  // the window system keeps minimised windows, and otherwise stays on screen as it is (the first
  // time, at start, it is shown) rather than pretending to be gone.
  m_parked = true;
  if (Minimises()) {
    showMinimized();
  } else if (isHidden()) {
    showNormal();
  }
}

void CTessaronDlg::OnTrayShownChanged(bool shown) {
  if (ui::CPngButton* minimise = Button(kIdMinimize)) minimise->setEnabled(shown || Minimises());
  if (m_closing || !m_state.presence.init_complete.load()) return;
  if (shown && m_parked) {
    // A panel started after the program: the window goes where it would have been from the start.
    m_parked = false;
    hide();
  } else if (!shown && isHidden()) {
    Park();
  }
}

void CTessaronDlg::PostOpenRequest() {
  if (m_closing) return;
  PostToWindow("open", [this] {
    if (!m_closing) OpenRequest();
  });
}

}  // namespace tessaron::app
