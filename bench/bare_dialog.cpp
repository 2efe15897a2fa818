// The yardstick for the program's start: a bare Qt dialog that shows itself and reports "ready"
// on standard error at its first event-loop turn, as the program reports its deferred start-up.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.resize(640, 480);
  dialog.show();
  QTimer::singleShot(0, &dialog, [] {
    std::fprintf(stderr, "ready\n");
    std::fflush(stderr);
  });
  return app.exec();
}
