#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace tessaron::link {

// The link's part of the shared application state: the A/B bank report and the unit ids of the
// three registrations (0 before the first one).
struct LinkState {
  static constexpr uint8_t kBankReportId = 0x05;
  static constexpr uint8_t kBankStart = 0x02;  // bank A
  static constexpr uint8_t kBankBit = 0x01;    // in byte 1: 0 bank A, 1 bank B

  std::mutex mutex;  // guards bank_report
  std::array<uint8_t, 2> bank_report{kBankReportId, kBankStart};

  std::atomic<uint32_t> consumer_unit{0};
  std::atomic<uint32_t> control_unit{0};
  std::atomic<uint32_t> bank_unit{0};

  bool BankB() {
    std::lock_guard lock(mutex);
    return (bank_report[1] & kBankBit) != 0;
  }
};

}  // namespace tessaron::link
