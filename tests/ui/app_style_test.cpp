#include "ui/widgets/app_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/application.h"
#include "ui/widgets/qt_prompter.h"

namespace tessaron::ui {
namespace {

double Luminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text the palette draws stands out from what it is drawn on, in every state a window can
// be in; disabled texts may be dimmer but still readable.
TEST(AppStyle, EveryTextOfThePaletteIsReadableOnItsBackground) {
  tessaron::testing::EnsureApplication(ApplySkinStyle);
  struct Pair {
    QPalette::ColorRole text, background;
    double normal, disabled;
  };
  const Pair pairs[] = {
      {QPalette::WindowText, QPalette::Window, 4.5, 3.0},
      {QPalette::Text, QPalette::Base, 4.5, 3.0},
      {QPalette::Text, QPalette::AlternateBase, 4.5, 3.0},
      {QPalette::ButtonText, QPalette::Button, 4.5, 3.0},
      {QPalette::HighlightedText, QPalette::Highlight, 4.5, 3.0},
      {QPalette::ToolTipText, QPalette::ToolTipBase, 4.5, 4.5},
      {QPalette::PlaceholderText, QPalette::Base, 3.0, 3.0},
      {QPalette::Link, QPalette::Base, 4.5, 4.5},
  };
  const QPalette palette = QApplication::palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const Pair& p : pairs) {
      SCOPED_TRACE(::testing::Message()
                   << "group " << group << ", text role " << p.text << " on role " << p.background);
      EXPECT_GE(Contrast(palette.color(group, p.text), palette.color(group, p.background)),
                group == QPalette::Disabled ? p.disabled : p.normal);
    }
  }
  // A dark program: the window behind every dialog is dark, not the desktop's light default.
  EXPECT_LT(Luminance(palette.color(QPalette::Window)), 0.05);
  EXPECT_LT(Luminance(palette.color(QPalette::Base)), 0.05);
}

// A long drop-down list opens below its box and scrolls, instead of covering the screen.
TEST(AppStyle, LongDropDownListOpensBelowItsBoxAndScrolls) {
  tessaron::testing::EnsureApplication(ApplySkinStyle);
  QWidget window;
  window.setGeometry(100, 100, 400, 300);
  auto* box = new QComboBox(&window);
  box->setGeometry(20, 20, 300, 28);
  for (int i = 0; i < 60; ++i) box->addItem(QStringLiteral("Entry %1").arg(i));
  box->setCurrentIndex(30);
  window.show();
  box->showPopup();
  QAbstractItemView* list = box->view();
  QWidget* popup = list->window();
  ASSERT_TRUE(popup->isVisible());
  const QRect below = popup->geometry();
  const QRect box_on_screen(box->mapToGlobal(QPoint()), box->size());
  EXPECT_GE(below.top(), box_on_screen.bottom() - 1) << "the list covers its own box";
  const int row = list->sizeHintForRow(0);
  EXPECT_LE(list->viewport()->height(), (box->maxVisibleItems() + 1) * row);
  EXPECT_LT(below.height(), window.screen()->availableGeometry().height() / 2);
  box->hidePopup();
}

// Message boxes and questions sit in the middle of the window they belong to, whole on its
// screen, and carry the window's title.
TEST(AppStyle, MessageBoxesAreCentredOnTheirWindowAndTitled) {
  tessaron::testing::EnsureApplication(ApplySkinStyle);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* what;
    QRect window;
    std::function<void(QtPrompter&)> ask;
  };
  const Case cases[] = {
      {"message", QRect(100, 60, 600, 400), [](QtPrompter& p) { p.Message("Saved."); }},
      {"question", QRect(60, 100, 500, 360), [](QtPrompter& p) { p.AskYesNo("Reset?"); }},
      {"near the screen's edge", QRect(screen.right() - 120, 40, 400, 300),
       [](QtPrompter& p) { p.Message("A rather long text that makes a wide box."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Keyboard Configuration"));
    window.setGeometry(c.window);
    window.show();
    QtPrompter prompter(&window);
    QRect box_geometry;
    QString title;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr) return;
      box_geometry = box->geometry();
      title = box->windowTitle();
      static_cast<QMessageBox*>(box)->done(0);
    });
    c.ask(prompter);
    ASSERT_FALSE(box_geometry.isEmpty());
    EXPECT_EQ(title, QStringLiteral("Keyboard Configuration"));
    EXPECT_TRUE(screen.contains(box_geometry)) << box_geometry.x() << "," << box_geometry.y();
    if (screen.contains(c.window)) {
      EXPECT_LE((box_geometry.center() - c.window.center()).manhattanLength(), 2)
          << box_geometry.center().x() << "," << box_geometry.center().y();
    }
  }
}

}  // namespace
}  // namespace tessaron::ui
