#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "link/protocol.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "vkbd/daemon/cli.h"
#include "vkbd/daemon/server.h"
#include "vkbd/daemon/state_file.h"

namespace tessaron::vkbd {
namespace {

class DaemonTest : public ::testing::Test {
 protected:
  tessaron::testing::TempFolder dir{"tessaron-vkbd-test"};
};

TEST_F(DaemonTest, DumpIsLowercaseHexOfEveryMemory) {
  Memories m = Memories::Factory();
  m.key_blocks[1133] = 0xAB;
  const auto json = nlohmann::json::parse(MemoriesToJson(m));
  const std::vector<std::pair<std::string, size_t>> sizes = {
      {"device_block", 44},       {"settings", 512},         {"key_blocks", 1134},
      {"default_key_block", 378}, {"macro_area", 255 * 128}, {"key_colours", 2048}};
  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    const std::string hex = json.at(name).get<std::string>();
    EXPECT_EQ(hex.size(), 2 * size);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_EQ(json["key_blocks"].get<std::string>().substr(2 * 1133), "ab");
  std::string error;
  EXPECT_EQ(MemoriesFromJson(MemoriesToJson(m), &error), m);
}

TEST_F(DaemonTest, BadStateIsRefusedWithTheReason) {
  const auto good = nlohmann::json::parse(MemoriesToJson(Memories::Factory()));
  struct Case {
    const char* name;
    std::function<std::string()> text;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"not JSON", [] { return std::string("{"); }, "not a JSON object"},
      {"member missing",
       [&] {
         auto j = good;
         j.erase("settings");
         return j.dump();
       },
       "settings"},
      {"too short",
       [&] {
         auto j = good;
         j["device_block"] = "00";
         return j.dump();
       },
       "device_block"},
      {"not hex",
       [&] {
         auto j = good;
         std::string s = j["key_colours"];
         s[0] = 'g';
         j["key_colours"] = s;
         return j.dump();
       },
       "key_colours"},
      {"macro area beside the capacity",
       [&] {
         auto j = good;
         j["macro_area"] = "0000";
         return j.dump();
       },
       "macro_area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(MemoriesFromJson(c.text(), &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(DaemonTest, MemoriesOutliveTheDaemon) {
  ServerOptions options;
  options.socket_path = (dir / "s").string();
  options.state_file = dir / "state.json";
  {
    Server server(options);
    std::string error;
    ASSERT_TRUE(server.Open(&error)) << error;
    // The socket takes its name only once it listens; nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    Server second(options);
    EXPECT_FALSE(second.Open(&error));
    EXPECT_NE(error.find("already runs"), std::string::npos);
    std::thread loop([&] { server.Run(); });
    std::string answer;
    const uint8_t press[2] = {0, 2};  // profile 2
    EXPECT_TRUE(Control(options.socket_path, protocol::Encode(protocol::Message::kPress, press, 2),
                        &answer, &error))
        << error;
    server.Stop();
    loop.join();
  }
  EXPECT_EQ(LoadState(options.state_file, nullptr)->device_block[10], 2);
  Server again(options);
  ASSERT_TRUE(again.Open(nullptr));
  EXPECT_EQ(again.model().memories().device_block[10], 2);
}

// A client whose request waits out the latency, or that stops reading, holds up nobody: the
// others' presses are answered and the keyboard's codes reach them at once.
TEST_F(DaemonTest, KeepsServingEveryClient) {
  ServerOptions options;
  options.socket_path = (dir / "s").string();
  options.latency = std::chrono::minutes(10);  // A's reply is still held when the test ends
  Server server(options);
  std::string error;
  ASSERT_TRUE(server.Open(&error)) << error;
  std::thread loop([&] { server.Run(); });
  auto device = [&] {
    const int fd = protocol::Connect(options.socket_path);
    const timeval bound{10, 0};  // a daemon that stalls fails the test instead of hanging it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const uint8_t role = static_cast<uint8_t>(protocol::Role::kDevice);
    EXPECT_TRUE(protocol::SendAll(fd, protocol::Encode(protocol::Message::kHello, &role, 1)));
    return fd;
  };

  const int a = device();
  uint8_t report[64] = {4, 0, 0, link::kCmdReadDeviceBlock, 44};
  ASSERT_TRUE(protocol::SendAll(a, protocol::Encode(protocol::Message::kReport, report, 64)));
  // Then a hundred dumps of every memory that A never reads: far more than its socket takes.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(protocol::SendAll(a, protocol::Encode(protocol::Message::kDump)));
  }

  const int b = device();
  protocol::FrameReader reader;
  protocol::Frame frame;
  ASSERT_TRUE(protocol::ReadFrame(b, reader, frame));
  EXPECT_EQ(frame.type, protocol::Message::kState);
  for (int i = 0; i < 20; ++i) {
    std::string answer;
    const uint8_t bank[2] = {static_cast<uint8_t>(protocol::Press::kBank), 0};
    ASSERT_TRUE(Control(options.socket_path, protocol::Encode(protocol::Message::kPress, bank, 2),
                        &answer, &error))
        << error;
    ASSERT_TRUE(protocol::ReadFrame(b, reader, frame)) << "press " << i;
    ASSERT_EQ(frame.type, protocol::Message::kConsumer);
    EXPECT_EQ(frame.payload, (std::vector<uint8_t>{0xFF, 0x02}));
  }
  server.Stop();
  loop.join();
  close(a);
  close(b);
}

TEST_F(DaemonTest, ControlWithoutADaemonFailsClearly) {
  const std::string socket = (dir / "none.sock").string();
  std::string answer, error;
  EXPECT_FALSE(Control(socket, protocol::Encode(protocol::Message::kDump), &answer, &error));
  EXPECT_NE(error.find(socket), std::string::npos);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "--socket", socket},
                                               {"plug", "--socket", socket},
                                               {"press", "bank", "--socket", socket},
                                               {"fault", "clear", "--socket", socket}}) {
    EXPECT_EQ(testing::RunProgram(VKBD_PATH, args), 1) << args[0];
  }
}

TEST_F(DaemonTest, FaultArgumentsAreCheckedBeforeAnythingIsSent) {
  // Refused before the daemon is asked (none runs): exit 2, not the "no daemon" 1.
  const std::string socket = (dir / "none.sock").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fault", "drop", "--command", "0a"},
        {"fault", "busy", "3", "--nth", "2"},
        {"fault", "clear", "--command", "0a"},
        {"fault", "wrong", "3", "--command", "1ff"},
        {"fault", "wrong", "3", "--command", "zz"}}) {
    std::vector<std::string> with_socket = args;
    with_socket.insert(with_socket.end(), {"--socket", socket});
    EXPECT_EQ(testing::RunProgram(VKBD_PATH, with_socket), 2) << args[1] << " " << args[2];
  }
  EXPECT_EQ(testing::RunProgram(VKBD_PATH, {"fault", "unplug", "--command", "08", "--nth", "8",
                                            "--socket", socket}),
            1);
}

}  // namespace
}  // namespace tessaron::vkbd
