#include "app/instance_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tessaron::app {

std::array<uint8_t, InstanceRequest::kSize> InstanceRequest::Encode() const {
  return {static_cast<uint8_t>(message),   static_cast<uint8_t>(message >> 8),
          static_cast<uint8_t>(tag),       static_cast<uint8_t>(tag >> 8),
          static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
}

bool InstanceRequest::Known() const {
  return (message == kOpenMessage && (tag == kOpenTag || tag == kUpdateTag)) ||
         (message == kKillMessage && tag == kKillTag) ||
         (message == kReloadMessage && tag == kReloadTag);
}

void InstanceRequestReader::Feed(const uint8_t* data, size_t size) {
  if (m_at != 0) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_at));
    m_at = 0;
  }
  m_buffer.insert(m_buffer.end(), data, data + size);
}

std::optional<InstanceRequest> InstanceRequestReader::Next() {
  if (m_buffer.size() - m_at < InstanceRequest::kSize) return std::nullopt;
  const uint8_t* b = m_buffer.data() + m_at;
  m_at += InstanceRequest::kSize;
  return InstanceRequest{static_cast<uint16_t>(b[0] | (b[1] << 8)),
                         static_cast<uint32_t>(b[2]) | (static_cast<uint32_t>(b[3]) << 8) |
                             (static_cast<uint32_t>(b[4]) << 16) |
                             (static_cast<uint32_t>(b[5]) << 24)};
}

bool DeliverInstanceRequest(const std::filesystem::path& socket, const InstanceRequest& request,
                            int timeout_ms) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  const auto bytes = request.Encode();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd wait{fd, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char ack = 0;
      answered = ::recv(fd, &ack, 1, 0) == 1 && ack == 'A';
      break;
    }
  }
  ::close(fd);
  return answered;
}

}  // namespace tessaron::app
