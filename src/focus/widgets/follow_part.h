#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/prompter.h"
#include "base/text_source.h"
#include "focus/focus_rules.h"
#include "focus/focus_source.h"
#include "focus/profile_follower.h"
#include "focus/widgets/rules_dialog.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"

class QFileSystemWatcher;
class QWidget;

namespace tessaron::focus {

// The button menu's command that opens the rules editor.
inline constexpr int kIdFollowRules = 32791;

struct FollowPartContext {
  // The main window: the editor's parent, where the part's command is bound and the profile
  // buttons' commands are watched.
  ui::CBaseDialog& window;
  const TextSource& texts;
  Prompter& prompter;  // UI thread only
  std::filesystem::path rules_file;
  // Makes profile n the keyboard's active one; the profile it has afterwards, nullopt without
  // an answer. Called on the follower's worker, never on the UI thread.
  std::function<std::optional<int>(int)> switch_keyboard = {};
  // The keyboard's profile changed through the follower (any thread): the window shows it.
  std::function<void()> profile_switched = {};
  // The active profile as the window knows it.
  std::function<int()> active_profile = {};
  // Makes the source for the session; null for the real ones.
  std::function<std::unique_ptr<FocusSource>(SourceKind)> make_source = {};
  SourceKind kind = SourceKind::kNone;
  long long own_pid = 0;
};

// Profiles that follow the application in front, on the main window: the follower runs while
// the rules say so, the button menu opens the rules editor, and a profile chosen by hand (the
// window's profile buttons and menu, the keyboard's own key) holds until another application
// comes to the front.
class FollowPart final : public QObject, public ui::MainWindowPart {
  Q_OBJECT
 public:
  explicit FollowPart(FollowPartContext context);
  ~FollowPart() override;

  void Build() override;
  void OnKeyboardProfileSwitched() override;

  void OpenEditor();
  RulesDialog* Editor() const { return m_editor; }
  // Whether a source reports focus changes now.
  bool Following() const { return m_running; }
  // The editor's line about the source: which one, or why there is none.
  std::string SourceLine() const;
  ProfileFollower* follower() { return m_follower.get(); }

 private:
  // Starts or stops the source as the rules say; `for_listing` starts it also when off.
  void UpdateSource(bool for_listing = false);
  void SaveEdited(const FocusRules& rules);

  FollowPartContext m_ctx;
  FocusRulesFile m_rules;
  std::unique_ptr<FocusSource> m_source;
  std::unique_ptr<ProfileFollower> m_follower;
  QFileSystemWatcher* m_watcher = nullptr;
  QPointer<RulesDialog> m_editor;
  bool m_running = false;
  bool m_failed = false;
  std::atomic<int> m_lastSwitched{-1};
};

}  // namespace tessaron::focus
