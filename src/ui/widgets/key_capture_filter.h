#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace tessaron::ui {

// One key event as capture sees it.
struct CapturedKey {
  uint16_t key_code = 0;
  bool release = false;
  bool auto_repeat = false;
  // The event's own time (QKeyEvent::timestamp, cut to the platform's 32 bits); 0 for none.
  uint32_t timestamp_ms = 0;
};

// The key code of a Qt key event. Windows: the native virtual key and scan code. Elsewhere the
// native scan code is the X keycode (evdev code + 8) and names the key's position; an event
// without one (a synthesized event, a platform that gives none) falls back to its Qt key.
uint16_t KeyCodeOfEvent(const QKeyEvent& event);
// The virtual key a Qt key stands for (the keypad modifier picks the keypad keys); 0 for none.
uint8_t VirtualKeyOfQtKey(int qt_key, bool keypad);

// An application-wide event filter that hands every key event of the program to `handler`
// while it is installed. The handler returns true to swallow the event (no window sees it, and
// no shortcut runs); false passes it on unchanged.
//
// A program cannot hook the whole desktop on Linux: only key events that reach this program's
// windows are seen. Keys the desktop or window manager grabs for itself (often Print Screen,
// the Super/Windows key, Alt+Tab, media keys) may never arrive, or arrive only on release.
class KeyCaptureFilter final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<bool(const CapturedKey&)>;
  explicit KeyCaptureFilter(Handler handler, QObject* parent = nullptr);
  ~KeyCaptureFilter() override;

  void Install();
  void Remove();
  bool installed() const { return m_installed; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler m_handler;
  bool m_installed = false;
};

}  // namespace tessaron::ui
