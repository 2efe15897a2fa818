// The program's link through the loaded HidServ library to a running tessaron-vkbd daemon.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "link/commands.h"
#include "link/hidserv_transport.h"
#include "link/link.h"
#include "link/link_events.h"
#include "profiles/device_presence.h"
#include "support/process.h"
#include "support/recording_window.h"
#include "support/temp_folder.h"

using enum tessaron::Reason;

namespace tessaron {
namespace {

using testing::RecordingWindow;
using testing::RunProgram;
using testing::WaitUntil;

bool Has(const RecordingWindow& window, const std::string& event) {
  const auto events = window.events();
  return std::find(events.begin(), events.end(), event) != events.end();
}

TEST(VirtualKeyboardTest, TransactionsCodesAndPresenceThroughTheDaemon) {
  const testing::TempFolder dir("tessaron-e2e");
  const std::string socket = (dir / "vkbd.sock").string();
  const std::string state_file = (dir / "state.json").string();
  setenv("TESSARON_TRANSPORT", "virtual", 1);
  setenv("TESSARON_VKBD_SOCKET", socket.c_str(), 1);

  link::LinkState link_state;
  auto transport = link::HidServTransport::Load(link_state, HIDSERV_PATH);
  ASSERT_NE(transport, nullptr);
  link::Link link(*transport, SystemClock::Instance());
  link::CommandSet commands(link);
  RecordingWindow window;
  profiles::PresenceState presence_state;
  presence_state.init_complete = true;
  presence_state.start_hidden = true;  // no keyboard when the window initialised
  link::KeyboardWorker worker;
  profiles::DevicePresence presence(presence_state, commands, window, SystemClock::Instance(),
                                    worker);
  link::LinkEvents events(link_state, *transport, window, SystemClock::Instance());
  events.SetPresence(&presence);
  link.SetListener(&events);
  transport->RegisterChannels();
  EXPECT_EQ(transport->DeviceCount(), 0) << "no daemon yet";
  EXPECT_EQ(transport->DeniedDeviceCount(), 0);

  // The daemon appears later: the library connects by itself and presence sees the arrival.
  const pid_t daemon =
      testing::Spawn(VKBD_PATH, {"serve", "--socket", socket, "--state", state_file});
  ASSERT_GT(daemon, 0);
  ASSERT_TRUE(WaitUntil([&] { return Has(window, "icon 141"); }));
  EXPECT_EQ(transport->DeviceCount(), 1);
  EXPECT_EQ(presence_state.macro_capacity.load(), 255u * 128u);

  const uint8_t colours[3] = {0x12, 0x34, 0x56};
  EXPECT_EQ(commands.BeginAccess(), kOk);
  EXPECT_EQ(commands.WriteSettings(colours, 3, 200), kOk);
  EXPECT_EQ(commands.EndAccess(), kOk);
  uint8_t back[56] = {};
  EXPECT_EQ(commands.ReadSettings(back, 3, 200), kOk);
  EXPECT_TRUE(std::equal(colours, colours + 3, back));

  // The keyboard switches its profile by itself: consumer code 0x0402 starts timer 1054.
  EXPECT_EQ(RunProgram(VKBD_PATH, {"press", "profile", "1", "--socket", socket}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Has(window, "timer 1054 0"); }));
  uint8_t block[44] = {};
  EXPECT_EQ(commands.ReadDeviceBlock(block), kOk);
  EXPECT_EQ(block[10], 1);

  // A refused request comes back as the keyboard's status, through the whole chain.
  EXPECT_EQ(RunProgram(VKBD_PATH, {"fault", "busy", "3", "fe", "--socket", socket}), 0);
  EXPECT_EQ(commands.ReadDeviceBlock(block), kRefused);

  EXPECT_EQ(RunProgram(VKBD_PATH, {"unplug", "--socket", socket}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Has(window, "icon 128"); }));
  EXPECT_EQ(transport->DeviceCount(), 0);
  EXPECT_EQ(commands.ReadDeviceBlock(block), kNoDevice);
  EXPECT_TRUE(Has(window, "hide"));

  // The daemon keeps what was written when it ends, as the keyboard's flash would.
  EXPECT_EQ(testing::Terminate(daemon), 0);
  std::ifstream in(state_file);
  const auto saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["settings"].get<std::string>().substr(2 * 200, 6), "123456");
  EXPECT_EQ(saved["device_block"].get<std::string>().substr(2 * 10, 2), "01");
  EXPECT_TRUE(WaitUntil([&] { return transport->DeviceCount() == 0; }));
  presence.WaitIdle();
  events.WaitIdle();
}

}  // namespace
}  // namespace tessaron
