// The real program started as a process against the virtual keyboard daemon: one working
// instance, the requests a second start delivers, "/Kill".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "profiles/profile_data.h"
#include "profiles/profile_file.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace tessaron {
namespace {

using testing::RunProgram;
using testing::Spawn;
using testing::WaitUntil;

// A program folder of its own (the binary, the library, a small skin) and private runtime,
// home and socket paths, so nothing of the user's is touched.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bin = root / "bin";
    std::filesystem::create_directories(bin / "Skins");
    std::filesystem::copy_file(TESSARON_PATH, bin / "tessaron");
    std::filesystem::copy_file(HIDSERV_PATH, bin / "libHidServ.so");
    QImage back(200, 100, QImage::Format_RGB32);
    back.fill(Qt::darkGray);
    back.save(QString::fromStdString((bin / "Skins" / "back.png").string()));
    std::ofstream(bin / "Skins" / "Main.ini") << "[SCREEN]\nMain=back.png\n";
    for (const char* d : {"run", "home", "config"}) std::filesystem::create_directories(root / d);
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    socket = (root / "vkbd.sock").string();
    setenv("TESSARON_TRANSPORT", "virtual", 1);
    setenv("TESSARON_VKBD_SOCKET", socket.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    program = (bin / "tessaron").string();
  }

  void TearDown() override {
    // Never leave an instance behind: it would hold the test runner's output pipe open.
    for (pid_t pid : {first, daemon}) {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  // The running instance listens once its socket exists.
  bool InstanceListening() const {
    return std::filesystem::exists(root / "run" / "Grgacpma_Erayo_94E.sock");
  }

  // Exit code of a spawned process that ends by itself within the bound; -2 when it does not.
  static int WaitExit(pid_t pid) {
    int status = 0;
    const bool ended =
        WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    if (!ended) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts the program with its standard error going to a file.
  pid_t SpawnLogged(const std::vector<std::string>& args, const std::filesystem::path& log) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = testing::ArgvOf(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void StartDaemonAndFirstInstance() {
    daemon =
        Spawn(VKBD_PATH, {"serve", "--socket", socket, "--state", (root / "state.json").string()});
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket); }));
    first = Spawn(program, {"/Start"});
    ASSERT_TRUE(WaitUntil([&] { return InstanceListening(); }));
  }

  testing::TempFolder root{"tessaron-program"};
  std::string socket, program;
  pid_t daemon = -1, first = -1;
};

TEST_F(ProgramTest, SecondStartHandsOverToTheRunningInstance) {
  StartDaemonAndFirstInstance();
  // Another start (with or without switches) delivers 'OPEN' and ends with code 0.
  EXPECT_EQ(RunProgram(program, {}), 0);
  EXPECT_EQ(RunProgram(program, {"/START"}), 0);
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first instance keeps running";
  // The keyboard's own data were mirrored into the working file on arrival.
  EXPECT_TRUE(WaitUntil([&] {
    return std::filesystem::exists(root / "home" / "Documents" / "Tessaron_09A" / "$Profile0");
  }));
}

// tessaronctl changes the keyboard under the running window: the window reads it again, so its
// working copy (and the working file it keeps) shows the change.
TEST_F(ProgramTest, WindowTakesTheChangeOfTessaronctl) {
  StartDaemonAndFirstInstance();
  const auto working = root / "home" / "Documents" / "Tessaron_09A" / "$Profile0";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(working); }));
  auto entry_of_a = [&] {
    profiles::ProfileData data;
    EXPECT_EQ(profiles::LoadProfileFile(working, data), Reason::kOk);
    return data.entry(keys::KeyCodeToIndex(0x01E));  // layer 0
  };
  ASSERT_EQ(entry_of_a().type, keys::kEntryDefault);

  EXPECT_EQ(RunProgram(CTL_PATH, {"key", "1", "A", "key", "B"}), 0);
  // The window reads the keyboard on its worker after it took the request.
  EXPECT_TRUE(WaitUntil([&] { return entry_of_a().type == keys::kEntrySingleKey; }));
  const keys::KeyEntry entry = entry_of_a();
  EXPECT_EQ(entry.type, keys::kEntrySingleKey);
  EXPECT_EQ(entry.value, 0x030u);
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the window keeps running";
}

TEST_F(ProgramTest, KillEndsTheRunningInstance) {
  StartDaemonAndFirstInstance();
  // "/kill" (any case) shuts the running instance down; both end with code 0.
  EXPECT_EQ(RunProgram(program, {"/kill"}), 0);
  const int code = WaitExit(first);
  EXPECT_EQ(code, 0);
  if (code != -2) first = -1;
  EXPECT_FALSE(InstanceListening());
}

TEST_F(ProgramTest, KillWithNothingRunningEndsAtOnce) {
  EXPECT_EQ(RunProgram(program, {"/Kill", "/Start"}), 0);
  EXPECT_FALSE(InstanceListening());
}

TEST_F(ProgramTest, AKeyboardLibraryThatCannotBeLoadedIsNamedBeforeTheEnd) {
  // Not a library at all: the loader refuses it, and the program used to end without a word.
  std::ofstream(root / "bin" / "libHidServ.so", std::ios::trunc) << "not a library\n";
  const auto log = root / "stderr.txt";
  first = SpawnLogged({}, log);
  ASSERT_GT(first, 0);
  const std::string says = "tessaron: the keyboard library libHidServ.so cannot be loaded: ";
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).find(says) != std::string::npos; },
                        std::chrono::seconds(30)))
      << ReadFile(log);
  // Then it waits on its message box, which gives the same reason under the language's text.
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
}

TEST_F(ProgramTest, ALockThatCannotBeMadeIsReportedAndTheProgramRunsAnyway) {
  daemon =
      Spawn(VKBD_PATH, {"serve", "--socket", socket, "--state", (root / "state.json").string()});
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket); }));
  // A folder where the lock file belongs: the lock cannot be made (also for root, whom
  // permissions would not stop), and no instance holds it.
  const auto lock = root / "run" / "Grgacpma_Erayo_94E.lock";
  std::filesystem::create_directories(lock);
  const auto log = root / "stderr.txt";
  first = SpawnLogged({"/Start"}, log);
  ASSERT_GT(first, 0);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadFile(log).find(
                   "tessaron: the single-instance lock cannot be made, running "
                   "without it: " +
                   lock.string()) != std::string::npos;
      },
      std::chrono::seconds(30)))
      << ReadFile(log);
  // It works on: the keyboard's data are mirrored into the working file, and it has not ended.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return std::filesystem::exists(root / "home" / "Documents" / "Tessaron_09A" / "$Profile0");
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
}

}  // namespace
}  // namespace tessaron
