// The virtual keyboard daemon's socket: any bytes from a client, through the daemon's own
// reading and dispatch. The daemon must survive them and go on serving the next client; the
// frame reader must hand out the same frames however the stream is cut.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "vkbd/daemon/server.h"
#include "vkbd/protocol.h"

namespace tessaron::vkbd {
namespace {

std::vector<protocol::Frame> Frames(const uint8_t* data, size_t size, size_t step, bool* bad) {
  protocol::FrameReader reader;
  std::vector<protocol::Frame> frames;
  for (size_t at = 0; at < size; at += step) {
    reader.Feed(data + at, std::min(step, size - at));
    while (auto frame = reader.Next()) frames.push_back(std::move(*frame));
  }
  *bad = reader.bad();
  return frames;
}

}  // namespace
}  // namespace tessaron::vkbd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron::vkbd;
  bool bad_whole = false, bad_cut = false;
  const auto frames = Frames(data, size, size == 0 ? 1 : size, &bad_whole);
  const auto cut = Frames(data, size, 3, &bad_cut);
  FUZZ_CHECK(bad_whole == bad_cut && frames.size() == cut.size());
  size_t dumps = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    FUZZ_CHECK(frames[i].type == cut[i].type && frames[i].payload == cut[i].payload);
    dumps += frames[i].type == protocol::Message::kDump;
  }
  if (dumps > 4) return -1;  // each answer is the whole memory: many make a run slow, not deeper

  static const tessaron::fuzz::ScratchFolder folder;
  static const std::string path = (folder / "vkbd.sock").string();
  Server server({path, {}, std::chrono::milliseconds(0), std::chrono::milliseconds(100)});
  std::string error;
  FUZZ_CHECK(server.Open(&error));
  std::thread serving([&] { server.Run(); });

  const int client = protocol::Connect(path);
  FUZZ_CHECK(client >= 0);
  // Replies are read while the bytes go out, so neither side waits for the other.
  std::thread draining([client] {
    uint8_t buffer[4096];
    while (recv(client, buffer, sizeof buffer, 0) > 0) {
    }
  });
  protocol::SendAll(client, std::vector<uint8_t>(data, data + size));  // a bad frame ends it early
  shutdown(client, SHUT_WR);
  draining.join();  // the daemon closes the connection at the end of the stream or a bad frame
  close(client);

  const int next = protocol::Connect(path);
  FUZZ_CHECK(next >= 0);
  const uint8_t device = static_cast<uint8_t>(protocol::Role::kDevice);
  FUZZ_CHECK(protocol::SendAll(next, protocol::Encode(protocol::Message::kHello, &device, 1)));
  protocol::FrameReader reader;
  protocol::Frame state;
  FUZZ_CHECK(protocol::ReadFrame(next, reader, state));
  FUZZ_CHECK(state.type == protocol::Message::kState && state.payload.size() == 1);
  close(next);

  server.Stop();
  serving.join();
  return 0;
}
