// tessaronctl as a user runs it: through the HidServ library to the virtual keyboard daemon.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/ctl.h"
#include "link/protocol_trace.h"
#include "profiles/profile_file.h"
#include "support/process.h"
#include "../profiles/profile_fixture.h"

namespace tessaron::cli {
namespace {

using profiles::testing::TempFolder;

class CtlProcess : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string socket = (folder / "vkbd.sock").string();
  std::string output;

  // Runs a program with the test's environment; its exit code, standard output and error in
  // `output`.
  int Run(const std::string& program, const std::string& args) {
    const std::string command = "TESSARON_TRANSPORT=virtual TESSARON_VKBD_SOCKET='" + socket +
                                "' XDG_DOCUMENTS_DIR='" + folder.path().string() + "' '" + program +
                                "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    output.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Ctl(const std::string& args) { return Run(CTL_PATH, args); }
  std::string Quoted(const std::string& name) { return "'" + (folder / name).string() + "'"; }
};

TEST_F(CtlProcess, WithoutKeyboard) {
  EXPECT_EQ(Ctl("info"), kExitNoKeyboard);
  EXPECT_EQ(output, "tessaronctl: no keyboard found\n");

  ASSERT_EQ(profiles::WriteDefaultProfileFile(folder / "default.fwc"), 1);
  EXPECT_EQ(Ctl("export " + Quoted("default.fwc") + " --json"), kExitOk) << output;
  EXPECT_EQ(nlohmann::json::parse(output)["macros"].size(), 0u);

  std::filesystem::resize_file(folder / "default.fwc", 100);
  EXPECT_EQ(Ctl("restore " + Quoted("default.fwc")), kExitBadFile);
  EXPECT_EQ(output.rfind("tessaronctl: wrong file format: ", 0), 0u) << output;
  EXPECT_EQ(Ctl("frobnicate"), kExitUsage);
}

TEST_F(CtlProcess, AgainstTheVirtualKeyboard) {
  const pid_t daemon = tessaron::testing::Spawn(
      VKBD_PATH, {"serve", "--socket", socket, "--state", (folder / "state.json").string()});
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(tessaron::testing::WaitUntil([&] { return std::filesystem::exists(socket); }));

  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  ASSERT_EQ(profiles::WriteProfileFile(sample, folder / "sample.fwc"), 1);
  EXPECT_EQ(Ctl("restore " + Quoted("sample.fwc")), kExitOk) << output;
  EXPECT_EQ(Ctl("profile 1"), kExitOk) << output;
  EXPECT_EQ(Ctl("profile"), kExitOk);
  EXPECT_EQ(output, "1\n");
  EXPECT_EQ(Ctl("info"), kExitOk);
  EXPECT_NE(output.find("active profile: 1 (profile 2)\nmacro capacity: 32640 bytes\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("device: virtual keyboard at " + socket + "\n"), std::string::npos) << output;
  EXPECT_EQ(Ctl("--device 1-2 profile"), kExitOk) << output;
  // A protocol trace of a command, as a user records one for a bug report.
  const std::string trace = (folder / "trace.txt").string();
  EXPECT_EQ(Ctl("--trace '" + trace + "' profile"), kExitOk) << output;
  std::ifstream traced(trace);
  std::vector<tessaron::link::TraceEvent> events;
  std::string error;
  ASSERT_TRUE(tessaron::link::ParseTrace(traced, events, &error)) << error;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, tessaron::link::TraceEvent::Kind::kCount);
  EXPECT_EQ(events[1].kind, tessaron::link::TraceEvent::Kind::kOut);
  EXPECT_EQ(events[2].kind, tessaron::link::TraceEvent::Kind::kIn);

  EXPECT_EQ(Ctl("backup " + Quoted("back.fwc")), kExitOk) << output;
  EXPECT_EQ(Ctl("export " + Quoted("back.fwc") + " --json"), kExitOk) << output;
  const auto json = nlohmann::json::parse(output);
  ASSERT_EQ(json["macros"].size(), 2u);
  EXPECT_EQ(json["macros"][0]["name"], "Alpha");

  // A bad file leaves every memory of the keyboard as it was.
  ASSERT_EQ(Run(VKBD_PATH, "dump --socket '" + socket + "'"), 0);
  const std::string before = output;
  std::filesystem::copy_file(folder / "sample.fwc", folder / "bad.fwc");
  std::filesystem::resize_file(folder / "bad.fwc", std::filesystem::file_size(folder / "bad.fwc") - 2);
  EXPECT_EQ(Ctl("restore " + Quoted("bad.fwc")), kExitBadFile);
  EXPECT_NE(output.find("bytes its header announces"), std::string::npos) << output;
  ASSERT_EQ(Run(VKBD_PATH, "dump --socket '" + socket + "'"), 0);
  EXPECT_EQ(output, before);

  ASSERT_EQ(Run(VKBD_PATH, "unplug --socket '" + socket + "'"), 0);
  EXPECT_EQ(Ctl("profile 2"), kExitNoKeyboard);
  EXPECT_EQ(tessaron::testing::Terminate(daemon), 0);
}

}  // namespace
}  // namespace tessaron::cli
