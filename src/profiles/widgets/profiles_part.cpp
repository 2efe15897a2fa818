#include "profiles/widgets/profiles_part.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>

#include "profiles/profile_file.h"
#include "profiles/widgets/profile_dialog.h"

namespace tessaron::profiles {
namespace {

ui::CPngButton* ProfileButton(ui::CBaseDialog& window, int profile) {
  return window.Button(kIdProfileButton1 + profile);
}

}  // namespace

ProfilesPart::ProfilesPart(ProfilesPartContext context)
    : m_ctx(std::move(context)),
      m_worker_prompter(m_ctx.ui, m_ctx.prompter, [this] { CloseProgress(); }) {}

void ProfilesPart::CloseProgress() {
  if (m_progress) {
    m_progress->close();
    m_progress->deleteLater();
  }
}

ProfilesPart::~ProfilesPart() {
  // Jobs posted for this part may still wait or run; a question of theirs gets no answer.
  m_ctx.ui.Abandon();
  m_ctx.worker.WaitIdle();
  if (m_dialog) delete m_dialog.data();
}

void ProfilesPart::Build() {
  ui::CBaseDialog& window = m_ctx.window;
  const ui::ButtonFaces faces = window.Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                             "main_normal.jpg", "main_disable.jpg");
  ui::CPngButton* manager = window.PlaceImageButton(kIdProfileManager, "FUNC_PROFILES", faces);
  ui::CaptionStyle caption = manager->GetCaptionStyle();
  if (caption.font_family.isEmpty()) caption.font_family = QStringLiteral("Arial");
  manager->SetCaptionStyle(caption);
  static constexpr const char* kButtonKeys[kProfileCount] = {"FUNC_PROFILE1", "FUNC_PROFILE2",
                                                             "FUNC_PROFILE3"};
  for (int i = 0; i < kProfileCount; ++i) {
    window.PlaceImageButton(kIdProfileButton1 + i, kButtonKeys[i], faces)->SetCaptionStyle(caption);
  }
  if (window.Control(kIdProfileMenu) == nullptr) {
    auto* hidden = new QPushButton(&window);
    hidden->hide();
    window.RegisterControl(kIdProfileMenu, hidden);
  }
  RebuildProfileMenu();
  ShowActiveProfile();
  BindCommands();
}

void ProfilesPart::BindCommands() {
  ui::CBaseDialog& window = m_ctx.window;
  // Nothing else may write the keyboard's profile while a restore is writing it.
  const auto bind = [this, &window](int id, std::function<void()> slot) {
    window.BindCommand(id, [this, slot = std::move(slot)] {
      if (!RestoreRunning()) slot();
    });
  };
  bind(kIdProfileManager, [this] { OpenProfileDialog(); });
  bind(kIdProfileMenu, [this] { PopUpProfileMenu(); });
  for (int profile = 0; profile < kProfileCount; ++profile)
    bind(kIdProfileButton1 + profile, [this, profile] { ChooseProfile(profile); });
  // The menu's first item stands for no profile: the keyboard is left as it is.
  for (int item = 0; item <= kProfileCount; ++item)
    bind(kIdMenuDefaultProfile + item, [this, item] { SwitchProfile(item - 1); });
  window.BindCommand(kIdBackup, [this] { Backup(); });
  bind(kIdRestore, [this] { Restore(); });
}

void ProfilesPart::PopUpProfileMenu() {
  // Below its button: on Wayland menus are placed relative to their window, not the pointer.
  QWidget* button = m_ctx.window.Control(kIdProfileMenu);
  if (m_menu != nullptr)
    m_menu->popup(button != nullptr ? button->mapToGlobal(QPoint(0, button->height()))
                                    : QCursor::pos());
}

void ProfilesPart::ChooseProfile(int profile) {
  if (m_ctx.refresh_lighting) m_ctx.refresh_lighting();
  // As last read: the keyboard reports its own switches.
  if (m_ctx.presence.active_profile.load() == profile) return;
  if (SwitchProfile(profile) != 1) return;
  ShowDefaultMode(false);
  for (int i = 0; i < kProfileCount; ++i) {
    if (auto* button = ProfileButton(m_ctx.window, i)) button->SetSelected(i == profile);
  }
  if (m_ctx.set_current_profile) m_ctx.set_current_profile(profile);
  if (m_ctx.lighting_profile_switched) m_ctx.lighting_profile_switched();
}

void ProfilesPart::OnLanguage(int) {
  for (int i = 0; i < kProfileCount; ++i) {
    if (auto* button = ProfileButton(m_ctx.window, i)) {
      button->setText(
          QString::fromStdString(m_ctx.texts.Text("IDS_MAIN_PROFILE" + std::to_string(i + 1))));
    }
  }
  RebuildProfileMenu();
  if (m_dialog) m_dialog->Relabel();
}

void ProfilesPart::OnProfileReloaded() {
  ShowActiveProfile();
  RebuildProfileMenu();
}

void ProfilesPart::OnKeyboardRemoved() {
  if (m_dialog && m_dialog->isVisible()) m_dialog->done(QDialog::Rejected);
}

void ProfilesPart::OnKeyboardPresence(bool present) {
  // Switching writes the keyboard's profile; the manager's Apply does too.
  const QString reason =
      present ? QString() : QString::fromStdString(m_ctx.texts.Text("IDS_MAIN_KEYBOARD_ABSENT"));
  for (int i = 0; i < kProfileCount; ++i) {
    if (auto* button = ProfileButton(m_ctx.window, i)) {
      button->setEnabled(present);
      button->SetTooltipText(reason);
    }
  }
  if (auto* manager = m_ctx.window.Button(kIdProfileManager)) manager->setEnabled(present);
  if (!present && m_dialog && m_dialog->isVisible()) {
    m_dialog->done(QDialog::Rejected);
    const std::string text = m_ctx.texts.Text("IDS_KEYBOARD_GONE_CLOSED");
    QMetaObject::invokeMethod(
        this, [this, text] { m_ctx.prompter.Message(text); }, Qt::QueuedConnection);
  }
}

KeyboardContext ProfilesPart::Keyboard(Prompter& prompter, const keys::KeyMap& map) const {
  return {m_ctx.commands, map, m_ctx.presence.macro_capacity.load(), prompter, m_ctx.texts};
}

int ProfilesPart::ReadActiveProfile() {
  const int active = profiles::ReadActiveProfile(m_ctx.commands);
  m_ctx.presence.active_profile = active;
  ShowDefaultMode(active >= kProfileCount);
  return active;
}

void ProfilesPart::SetProfile(int n) {
  if (n < 0) return;
  // The window shows the choice at once; the worker writes it after what was posted before (an
  // Apply to the profile left, say) and the window follows what the keyboard took.
  const int before = m_ctx.presence.active_profile.exchange(n);
  m_ctx.worker.Post([this, n, before] {
    const std::optional<int> result = SetKeyboardProfile(m_ctx.commands, n);
    m_ctx.ui.Post(
        [this, n, before, result] {
          const int now = result ? *result : before;
          if (now == n) return;
          m_ctx.presence.active_profile = now;
          ShowActiveProfile();
          RebuildProfileMenu();
        },
        this);
  });
}

int ProfilesPart::SwitchProfile(int n) {
  if (n >= kProfileCount) n = 0;
  if (m_ctx.editor_open_count && m_ctx.editor_open_count() > 0) {
    m_ctx.prompter.Message(kEditorOpenMessage);
    return 0;
  }
  const bool dialog_unapplied = m_dialog && m_dialog->isVisible() && m_dialog->HasUnapplied();
  const bool window_unapplied = m_ctx.apply_enabled && m_ctx.apply_enabled();
  if ((dialog_unapplied || window_unapplied) && !m_asking) {
    m_asking = true;
    if (m_ctx.prompter.AskYesNo(m_ctx.texts.Text(kProfileSelectPromptId))) {
      // The changes belong to the profile still active: Apply writes them there first.
      if (m_ctx.run_apply) m_ctx.run_apply();
    } else {
      if (m_ctx.set_apply_enabled) m_ctx.set_apply_enabled(false);
      std::lock_guard lock(m_ctx.working.lock());
      if (!LoadProfileFile(WorkingFilePath(m_ctx.documents), m_ctx.working).ok()) {
        // Without a sound working file the keyboard holds what was last applied.
        LoadConfiguration(false);
      }
    }
    m_asking = false;
    SetProfile(n);
  } else {
    SetProfile(n);
    if (m_dialog && m_dialog->isVisible() && n >= 0) {
      m_dialog->TickRow(n);
      m_dialog->SetUnapplied(false);
    }
  }
  {
    std::lock_guard lock(m_ctx.working.lock());
    if (m_ctx.redraw_keys) m_ctx.redraw_keys();
  }
  RebuildProfileMenu();
  return 1;
}

void ProfilesPart::LoadConfiguration(bool keep_apply) {
  // The worker merges the keyboard over a copy, after what was posted before (a profile switch).
  auto read = std::make_shared<ProfileData>();
  {
    std::lock_guard lock(m_ctx.working.lock());
    read->AssignContent(m_ctx.working);
  }
  auto map = std::make_shared<keys::KeyMap>(m_ctx.presence.DefaultKeyMap());
  m_ctx.worker.Post([this, read, map, keep_apply] {
    const LoadOutcome outcome =
        LoadKeyboardConfiguration(Keyboard(m_worker_prompter, *map), *read, m_ctx.documents);
    // An absent keyboard has its own line; one that is there and kept silent is said here.
    const bool silent = !outcome.from_keyboard && m_ctx.commands.link().DeviceCount() > 0;
    m_ctx.ui.Post(
        [this, read, keep_apply, silent, active = outcome.active_profile] {
          if (m_ctx.keyboard_silent) m_ctx.keyboard_silent(silent);
          m_ctx.presence.active_profile = active;
          {
            std::lock_guard lock(m_ctx.working.lock());
            m_ctx.working.SwapContent(*read);
            if (m_ctx.redraw_keys) m_ctx.redraw_keys();
          }
          if (!keep_apply && m_ctx.set_apply_enabled) m_ctx.set_apply_enabled(false);
          ShowActiveProfile();
          RebuildProfileMenu();
        },
        this);
  });
}

std::string ProfilesPart::ProfileName(int n) const {
  return WorkingFilePath(m_ctx.documents, n).stem().string();
}

std::string ProfilesPart::ProfileFolderText() const {
  return (WorkingFilePath(m_ctx.documents).parent_path() / "").string();
}

void ProfilesPart::RebuildProfileMenu() {
  ui::CBaseDialog& window = m_ctx.window;
  if (m_menu == nullptr) m_menu = new QMenu(&window);
  // The chosen item may be the one whose handler runs now: its action goes later.
  for (QAction* action : m_menu->actions()) {
    m_menu->removeAction(action);
    action->deleteLater();
  }
  window.AddMenuCommand(m_menu, kIdMenuDefaultProfile,
                        QString::fromStdString(m_ctx.texts.Text(kDefaultProfileNameId)));
  m_menu->addSeparator();
  for (int i = 0; i < kProfileCount; ++i) {
    // All profiles share one working file, whose name ("$Profile0") would label every item and
    // the profile button the same; the profile buttons' own texts tell them apart.
    window.AddMenuCommand(
        m_menu, kIdMenuDefaultProfile + 1 + i,
        QString::fromStdString(m_ctx.texts.Text("IDS_MAIN_PROFILE" + std::to_string(i + 1))));
  }
  const QList<QAction*> actions = m_menu->actions();
  for (QAction* action : actions) {
    if (!action->isSeparator()) action->setCheckable(true);
  }
  // By position: the item of profile n sits after the first item and the separator. The default
  // mode has no item of its own and shows the first one.
  const int active = m_ctx.presence.active_profile.load();
  const int position = active >= 0 && active < kProfileCount ? 2 + active : 0;
  actions[position]->setChecked(true);

  const QString caption = actions[position]->text();
  if (auto* manager = window.Button(kIdProfileManager)) {
    manager->setText(caption);
    manager->SetTooltipText(QString::fromUtf8(kProfileTooltipPrefix) + caption);
  }
}

void ProfilesPart::ShowActiveProfile() {
  const int active = m_ctx.presence.active_profile.load();
  for (int i = 0; i < kProfileCount; ++i) {
    if (auto* button = ProfileButton(m_ctx.window, i)) button->SetSelected(i == active);
  }
  ShowDefaultMode(active >= kProfileCount);
}

void ProfilesPart::ShowDefaultMode(bool shown) {
  // The profile manager button lights up while the keyboard runs its default mode.
  m_default_mode_shown = shown;
  if (auto* manager = m_ctx.window.Button(kIdProfileManager)) manager->SetSelected(shown);
}

void ProfilesPart::OpenProfileDialog() {
  if (!m_dialog) m_dialog = new CTessaron_DlgProfile(*this, &m_ctx.window);
  m_dialog->show();
  m_dialog->raise();
}

void ProfilesPart::Backup() {
  const Prompter::FileDialog dialog{ProfileFolder(m_ctx.documents).string(), "*.fwc", "fwc",
                                    kProfileFileFilter};
  const auto path = m_ctx.prompter.SaveFile(dialog);
  if (!path) return;
  const bool saved = profiles::Backup(m_ctx.working, *path).ok();
  m_ctx.prompter.Message(m_ctx.texts.Text(saved ? "IDS_BACKUP_SAVED" : "IDS_BACKUP_FAILED") + "\n" +
                         *path);
}

void ProfilesPart::Restore() {
  if (m_restore_running) return;
  const Prompter::FileDialog dialog{ProfileFolder(m_ctx.documents).string(), "*.fwc", "fwc",
                                    kProfileFileFilter};
  const auto path = m_ctx.prompter.OpenFile(dialog);
  if (!path) return;
  // An Apply posted before runs first on the worker; none can start until this one is done.
  m_restore_running = true;
  auto job = std::make_shared<RestoreJob>();
  job->map = m_ctx.presence.DefaultKeyMap();
  m_restore_reports = 0;

  m_progress = new QProgressDialog(&m_ctx.window);
  m_progress->setWindowModality(Qt::NonModal);
  m_progress->setCancelButton(nullptr);
  m_progress->setRange(0, 0);
  m_progress->setMinimumDuration(0);
  const QString busy = QString::fromStdString(m_ctx.texts.Text("IDS_RESTORE_PROGRESS"));
  m_progress->setWindowTitle(QString::fromStdString(m_ctx.texts.Text("IDS_BUTTON_MENU_IMPORT"))
                                 .remove(QStringLiteral("...")));
  m_progress->setLabelText(busy);
  m_progress->show();

  const KeyboardContext keyboard = Keyboard(m_worker_prompter, job->map);
  m_ctx.worker.Post([this, job, keyboard, busy, file = std::filesystem::path(*path)] {
    m_ctx.commands.SetReportObserver([this, busy] {
      const int count = ++m_restore_reports;
      m_ctx.ui.Post(
          [this, busy, count] {
            if (m_progress)
              m_progress->setLabelText(QStringLiteral("%1 (%2)").arg(busy).arg(count));
          },
          this);
    });
    const RestoreOutcome outcome =
        RestoreProfileFile(keyboard, job->working, job->download, file, m_ctx.documents);
    m_ctx.commands.SetReportObserver(nullptr);
    m_ctx.ui.Post([this, job, result = outcome.result] { FinishRestore(*job, result); }, this);
  });
}

void ProfilesPart::FinishRestore(RestoreJob& job, RestoreResult result) {
  m_restore_running = false;
  CloseProgress();
  if (result != RestoreResult::kRefused) {
    {
      std::lock_guard lock(m_ctx.working.lock());
      m_ctx.working.SwapContent(job.working);
      if (m_ctx.redraw_keys) m_ctx.redraw_keys();
    }
    // Apply stays enabled when the keyboard did not take everything.
    if (m_ctx.set_apply_enabled) m_ctx.set_apply_enabled(result != RestoreResult::kDone);
    if (result == RestoreResult::kNotDownloaded)
      m_ctx.prompter.Message(kRestoreNotDownloadedMessage);
  }
}

}  // namespace tessaron::profiles
