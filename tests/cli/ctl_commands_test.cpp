// The settings commands of tessaronctl against the virtual keyboard's device model.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "cli/ctl.h"
#include "ctl_rig.h"
#include "keys/english_texts.h"
#include "support/fake_transports.h"

namespace tessaron::cli {
namespace {

class CtlCommands : public testing::CtlRig {
 protected:
  nlohmann::json Json(std::vector<std::string> args) {
    args.push_back("--json");
    EXPECT_EQ(Run(args), kExitOk) << err.str();
    return nlohmann::json::parse(out.str());
  }
};

TEST_F(CtlCommands, KeysAndMacrosReadBackAsSet) {
  ASSERT_EQ(Run({"macro", "add", "Hello", "press:Shift", "H", "release:Shift", "50ms", "I",
                 "--cycles", "2"}),
            kExitOk)
      << err.str();
  ASSERT_EQ(Run({"key", "2", "F1", "macro", "Hello"}), kExitOk) << err.str();
  ASSERT_EQ(Run({"key", "1", "A", "key", "M"}), kExitOk) << err.str();
  ASSERT_EQ(Run({"key", "3", "Esc", "media", "Mute"}), kExitOk) << err.str();
  ASSERT_EQ(Run({"key", "3", "Tab", "function", "Copy"}), kExitOk) << err.str();

  ASSERT_EQ(Run({"key", "1", "A"}), kExitOk);
  EXPECT_EQ(out.str(), "A: single key target=\"M\"\n");
  ASSERT_EQ(Run({"key", "1", "B"}), kExitOk);
  EXPECT_EQ(out.str(), "B: default\n");
  const auto f1 = Json({"key", "2", "F1"});
  EXPECT_EQ(f1["macro"], "Hello");
  EXPECT_EQ(Json({"key", "3", "Esc"})["media"], "Mute");
  EXPECT_EQ(Json({"key", "3", "Tab"})["function"], "Copy");

  const auto list = Json({"macro", "list"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["cycles"], 2);
  ASSERT_EQ(Run({"macro", "show", "Hello"}), kExitOk);
  EXPECT_EQ(
      out.str(),
      "macro 1 \"Hello\", cycles 2, 6 actions\n  press Shift, then 0 ms\n  press H, then 0 ms\n"
      "  release H, then 0 ms\n  release Shift, then 50 ms\n  press I, then 0 ms\n"
      "  release I, then 0 ms\n");

  // A macro a key uses stays; once the key is reset it can go.
  EXPECT_EQ(Run({"macro", "remove", "Hello"}), kExitUsage);
  EXPECT_EQ(err.str(),
            "tessaronctl: macro 'Hello' is assigned to F1 in profile 2; assign that key something "
            "else first\n");
  ASSERT_EQ(Run({"key", "2", "F1", "default"}), kExitOk) << err.str();
  ASSERT_EQ(Run({"macro", "remove", "1"}), kExitOk) << err.str();
  EXPECT_TRUE(Json({"macro", "list"}).empty());
  EXPECT_EQ(Json({"key", "1", "A"})["target"], "M");  // the other keys are as they were
}

TEST_F(CtlCommands, LightingAndColours) {
  ASSERT_EQ(Run({"lighting", "4", "--profile", "2", "--colour", "ff8000", "--speed", "3",
                 "--brightness", "10", "--direction", "second"}),
            kExitOk)
      << err.str();
  const auto& settings = model.memories().settings;
  EXPECT_EQ(settings[42 + 0], 4);
  EXPECT_EQ(settings[42 + 1], 10);
  EXPECT_EQ(settings[42 + 2], 3);
  EXPECT_EQ(settings[42 + 3], 0);
  EXPECT_EQ(settings[42 + 4], 0);  // the colour chosen is shown, not the colour cycle
  EXPECT_EQ(settings[42 + 5], 0xff);
  EXPECT_EQ(settings[42 + 6], 0x80);
  const auto record = Json({"lighting", "--profile", "2"});
  EXPECT_EQ(record["effect"], 4);
  EXPECT_EQ(record["colour"], "ff8000");
  // Without --profile: the active one.
  ASSERT_EQ(Run({"profile", "1"}), kExitOk);
  EXPECT_EQ(Json({"lighting"})["effect"], 4);
  EXPECT_EQ(Json({"profile"})["active_profile"], 1);

  nlohmann::json set = {{"colours", nlohmann::json::array()}};
  for (int k = 0; k < 126; ++k) set["colours"].push_back(k == 5 ? "123456" : "000000");
  std::ofstream(documents / "colours.json") << set.dump();
  ASSERT_EQ(Run({"colours", "3", (documents / "colours.json").string()}), kExitOk) << err.str();
  EXPECT_EQ(model.memories().key_colours[2 * 512 + 15], 0x12);
  EXPECT_EQ(model.memories().key_colours[2 * 512 + 17], 0x56);
  EXPECT_EQ(Json({"colours", "3"})["colours"][5], "123456");
  EXPECT_EQ(Json({"info"})["effects"].size(), 19u);
}

TEST_F(CtlCommands, BadInputIsOneLineAndWritesNothing) {
  std::ofstream(documents / "short.json") << R"({"colours": ["000000"]})";
  std::ofstream(documents / "broken.json") << "{\n  \"colours\": [,\n";
  const std::string short_file = (documents / "short.json").string();
  const std::string broken_file = (documents / "broken.json").string();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string line;
  } cases[] = {
      {{"key", "1", "Nope", "disabled"}, kExitUsage, "no key named 'Nope'"},
      {{"key", "1", "A", "key", "Nope"}, kExitUsage, "no key named 'Nope'"},
      {{"key", "1", "A", "macro", "Reload"}, kExitUsage, "no macro named 'Reload'"},
      {{"key", "1", "A", "macro", "7"}, kExitUsage, "no macro with id 7"},
      {{"key", "1", "A", "media", "Louder"}, kExitUsage, ""},
      {{"key", "1", "A", "jump"},
       kExitUsage,
       "no action 'jump' (default, disabled, key TARGET, macro NAME|ID, stop-macro, media NAME, "
       "function NAME)"},
      {{"key", "1", "A", "key"}, kExitUsage, "'key' takes one value"},
      {{"key", "1", "F5", "program", "/bin/true"},
       kExitUsage,
       "the keyboard holds no launch-program or text assignments; the window keeps them in its "
       "files"},
      {{"key", "4", "A"},
       kExitUsage,
       "PROFILE: Value 4 not in range 1 to 3 (tessaronctl --help tells more)"},
      {{"macro", "add", "X", "50ms", "A"}, kExitUsage, "a delay (50ms) follows an action"},
      {{"macro", "add", "X", "A", "50000ms"}, kExitUsage, "must be 0 to 40000"},
      {{"macro", "add", "X", "press:Nope"}, kExitUsage, "no key named 'Nope'"},
      {{"macro", "show", "Nope"}, kExitUsage, "no macro named 'Nope'"},
      {{"macro", "remove", "Nope"}, kExitUsage, "no macro named 'Nope'"},
      {{"lighting", "19"}, kExitUsage, "the keyboard offers no effect 19"},
      {{"lighting", "--colour", "red"}, kExitUsage, "not a colour 'RRGGBB': 'red'"},
      {{"lighting", "--speed", "25"},
       kExitUsage,
       "--speed: Value 25 not in range 0 to 24 (tessaronctl --help tells more)"},
      {{"lighting", "--direction", "up"}, kExitUsage, ""},
      {{"colours", "1", short_file}, kExitUsage, "expected an array of 126 colours"},
      {{"colours", "1", broken_file},
       kExitBadFile,
       broken_file + ":2:15: not valid JSON: unexpected ','; expected '[', '{', or a literal"},
      {{"colours", "1", (documents / "missing.json").string()},
       kExitFileError,
       "cannot read " + (documents / "missing.json").string()},
  };
  const vkbd::Memories before = model.memories();
  for (const auto& c : cases) {
    transport.ClearSent();
    EXPECT_EQ(Run(c.args), c.code) << c.args[0] << " " << c.args[1];
    if (!c.line.empty()) {
      EXPECT_EQ(err.str(), "tessaronctl: " + c.line + "\n") << c.args[0] << " " << c.args[1];
    }
    const std::string line = err.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(model.memories(), before) << c.args[0] << " " << c.args[1];
  }

  // In the default profile there is no lighting to change unless a profile is named.
  ASSERT_EQ(Run({"profile", "3"}), kExitOk);
  EXPECT_EQ(Run({"lighting", "4"}), kExitUsage);
  EXPECT_EQ(err.str(),
            "tessaronctl: the keyboard is in its default profile, which has no lighting settings; "
            "give --profile 1, 2 or 3\n");
  model.SetPlugged(false);
  EXPECT_EQ(Run({"macro", "list"}), kExitNoKeyboard);
}

}  // namespace
}  // namespace tessaron::cli
