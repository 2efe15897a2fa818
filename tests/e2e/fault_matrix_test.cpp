// Faults during a restore, end to end: tessaronctl through the HidServ library to a virtual
// keyboard daemon that misbehaves at a chosen request of the download. Every case must end in
// bounded time with a truthful outcome, leave the files alone, and a retry must leave the keyboard
// exactly as a run without faults does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../profiles/profile_fixture.h"
#include "base/clock.h"
#include "cli/ctl.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "macros/macro_image.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "vkbd/daemon/state_file.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using tessaron::testing::TempFolder;

constexpr auto kBound = 6s;  // no case may take longer than this

// The file restored in every case: the sample configuration and enough macro actions for the
// macro area to take a few dozen chunks.
profiles::ProfileData& Sample() {
  static profiles::ProfileData data;
  static const bool filled = [] {
    profiles::testing::FillSample(data);
    for (uint16_t id = 3; id <= 5; ++id) {
      data.macros().push_back(profiles::testing::SampleMacro(id, u"Long", 100, 1));
    }
    return true;
  }();
  (void)filled;
  return data;
}

int MacroAreaChunks() {
  const auto image = macros::BuildMacroImage(Sample().macros(), true);
  return static_cast<int>((image->size() + link::kMaxPayload - 1) / link::kMaxPayload);
}

using tessaron::testing::ReadBytes;
using tessaron::testing::ReadText;

// The keyboard after a restore without faults, run in-process on the same core code.
vkbd::Memories CleanRunMemories(const std::filesystem::path& file) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model);
  ManualClock clock;
  keys::EnglishTextSource english;
  TempFolder documents;
  std::ostringstream out, err;
  cli::Ctl ctl(transport, clock, {documents.path(), english, out, err});
  EXPECT_EQ(ctl.Run({"restore", file.string()}), cli::kExitOk) << err.str();
  return model.memories();
}

struct Outcome {
  bool finished = false;  // false: killed at the bound
  int exit_code = -1;     // -1: ended by a signal
  std::chrono::milliseconds took{};
  std::string out, err;
};

// Runs a program with its output in files, killing it at the bound.
Outcome RunBounded(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder) {
  const std::string out_path = (folder / "out.txt").string();
  const std::string err_path = (folder / "err.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = testing::ArgvOf(all);

  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      outcome.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() - start > kBound) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (outcome.finished && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  outcome.out = ReadText(out_path);
  outcome.err = ReadText(err_path);
  return outcome;
}

struct FaultCase {
  std::string name;
  std::vector<std::string> fault;  // arguments of `tessaron-vkbd fault`
  bool download_fails;
};

std::vector<FaultCase> AllCases() {
  struct Kind {
    const char* name;
    std::vector<std::string> args;
  };
  // Three in a row defeat every attempt of one transaction.
  const Kind kinds[] = {{"drop", {"drop", "3"}},
                        {"busy_ff", {"busy", "3", "ff"}},
                        {"busy_fe", {"busy", "3", "fe"}},
                        {"wrong_echo", {"wrong", "3"}},
                        {"unplug", {"unplug"}}};
  struct Point {
    std::string name;
    const char* command;
    int nth;
  };
  const int m = MacroAreaChunks();
  std::vector<Point> points = {{"begin", "01", 1},
                               {"macro_area_first", "0a", 1},
                               {"macro_area_middle", "0a", (m + 1) / 2},
                               {"macro_area_last", "0a", m}};
  const int chunks =
      static_cast<int>((link::kKeyBlockSize + link::kMaxPayload - 1) / link::kMaxPayload);
  for (int block = 0; block < link::kKeyBlockCount; ++block) {
    const std::string name = "key_block_" + std::to_string(block);
    points.push_back({name + "_first", "08", block * chunks + 1});
    points.push_back({name + "_middle", "08", block * chunks + (chunks + 1) / 2});
    points.push_back({name + "_last", "08", block * chunks + chunks});
  }
  points.push_back({"end", "02", 1});

  std::vector<FaultCase> cases;
  for (const Kind& kind : kinds) {
    for (const Point& point : points) {
      FaultCase c{std::string(kind.name) + "_at_" + point.name, kind.args, true};
      c.fault.insert(c.fault.end(),
                     {"--command", point.command, "--nth", std::to_string(point.nth)});
      // The opening and closing of the access group are not writes: their answers are not
      // looked at, so only a keyboard gone before the writes fails the download there.
      if (point.name == "end" || (point.name == "begin" && kind.args[0] != "unplug")) {
        c.download_fails = false;
      }
      cases.push_back(std::move(c));
    }
  }
  // Two in a row are absorbed by the transaction's retries.
  for (const Kind& kind : kinds) {
    if (kind.args[0] == "unplug") continue;
    FaultCase c{std::string("transient_") + kind.name + "_at_macro_area_middle", kind.args, false};
    c.fault[1] = "2";
    c.fault.insert(c.fault.end(), {"--command", "0a", "--nth", std::to_string((m + 1) / 2)});
    cases.push_back(std::move(c));
  }
  return cases;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {
 protected:
  TempFolder folder;
  std::string socket = (folder / "vkbd.sock").string();
  std::filesystem::path state_file = folder / "state.json";
  std::filesystem::path file = folder / "restore.fwc";
  std::filesystem::path documents = folder / "documents";
  pid_t daemon = -1;

  void SetUp() override {
    setenv("TESSARON_TRANSPORT", "virtual", 1);
    setenv("TESSARON_VKBD_SOCKET", socket.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    ASSERT_EQ(profiles::WriteProfileFile(Sample(), file), Reason::kOk);
    // A working file exists, so the restore rewrites it too.
    ASSERT_TRUE(profiles::EnsureProfileFolder(documents));
    ASSERT_EQ(profiles::WriteDefaultProfileFile(profiles::WorkingFilePath(documents)), Reason::kOk);
    daemon =
        testing::Spawn(VKBD_PATH, {"serve", "--socket", socket, "--state", state_file.string()});
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(testing::WaitUntil([&] { return std::filesystem::exists(socket); }));
  }
  void TearDown() override {
    if (daemon > 0) testing::Terminate(daemon);
  }

  Outcome Vkbd(std::vector<std::string> args) {
    args.insert(args.end(), {"--socket", socket});
    return RunBounded(VKBD_PATH, args, folder.path());
  }
  Outcome Restore() { return RunBounded(CTL_PATH, {"restore", file.string()}, folder.path()); }
  vkbd::Memories Dump() {
    const Outcome dump = Vkbd({"dump"});
    EXPECT_EQ(dump.exit_code, 0) << dump.err;
    std::string error;
    const auto memories = vkbd::MemoriesFromJson(dump.out, &error);
    EXPECT_TRUE(memories.has_value()) << error;
    return memories.value_or(vkbd::Memories{});
  }
};

TEST_P(FaultMatrix, RestoreEndsTruthfullyAndARetryMatchesACleanRun) {
  const FaultCase& c = GetParam();
  const std::vector<uint8_t> original = ReadBytes(file);
  const vkbd::Memories clean = CleanRunMemories(file);

  std::vector<std::string> fault = {"fault"};
  fault.insert(fault.end(), c.fault.begin(), c.fault.end());
  const Outcome armed = Vkbd(fault);
  ASSERT_EQ(armed.exit_code, 0) << armed.err;

  const Outcome faulted = Restore();
  ASSERT_TRUE(faulted.finished) << "still running after " << faulted.took.count() << " ms";
  if (c.download_fails) {
    EXPECT_EQ(faulted.exit_code, cli::kExitKeyboardFailed) << faulted.err;
    EXPECT_EQ(faulted.out, "");
    // Exactly one line, and it says what went wrong.
    EXPECT_EQ(faulted.err.rfind("tessaronctl: ", 0), 0u) << faulted.err;
    EXPECT_EQ(std::count(faulted.err.begin(), faulted.err.end(), '\n'), 1) << faulted.err;
    const bool unplugged = c.fault[0] == "unplug";
    EXPECT_EQ(faulted.err.find("disconnected") != std::string::npos, unplugged) << faulted.err;
    EXPECT_NE(faulted.err.find("keyboard"), std::string::npos) << faulted.err;
  } else {
    EXPECT_EQ(faulted.exit_code, cli::kExitOk) << faulted.err;
    EXPECT_EQ(faulted.err, "");
    EXPECT_EQ(faulted.out, "restored " + file.string() + "\n");
  }
  // The file read is untouched; the working file holds the restored configuration, whole.
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_EQ(ReadBytes(profiles::WorkingFilePath(documents)), original);
  if (std::filesystem::exists(state_file)) {
    std::string error;
    EXPECT_TRUE(vkbd::LoadState(state_file, &error).has_value()) << error;
  }

  ASSERT_EQ(Vkbd({"fault", "clear"}).exit_code, 0);
  ASSERT_EQ(Vkbd({"plug"}).exit_code, 0);
  // A success must be true already; a failure is mended by running the restore again.
  if (!c.download_fails) {
    EXPECT_TRUE(Dump() == clean) << "reported restored, but the keyboard differs";
  }

  const Outcome retry = Restore();
  ASSERT_TRUE(retry.finished);
  EXPECT_EQ(retry.exit_code, cli::kExitOk) << retry.err;
  EXPECT_EQ(retry.err, "");
  EXPECT_TRUE(Dump() == clean) << "the keyboard differs from a run without faults";
  EXPECT_EQ(ReadBytes(file), original);

  // The daemon keeps the same memories in its state file.
  EXPECT_EQ(testing::Terminate(daemon), 0);
  daemon = -1;
  std::string error;
  const auto saved = vkbd::LoadState(state_file, &error);
  ASSERT_TRUE(saved.has_value()) << error;
  EXPECT_TRUE(*saved == clean);
}

INSTANTIATE_TEST_SUITE_P(Restore, FaultMatrix, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& c) { return c.param.name; });

}  // namespace
}  // namespace tessaron
