#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "focus/focus_source.h"

namespace tessaron::focus {

// X11: the window manager names the window in front in the root window's _NET_ACTIVE_WINDOW;
// the application is that window's WM_CLASS. Listens on a connection of its own, through xcb.
class X11FocusSource final : public FocusSource {
 public:
  // `display` as in $DISPLAY; empty for $DISPLAY itself.
  explicit X11FocusSource(std::string display = {});
  ~X11FocusSource() override;

  std::string_view Name() const override { return "x11"; }
  bool Start(Listener listener, std::string* error) override;
  void Stop() override;
  std::vector<std::string> RunningApplications() override;

 private:
  struct Connection;
  void Run();
  FocusedWindow Active();

  std::string m_display;
  std::unique_ptr<Connection> m_connection;
  std::mutex m_queryMutex;  // one question at a time on the connection
  Listener m_listener;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace tessaron::focus
