#include "focus/widgets/follow_part.h"

#include "base/trace.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QWidget>

#include <iostream>

#include "focus/sway_source.h"
#include "focus/widgets/kwin_source.h"
#include "focus/x11_source.h"

namespace tessaron::focus {
namespace {

// The window's profile buttons and the profile menu's items: choices by hand.
constexpr int kProfileButton1 = 1135;
constexpr int kProfileButton3 = 1137;
constexpr int kMenuDefaultProfile = 9000;
constexpr int kMenuProfile3 = 9003;

std::unique_ptr<FocusSource> RealSource(SourceKind kind) {
  switch (kind) {
    case SourceKind::kX11:
      return std::make_unique<X11FocusSource>();
    case SourceKind::kSway:
      return std::make_unique<SwayFocusSource>();
    case SourceKind::kKWin:
      return std::make_unique<KWinFocusSource>();
    case SourceKind::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

FollowPart::FollowPart(FollowPartContext context)
    : m_ctx(std::move(context)), m_rules(m_ctx.rules_file) {}

FollowPart::~FollowPart() {
  // No focus change may arrive at a follower that is gone.
  if (m_source) m_source->Stop();
  m_follower.reset();
}

void FollowPart::Build() {
  if (m_follower) return;
  m_follower = std::make_unique<ProfileFollower>(
      [this] { return m_rules.Get(); },
      [this](int n) {
        const int before = m_ctx.active_profile ? m_ctx.active_profile() : -1;
        const std::optional<int> after = m_ctx.switch_keyboard ? m_ctx.switch_keyboard(n) : n;
        if (trace::Enabled(trace::Category::kProfiles)) {
          trace::Message(trace::Category::kProfiles,
                         "follow: switch to " + std::to_string(n) + " from " +
                             std::to_string(before) + ": " +
                             (after ? std::to_string(*after) : std::string("not read")));
        }
        if (!after || *after < 0) return;
        m_lastSwitched = *after;
        if (*after != before && m_ctx.profile_switched) m_ctx.profile_switched();
      },
      m_ctx.own_pid);
  m_source = m_ctx.make_source ? m_ctx.make_source(m_ctx.kind) : RealSource(m_ctx.kind);
  // The rules file may be written by tessaronctl or by hand: switching on or off starts or
  // stops the source. Its folder is watched too, as a save renames a new file over the old.
  std::error_code ignored;
  std::filesystem::create_directories(m_ctx.rules_file.parent_path(), ignored);
  m_watcher = new QFileSystemWatcher(this);
  m_watcher->addPath(QString::fromStdString(m_ctx.rules_file.parent_path().string()));
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { UpdateSource(); });
  UpdateSource();
  m_ctx.window.BindCommand(kIdFollowRules, [this] { OpenEditor(); });
  // The profiles part does the switch; the follower only learns that it was chosen by hand.
  connect(&m_ctx.window, &ui::CBaseDialog::CommandSent, this, [this](int id) {
    const bool by_hand = (id >= kProfileButton1 && id <= kProfileButton3) ||
                         (id > kMenuDefaultProfile && id <= kMenuProfile3);
    if (by_hand && m_follower) m_follower->OnManualChoice();
  });
}

void FollowPart::UpdateSource(bool for_listing) {
  if (!m_source) return;
  const bool wanted = for_listing || m_rules.Get().enabled || (m_editor && m_editor->isVisible());
  if (wanted == m_running) return;
  if (!wanted) {
    m_source->Stop();
    m_running = false;
    return;
  }
  if (m_failed && !for_listing) return;  // asked once; the editor asks again
  std::string error;
  m_running =
      m_source->Start([this](const FocusedWindow& window) { m_follower->OnFocus(window); }, &error);
  m_failed = !m_running;
  if (m_failed) {
    std::cerr << "tessaron: the window in front cannot be followed (" << m_source->Name()
              << "): " << error << "\n";
  }
}

std::string FollowPart::SourceLine() const {
  if (!m_source) return m_ctx.texts.Text("IDS_FOLLOW_NO_SOURCE");
  if (m_failed) return m_ctx.texts.Text("IDS_FOLLOW_SOURCE_FAILED");
  switch (m_ctx.kind) {
    case SourceKind::kX11:
      return m_ctx.texts.Text("IDS_FOLLOW_SOURCE_X11");
    case SourceKind::kSway:
      return m_ctx.texts.Text("IDS_FOLLOW_SOURCE_SWAY");
    case SourceKind::kKWin:
      return m_ctx.texts.Text("IDS_FOLLOW_SOURCE_KWIN");
    case SourceKind::kNone:
      break;
  }
  return std::string(m_source->Name());
}

void FollowPart::OnKeyboardProfileSwitched() {
  // The follower's own switches come here too; anything else the person did on the keyboard.
  if (m_follower && m_ctx.active_profile && m_ctx.active_profile() != m_lastSwitched.load()) {
    if (trace::Enabled(trace::Category::kProfiles)) {
      trace::Message(trace::Category::kProfiles,
                     "follow: the keyboard is on " + std::to_string(m_ctx.active_profile()) +
                         ", last switched to " + std::to_string(m_lastSwitched.load()));
    }
    m_follower->OnManualChoice();
  }
}

void FollowPart::OpenEditor() {
  if (m_editor) {
    m_editor->raise();
    m_editor->activateWindow();
    return;
  }
  m_failed = false;
  UpdateSource(true);
  std::vector<std::string> running =
      m_running ? m_source->RunningApplications() : std::vector<std::string>{};
  // The program's own windows are passed over by the follower; they are no choice here either.
  std::erase_if(running, [](const std::string& app) {
    const QString name = QString::fromStdString(app);
    return name.compare(QCoreApplication::applicationName(), Qt::CaseInsensitive) == 0 ||
           name.compare(QGuiApplication::desktopFileName(), Qt::CaseInsensitive) == 0;
  });
  m_editor = new RulesDialog(m_rules.Get(), running, SourceLine(), m_ctx.texts, &m_ctx.window);
  m_editor->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_editor, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted && m_editor) SaveEdited(m_editor->Rules());
    m_editor.clear();
    UpdateSource();
  });
  m_editor->open();
}

void FollowPart::SaveEdited(const FocusRules& rules) {
  if (!SaveFocusRules(m_ctx.rules_file, rules)) {
    m_ctx.prompter.Message(m_ctx.texts.Text("IDS_FOLLOW_SAVE_FAILED") + "\n" +
                           m_ctx.rules_file.string());
  }
}

}  // namespace tessaron::focus
