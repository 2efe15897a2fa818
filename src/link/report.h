#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "link/transport.h"

namespace tessaron::link {

using Report = std::array<uint8_t, kReportSize>;

// Byte positions of a command report (request and reply alike).
namespace field {
inline constexpr size_t kReportId = 0;
inline constexpr size_t kChecksumLow = 1;
inline constexpr size_t kChecksumHigh = 2;
inline constexpr size_t kCommand = 3;
inline constexpr size_t kLength = 4;
inline constexpr size_t kOffsetLow = 5;
inline constexpr size_t kOffsetHigh = 6;
inline constexpr size_t kStatus = 7;
inline constexpr size_t kPayload = 8;
}  // namespace field

inline constexpr uint8_t kCommandReportId = 4;
inline constexpr size_t kMaxPayload = 56;
inline constexpr uint8_t kStatusBusy = 0xFF;
inline constexpr uint8_t kStatusRefused = 0xFE;

// Sum of bytes 3..63 modulo 65536.
uint16_t ReportChecksum(const uint8_t* report);
void StoreChecksum(Report& report);

// A request: report id 4, the command, length, offset and payload, checksum computed last.
// The payload is cut at 56 bytes.
Report BuildRequest(uint8_t command, uint8_t length, uint16_t offset,
                    const uint8_t* payload = nullptr, size_t payload_size = 0);

// Copies a request into a 64-byte report: cut when longer, zero-padded when shorter.
Report NormalizeReport(const uint8_t* data, size_t size);

// Status mapping of a reply: 0xFF gives kBusy, 0xFE gives kRefused, anything else kOk.
Reason MapReplyStatus(const uint8_t* reply);

}  // namespace tessaron::link
