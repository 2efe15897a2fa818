#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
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

  static FakeHid& Instance();
  void Reset();
  void Push(const std::string& path, std::vector<uint8_t> report);
};

}  // namespace tessaron::testing
