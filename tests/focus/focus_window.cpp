// A plain window of an application named on the command line, for the follow tests: its name
// becomes the X11 WM_CLASS class and the Wayland app_id.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

namespace {

class Window final : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0x40, 0x60, 0x80));
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, title());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: focus_window NAME\n");
    return 2;
  }
  const QString name = QString::fromLocal8Bit(argv[1]);
  QCoreApplication::setApplicationName(name);
  QGuiApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(name);
  Window window;
  window.setTitle(name);
  window.resize(320, 200);
  window.show();
  return application.exec();
}
