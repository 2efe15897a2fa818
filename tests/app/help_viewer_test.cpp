#include "app/widgets/help_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTextBrowser>

#include <fstream>

#include "support/application.h"
#include "support/temp_folder.h"

namespace tessaron::app {
namespace {

// The guide opens in the program itself, so it shows on a desktop without any handler for
// local pages, and names its file for a browser.
TEST(HelpViewer, ShowsTheGuideAndWhereItIs) {
  tessaron::testing::EnsureApplication();
  const tessaron::testing::TempFolder dir("help-viewer");
  const std::filesystem::path index = dir / "index.html";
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
