#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "focus/focus_source.h"

namespace tessaron::focus {

// sway and the compositors that speak its IPC (i3's protocol over the socket in $SWAYSOCK): a
// subscription to window events, whose "focus" change names the container in front with its
// app_id (or, for X11 clients under Xwayland, their WM_CLASS).
class SwayFocusSource final : public FocusSource {
 public:
  // `socket` as in $SWAYSOCK; empty for $SWAYSOCK itself.
  explicit SwayFocusSource(std::string socket = {});
  ~SwayFocusSource() override;

  std::string_view Name() const override { return "sway"; }
  bool Start(Listener listener, std::string* error) override;
  void Stop() override;
  std::vector<std::string> RunningApplications() override;

  // The windows of a tree as sway's get_tree gives it: the focused one (app empty when none).
  static FocusedWindow FocusedIn(std::string_view tree_json);
  static std::vector<std::string> ApplicationsIn(std::string_view tree_json);
  // A window event's container when the event is a change of focus.
  static std::optional<FocusedWindow> FocusFromEvent(std::string_view event_json);

 private:
  void Run();

  std::string m_socket;
  Listener m_listener;
  std::atomic<int> m_fd{-1};
  std::thread m_thread;
};

}  // namespace tessaron::focus
