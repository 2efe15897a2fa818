#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessaron::app {

// The running instance's name in the runtime folder (its lock file and its socket).
inline constexpr char kInstanceName[] = "Grgacpma_Erayo_94E";

// What a newcomer may ask of the running instance: show its window (with the firmware update
// dialog, for "/Update"), or end; and what tessaronctl asks after it changed the keyboard: read
// the keyboard again.
struct InstanceRequest {
  static constexpr uint16_t kOpenMessage = 0x5350;
  static constexpr uint32_t kOpenTag = 0x4F50454E;  // 'OPEN'
  static constexpr uint16_t kKillMessage = 0x4D4B;
  static constexpr uint32_t kKillTag = 0x4C4C494B;    // 'KILL'
  static constexpr uint32_t kUpdateTag = 0x55504454;  // 'UPDT', with the open message
  static constexpr uint16_t kReloadMessage = 0x5452;
  static constexpr uint32_t kReloadTag = 0x50524F46;  // 'PROF'
  static constexpr size_t kSize = 6;                  // u16 message, u32 tag, little-endian

  uint16_t message = 0;
  uint32_t tag = 0;

  std::array<uint8_t, kSize> Encode() const;
  // Only the requests above are taken: the channel is not a way into the window's other
  // private requests.
  bool Known() const;
  bool operator==(const InstanceRequest&) const = default;
};

// Cuts a connection's byte stream into requests; several may arrive in one read, or one across
// several reads.
class InstanceRequestReader {
 public:
  void Feed(const uint8_t* data, size_t size);
  // The next whole request, known or not; nullopt until one is complete.
  std::optional<InstanceRequest> Next();

 private:
  std::vector<uint8_t> m_buffer;
  size_t m_at = 0;
};

// Delivers a request to the instance listening on the socket and waits for its answer, which
// comes once the request was handled; false when none listens or it did not answer in time.
// Without Qt, for tessaronctl.
bool DeliverInstanceRequest(const std::filesystem::path& socket, const InstanceRequest& request,
                            int timeout_ms);

}  // namespace tessaron::app
