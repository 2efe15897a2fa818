#pragma once

class QApplication;

namespace tessaron::testing {

// The one application object of a test program, made on first use and never destroyed: destroyed
// at exit, it would leave Qt's font caches unreachable, which the leak checker reports. The
// environment (QT_QPA_PLATFORM, DISPLAY) must be set before the first call. `on_create` runs once,
// on the new application, for set-up the whole program shares (a style).
QApplication& EnsureApplication(void (*on_create)(QApplication&) = nullptr);

}  // namespace tessaron::testing
