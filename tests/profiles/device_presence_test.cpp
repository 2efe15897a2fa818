#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/commands.h"
#include "link/link.h"
#include "profiles/device_presence.h"
#include "support/fake_transports.h"
#include "support/recording_window.h"
#include "support/virtual_keyboard.h"
#include "vkbd/model/device_model.h"

namespace tessaron::profiles {
namespace {

using link::kCmdReadDefaultKeyBlock;
using link::kCmdReadDeviceBlock;
using link::kDeviceBlockMacroCapacity;
using link::KeyboardWorker;
using link::kMacroCapacityUnit;
using tessaron::testing::RecordingWindow;
using Events = std::vector<std::string>;

constexpr uint8_t kCapacityUnits = 100;

vkbd::Memories Keyboard() {
  vkbd::Memories m = vkbd::Memories::Factory();
  m.device_block[kDeviceBlockMacroCapacity] = kCapacityUnits;
  m.macro_area.assign(kCapacityUnits * kMacroCapacityUnit, 0);
  for (size_t i = 0; i < m.default_key_block.size(); ++i) {
    m.default_key_block[i] = static_cast<uint8_t>(i * 7);
  }
  return m;
}

class DevicePresenceTest : public ::testing::Test, protected tessaron::testing::VirtualKeyboard {
 protected:
  DevicePresenceTest() : VirtualKeyboard(Keyboard()) {}

  PresenceState state;
  RecordingWindow window;
  KeyboardWorker worker;
  DevicePresence presence{state, commands, window, clock, worker};

  void SetUp() override { state.init_complete = true; }
};

TEST_F(DevicePresenceTest, CountSequences) {
  struct Case {
    const char* name;
    bool start_hidden;  // "/Start", or no keyboard when the window initialised
    std::vector<uint32_t> counts;
    Events expected;
  };
  const std::vector<Case> cases = {
      {"start with the keyboard", false, {1}, {"reload", "icon 141", "open"}},
      {"start with the keyboard and /Start", true, {1}, {"reload", "icon 141"}},
      {"start without, then attach", true, {0, 1}, {"reload", "icon 141"}},
      {"unplug while shown, then replug",
       false,
       {1, 0, 1},
       {"reload", "icon 141", "open", "close dialogs", "hide", "icon 128", "reload", "icon 141"}},
      {"same count twice", false, {1, 1}, {"reload", "icon 141", "open"}},
      {"a second keyboard is an arrival",
       true,
       {1, 2},
       {"reload", "icon 141", "reload", "icon 141"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresenceState local;
    local.init_complete = true;
    local.start_hidden = c.start_hidden;
    RecordingWindow local_window;
    DevicePresence local_presence(local, commands, local_window, clock, worker);
    for (uint32_t count : c.counts) local_presence.Handle(count);
    EXPECT_EQ(local_window.events(), c.expected);
    EXPECT_EQ(local.last_count.load(), c.counts.back());
    EXPECT_TRUE(local.start_hidden.load());
  }
}

TEST_F(DevicePresenceTest, ArrivalReadsTheKeyboardAndRemovalForgetsTheProfile) {
  state.active_profile = 1;
  const keys::KeyMap before = state.DefaultKeyMap();
  presence.Handle(1);
  const keys::KeyMap after = state.DefaultKeyMap();
  const auto wire = model.memories().default_key_block;
  EXPECT_TRUE(std::equal(wire.begin(), wire.end(), after.begin()));
  EXPECT_EQ(after[378], before[378]);
  EXPECT_EQ(after[379], before[379]);
  EXPECT_EQ(state.macro_capacity.load(), kCapacityUnits * 128u);
  EXPECT_EQ(Sent(kCmdReadDefaultKeyBlock), 7);
  EXPECT_EQ(Sent(kCmdReadDeviceBlock), 1);

  transport.ClearSent();
  presence.Handle(1);
  EXPECT_TRUE(transport.sent().empty()) << "a repeated count sends nothing";

  presence.Handle(0);
  EXPECT_EQ(state.active_profile.load(), -1);
  EXPECT_TRUE(transport.sent().empty()) << "removal asks the keyboard nothing";
}

TEST_F(DevicePresenceTest, FailedReadsKeepWhatWasThere) {
  state.start_hidden = true;
  state.macro_capacity = 4096;
  // Every attempt of the first two requests is refused.
  model.AnswerBusy(6, vkbd::DeviceModel::kStatusRefused);
  presence.Handle(1);
  EXPECT_EQ(window.events(), (Events{"message IDS_MIAN_DEFAULT_PROMPT", "reload", "icon 141"}));
  EXPECT_EQ(state.DefaultKeyMap(), keys::BuiltInDefaultKeyMap());
  EXPECT_EQ(state.macro_capacity.load(), 4096u);
}

TEST_F(DevicePresenceTest, WorkersWaitForInitialisationAndRunInOrder) {
  state.init_complete = false;
  presence.Start(1);
  presence.Start(0);
  presence.Start(1);
  // The first worker reloads, then waits for the deferred initialisation before the icon.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (window.events().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (clock.Now() < Millis{500}) std::this_thread::yield();
  EXPECT_EQ(window.events(), Events{"reload"});
  EXPECT_EQ(clock.Now().count() % 50, 0);
  state.init_complete = true;
  presence.WaitIdle();
  EXPECT_EQ(window.events(), (Events{"reload", "icon 141", "open", "close dialogs", "hide",
                                     "icon 128", "reload", "icon 141"}));
  EXPECT_EQ(state.last_count.load(), 1u);
}

}  // namespace
}  // namespace tessaron::profiles
