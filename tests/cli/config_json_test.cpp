#include "cli/config_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "../profiles/profile_fixture.h"
#include "cli/ctl.h"
#include "keys/english_texts.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/temp_folder.h"

namespace tessaron::cli {
namespace {

using tessaron::testing::TempFolder;

// A keyboard as an owner leaves it: the sample configuration restored, lighting changed in every
// profile (including bytes outside the named values' usual range) and per-key colours painted.
vkbd::Memories ConfiguredKeyboard(const std::filesystem::path& folder, const TextSource& texts) {
  vkbd::DeviceModel model;
  tessaron::testing::LoopbackTransport transport{model};
  ManualClock clock;
  std::ostringstream out, err;
  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  EXPECT_EQ(profiles::WriteProfileFile(sample, folder / "sample.fwc"), Reason::kOk);
  Ctl ctl(transport, clock, {folder, texts, out, err});
  EXPECT_EQ(ctl.Run({"restore", (folder / "sample.fwc").string()}), kExitOk) << err.str();
  vkbd::Memories memories = model.memories();
  auto* settings = memories.settings.data();
  settings[0 * 42 + 0] = 20;     // user modes
  settings[1 * 42 + 0] = 5;      // effect
  settings[1 * 42 + 1] = 24;     // brightness
  settings[1 * 42 + 4] = 1;      // multicolour as the window writes it
  settings[1 * 42 + 5] = 0x12;   // colour
  settings[2 * 42 + 3] = 0x00;   // second direction
  settings[2 * 42 + 8] = 7;      // a four-colour choice the window never makes
  settings[2 * 42 + 28] = 1;     // random stone colour
  settings[2 * 42 + 40] = 0x34;  // the kept word
  settings[2 * 42 + 41] = 0x12;
  // The 126 colours of each profile; what follows them in a slot is padding no program writes.
  for (size_t p = 0; p < 3; ++p) {
    for (size_t i = 0; i < kKeyColourBytes; ++i)
      memories.key_colours[p * 512 + i] = static_cast<uint8_t>(i * 7 + p);
  }
  return memories;
}

void ExpectSameMemories(const vkbd::Memories& got, const vkbd::Memories& want) {
  EXPECT_EQ(got.device_block, want.device_block);
  EXPECT_EQ(got.settings, want.settings);
  EXPECT_EQ(got.key_blocks, want.key_blocks);
  EXPECT_EQ(got.macro_area, want.macro_area);
  EXPECT_EQ(got.key_colours, want.key_colours);
  EXPECT_EQ(got, want);
}

class ConfigJsonTest : public ::testing::Test {
 protected:
  keys::EnglishTextSource english;
  TempFolder folder;
  ManualClock clock;
  std::ostringstream out;
  std::ostringstream err;

  int Run(vkbd::DeviceModel& model, std::vector<std::string> args, bool progress = false) {
    tessaron::testing::LoopbackTransport transport{model};
    out.str("");
    err.str("");
    Ctl ctl(transport, clock, {folder.path(), english, out, err, progress});
    return ctl.Run(args);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
    return (folder / name).string();
  }
};

TEST_F(ConfigJsonTest, KeyboardToTextToAnotherKeyboardIsExact) {
  vkbd::DeviceModel source;
  source.SetMemories(ConfiguredKeyboard(folder.path(), english));
  ASSERT_EQ(Run(source, {"export", "--json"}), kExitOk) << err.str();
  const std::string exported = out.str();
  ASSERT_NE(exported.find("\"lighting\""), std::string::npos);
  ASSERT_NE(exported.find("\"Βήτα\""), std::string::npos);
  const std::string file = Write("keyboard.json", exported);

  vkbd::DeviceModel target;
  ASSERT_EQ(Run(target, {"import", file}, true), kExitOk) << err.str();
  EXPECT_EQ(out.str(), "imported " + file + "\n");
  EXPECT_EQ(err.str().substr(err.str().size() - 5), "100%\n") << err.str();
  ExpectSameMemories(target.memories(), source.memories());

  ASSERT_EQ(Run(target, {"export", "--json"}), kExitOk) << err.str();
  EXPECT_EQ(out.str(), exported);
  // Importing into the keyboard it came from changes nothing.
  const vkbd::Memories before = source.memories();
  ASSERT_EQ(Run(source, {"import", file}), kExitOk) << err.str();
  ExpectSameMemories(source.memories(), before);
}

// A profile file holds what the keyboard cannot (launch programs, texts, the default layer):
// its text form must still carry every entry type back exactly.
TEST_F(ConfigJsonTest, FileToTextToConfigurationIsExact) {
  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  const std::string text = ExportJson(sample, english);
  Configuration parsed;
  const auto errors = ParseConfiguration(text, english, parsed);
  ASSERT_TRUE(errors.empty()) << FormatError(errors.front());
  EXPECT_EQ(ExportJson(*parsed.data, english), text);
  for (int index = 0; index < keys::kEntryCount; ++index) {
    EXPECT_EQ(parsed.data->entry(index), sample.entry(index)) << index;
  }
  ASSERT_EQ(parsed.data->macros().size(), sample.macros().size());
  for (size_t i = 0; i < sample.macros().size(); ++i) {
    EXPECT_EQ(
        std::memcmp(&parsed.data->macros()[i], &sample.macros()[i], sizeof(macros::MacroRecord)), 0)
        << i;
  }
  for (int index = 0; index < keys::kEntryCount; ++index) {
    EXPECT_EQ(parsed.data->slot(index).text, sample.slot(index).text) << index;
  }
  EXPECT_FALSE(parsed.lighting[0][0].has_value());
  EXPECT_FALSE(parsed.key_colours[0].has_value());
}

TEST_F(ConfigJsonTest, EveryErrorSaysWhereAndWhat) {
  const std::string head = R"({"format": "tessaron-configuration", "version": 1, )";
  const struct {
    std::string text;
    std::vector<std::string> errors;
  } cases[] = {
      {head + R"("macros": [{"name": "Hello"}],
 "layers": [{}, {"entries": [{"key": "F5", "type": "macro", "macro": "Reload"}]}]})",
       {"2:70: layers[1].entries[0].macro: no macro named 'Reload'"}},
      {"{\n  \"version\": 1,\n  \"layers\": [,]\n}",
       {"3:14: not valid JSON: unexpected ','; expected '[', '{', or a literal"}},
      {R"({"version": 2, "format": "tessaron-configuration", "future": {}})",
       {"1:13: version: this file has format version 2; this tessaronctl reads version 1 and "
        "older: use a newer tessaronctl"}},
      {R"({"format": "tessaron-configuration"})", {"1:1: missing 'version'"}},
      {head + R"("version": 1})", {"1:52: version: given twice"}},
      {head + R"("layer": []})", {"1:61: layer: unknown member 'layer'"}},
      {head + R"("layers": [{"entries": [{"key": "A", "type": "single key", "target": "Q2"},
   {"key": "B", "type": "single key", "target": "C", "target_code": "0x030"},
   {"entry": 30, "key": "B", "type": "disabled"},
   {"key": "Esc", "type": "media", "media": "Louder"},
   {"key": "Esc", "type": "disabled", "text": "x"}]}]})",
       {"1:121: layers[0].entries[0].target: no key named 'Q2'",
        "2:49: layers[0].entries[1].target: key code 0x030 is 'B', not 'C'",
        "3:25: layers[0].entries[2].key: entry 30 is 'A', not 'B'",
        "4:45: layers[0].entries[3].media: no media function named 'Louder' ('Media Player', "
        "'Play/Pause', 'Stop Play', 'Prev Track', 'Next Track', 'V-', 'V+', 'Mute', 'WWW Home', "
        "'WWW Refresh', 'WWW Stop', 'WWW Back', 'WWW Forward', 'WWW Favorite', 'WWW Search', "
        "'My PC', 'Calc', 'Mail')",
        "5:4: layers[0].entries[4]: key 'Esc' is assigned twice in this layer",
        "5:47: layers[0].entries[4].text: does not belong to a 'disabled' entry"}},
      {head +
           R"("macros": [{"id": 1, "actions": [{"key": "A", "state": "down", "delay_ms": 40001}]},
  {"id": 1, "name": 7}]})",
       {"1:107: macros[0].actions[0].state: must be 'press' or 'release', not 'down'",
        "1:127: macros[0].actions[0].delay_ms: must be 0 to 40000",
        "2:10: macros[1].id: another macro has id 1", "2:21: macros[1].name: expected a string"}},
      {head + R"("lighting": [{"brightness": 25, "colour": "12345g", "direction": "left"}],
 "key_colours": [{"colours": ["000000"]}]})",
       {"1:80: lighting[0].brightness: must be 0 to 24",
        "1:94: lighting[0].colour: not a colour 'RRGGBB': '12345g'",
        "1:117: lighting[0].direction: must be one of 'first', 'second' or a number 0 to 255",
        "2:30: key_colours[0].colours: expected an array of 126 colours"}},
      {std::string(40, '[') + std::string(40, ']'), {"1:33: nested deeper than 32 levels"}},
      // Found by fuzzing: a number no double holds ended the program.
      {head + "\n \"layers\": -1e1111}", {"2:12: not valid JSON: number out of range '-1e1111'"}},
  };
  for (const auto& c : cases) {
    Configuration parsed;
    std::vector<std::string> got;
    for (const ConfigError& error : ParseConfiguration(c.text, english, parsed))
      got.push_back(FormatError(error));
    EXPECT_EQ(got, c.errors) << c.text;
  }
}

TEST_F(ConfigJsonTest, NothingIsWrittenUnlessTheWholeFileIsGood) {
  vkbd::DeviceModel model;
  const vkbd::Memories factory = model.memories();
  // Good keys and macros, but an effect this keyboard does not offer.
  const std::string file =
      Write("effect.json", R"({"format": "tessaron-configuration", "version": 1,
  "layers": [{"entries": [{"key": "A", "type": "disabled"}]}],
  "lighting": [{}, {"effect": 19}]})");
  EXPECT_EQ(Run(model, {"import", file}), kExitBadFile);
  EXPECT_EQ(err.str(), "tessaronctl: " + file +
                           ":3:31: lighting[1].effect: the keyboard offers no effect 19\n");
  EXPECT_EQ(model.memories(), factory);

  const std::string bad = Write("bad.json", "{\"version\": 1, \"layers\": 3}");
  EXPECT_EQ(Run(model, {"import", bad}), kExitBadFile);
  EXPECT_EQ(err.str(), "tessaronctl: " + bad +
                           ":1:1: missing 'format' (\"tessaron-configuration\")\n"
                           "tessaronctl: " +
                           bad + ":1:26: layers: expected an array\n");
  EXPECT_EQ(Run(model, {"import", (folder / "missing.json").string()}), kExitFileError);

  // Macros beyond the keyboard's space are refused before anything is sent.
  vkbd::Memories small = factory;
  small.device_block[11] = 1;
  small.macro_area.assign(128, 0);
  model.SetMemories(small);
  const std::string big = Write(
      "big.json", R"({"format": "tessaron-configuration", "version": 1,
    "macros": [{"actions": [)" +
                      [] {
                        std::string actions;
                        for (int i = 0; i < 40; ++i)
                          actions +=
                              std::string(i ? "," : "") + R"({"key": "A", "state": "press"})";
                        return actions;
                      }() +
                      "]}]}");
  EXPECT_EQ(Run(model, {"import", big}), kExitKeyboardFailed);
  EXPECT_EQ(err.str(),
            "tessaronctl: the macros need more than the keyboard's 128 bytes of macro space\n");
  EXPECT_EQ(model.memories(), small);

  model.SetPlugged(false);
  EXPECT_EQ(Run(model, {"import", big}), kExitNoKeyboard);
}

}  // namespace
}  // namespace tessaron::cli
