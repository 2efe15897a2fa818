#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "profiles/device_presence.h"
#include "support/files.h"
#include "support/scripted_prompter.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"

// A program folder with a small skin, and a window whose parts bind their commands on it like the
// main window's do.
namespace tessaron::profiles::testing {

using tessaron::testing::WriteText;

inline void WritePicture(const std::filesystem::path& file, int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  // Decoded by content whatever the name says.
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

// Skins/Main.ini, Profile.ini and UpdateDlg.ini with their backgrounds and button pictures.
inline void WriteSkin(const std::filesystem::path& program_dir) {
  const auto skins = program_dir / "Skins";
  WriteText(skins / "Main.ini",
            "[SCREEN]\nMain=main_bg.jpg\n[BUTTONINFO]\nFUNC_PROFILES=10,10,120,20\n"
            "FUNC_PROFILE1=10,40,30,20\nFUNC_PROFILE2=50,40,30,20\nFUNC_PROFILE3=90,40,30,20\n");
  WriteText(
      skins / "Profile.ini",
      "[SCREEN]\nMain=profile_bg.jpg\n[BUTTONINFO]\nPROGRAM_LIST=10,10,420,150\n"
      "FUNC_ADD=10,170,60,20\nFUNC_LOAD=80,170,60,20\nFUNC_DELETE=150,170,60,20\n"
      "CONTROL2_APPLY=220,170,60,20\nCONTROL_OK=290,170,60,20\nCONTROL_CANCEL=360,170,60,20\n");
  WriteText(skins / "UpdateDlg.ini",
            "[SCREEN]\nMain=update_bg.jpg\n[BUTTONINFO]\nCONTROL_UPStatic=10,10,280,40\n"
            "CONTROL_UPCombox=10,60,200,20\nCONTROL_OPENButton=220,60,70,20\n"
            "CONTROL_UPButton=10,100,80,20\nCONTROL_BACKUPButton=100,100,80,20\n"
            "CONTROL_CUPButton=190,100,80,20\n");
  WritePicture(skins / "main_bg.jpg", 400, 300, QColor(40, 40, 60));
  WritePicture(skins / "profile_bg.jpg", 440, 200, QColor(40, 60, 40));
  WritePicture(skins / "update_bg.jpg", 300, 130, QColor(60, 40, 40));
  for (const char* name : {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_disable.jpg",
                           "Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg",
                           "update_normal.jpg", "update_over.jpg"}) {
    WritePicture(skins / name, 64, 64, QColor(90, 90, 90));
  }
}

// The main window as far as its parts see it: they bind their commands on it.
class PartWindow final : public ui::CBaseDialog {
 public:
  explicit PartWindow(const std::filesystem::path& program_dir)
      : ui::CBaseDialog(102, nullptr, program_dir / "Skins" / "Main.ini") {}
};

// Runs the event loop until `done` holds; false when it did not within `limit_ms`.
inline bool RunEventsUntil(const std::function<bool()>& done, int limit_ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace tessaron::profiles::testing
