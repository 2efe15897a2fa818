#include "link/report.h"

#include <algorithm>
#include <cstring>

#include "base/result.h"

namespace tessaron::link {

uint16_t ReportChecksum(const uint8_t* report) {
  uint32_t sum = 0;
  for (size_t i = field::kCommand; i < kReportSize; ++i) sum += report[i];
  return static_cast<uint16_t>(sum);
}

void StoreChecksum(Report& report) {
  const uint16_t sum = ReportChecksum(report.data());
  report[field::kChecksumLow] = static_cast<uint8_t>(sum);
  report[field::kChecksumHigh] = static_cast<uint8_t>(sum >> 8);
}

Report BuildRequest(uint8_t command, uint8_t length, uint16_t offset, const uint8_t* payload,
                    size_t payload_size) {
  Report report{};
  report[field::kReportId] = kCommandReportId;
  report[field::kCommand] = command;
  report[field::kLength] = length;
  report[field::kOffsetLow] = static_cast<uint8_t>(offset);
  report[field::kOffsetHigh] = static_cast<uint8_t>(offset >> 8);
  report[field::kStatus] = 0;
  if (payload != nullptr && payload_size > 0) {
    std::memcpy(report.data() + field::kPayload, payload, std::min(payload_size, kMaxPayload));
  }
  StoreChecksum(report);
  return report;
}

Report NormalizeReport(const uint8_t* data, size_t size) {
  Report report{};
  if (data != nullptr) std::memcpy(report.data(), data, std::min(size, kReportSize));
  return report;
}

Reason MapReplyStatus(const uint8_t* reply) {
  switch (reply[field::kStatus]) {
    case kStatusBusy:
      return Reason::kBusy;
    case kStatusRefused:
      return Reason::kRefused;
    default:
      return Reason::kOk;
  }
}

}  // namespace tessaron::link
