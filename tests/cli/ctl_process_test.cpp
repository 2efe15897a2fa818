// tessaronctl as a user runs it: through the HidServ library to the virtual keyboard daemon.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "../profiles/profile_fixture.h"
#include "cli/ctl.h"
#include "link/protocol_trace.h"
#include "profiles/profile_file.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace tessaron::cli {
namespace {

using tessaron::testing::TempFolder;

class CtlProcess : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string socket = (folder / "vkbd.sock").string();
  std::string output;

  // Runs a program with the test's environment, after the shell commands of `before`; its exit
  // code, standard output and error in `output`.
  int Run(const std::string& program, const std::string& args, const std::string& before = "") {
    const std::string command = before + "TESSARON_TRANSPORT=virtual TESSARON_VKBD_SOCKET='" +
                                socket + "' XDG_DOCUMENTS_DIR='" + folder.path().string() + "' '" +
                                program + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    output.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Ctl(const std::string& args, const std::string& before = "") {
    return Run(CTL_PATH, args, before);
  }
  std::string Quoted(const std::string& name) { return "'" + (folder / name).string() + "'"; }
};

TEST_F(CtlProcess, WithoutKeyboard) {
  EXPECT_EQ(Ctl("info"), kExitNoKeyboard);
  EXPECT_EQ(output, "tessaronctl: no keyboard found\n");

  ASSERT_EQ(profiles::WriteDefaultProfileFile(folder / "default.fwc"), Reason::kOk);
  EXPECT_EQ(Ctl("export " + Quoted("default.fwc") + " --json"), kExitOk) << output;
  EXPECT_EQ(nlohmann::json::parse(output)["macros"].size(), 0u);

  std::filesystem::resize_file(folder / "default.fwc", 100);
  EXPECT_EQ(Ctl("restore " + Quoted("default.fwc")), kExitBadFile);
  EXPECT_EQ(output.rfind("tessaronctl: wrong file format: ", 0), 0u) << output;
  EXPECT_EQ(Ctl("frobnicate"), kExitUsage);
}

// The bash completion made from the command definitions offers the commands' own words.
TEST_F(CtlProcess, BashCompletion) {
  ASSERT_EQ(Ctl("--completion bash"), kExitOk);
  std::ofstream(folder / "completion.bash") << output << R"(
complete_line() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tessaronctl; echo "${COMPREPLY[*]}"; }
complete_line tessaronctl im
complete_line tessaronctl macro s
complete_line tessaronctl lighting --b
)";
  ASSERT_EQ(Run("bash", Quoted("completion.bash")), 0) << output;
  EXPECT_EQ(output, "import\nshow\n--brightness\n");
}

TEST_F(CtlProcess, AgainstTheVirtualKeyboard) {
  const pid_t daemon = tessaron::testing::Spawn(
      VKBD_PATH, {"serve", "--socket", socket, "--state", (folder / "state.json").string()});
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(tessaron::testing::WaitUntil([&] { return std::filesystem::exists(socket); }));

  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  ASSERT_EQ(profiles::WriteProfileFile(sample, folder / "sample.fwc"), Reason::kOk);
  EXPECT_EQ(Ctl("restore " + Quoted("sample.fwc")), kExitOk) << output;
  EXPECT_EQ(Ctl("profile 1"), kExitOk) << output;
  EXPECT_EQ(Ctl("profile"), kExitOk);
  EXPECT_EQ(output, "1\n");
  EXPECT_EQ(Ctl("info"), kExitOk);
  EXPECT_NE(output.find("active profile: 1 (profile 2)\nmacro capacity: 32640 bytes\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("device: virtual keyboard at " + socket + "\n"), std::string::npos)
      << output;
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
  std::filesystem::resize_file(folder / "bad.fwc",
                               std::filesystem::file_size(folder / "bad.fwc") - 2);
  EXPECT_EQ(Ctl("restore " + Quoted("bad.fwc")), kExitBadFile);
  EXPECT_NE(output.find("bytes its header announces"), std::string::npos) << output;
  ASSERT_EQ(Run(VKBD_PATH, "dump --socket '" + socket + "'"), 0);
  EXPECT_EQ(output, before);

  ASSERT_EQ(Run(VKBD_PATH, "unplug --socket '" + socket + "'"), 0);
  EXPECT_EQ(Ctl("profile 2"), kExitNoKeyboard);
  EXPECT_EQ(tessaron::testing::Terminate(daemon), 0);
}

// Two programs writing the same keyboard at once take turns: after two restores started together
// the keyboard holds one file's configuration, never blocks of both.
TEST_F(CtlProcess, ConcurrentWritersNeverInterleave) {
  // A millisecond per reply, as a real keyboard: each restore takes long enough to overlap.
  const pid_t daemon =
      tessaron::testing::Spawn(VKBD_PATH, {"serve", "--socket", socket, "--latency-ms", "1"});
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(tessaron::testing::WaitUntil([&] { return std::filesystem::exists(socket); }));

  // Two configurations that differ in every key block written and all through the macro area.
  for (const char* name : {"a", "b"}) {
    const bool a = name[0] == 'a';
    profiles::ProfileData data;
    data.InstallDefault();
    for (int layer = 0; layer < 3; ++layer) {
      for (uint16_t key = 0x002; key <= 0x035; ++key) {
        profiles::testing::Assign(data, layer, key,
                                  a ? keys::kEntrySingleKey : keys::kEntryDisabled, a ? 0x01E : 0);
      }
    }
    auto macro = profiles::testing::SampleMacro(1, a ? u"first" : u"other", 1500, 1);
    for (int i = 0; i < 1500; ++i) macro.actions[i].delay_ms += a ? 0 : 7;
    data.macros().push_back(macro);
    ASSERT_EQ(profiles::WriteProfileFile(data, folder / (std::string(name) + ".fwc")), Reason::kOk);
  }
  auto memories = [&] {
    EXPECT_EQ(Run(VKBD_PATH, "dump --socket '" + socket + "'"), 0);
    const auto json = nlohmann::json::parse(output);
    return json["key_blocks"].get<std::string>() + json["macro_area"].get<std::string>();
  };
  ASSERT_EQ(Ctl("restore " + Quoted("a.fwc")), kExitOk) << output;
  const std::string only_a = memories();
  ASSERT_EQ(Ctl("restore " + Quoted("b.fwc")), kExitOk) << output;
  const std::string only_b = memories();
  ASSERT_NE(only_a, only_b);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string first_output, second_output;
    int first_code = -1, second_code = -1;
    const std::string command = "TESSARON_TRANSPORT=virtual TESSARON_VKBD_SOCKET='" + socket +
                                "' XDG_DOCUMENTS_DIR='" + folder.path().string() + "' '" +
                                CTL_PATH + "' restore ";
    auto run = [&](const std::string& file, std::string& text) {
      FILE* pipe = ::popen((command + Quoted(file) + " 2>&1").c_str(), "r");
      if (pipe == nullptr) return -1;
      char buffer[4096];
      while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
      const int status = ::pclose(pipe);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::thread first([&] { first_code = run("a.fwc", first_output); });
    std::thread second([&] { second_code = run("b.fwc", second_output); });
    first.join();
    second.join();
    EXPECT_EQ(first_code, kExitOk) << first_output;
    EXPECT_EQ(second_code, kExitOk) << second_output;
    const std::string after = memories();
    EXPECT_TRUE(after == only_a || after == only_b) << "the two restores were interleaved";
  }
  EXPECT_EQ(tessaron::testing::Terminate(daemon), 0);
}

// A backup that cannot be made says why, exits non-zero and leaves the folder as it was: an
// older backup at the path intact and no temporary file beside it.
TEST_F(CtlProcess, AFailedBackupSaysWhyAndLeavesNothingBehind) {
  const pid_t daemon = tessaron::testing::Spawn(
      VKBD_PATH, {"serve", "--socket", socket, "--state", (folder / "state.json").string()});
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(tessaron::testing::WaitUntil([&] { return std::filesystem::exists(socket); }));
  const auto backups = folder / "backups";
  std::filesystem::create_directory(backups);
  const std::string old = (backups / "old.fwc").string();
  ASSERT_EQ(Ctl("backup '" + old + "'"), kExitOk) << output;
  // The keyboard then holds something else, so a new backup would differ from the old one.
  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  ASSERT_EQ(profiles::WriteProfileFile(sample, folder / "sample.fwc"), Reason::kOk);
  ASSERT_EQ(Ctl("restore " + Quoted("sample.fwc")), kExitOk) << output;
  std::ofstream(backups / "not-a-folder") << "a file where the folder should be";
  auto names = [&] {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(backups))
      files.insert(entry.path().filename().string());
    return files;
  };
  auto content = [](const std::string& file) { return tessaron::testing::ReadText(file); };
  const std::set<std::string> before = names();
  const std::string old_content = content(old);
  ASSERT_GT(old_content.size(), 1024u);  // more than the file size limit below lets through

  const std::string in_file = (backups / "not-a-folder" / "new.fwc").string();
  const struct {
    const char* cause;
    std::string file;
    std::string shell;  // run before tessaronctl
    int code;
    std::string line;
  } cases[] = {
      // Root may write anywhere, but not below a file.
      {"folder not writable", in_file, "", kExitFileError,
       "cannot write " + in_file + ": Not a directory"},
      // A full disk, without one: the file size limit fails the write as a full disk does.
      {"disk full", old, "ulimit -f 1 && trap '' XFSZ && ", kExitFileError,
       "cannot write " + old + ": File too large"},
      // Gone after the first key block, while the configuration is being read.
      {"keyboard gone", old,
       "'" VKBD_PATH "' fault unplug 1 --command 07 --nth 2 --socket '" + socket + "' && ",
       kExitKeyboardFailed, "reading the keyboard's configuration failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ctl("backup '" + c.file + "'", c.shell), c.code) << c.cause << ": " << output;
    EXPECT_EQ(output, "tessaronctl: " + c.line + "\n") << c.cause;
    EXPECT_EQ(names(), before) << c.cause;
    EXPECT_TRUE(content(old) == old_content) << c.cause << ": the older backup changed";
    Run(VKBD_PATH, "plug --socket '" + socket + "'");
  }
  EXPECT_EQ(tessaron::testing::Terminate(daemon), 0);
}

// Export, import into a second keyboard, export again: the same text and the same memories,
// with the text valid against the published schema.
TEST_F(CtlProcess, ConfigurationAsTextRoundTrip) {
  const std::string socket_a = socket;
  const std::string socket_b = (folder / "vkbd-b.sock").string();
  const pid_t a = tessaron::testing::Spawn(
      VKBD_PATH, {"serve", "--socket", socket_a, "--state", (folder / "a.json").string()});
  const pid_t b = tessaron::testing::Spawn(
      VKBD_PATH, {"serve", "--socket", socket_b, "--state", (folder / "b.json").string()});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_TRUE(tessaron::testing::WaitUntil(
      [&] { return std::filesystem::exists(socket_a) && std::filesystem::exists(socket_b); }));

  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  ASSERT_EQ(profiles::WriteProfileFile(sample, folder / "sample.fwc"), Reason::kOk);
  {
    std::ofstream lighting(folder / "lighting.json");
    lighting << R"({"format": "tessaron-configuration", "version": 1,
      "macros": [{"name": "Grüße ✓", "cycles": 3, "actions": [{"key": "A", "state": "press", "delay_ms": 20},
                                                              {"key": "A", "state": "release"}]}],
      "layers": [{"entries": [{"key": "F1", "type": "macro", "macro": "Grüße ✓", "loop_count": 2}]},
                 {"entries": [{"key": "Esc", "type": "media", "media": "Mute"}]},
                 {"entries": [{"key": "Tab", "type": "editing function", "function": "Copy"}]}],
      "lighting": [{"effect": 20}, {"effect": 4, "speed": 3, "direction": "second", "colour": "ff8000"},
                   {"four_colour": "blue", "stone_random": true}],
      "key_colours": [{}, {"colours": [)";
    for (int k = 0; k < 126; ++k)
      lighting << (k ? ", " : "") << "\"" << (k % 2 ? "00ff00" : "0000ff") << "\"";
    lighting << "]}]}";
  }
  ASSERT_EQ(Ctl("import " + Quoted("lighting.json")), kExitOk) << output;

  ASSERT_EQ(Ctl("export --json"), kExitOk) << output;
  const std::string exported = output;
  std::ofstream(folder / "a-export.json") << exported;
  const auto json = nlohmann::json::parse(exported);
  EXPECT_EQ(json["macros"][0]["name"], "Grüße ✓");
  EXPECT_EQ(json["layers"][0]["entries"][0]["macro"], "Grüße ✓");
  EXPECT_EQ(json["lighting"][1]["colour"], "ff8000");
  EXPECT_EQ(json["lighting"][1]["direction"], "second");
  EXPECT_EQ(json["key_colours"][1]["colours"][1], "00ff00");
  ASSERT_EQ(Run(VKBD_PATH, "dump --socket '" + socket_a + "'"), 0);
  const std::string dump_a = output;

  socket = socket_b;
  ASSERT_EQ(Ctl("import " + Quoted("a-export.json")), kExitOk) << output;
  ASSERT_EQ(Run(VKBD_PATH, "dump --socket '" + socket_b + "'"), 0);
  const auto memories_a = nlohmann::json::parse(dump_a);
  const auto memories_b = nlohmann::json::parse(output);
  for (const auto& [memory, content] : memories_a.items())
    EXPECT_EQ(memories_b[memory], content) << memory;
  EXPECT_EQ(memories_b.size(), memories_a.size());
  ASSERT_EQ(Ctl("export --json"), kExitOk) << output;
  EXPECT_EQ(output, exported);

  // The published schema takes what export writes, and the export of a profile file too.
  ASSERT_EQ(Ctl("export --json " + Quoted("sample.fwc")), kExitOk) << output;
  std::ofstream(folder / "file-export.json") << output;
  const std::string validate =
      "-c 'import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "for name in sys.argv[2:]: jsonschema.validate(json.load(open(name)), schema, "
      "cls=jsonschema.Draft202012Validator)' '" SCHEMA_PATH "' ";
  EXPECT_EQ(Run("python3", validate + Quoted("a-export.json") + " " + Quoted("file-export.json")),
            0)
      << output;
  // ... and refuses a newer version.
  std::ofstream(folder / "future.json") << R"({"format": "tessaron-configuration", "version": 2})";
  EXPECT_NE(Run("python3", validate + Quoted("future.json")), 0) << output;

  EXPECT_EQ(tessaron::testing::Terminate(a), 0);
  EXPECT_EQ(tessaron::testing::Terminate(b), 0);
}

}  // namespace
}  // namespace tessaron::cli
