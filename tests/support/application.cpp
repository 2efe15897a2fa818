#include "support/application.h"

#include <errno.h>

#include <QApplication>

namespace tessaron::testing {

QApplication& EnsureApplication(void (*on_create)(QApplication&)) {
  // Qt keeps references to both for the application's life.
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  static QApplication* app = [on_create] {
    auto* made = new QApplication(argc, argv);
    if (on_create) on_create(*made);
    return made;
  }();
  return *app;
}

}  // namespace tessaron::testing
