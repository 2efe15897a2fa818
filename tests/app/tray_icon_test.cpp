#include "app/widgets/tray_icon.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "support/application.h"

namespace tessaron::app {
namespace {

class TrayIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tessaron::testing::EnsureApplication(); }
  std::vector<int> loaded;
  CTrayIcon tray{[this](int id) {
    loaded.push_back(id);
    return QIcon();
  }};
};

TEST_F(TrayIconTest, IconIdsFollowIndicationAndRestore) {
  CTrayIcon::SetTrayAvailableForTesting(true);
  ASSERT_TRUE(tray.Create("Keyboard", CTrayIcon::kIconNoKeyboard));
  tray.SetAndRemember(CTrayIcon::kIconKeyboard);
  tray.Indicate();
  EXPECT_EQ(tray.shownIcon(), 142);
  EXPECT_EQ(tray.rememberedIcon(), 141);
  tray.Restore();
  EXPECT_EQ(tray.shownIcon(), 141);
  tray.Indicate();
  tray.SetAndRemember(CTrayIcon::kIconNoKeyboard);  // keyboard removed during an indication
  EXPECT_EQ(tray.shownIcon(), 128);
  EXPECT_EQ(tray.rememberedIcon(), 128);
  const size_t loads = loaded.size();
  tray.ShowIcon(128);  // the same icon again changes nothing
  EXPECT_EQ(loaded.size(), loads);
}

TEST_F(TrayIconTest, WithoutNotificationAreaEveryChangeIsSkipped) {
  CTrayIcon::SetTrayAvailableForTesting(false);
  EXPECT_FALSE(tray.Create("Keyboard", CTrayIcon::kIconNoKeyboard));
  tray.ShowIcon(141);
  tray.SetTooltip("changed");
  EXPECT_EQ(tray.shownIcon(), 0);
  EXPECT_EQ(tray.tooltip(), "Keyboard");
}

TEST_F(TrayIconTest, MenuIsRelabelledFirstItemDefaultAndCommandsArrive) {
  CTrayIcon::SetTrayAvailableForTesting(true);
  tray.SetMenuPreparer([](QMenu& menu) {
    const QStringList texts = {"Open", "About", "Exit"};
    for (int i = 0; i < 3; ++i) menu.actions()[i]->setText(texts[i]);
  });
  tray.Create(QString(129, 'x'), 128);
  EXPECT_EQ(tray.tooltip().size(), CTrayIcon::kTooltipMax);
  QMenu* menu = tray.PrepareMenu();
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[2]->text(), "Exit");
  EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
  std::vector<int> commands;
  QObject::connect(&tray, &CTrayIcon::command, [&](int id) { commands.push_back(id); });
  menu->actions()[2]->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(commands, std::vector<int>{CTrayIcon::kCommandExit});
}

// StatusNotifierItem hosts send one activation per click; XEmbed trays a click, then a double
// click. Either way one click is one open request; the middle button and the menu's own
// opening are not.
TEST_F(TrayIconTest, AClickOnTheIconRunsTheDefaultItemOnce) {
  CTrayIcon::SetTrayAvailableForTesting(true);
  std::vector<int> commands;
  QObject::connect(&tray, &CTrayIcon::command, [&](int id) { commands.push_back(id); });
  tray.Create("Keyboard", 128);
  tray.Activate(QSystemTrayIcon::MiddleClick);
  tray.Activate(QSystemTrayIcon::Context);
  QCoreApplication::processEvents();
  EXPECT_TRUE(commands.empty());
  tray.Activate(QSystemTrayIcon::Trigger);
  tray.Activate(QSystemTrayIcon::DoubleClick);
  QCoreApplication::processEvents();
  EXPECT_EQ(commands, std::vector<int>{CTrayIcon::kCommandOpen});
}

// A panel that starts after the program gets the icon as it should look by then; one that
// leaves clears "shown"; after Remove nothing comes back.
TEST_F(TrayIconTest, FollowsAHostThatAppearsAndLeaves) {
  CTrayIcon::SetTrayAvailableForTesting(false);
  std::vector<bool> changes;
  QObject::connect(&tray, &CTrayIcon::shownChanged, [&](bool shown) { changes.push_back(shown); });
  ASSERT_FALSE(tray.Create("Keyboard", CTrayIcon::kIconNoKeyboard));
  tray.SetAndRemember(CTrayIcon::kIconKeyboard);  // the keyboard arrived meanwhile
  CTrayIcon::SetTrayAvailableForTesting(true);
  tray.OnHostsChanged();
  EXPECT_TRUE(tray.shown());
  EXPECT_EQ(tray.shownIcon(), CTrayIcon::kIconKeyboard);
  tray.OnHostsChanged();  // no change, no signal
  CTrayIcon::SetTrayAvailableForTesting(false);
  tray.OnHostsChanged();
  EXPECT_FALSE(tray.shown());
  tray.Remove();
  CTrayIcon::SetTrayAvailableForTesting(true);
  tray.OnHostsChanged();
  EXPECT_FALSE(tray.shown());
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tessaron::app
