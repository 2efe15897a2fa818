#include "app/widgets/help_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <fstream>

namespace tessaron::app {
namespace {

// The guide opens in the program itself, so it shows on a desktop without any handler for
// local pages, and names its file for a browser.
TEST(HelpViewer, ShowsTheGuideAndWhereItIs) {
  static int argc = 1;
  static char arg0[] = "help_viewer_test";
  static char* argv[] = {arg0, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  QTemporaryDir dir;
  const std::filesystem::path index =
      std::filesystem::path(dir.path().toStdString()) / "index.html";
  std::ofstream(index) << "<html><head><title>Guide</title></head><body><h1>Getting started</h1>"
                          "<p>Plug the keyboard in.</p></body></html>";

  QDialog* guide = ShowGuide(nullptr, index, "Help", "The guide is in:");
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->isVisible());
  EXPECT_EQ(guide->windowTitle(), "Help");
  EXPECT_TRUE(guide->findChild<QTextBrowser*>()->toPlainText().contains("Plug the keyboard in."));
  EXPECT_EQ(guide->findChild<QLabel*>("guide_location")->text(),
            "The guide is in: " + QString::fromStdString(index.string()));
  // A second request raises the same window.
  EXPECT_EQ(ShowGuide(nullptr, index, "Help", "The guide is in:"), guide);
  guide->close();
}

}  // namespace
}  // namespace tessaron::app
