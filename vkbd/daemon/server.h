#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include "vkbd/model/device_model.h"
#include "vkbd/protocol.h"

namespace tessaron::vkbd {

struct ServerOptions {
  std::string socket_path;
  std::filesystem::path state_file;  // empty: memories are not kept
  std::chrono::milliseconds latency{0};
  std::chrono::milliseconds save_delay{100};  // after the last write, before the state is saved
};

// The virtual keyboard daemon: the device model behind a Unix socket reachable by this user only.
// Device connections (the HidServ library) exchange reports with the model and receive its
// unsolicited codes and plugged state; control connections press keys, plug, set faults, dump.
// One thread that never sleeps nor blocks on a client: replies held back by the latency wait in
// their client's queue for a timer, and what a client has not read yet waits in its own outbox.
class Server final : public DeviceModelListener {
 public:
  explicit Server(ServerOptions options);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Loads the state file and binds the socket; false with a reason when the daemon cannot start
  // (another one answers on the socket, bad state file, path unusable).
  bool Open(std::string* error);
  // Serves until Stop; saves the memories before it returns.
  void Run();
  // From any thread or a signal handler.
  void Stop();

  DeviceModel& model() { return m_model; }

  void OnConsumerCode(uint16_t code) override;
  void OnPluggedChanged(bool plugged) override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  // A client that leaves this much unread is dropped rather than let the daemon's memory grow.
  static constexpr size_t kMaxUnread = 4u << 20;
  struct Held {
    TimePoint due;
    std::vector<uint8_t> frame;
  };
  struct Client {
    int fd = -1;
    bool device = false;
    bool dropped = false;
    protocol::FrameReader reader;
    std::deque<Held> held;        // replies waiting out the latency, in order
    std::vector<uint8_t> outbox;  // sent as the client reads
    size_t sent = 0;              // of the outbox
  };

  ServerOptions m_options;
  DeviceModel m_model;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::map<int, Client> m_clients;
  bool m_dirty = false;
  TimePoint m_lastWrite{};

  void Accept();
  bool Serve(Client& client);  // false: close the connection
  void Handle(Client& client, const protocol::Frame& frame);
  void Answer(Client& client, bool ok, std::string_view text);
  // Queues a frame for the client and sends what the socket takes now.
  void Queue(Client& client, const std::vector<uint8_t>& frame);
  void Flush(Client& client);
  void Broadcast(const std::vector<uint8_t>& frame);
  void Save();
};

}  // namespace tessaron::vkbd
