#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hidserv {

// What the kernel tells about a hidraw node beyond hidapi's enumeration. Hidapi 0.13 cannot hand
// out a report descriptor, so it is read from sysfs; tests give bytes instead.
class HidrawNodes {
 public:
  virtual ~HidrawNodes() = default;
  // The node's report descriptor ("/dev/hidrawN"); false with the reason in `error`.
  virtual bool ReportDescriptor(const std::string& path, std::vector<uint8_t>& bytes,
                                std::string& error) = 0;
  // The physical device the node belongs to: its USB device's port path ("1-2.3"), or empty when
  // the node has no USB parent to tell.
  virtual std::string PhysicalDevice(const std::string& path) = 0;
};

// Reads under `root` (the kernel's /sys/class/hidraw; a folder of the same shape in tests).
std::shared_ptr<HidrawNodes> MakeSysfsNodes(std::filesystem::path root = "/sys/class/hidraw");

}  // namespace hidserv
