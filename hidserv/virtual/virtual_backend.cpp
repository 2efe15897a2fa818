// The virtual keyboard: a client of the tessaron-vkbd daemon's socket. The device is present while
// the daemon runs and reports itself plugged; the connection is retried until the daemon appears.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../src/backends.h"
#include "hidserv/request_key.h"
#include "vkbd/protocol.h"

namespace hidserv {
namespace {

namespace protocol = tessaron::vkbd::protocol;
using namespace std::chrono_literals;

constexpr auto kRetryPause = 100ms;
constexpr auto kFirstConnectWait = 1000ms;

class VirtualBackend final : public Backend {
 public:
  ~VirtualBackend() override { Stop(); }

  bool Start(BackendEvents& events) override {
    m_events = &events;
    m_path = protocol::DefaultSocketPath();
    m_thread = std::thread([this] { Run(); });
    // The first answer decides the first count, so a caller asking right after Init is not told
    // "absent" only because the connection was still being made.
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, kFirstConnectWait, [this] { return m_firstAttemptDone || m_stop; });
    return true;
  }

  void Stop() override {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
      if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  int DeviceCount(const HidServIdentifier& id) override {
    std::lock_guard lock(m_mutex);
    return m_plugged && IsOurs(id) ? 1 : 0;
  }

  int DeniedCount(const HidServIdentifier&) override { return 0; }

  int Write(const HidServIdentifier& id, const uint8_t* data, size_t size) override {
    protocol::Message type;
    if (Matches(id, kControlCollection) && size == 64) {
      type = protocol::Message::kReport;
    } else if (Matches(id, kLedCollection) && size == 2) {
      type = protocol::Message::kBankReport;
    } else {
      return 0;
    }
    const auto frame = protocol::Encode(type, data, size);
    // Sending never holds m_mutex, which the reading thread needs while the daemon answers.
    std::lock_guard send_lock(m_sendMutex);
    int fd;
    {
      std::lock_guard lock(m_mutex);
      if (m_fd < 0 || !m_plugged) return 0;
      fd = m_fd;
    }
    return protocol::SendAll(fd, frame) ? static_cast<int>(size) : -1;
  }

  int SetFeature(const HidServIdentifier&, const uint8_t*, size_t) override { return 0; }
  int GetFeature(const HidServIdentifier&, uint8_t*, size_t) override { return 0; }
  std::string DeviceName() override {
    std::lock_guard lock(m_mutex);
    return m_plugged ? "virtual keyboard at " + m_path : std::string();
  }

  // Everything the daemon sends is delivered; the hub routes it to the registrations.
  void StartListening(const HidServIdentifier&) override {}
  void StopListening(const HidServIdentifier&) override {}

 private:
  BackendEvents* m_events = nullptr;
  std::string m_path;
  std::thread m_thread;
  std::mutex m_sendMutex;  // one frame at a time; the socket is closed only under it
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stop = false;
  bool m_firstAttemptDone = false;
  bool m_plugged = false;
  int m_fd = -1;

  static bool IsOurs(const HidServIdentifier& id) {
    return Matches(id, kControlCollection) || Matches(id, kConsumerCollection) ||
           Matches(id, kLedCollection);
  }

  void FirstAttemptDone() {
    {
      std::lock_guard lock(m_mutex);
      m_firstAttemptDone = true;
    }
    m_cv.notify_all();
  }

  void SetPlugged(bool plugged) {
    bool changed;
    {
      std::lock_guard lock(m_mutex);
      changed = m_plugged != plugged;
      m_plugged = plugged;
    }
    if (changed) m_events->OnDevicesChanged();
  }

  void Run() {
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
      }
      const int fd = protocol::Connect(m_path);
      if (fd >= 0) Serve(fd);
      FirstAttemptDone();
      std::unique_lock lock(m_mutex);
      if (m_cv.wait_for(lock, kRetryPause, [this] { return m_stop; })) return;
    }
  }

  // One connection, until the daemon goes away or Stop.
  void Serve(int fd) {
    const uint8_t role = static_cast<uint8_t>(protocol::Role::kDevice);
    {
      std::lock_guard lock(m_mutex);
      if (m_stop || !protocol::SendAll(fd, protocol::Encode(protocol::Message::kHello, &role, 1))) {
        close(fd);
        return;
      }
      m_fd = fd;
    }
    protocol::FrameReader reader;
    protocol::Frame frame;
    while (protocol::ReadFrame(fd, reader, frame)) {
      switch (frame.type) {
        case protocol::Message::kState:
          if (!frame.payload.empty()) SetPlugged(frame.payload[0] != 0);
          FirstAttemptDone();
          break;
        case protocol::Message::kReply:
          m_events->OnReport(kControlCollection, frame.payload.data(), frame.payload.size(), 1);
          break;
        case protocol::Message::kConsumer:
          m_events->OnReport(kConsumerCollection, frame.payload.data(), frame.payload.size(), 0);
          break;
        default:
          break;
      }
    }
    {
      std::lock_guard send_lock(m_sendMutex);
      std::lock_guard lock(m_mutex);
      m_fd = -1;
      close(fd);
    }
    SetPlugged(false);
  }
};

}  // namespace

std::unique_ptr<Backend> MakeVirtualBackend() { return std::make_unique<VirtualBackend>(); }

}  // namespace hidserv
