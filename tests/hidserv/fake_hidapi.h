#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::testing {

// What the fake hidapi calls see instead of hardware.
struct FakeHid {
  struct Device {
    std::string path;
    uint16_t vendor_id;
    uint16_t product_id;
    uint16_t usage_page;
    uint16_t usage;
    bool openable = true;
    std::string serial;
  };

  std::mutex mutex;
  std::condition_variable input_ready;
  std::vector<Device> devices;
  std::map<std::string, std::deque<std::vector<uint8_t>>> input;  // per path
  std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
  int open_handles = 0;
  // Answers a write, called with `mutex` held: the report to queue on the same node, or nothing.
  std::function<std::optional<std::vector<uint8_t>>(const std::string& path,
                                                    const std::vector<uint8_t>& report)>
      respond;

  static FakeHid& Instance();
  void Reset();
  void Push(const std::string& path, std::vector<uint8_t> report);
};

}  // namespace tessaron::testing
