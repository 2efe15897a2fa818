#include "cli/ctl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "../profiles/profile_fixture.h"
#include "base/atomic_file.h"
#include "ctl_rig.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "link/conversation_lock.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/files.h"

namespace tessaron::cli {
namespace {

class CtlTest : public testing::CtlRig {
 protected:
  std::string SampleFile() {
    profiles::ProfileData sample;
    profiles::testing::FillSample(sample);
    const auto path = documents / "sample.fwc";
    EXPECT_EQ(profiles::WriteProfileFile(sample, path), Reason::kOk);
    return path.string();
  }
};

TEST_F(CtlTest, InfoAndProfile) {
  ASSERT_EQ(Run({"info"}), kExitOk) << err.str();
  EXPECT_EQ(out.str(),
            "keyboard: present\nactive profile: 0 (profile 1)\nmacro capacity: 32640 bytes\n"
            "effects: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 20\n");
  ASSERT_EQ(Run({"profile", "2"}), kExitOk) << err.str();
  EXPECT_EQ(model.memories().device_block[10], 2);
  ASSERT_EQ(Run({"profile"}), kExitOk);
  EXPECT_EQ(out.str(), "2\n");
  EXPECT_EQ(Run({"profile", "4"}), kExitUsage);
  EXPECT_EQ(Run({}), kExitUsage);
  EXPECT_EQ(model.memories().device_block[10], 2);
}

// The running window is told after every command that wrote to the keyboard (so that it reads
// it again), after no other.
TEST_F(CtlTest, TheWindowIsToldOfWritesOnly) {
  const std::string sample = SampleFile();
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"info"}, false},
      {{"profile"}, false},
      {{"profile", "1"}, true},
      {{"key", "1", "A"}, false},
      {{"key", "1", "A", "key", "B"}, true},
      {{"lighting"}, false},
      {{"lighting", "--brightness", "3"}, true},
      {{"colours", "1"}, false},
      {{"macro", "list"}, false},
      {{"backup", (documents / "back.fwc").string()}, false},
      {{"restore", sample}, true},
      {{"export", sample}, false},
  };
  for (const auto& [args, told] : cases) {
    int calls = 0;
    Ctl::Environment environment{documents.path(), english, out, err};
    environment.keyboard_changed = [&] { ++calls; };
    Ctl ctl(transport, clock, environment);
    EXPECT_EQ(ctl.Run(args), kExitOk) << args[0] << " " << err.str();
    EXPECT_EQ(calls, told ? 1 : 0) << args[0] << " " << args.size();
  }
  // Nothing reached the keyboard: nothing to tell.
  model.SetPlugged(false);
  int calls = 0;
  Ctl::Environment environment{documents.path(), english, out, err};
  environment.keyboard_changed = [&] { ++calls; };
  Ctl ctl(transport, clock, environment);
  EXPECT_EQ(ctl.Run({"profile", "2"}), kExitNoKeyboard);
  EXPECT_EQ(calls, 0);
}

// Another program keeps the keyboard: tessaronctl says so after a second, gives up after a
// minute (on the test's clock) and leaves the keyboard as it was.
TEST_F(CtlTest, AnotherProgramKeepsTheKeyboard) {
  struct Reachable final : link::Transport {
    link::Transport& inner;
    std::string identity;
    Reachable(link::Transport& t, std::string id) : inner(t), identity(std::move(id)) {}
    void SetSink(link::TransportSink* sink) override { inner.SetSink(sink); }
    int DeviceCount() override { return inner.DeviceCount(); }
    int WriteOne(const uint8_t* report) override { return inner.WriteOne(report); }
    void WriteBankReport(const uint8_t* report) override { inner.WriteBankReport(report); }
    std::string Identity() override { return identity; }
  } reachable(transport, "virtual " + (documents / "vkbd.sock").string());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtime != nullptr ? runtime : "";
  ::setenv("XDG_RUNTIME_DIR", documents.path().c_str(), 1);
  link::ConversationLock other(link::ConversationLock::PathFor(reachable.identity));
  ASSERT_EQ(other.Acquire(clock, Millis{1000}, Millis{0}, {}),
            link::ConversationLock::Outcome::kHeld);
  {
    Ctl ctl(reachable, clock, {documents.path(), english, out, err});
    EXPECT_EQ(ctl.Run({"profile", "2"}), kExitKeyboardFailed);
  }
  EXPECT_EQ(err.str(),
            "tessaronctl: another program is using the keyboard; waiting for it\n"
            "tessaronctl: another program kept the keyboard busy; nothing was done\n");
  EXPECT_EQ(model.memories().device_block[10], 0);
  other.Release();
  err.str("");
  Ctl ctl(reachable, clock, {documents.path(), english, out, err});
  EXPECT_EQ(ctl.Run({"profile", "2"}), kExitOk) << err.str();
  EXPECT_EQ(model.memories().device_block[10], 2);
  if (runtime != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST_F(CtlTest, InfoNamesTheKeyboardInUseAndDeviceIsAnOption) {
  // The loopback with a name, as the library gives it for a keyboard on hidraw.
  struct Named final : link::Transport {
    link::Transport& inner;
    explicit Named(link::Transport& t) : inner(t) {}
    void SetSink(link::TransportSink* sink) override { inner.SetSink(sink); }
    int DeviceCount() override { return inner.DeviceCount(); }
    int WriteOne(const uint8_t* report) override { return inner.WriteOne(report); }
    void WriteBankReport(const uint8_t* report) override { inner.WriteBankReport(report); }
    std::string DeviceName() override { return "USB 1-2: /dev/hidraw3 /dev/hidraw4"; }
  } named(transport);
  Ctl ctl(named, clock, {documents.path(), english, out, err});
  ASSERT_EQ(ctl.Run({"--device", "1-2", "info"}), kExitOk) << err.str();
  EXPECT_NE(out.str().find("keyboard: present\ndevice: USB 1-2: /dev/hidraw3 /dev/hidraw4\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(Run({"info", "--device"}), kExitUsage);
}

TEST_F(CtlTest, RestoreBackupAndExport) {
  const std::string file = SampleFile();
  ASSERT_EQ(Run({"restore", file}), kExitOk) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(model.memories().key_blocks, vkbd::Memories::Factory().key_blocks);

  const std::string back = (documents / "back.fwc").string();
  ASSERT_EQ(Run({"backup", back}), kExitOk) << err.str();
  ASSERT_EQ(Run({"export", back, "--json"}), kExitOk) << err.str();
  const auto json = nlohmann::json::parse(out.str());
  ASSERT_EQ(json["layers"].size(), 4u);
  ASSERT_EQ(json["macros"].size(), 2u);
  EXPECT_EQ(json["macros"][1]["name"], "Βήτα");
  EXPECT_EQ(json["macros"][0]["actions"][4]["key"], "V+");
  EXPECT_EQ(json["macros"][0]["actions"][4]["delay_ms"], 40);
  const auto& layer2 = json["layers"][2]["entries"];
  auto find = [&](const std::string& key) {
    for (const auto& entry : layer2) {
      if (entry["key"] == key) return entry;
    }
    return nlohmann::json();
  };
  EXPECT_EQ(find("A")["target"], "M");
  EXPECT_EQ(find("F1")["type"], "macro");
  EXPECT_EQ(find("F3")["media"], "WWW Home");
  EXPECT_EQ(find("F6")["type"], "disabled");  // the text block came back as no function
  EXPECT_TRUE(find("F5").is_null());          // the launch program came back as default
  EXPECT_TRUE(json["layers"][3]["entries"].empty());

  ASSERT_EQ(Run({"export", file}), kExitOk);
  EXPECT_NE(out.str().find("  F5: launch program program=\"/usr/bin/true\"\n"), std::string::npos)
      << out.str();
}

TEST_F(CtlTest, RefusalsSayWhyOnOneLine) {
  const std::string good = SampleFile();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(profiles::ReadProfileBytes(good, bytes), Reason::kOk);
  bytes[31] ^= 1;
  const auto bad = documents / "bad.fwc";
  ASSERT_TRUE(WriteFileAtomically(bad, bytes));
  const vkbd::Memories before = model.memories();

  EXPECT_EQ(Run({"restore", bad.string()}), kExitBadFile);
  EXPECT_EQ(err.str(),
            "tessaronctl: wrong file format: " + bad.string() + ": header checksum mismatch\n");
  EXPECT_TRUE(transport.sent().empty());
  EXPECT_EQ(Run({"export", bad.string()}), kExitBadFile);
  EXPECT_EQ(Run({"restore", (documents / "missing.fwc").string()}), kExitFileError);
  EXPECT_EQ(model.memories(), before);

  // Macros that need more space than the keyboard has.
  vkbd::Memories small = vkbd::Memories::Factory();
  small.device_block[11] = 1;
  small.macro_area.assign(128, 0);
  model.SetMemories(small);
  profiles::ProfileData big;
  big.macros() = {profiles::testing::SampleMacro(1, u"big", 100, 1)};
  ASSERT_EQ(profiles::WriteProfileFile(big, documents / "big.fwc"), Reason::kOk);
  EXPECT_EQ(Run({"restore", (documents / "big.fwc").string()}), kExitKeyboardFailed);
  EXPECT_EQ(err.str(),
            "tessaronctl: the macros need more than the keyboard's 128 bytes of macro space\n");
  EXPECT_EQ(model.memories(), small);

  model.SetPlugged(false);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info"}, {"restore", good}, {"backup", good}, {"profile", "1"}}) {
    EXPECT_EQ(Run(args), kExitNoKeyboard) << args[0];
    EXPECT_EQ(err.str(), "tessaronctl: no keyboard found\n") << args[0];
  }
  EXPECT_EQ(model.memories(), small);
}

// The follow rules are a settings file; the keyboard is not needed and not touched.
TEST_F(CtlTest, RulesAreListedAndChangedInTheirFile) {
  const auto file = documents / "config" / "focus-rules.ini";
  auto text = [&file] { return tessaron::testing::ReadText(file); };
  auto rules = [&](std::vector<std::string> args) {
    out.str("");
    err.str("");
    Ctl ctl(transport, clock, {documents.path(), english, out, err, false, file});
    return ctl.Run(args);
  };
  transport.ClearSent();
  ASSERT_EQ(rules({"rules", "add", "firefox", "2"}), kExitOk) << err.str();
  ASSERT_EQ(rules({"rules", "add", "steam_app_570", "default"}), kExitOk);
  ASSERT_EQ(rules({"rules", "add", "FIREFOX", "3"}), kExitOk);  // the same application
  ASSERT_EQ(rules({"rules", "otherwise", "1"}), kExitOk);
  ASSERT_EQ(rules({"rules", "on"}), kExitOk);
  ASSERT_EQ(rules({"rules", "list"}), kExitOk);
  EXPECT_EQ(out.str(),
            "following the application in front: on\nfirefox: 3\nsteam_app_570: default\n"
            "otherwise: 1\n");
  ASSERT_EQ(rules({"rules", "remove", "steam_app_570"}), kExitOk);
  ASSERT_EQ(rules({"rules", "list", "--json"}), kExitOk);
  EXPECT_EQ(nlohmann::json::parse(out.str()),
            nlohmann::json::parse(R"({"enabled":true,"otherwise":"1",
                                      "rules":[{"application":"firefox","profile":"3"}]})"));

  const struct {
    std::vector<std::string> args;
    int code;
    const char* line;
  } bad[] = {
      {{"rules", "add", "a=b", "1"}, kExitUsage, "not an application name: \"a=b\""},
      {{"rules", "add", "mpv", "4"}, kExitUsage, "the profile is 1, 2, 3 or default, not \"4\""},
      {{"rules", "add", "mpv", "none"}, kExitUsage, "the profile is 1, 2, 3 or default, not"},
      {{"rules", "otherwise", "0"}, kExitUsage, "the profile is 1, 2, 3 or default or none"},
      {{"rules", "remove", "mpv"}, kExitUsage, "no rule for \"mpv\""},
      {{"rules"}, kExitUsage, ""},
  };
  const std::string before = text();
  for (const auto& c : bad) {
    EXPECT_EQ(rules(c.args), c.code) << c.args.back();
    const std::string line = err.str();
    EXPECT_EQ(line.rfind("tessaronctl: " + std::string(c.line), 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
  EXPECT_EQ(text(), before);
  EXPECT_TRUE(transport.sent().empty());

  // A broken file is named with its line and left for its owner to mend.
  ASSERT_TRUE(WriteFileAtomically(file, std::string_view("[rules]\nfirefox=7\n")));
  EXPECT_EQ(rules({"rules", "on"}), kExitBadFile);
  EXPECT_NE(err.str().find("focus-rules.ini: line 2: the profile of firefox"), std::string::npos)
      << err.str();
  EXPECT_EQ(text(), "[rules]\nfirefox=7\n");
}

TEST_F(CtlTest, AnUnreadableDefaultKeyMapFailsUnlessTheBuiltInOneIsAskedFor) {
  auto fail_default_map = [&] {
    model.AimFault({vkbd::DeviceModel::FaultKind::kBusy, link::kCmdReadDefaultKeyBlock, 1, 3});
  };
  const auto file = documents / "backup.fwc";
  fail_default_map();
  EXPECT_EQ(Run({"backup", file.string()}), kExitKeyboardFailed);
  EXPECT_EQ(err.str(),
            "tessaronctl: the keyboard's default key map cannot be read (--builtin-key-map uses "
            "the built-in one in its place)\n");
  EXPECT_FALSE(std::filesystem::exists(file));

  model.ClearFaults();
  fail_default_map();
  EXPECT_EQ(Run({"--builtin-key-map", "backup", file.string()}), kExitOk) << err.str();
  EXPECT_EQ(err.str(),
            "tessaronctl: the keyboard's default key map cannot be read; the built-in one stands "
            "in for it\n");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace tessaron::cli
