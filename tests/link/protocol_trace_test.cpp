// Protocol traces: what a recording holds, and traces played back as the keyboard. The traces in
// traces/ were recorded from the virtual keyboard; TESSARON_WRITE_TRACES=1 records them afresh
// (after a deliberate protocol change).
#include "link/protocol_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../profiles/profile_fixture.h"
#include "base/result.h"
#include "keys/default_key_map.h"
#include "keys/english_texts.h"
#include "lighting/lighting.h"
#include "link/commands.h"
#include "link/link.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"

using enum tessaron::Reason;

namespace tessaron::link {
namespace {

using tessaron::testing::TempFolder;
using Kind = TraceEvent::Kind;

TEST(ProtocolTrace, LinesReadBackAsWrittenAndBadLinesSayWhere) {
  const std::vector<TraceEvent> events = {
      {Kind::kCount, 0, {}, 1},
      {Kind::kOut, 12, {0x04, 0xC3, 0x3C, 0x03}, 0},
      {Kind::kIn, 14, {0x04, 0x00}, 0},
      {Kind::kConsumer, 900, {}, 0x0402},
      {Kind::kBank, 950, {0x05, 0x03}, 0},
      {Kind::kDrained, 990, {}, 2},
  };
  std::ostringstream out;
  out << kTraceHeader << "\n";
  for (const TraceEvent& e : events) out << FormatTraceEvent(e) << "\n";
  EXPECT_NE(out.str().find("\n900 consumer 0402\n"), std::string::npos) << out.str();
  std::istringstream in(out.str());
  std::vector<TraceEvent> read;
  std::string error;
  ASSERT_TRUE(ParseTrace(in, read, &error)) << error;
  ASSERT_EQ(read.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(read[i].kind, events[i].kind);
    EXPECT_EQ(read[i].time_ms, events[i].time_ms);
    EXPECT_EQ(read[i].bytes, events[i].bytes);
    EXPECT_EQ(read[i].value, events[i].value);
  }

  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{{"# header\n12 out 04 zz\n", "line 2: byte \"zz\""},
                                         {"12 sideways 04\n", "line 1: unknown kind"},
                                         {"out 04\n", "line 1: time and kind"},
                                         {"1 in\n", "line 1: no bytes"},
                                         {"1 in 4\n", "line 1: byte \"4\""},
                                         {"1 count 1 2\n", "line 1: one number"},
                                         {"1 consumer 10000x\n", "line 1: one number"}}) {
    SCOPED_TRACE(c.text);
    std::istringstream bad(c.text);
    std::vector<TraceEvent> ignored;
    EXPECT_FALSE(ParseTrace(bad, ignored, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The three recordings: the read when the keyboard arrives, a Restore, a lighting change.
void StartRead(Link& link, const std::filesystem::path& folder) {
  CommandSet commands(link);
  keys::KeyMap default_map = keys::BuiltInDefaultKeyMap();
  uint8_t map[keys::kKeyMapWireSize];
  if (commands.ReadDefaultKeyBlock(map) == kOk)
    std::copy(std::begin(map), std::end(map), default_map.begin());
  uint8_t block[kDeviceBlockSize] = {};
  ASSERT_EQ(commands.ReadDeviceBlock(block), kOk);
  testing::ScriptedPrompter prompter;
  keys::EnglishTextSource texts;
  const profiles::KeyboardContext context{commands, default_map,
                                          block[kDeviceBlockMacroCapacity] * kMacroCapacityUnit,
                                          prompter, texts};
  profiles::ProfileData working;
  EXPECT_TRUE(profiles::LoadKeyboardConfiguration(context, working, folder).from_keyboard);
  lighting::Lighting lighting(
      commands, [] { return 0; }, folder / "wskb.ini", (folder / "User_").string());
  EXPECT_EQ(lighting.ReadFull(), kOk);
}

void Restore(Link& link, const std::filesystem::path& folder) {
  CommandSet commands(link);
  keys::KeyMap default_map = keys::BuiltInDefaultKeyMap();
  uint8_t block[kDeviceBlockSize] = {};
  ASSERT_EQ(commands.ReadDeviceBlock(block), kOk);
  testing::ScriptedPrompter prompter;
  keys::EnglishTextSource texts;
  const profiles::KeyboardContext context{commands, default_map,
                                          block[kDeviceBlockMacroCapacity] * kMacroCapacityUnit,
                                          prompter, texts};
  profiles::ProfileData sample;
  profiles::testing::FillSample(sample);
  ASSERT_EQ(profiles::WriteProfileFile(sample, folder / "sample.fwc"), Reason::kOk);
  profiles::ProfileData working, download;
  EXPECT_EQ(profiles::RestoreProfileFile(context, working, download, folder / "sample.fwc", folder)
                .result,
            profiles::RestoreResult::kDone);
}

void LightingChange(Link& link, const std::filesystem::path& folder) {
  CommandSet commands(link);
  lighting::Lighting lighting(
      commands, [] { return 1; }, folder / "wskb.ini", (folder / "User_").string());
  ASSERT_EQ(lighting.ReadQuick(), Reason::kOk);
  lighting.SetBrightness(10);
  lighting.SetSpeed(3);
  lighting.SelectEffect(2);
}

struct Scenario {
  const char* file;
  void (*run)(Link&, const std::filesystem::path&);
};
const Scenario kScenarios[] = {{"start-read.trace", &StartRead},
                               {"restore.trace", &Restore},
                               {"lighting-change.trace", &LightingChange}};

const std::filesystem::path kTraces = TRACES_DIR;

TEST(ProtocolTrace, RecordedFromTheVirtualKeyboardAndPlayedBack) {
  const bool write = std::getenv("TESSARON_WRITE_TRACES") != nullptr;
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.file);
    // Recorded now, against the virtual keyboard's model with a clock that moves only when waited
    // on.
    std::string recorded;
    {
      TempFolder folder;
      vkbd::DeviceModel model;
      testing::LoopbackTransport keyboard(model);
      ManualClock clock;
      auto out = std::make_unique<std::ostringstream>();
      std::ostringstream* text = out.get();
      TracingTransport traced(keyboard, clock, std::move(out));
      Link link(traced, clock);
      s.run(link, folder.path());
      recorded = text->str();
    }
    if (write) std::ofstream(kTraces / s.file, std::ios::binary) << recorded;

    // The committed recording, played back as the keyboard to the same code.
    std::ifstream file(kTraces / s.file);
    ASSERT_TRUE(file) << "missing trace: run with TESSARON_WRITE_TRACES=1";
    std::vector<TraceEvent> events;
    std::string error;
    ASSERT_TRUE(ParseTrace(file, events, &error)) << error;
    ReplayTransport replay(events);
    const size_t requests = replay.remaining();
    EXPECT_GT(requests, 2u);
    {
      TempFolder folder;
      ManualClock clock;
      Link link(replay, clock);
      s.run(link, folder.path());
    }
    EXPECT_EQ(replay.mismatch(), "");
    EXPECT_EQ(replay.remaining(), 0u) << "of " << requests << " requests";
  }
}

TEST(ProtocolTrace, RecordingStartsAndStopsOnRequest) {
  TempFolder folder;
  vkbd::DeviceModel model;
  testing::LoopbackTransport keyboard(model);
  ManualClock clock;
  TracingTransport traced(keyboard, clock, nullptr);
  Link link(traced, clock);
  CommandSet commands(link);
  uint8_t block[kDeviceBlockSize] = {};
  auto read = [&](size_t times) {
    for (size_t i = 0; i < times; ++i) ASSERT_EQ(commands.ReadDeviceBlock(block), kOk);
  };
  auto events = [&](const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<TraceEvent> parsed;
    EXPECT_TRUE(ParseTrace(in, parsed));
    return parsed;
  };
  EXPECT_FALSE(traced.recording());
  read(1);
  ASSERT_TRUE(traced.RecordTo((folder / "one.txt").string()));
  EXPECT_TRUE(traced.recording());
  read(2);
  ASSERT_TRUE(traced.RecordTo((folder / "two.txt").string()));
  read(1);
  ASSERT_TRUE(traced.RecordTo(""));
  EXPECT_FALSE(traced.recording());
  read(1);
  // Each file starts with the count it found, then one request and its reply per read.
  EXPECT_EQ(events(folder / "one.txt").size(), 1u + 2 * 2);
  const auto two = events(folder / "two.txt");
  ASSERT_EQ(two.size(), 1u + 2);
  EXPECT_EQ(two[0].kind, Kind::kCount);
  EXPECT_FALSE(traced.RecordTo((folder / "missing" / "three.txt").string()));
  EXPECT_FALSE(traced.recording());
}

TEST(ProtocolTrace, APlaybackTellsTheFirstRequestThatDiffers) {
  std::ifstream file(kTraces / "lighting-change.trace");
  std::vector<TraceEvent> events;
  ASSERT_TRUE(ParseTrace(file, events));
  ReplayTransport replay(events);
  ManualClock clock;
  Link link(replay, clock);
  CommandSet commands(link);
  uint8_t block[kDeviceBlockSize] = {};
  ASSERT_EQ(commands.ReadDeviceBlock(block), kOk) << replay.mismatch();
  // The trace reads the lighting records next; the default key block is not what it reads.
  uint8_t map[keys::kKeyMapWireSize] = {};
  EXPECT_EQ(commands.ReadDefaultKeyBlock(map), kSendRefused);
  EXPECT_EQ(replay.mismatch().rfind("request 2 differs from the trace's:\n  trace 04", 0), 0u)
      << replay.mismatch();
}

}  // namespace
}  // namespace tessaron::link
