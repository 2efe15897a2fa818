#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "focus/focus_rules.h"

namespace tessaron::focus {

// Where the program learns which window is in front. Each desktop has its own way of telling;
// every one of them reports through this interface.
class FocusSource {
 public:
  // Called on the source's own thread: first with the window in front at the start, then at
  // every change of focus.
  using Listener = std::function<void(const FocusedWindow&)>;

  virtual ~FocusSource() = default;
  // "x11", "sway", "kwin".
  virtual std::string_view Name() const = 0;
  // False, with the reason, when this desktop does not answer.
  virtual bool Start(Listener listener, std::string* error) = 0;
  // Returns once the listener is not called any more.
  virtual void Stop() = 0;
  // The applications that have a window now, each once, sorted.
  virtual std::vector<std::string> RunningApplications() = 0;
};

enum class SourceKind { kNone, kX11, kSway, kKWin };

// Which source serves the session, judged from its environment: TESSARON_FOCUS_SOURCE
// (x11, sway, kwin, none) when set; sway's socket on Wayland; KDE Plasma on Wayland; an X11
// session. Wayland desktops that tell nobody (GNOME without an extension) get kNone: the X11
// server beside them only knows its own windows.
SourceKind ChooseSource(const EnvironmentLookup& environment);
std::string_view SourceName(SourceKind kind);

}  // namespace tessaron::focus
