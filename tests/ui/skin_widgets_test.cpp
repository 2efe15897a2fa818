#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "support/application.h"
#include "support/temp_folder.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/png_button.h"
#include "ui/widgets/qt_prompter.h"
#include "ui/widgets/skin_place.h"

namespace tessaron::ui {
namespace {

// A picture in which every pixel differs from its neighbours, so any wrong origin shows.
QImage Pattern(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb((x * 7 + seed) & 0xFF, (y * 5) & 0xFF, seed));
  }
  return image;
}

bool SameArea(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class SkinWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { tessaron::testing::EnsureApplication(); }
  std::filesystem::path WriteIni(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  void Save(const QImage& image, const std::string& name, const char* format = "PNG") {
    ASSERT_TRUE(image.save(QString::fromStdString((dir / name).string()), format));
  }
  tessaron::testing::TempFolder dir{"skin-widgets"};
};

TEST_F(SkinWidgetsTest, ImageButtonShowsItsAreaOfEachStatePicture) {
  const QSize client(200, 100);
  const char* names[] = {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg"};
  for (int i = 0; i < 4; ++i)
    Save(Pattern(client.width(), client.height(), 40 * i), names[i], "PNG");
  const auto layout = WriteIni("Main.ini", "[BUTTONINFO]\nCONTROL_OK=10,20,80,24\n");
  text::IniFile ini(layout);

  // Decoded when first drawn, each once however many buttons show it.
  std::map<std::string, int> decodes;
  auto lazy = [&](const char* name) {
    return SkinPixmap([&, name] {
      ++decodes[name];
      return LoadStatePicture(dir / name, client);
    });
  };
  const SkinPixmap normal = lazy(names[0]);
  ButtonFaces faces{normal, lazy(names[1]), lazy(names[2]), normal, lazy(names[3])};

  QWidget window;
  window.resize(client);
  CPngButton button(&window);
  PlaceImageButton(&button, ini, "CONTROL_OK", faces);
  EXPECT_EQ(button.geometry(), QRect(10, 20, 80, 24));
  EXPECT_TRUE(button.isEnabled());
  EXPECT_TRUE(decodes.empty()) << "a button that was never drawn decodes nothing";

  auto expect_face = [&](const SkinPixmap& picture, const char* what) {
    const QImage expected =
        picture.toImage().convertToFormat(QImage::Format_RGB32).copy(10, 20, 80, 24);
    EXPECT_EQ(Grab(button), expected) << what;
  };
  expect_face(faces.normal, "normal");
  button.SetSelected(true);
  expect_face(faces.selected, "selected");
  button.setDown(true);
  expect_face(faces.pressed, "pressed");
  button.setDown(false);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(11, 21));
  QApplication::sendEvent(&button, &enter);
  expect_face(faces.hover, "hover");
  button.setEnabled(false);
  expect_face(faces.disabled, "disabled");

  // Where a button lies beyond the picture, its face is black.
  CPngButton edge(&window);
  edge.setGeometry(190, 90, 60, 60);
  edge.SetFaces(190, 90, faces);
  const QImage beyond = Grab(edge);
  EXPECT_EQ(beyond.pixel(40, 40), qRgb(0, 0, 0));
  EXPECT_EQ(beyond.pixel(5, 5),
            faces.normal.toImage().convertToFormat(QImage::Format_RGB32).pixel(195, 95));
  for (const auto& [name, count] : decodes) EXPECT_EQ(count, 1) << name;

  // A missing state picture gives black faces.
  const QPixmap missing = LoadStatePicture(dir / "nothing.jpg", client);
  EXPECT_EQ(missing.toImage().convertToFormat(QImage::Format_RGB32).pixel(15, 25), qRgb(0, 0, 0));
}

TEST_F(SkinWidgetsTest, ImageButtonFaceOrder) {
  CPngButton button;
  button.resize(10, 10);
  button.SetMarks(QPixmap(), QPixmap(), false, 0);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kNormal);
  button.SetSelected(true);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kSelected);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&button, &enter);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kHover);  // hover beats selected
  button.setDown(true);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kPressed);  // pressed beats hover
  button.SetMarks(QPixmap(), QPixmap(), true, 1);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kMark);  // marks beat every state face
  button.setEnabled(false);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kDisabled);  // disabled beats marks
  QEvent leave(QEvent::Leave);
  button.setEnabled(true);
  button.setDown(false);
  button.SetMarks(QPixmap(), QPixmap(), false, 0);
  QApplication::sendEvent(&button, &leave);
  EXPECT_EQ(button.CurrentFace(), ButtonFace::kSelected);
}

TEST_F(SkinWidgetsTest, ColourFrameOverTheFaceAndBack) {
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(qRgb(20, 30, 40));
  CPngButton button;
  button.resize(20, 12);
  button.SetFaces(5, 5, ButtonFaces{QPixmap::fromImage(picture), {}, {}, {}, {}});
  ASSERT_EQ(Grab(button).pixel(10, 6), qRgb(20, 30, 40));

  button.SetColourFrame(0x0000FF, 50, true);  // red, 0x00BBGGRR
  const QImage framed = Grab(button);
  for (QPoint p :
       {QPoint(0, 0), QPoint(1, 1), QPoint(19, 11), QPoint(18, 5), QPoint(10, 0), QPoint(10, 1)}) {
    EXPECT_EQ(framed.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
  }
  EXPECT_EQ(framed.pixel(10, 6), qRgb(20, 30, 40));  // the face shows inside the frame
  EXPECT_EQ(framed.pixel(2, 2), qRgb(20, 30, 40));

  button.SetColourFrame(0x0000FF, 50, false);
  EXPECT_EQ(Grab(button).pixel(0, 0), qRgb(20, 30, 40));
}

class TestDialog : public CBaseDialog {
 public:
  TestDialog(int template_id, QWidget* owner, std::filesystem::path layout_file)
      : CBaseDialog(template_id, owner, std::move(layout_file)) {
    connect(this, &CBaseDialog::CommandSent, this, [this](int id) { commands.push_back(id); });
    BindTimer(1054, [this] {
      timers.push_back(1054);
      StopTimer(1054);
    });
  }
  using CBaseDialog::LoadSkin;
  std::vector<int> commands;
  std::vector<int> timers;
};

TEST_F(SkinWidgetsTest, WindowTakesSizeAndShapeFromItsPictures) {
  // No Mask key: the background is the mask, and its pure white pixels are cut out.
  QImage back(60, 40, QImage::Format_RGB32);
  back.fill(qRgb(30, 30, 30));
  QPainter(&back).fillRect(0, 0, 10, 40, Qt::white);
  Save(back, "back.png");
  TestDialog plain(102, nullptr, WriteIni("Main.ini", "[SCREEN]\nMain=back.png\n"));
  plain.Initialise();
  EXPECT_EQ(plain.size(), QSize(60, 40));
  EXPECT_FALSE(plain.isVisible());
  // The pictures are decoded, and the shape set, only when the window is shown.
  EXPECT_TRUE(plain.mask().isEmpty());
  plain.show();
  EXPECT_TRUE(SameArea(plain.mask(), QRegion(10, 0, 50, 40)));

  // A separate mask whose left half is white: only the right half belongs to the window.
  QImage mask(60, 40, QImage::Format_RGB32);
  mask.fill(Qt::black);
  QPainter(&mask).fillRect(0, 0, 30, 40, Qt::white);
  Save(mask, "mask.bmp", "BMP");
  TestDialog masked(102, nullptr,
                    WriteIni("Other.ini", "[SCREEN]\nMain=back.png\nMask=mask.bmp\n"));
  masked.Initialise();
  masked.show();
  EXPECT_TRUE(SameArea(masked.mask(), QRegion(30, 0, 30, 40)));
  EXPECT_TRUE(masked.mask().contains(QPoint(45, 20)));
  EXPECT_FALSE(masked.mask().contains(QPoint(15, 20)));
  // Where a mask only shapes input (Wayland), the cut-out must be transparent pixels.
  const QImage painted = masked.Background().toImage();
  EXPECT_EQ(qAlpha(painted.pixel(15, 20)), 0);
  EXPECT_EQ(painted.pixel(45, 20), qRgb(30, 30, 30));

  // An all-white mask gives no region: the window stays rectangular.
  QImage white(60, 40, QImage::Format_RGB32);
  white.fill(Qt::white);
  Save(white, "white.png");
  TestDialog rect(102, nullptr, WriteIni("White.ini", "[SCREEN]\nMain=back.png\nMask=white.png\n"));
  rect.Initialise();
  rect.show();
  EXPECT_TRUE(rect.mask().isEmpty());
}

TEST_F(SkinWidgetsTest, MissingOrBrokenPictureEndsTheProcessWithCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QImage back(20, 20, QImage::Format_RGB32);
  back.fill(Qt::black);
  Save(back, "back.png");
  WriteIni("broken.jpg", "not a picture");
  const std::string cases[] = {
      "[SCREEN]\nMain=nothing.jpg\n",              // background missing
      "[SCREEN]\nMain=back.png\nMask=gone.bmp\n",  // mask missing
      "[SCREEN]\nMain=broken.jpg\n",               // undecodable
      "[OTHER]\n",                                 // no background named at all
  };
  for (const std::string& text : cases) {
    const auto layout = WriteIni("Case.ini", text);
    EXPECT_EXIT(
        {
          TestDialog dialog(102, nullptr, layout);
          dialog.Initialise();
          std::fprintf(stderr, "still running\n");
          std::exit(3);
        },
        ::testing::ExitedWithCode(0), "")
        << text;
  }
}

TEST_F(SkinWidgetsTest, ControlsCommandsAndTimersById) {
  QImage back(40, 40, QImage::Format_RGB32);
  back.fill(Qt::darkGray);
  Save(back, "back.png");
  TestDialog dialog(134, nullptr,
                    WriteIni("Composite.ini",
                             "[SCREEN]\nMain=back.png\n[BUTTONINFO]\nCONTROL_CLEAR=4,5,10,10\n"));
  dialog.Initialise();
  CPngButton* clear = dialog.PlaceImageButton(
      1032, "CONTROL_CLEAR", dialog.Faces("a.jpg", "a.jpg", "a.jpg", "a.jpg", "a.jpg"));
  EXPECT_EQ(dialog.Button(1032), clear);
  EXPECT_EQ(dialog.ControlId(clear), 1032);
  EXPECT_EQ(clear->geometry(), QRect(4, 5, 10, 10));
  EXPECT_EQ(dialog.PlaceImageButton(1032, "CONTROL_CLEAR", {}),
            clear);  // placed again, not duplicated

  QTest::mouseClick(clear, Qt::LeftButton);
  QMenu menu;
  dialog.AddMenuCommand(&menu, 32776, "Restore")->trigger();
  dialog.PostCommand(32777);
  EXPECT_EQ(dialog.commands, (std::vector<int>{1032, 32776}));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.commands, (std::vector<int>{1032, 32776, 32777}));

  // A timer started from another thread ticks on the window's thread until stopped.
  std::thread([&] { dialog.StartTimer(1054, 0); }).join();
  QTRY_COMPARE_WITH_TIMEOUT(dialog.timers.size(), size_t{1}, 2000);
  EXPECT_EQ(dialog.timers[0], 1054);
  EXPECT_FALSE(dialog.TimerRunning(1054));
  // One that nothing takes stops at its first tick.
  dialog.StartTimer(1060, 0);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.TimerRunning(1060), 2000);
  EXPECT_EQ(dialog.timers.size(), size_t{1});
}

TEST_F(SkinWidgetsTest, SendToWindowFromAnotherThreadWaitsUntilRun) {
  QImage back(10, 10, QImage::Format_RGB32);
  back.fill(Qt::black);
  Save(back, "back.png");
  TestDialog dialog(102, nullptr, WriteIni("Main.ini", "[SCREEN]\nMain=back.png\n"));
  dialog.Initialise();

  std::atomic<bool> done{false};
  std::atomic<bool> ran{false};
  bool ran_before_return = false;
  Qt::HANDLE runner = nullptr;
  std::thread sender([&] {
    dialog.SendToWindow("test", [&] {
      QThread::msleep(50);  // slow: the sender must still wait for it
      runner = QThread::currentThreadId();
      ran = true;
    });
    ran_before_return = ran;
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
  sender.join();
  EXPECT_TRUE(ran_before_return);
  EXPECT_EQ(runner, QThread::currentThreadId());

  // On the window's own thread it runs at once.
  bool at_once = false;
  dialog.SendToWindow("test", [&] { at_once = true; });
  EXPECT_TRUE(at_once);
}

// A dialog opened from a button blocks its window under the pointer, and the button never sees
// the pointer leave; its hover look must not outlive that.
TEST_F(SkinWidgetsTest, HoverLookEndsWhenTheWindowIsBlockedOrHidden) {
  QImage back(100, 60, QImage::Format_RGB32);
  back.fill(Qt::darkGray);
  Save(back, "back.png");
  TestDialog dialog(
      102, nullptr,
      WriteIni("Main.ini", "[SCREEN]\nMain=back.png\n[BUTTONINFO]\nCONTROL_OK=10,10,30,20\n"));
  dialog.Initialise();
  CPngButton* ok = dialog.PlaceImageButton(kIdOk, "CONTROL_OK", {});
  dialog.show();
  for (QEvent::Type type : {QEvent::WindowBlocked, QEvent::Hide}) {
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(115, 115));
    QApplication::sendEvent(ok, &enter);
    ASSERT_TRUE(ok->IsHovered());
    QEvent event(type);
    QApplication::sendEvent(&dialog, &event);
    EXPECT_FALSE(ok->IsHovered()) << type;
  }
}

TEST_F(SkinWidgetsTest, DraggingTheBackgroundMovesTheWindowButtonsDoNot) {
  QImage back(100, 60, QImage::Format_RGB32);
  back.fill(Qt::darkGray);
  Save(back, "back.png");
  TestDialog dialog(
      102, nullptr,
      WriteIni("Main.ini", "[SCREEN]\nMain=back.png\n[BUTTONINFO]\nOSTREL_LINK=60,20,30,20\n"));
  dialog.Initialise();
  CPngButton* link = dialog.PlaceImageButton(1121, "OSTREL_LINK", {});
  dialog.move(100, 100);
  dialog.show();
  auto drag = [](QWidget* target, QWidget* window, QPoint from, QPoint by) {
    const QPointF global = target->mapToGlobal(QPointF(from));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), global + QPointF(by), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), global + QPointF(by),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  };
  drag(&dialog, &dialog, QPoint(10, 10), QPoint(30, 20));
  EXPECT_EQ(dialog.pos(), QPoint(130, 120));
  drag(link, &dialog, QPoint(5, 5), QPoint(30, 20));
  EXPECT_EQ(dialog.pos(), QPoint(130, 120));
  EXPECT_EQ(dialog.commands, (std::vector<int>{}));  // released off the button: no click
}

TEST(QtFileFiltersTest, ConvertsPipeSeparatedFilters) {
  EXPECT_EQ(QtFileFilters("(*.fwc)|*.fwc|(*.*)|*.*||"), (QStringList{"(*.fwc)", "(*.*)"}));
  EXPECT_EQ(QtFileFilters("MyType Files (*.exe)|*.exe||"), (QStringList{"MyType Files (*.exe)"}));
  EXPECT_EQ(QtFileFilters("Pictures|*.jpg;*.bmp||"), (QStringList{"Pictures (*.jpg *.bmp)"}));
  EXPECT_TRUE(QtFileFilters("").isEmpty());
}

}  // namespace
}  // namespace tessaron::ui
