// The macro recorder against a real X server: Xvfb with its own auto-repeat, keys held and typed
// through XTest by xdotool. Nothing here times the program; the bounds are wide and only say
// which clock the pauses came from.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "keys/english_texts.h"
#include "keys/widgets/composite_dialog.h"
#include "keys/widgets/desktop_layout.h"
#include "keys/widgets/view_settings.h"
#include "macros/macro_record.h"
#include "profiles/profile_data.h"
#include "support/application.h"
#include "support/process.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tessaron::keys {
namespace {

using tessaron::testing::WaitExit;

pid_t SpawnFromPath(std::vector<std::string> args) {
  std::vector<char*> argv = tessaron::testing::ArgvOf(args);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// An X server of the test's own: Xvfb picks a free display and names it on a pipe.
struct XServer {
  pid_t pid = -1;
  std::string display;

  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = SpawnFromPath({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                         "1024x768x24", "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && poll(&p, 1, 20'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      WaitExit(pid);
    }
  }
};

XServer* g_server = nullptr;
bool g_ready = false;

using Row = std::tuple<uint16_t, uint16_t, uint32_t>;  // key code, state, delay

class XvfbRecording : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    g_server = new XServer;
    if (!g_server->Start()) return;
    setenv("DISPLAY", g_server->display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    tessaron::testing::EnsureApplication();
    g_ready = WaitExit(SpawnFromPath({"xdotool", "getmouselocation"})) == 0;
  }
  static void TearDownTestSuite() {
    delete g_server;
    g_server = nullptr;
  }

  void SetUp() override {
    if (!g_ready) GTEST_SKIP() << "no Xvfb or xdotool";
    QImage back(420, 300, QImage::Format_RGB32);
    back.fill(qRgb(30, 34, 40));
    back.save(QString::fromStdString((dir / "back.png").string()));
    std::ofstream(dir / "Composite.ini") << "[SCREEN]\nMain=back.png\n[BUTTONINFO]\n"
                                            "FUNC_MACRO_LIST2=20,100,300,140\n";
    texts.Set("IDS_MACRO_ACTION_RECORD_DELAY", "RecordDelay");
    settings.values["RecordDelay"] = "1";
    macros::MacroRecord record;
    std::memset(&record, 0, sizeof record);
    macros::SetName(record, u"m");
    record.id = 1;
    record.cycles = 1;
    working.macros() = {record};
    dialog = std::make_unique<Tessaron_DlgComposite>(
        nullptr, dir / "Composite.ini",
        CompositeContext{working, [] { return 0; }, texts, prompter, settings,
                         SystemClock::Instance()},
        CompositeHooks{});
    dialog->SetTarget(0x1E, 1058);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog.get(); }, 10'000));
    dialog->SendCommand(composite_id::kTabMacro);
    dialog->SendCommand(composite_id::kRecord);
    ASSERT_TRUE(dialog->Editor().recording());
  }
  void TearDown() override {
    if (dialog) dialog->SendCommand(ui::kIdCancel);
    dialog.reset();
  }

  static int Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return WaitExit(SpawnFromPath(std::move(args)));
  }
  // Lets the events arrive until the recording holds `count` rows (or a generous bound passes).
  std::vector<Row> RowsOnceThere(size_t count) {
    (void)QTest::qWaitFor([&] { return dialog->Editor().rows().size() >= count; }, 10'000);
    QTest::qWait(100);  // anything that should not be there would arrive now
    std::vector<Row> rows;
    for (const macros::MacroAction& a : dialog->Editor().rows())
      rows.emplace_back(a.key_code, a.state, a.delay_ms);
    return rows;
  }

  tessaron::testing::TempFolder dir{"key-recording"};
  profiles::ProfileData working;
  EnglishTextSource texts;
  tessaron::testing::ScriptedPrompter prompter;
  MemoryViewSettings settings;
  std::unique_ptr<Tessaron_DlgComposite> dialog;
};

constexpr uint16_t kW = 0x011, kA = 0x01E, kB = 0x030;

// The server repeats the held key; the recording still holds one press and one release.
TEST_F(XvfbRecording, AKeyHeldForASecondAndAHalfRecordsTwoActions) {
  int presses = 0;
  struct Spy : QObject {
    int* count;
    explicit Spy(int* c) : count(c) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && watched->isWidgetType()) ++*count;
      return false;
    }
  } spy(&presses);
  tessaron::testing::EnsureApplication().installEventFilter(&spy);
  ASSERT_EQ(Xdotool({"keydown", "w"}), 0);
  QTest::qWait(1500);
  ASSERT_EQ(Xdotool({"keyup", "w"}), 0);
  const std::vector<Row> rows = RowsOnceThere(2);
  tessaron::testing::EnsureApplication().removeEventFilter(&spy);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<0>(rows[0]), kW);
  EXPECT_EQ(std::get<1>(rows[0]), macros::kPress);
  EXPECT_EQ(std::get<0>(rows[1]), kW);
  EXPECT_EQ(std::get<1>(rows[1]), macros::kRelease);
  EXPECT_GE(std::get<2>(rows[0]), 1400u);
  EXPECT_LE(std::get<2>(rows[0]), 10'000u);
  EXPECT_EQ(std::get<2>(rows[0]) % macros::kDelayStepMs, 0u);
  RecordProperty("key_presses_seen", presses);
}

// Keys typed while the program cannot look: their pauses are the typed ones, not the moment
// the program got round to them (which is one burst).
TEST_F(XvfbRecording, PausesAreTheTypedOnesWhileTheProgramIsBusy) {
  const pid_t typist = SpawnFromPath({"xdotool", "keydown", "a", "sleep", "0.3", "keyup", "a",
                                      "sleep", "0.2", "keydown", "b", "keyup", "b"});
  ASSERT_GT(typist, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // busy: no event is looked at
  ASSERT_EQ(WaitExit(typist), 0);
  const std::vector<Row> rows = RowsOnceThere(4);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(std::get<0>(rows[0]), kA);
  EXPECT_EQ(std::get<0>(rows[1]), kA);
  EXPECT_EQ(std::get<0>(rows[2]), kB);
  EXPECT_EQ(std::get<1>(rows[3]), macros::kRelease);
  EXPECT_GE(std::get<2>(rows[0]), 280u);
  EXPECT_GE(std::get<2>(rows[1]), 180u);
  EXPECT_LE(std::get<2>(rows[0]) + std::get<2>(rows[1]), 10'000u);
}

// The labels follow the X server's own keymap and its changes (setxkbmap as a desktop's layout
// switch does it).
TEST_F(XvfbRecording, TheDesktopLayoutIsTheXServersKeymap) {
  const std::string display = g_server->display;
  ASSERT_EQ(WaitExit(SpawnFromPath({"setxkbmap", "-display", display, "de"})), 0);
  auto layout = DesktopKeyLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->Legend(0x015), (LayoutLegend{"Z", ""}));
  EXPECT_EQ(layout->Name(), "German");
  ASSERT_EQ(WaitExit(SpawnFromPath({"setxkbmap", "-display", display, "fr"})), 0);
  layout = DesktopKeyLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->Legend(0x010), (LayoutLegend{"A", ""}));
  ASSERT_EQ(WaitExit(SpawnFromPath({"setxkbmap", "-display", display, "us"})), 0);
  EXPECT_EQ(DesktopKeyLayout()->Legend(0x015), (LayoutLegend{"Y", ""}));
}

}  // namespace
}  // namespace tessaron::keys
