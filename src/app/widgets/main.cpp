#include "app/widgets/application.h"
#include "ui/widgets/qt_trace.h"

int main(int argc, char** argv) {
  // Trace lines reach Qt's logging, so QT_LOGGING_RULES selects them as well as TESSARON_TRACE.
  tessaron::ui::InstallQtTrace();
  return tessaron::app::CTessaronApp().Run(argc, argv);
}
