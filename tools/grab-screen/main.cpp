// Saves what an X display shows, for the screenshot scripts (the program itself runs as it is).
// grab-screen FILE.png [X,Y,WIDTH,HEIGHT]: the whole screen, or that area of it.
// grab-screen --park-pointer: moves the pointer to the screen's corner, so that no hover tooltip
// of the program covers what is shot (the X server must run with -noreset to keep it there).
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (argc == 2 && std::strcmp(argv[1], "--park-pointer") == 0) {
    QCursor::setPos(screen, screen->geometry().bottomRight());
    QCoreApplication::processEvents();
    return 0;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: grab-screen FILE.png [X,Y,WIDTH,HEIGHT] | --park-pointer\n");
    return 2;
  }
  int area[4] = {0, 0, -1, -1};
  if (argc == 3) {
    const QStringList parts = QString::fromLocal8Bit(argv[2]).split(',');
    bool ok = parts.size() == 4;
    for (int i = 0; ok && i < 4; ++i) area[i] = parts[i].toInt(&ok);
    if (!ok) {
      std::fprintf(stderr, "grab-screen: the area is X,Y,WIDTH,HEIGHT in pixels\n");
      return 2;
    }
  }
  const QPixmap shot = screen->grabWindow(0, area[0], area[1], area[2], area[3]);
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
