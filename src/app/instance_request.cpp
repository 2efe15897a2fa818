#include "app/instance_request.h"

namespace tessaron::app {

std::array<uint8_t, InstanceRequest::kSize> InstanceRequest::Encode() const {
  return {static_cast<uint8_t>(message),   static_cast<uint8_t>(message >> 8),
          static_cast<uint8_t>(tag),       static_cast<uint8_t>(tag >> 8),
          static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
}

bool InstanceRequest::Known() const {
  return (message == kOpenMessage && (tag == kOpenTag || tag == kUpdateTag)) ||
         (message == kKillMessage && tag == kKillTag);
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

}  // namespace tessaron::app
