#pragma once

// The virtual keyboard's socket protocol, shared by the daemon and the HidServ virtual backend.
// A stream of frames: 4-byte little-endian length of what follows, one message byte, payload.
// A "device" connection (the HidServ library) sends reports and receives replies, consumer codes
// and the plugged state; a "control" connection sends one command and reads one answer.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::vkbd::protocol {

enum class Message : uint8_t {
  // client -> daemon
  kHello = 1,       // u8 role (Role)
  kReport = 2,      // 64 bytes: output report on the vendor control collection
  kBankReport = 3,  // 2 bytes: output report on the LED collection
  kPress = 4,       // u8 Press, u8 argument
  kPlug = 5,        // u8 1 plugged / 0 unplugged
  kFault = 6,       // u8 Fault, u32 count, u8 status [, u8 command, u16 nth: aimed at a request]
  kDump = 7,        // nothing
  // daemon -> client
  kState = 64,     // u8 plugged
  kReply = 65,     // 64 bytes
  kConsumer = 66,  // u16 consumer code
  kAnswer = 67,    // u8 1 done / 0 refused, then text (error message or dump JSON)
};

enum class Role : uint8_t { kDevice = 0, kControl = 1 };
enum class Press : uint8_t { kProfile = 0, kLighting, kData, kBank, kTrayOn, kTrayOff };
enum class Fault : uint8_t { kDrop = 0, kBusy, kWrong, kClear, kUnplug };

inline constexpr size_t kMaxFrame = 1u << 20;

struct Frame {
  Message type{};
  std::vector<uint8_t> payload;
};

inline std::vector<uint8_t> Encode(Message type, const void* payload = nullptr, size_t size = 0) {
  std::vector<uint8_t> out(5 + size);
  const uint32_t length = static_cast<uint32_t>(1 + size);
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  out[4] = static_cast<uint8_t>(type);
  if (size > 0) std::memcpy(out.data() + 5, payload, size);
  return out;
}

inline std::vector<uint8_t> Encode(Message type, std::string_view text) {
  return Encode(type, text.data(), text.size());
}

// Collects bytes from a stream and hands out whole frames.
class FrameReader {
 public:
  void Feed(const uint8_t* data, size_t size) {
    m_buffer.insert(m_buffer.end(), data, data + size);
  }
  // The next whole frame; nullopt when more bytes are needed or the stream is bad().
  std::optional<Frame> Next() {
    if (m_bad || m_buffer.size() < 5) return std::nullopt;
    const uint32_t length =
        static_cast<uint32_t>(m_buffer[0]) | (static_cast<uint32_t>(m_buffer[1]) << 8) |
        (static_cast<uint32_t>(m_buffer[2]) << 16) | (static_cast<uint32_t>(m_buffer[3]) << 24);
    if (length == 0 || length > kMaxFrame) {
      m_bad = true;
      return std::nullopt;
    }
    if (m_buffer.size() < 4 + static_cast<size_t>(length)) return std::nullopt;
    Frame frame;
    frame.type = static_cast<Message>(m_buffer[4]);
    frame.payload.assign(m_buffer.begin() + 5, m_buffer.begin() + 4 + length);
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 4 + length);
    return frame;
  }
  bool bad() const { return m_bad; }

 private:
  std::vector<uint8_t> m_buffer;
  bool m_bad = false;
};

// The socket path: TESSARON_VKBD_SOCKET, else $XDG_RUNTIME_DIR/tessaron-vkbd.sock, else a
// per-user name in /tmp.
inline std::string DefaultSocketPath() {
  if (const char* path = std::getenv("TESSARON_VKBD_SOCKET"); path != nullptr && *path != '\0') {
    return path;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime != '\0') {
    return std::string(runtime) + "/tessaron-vkbd.sock";
  }
  return "/tmp/tessaron-vkbd-" + std::to_string(getuid()) + ".sock";
}

inline bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A connected stream socket, or -1.
inline int Connect(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Blocks until one frame arrives; false on end of stream, error or a bad frame.
inline bool ReadFrame(int fd, FrameReader& reader, Frame& frame) {
  for (;;) {
    if (auto next = reader.Next()) {
      frame = std::move(*next);
      return true;
    }
    if (reader.bad()) return false;
    uint8_t buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reader.Feed(buffer, static_cast<size_t>(n));
  }
}

}  // namespace tessaron::vkbd::protocol
