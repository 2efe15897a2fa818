#include "hidraw_nodes.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace hidserv {

namespace {

namespace fs = std::filesystem;

// A report descriptor is at most 4096 bytes (HID_MAX_DESCRIPTOR_SIZE); more is not one.
constexpr size_t kMaxDescriptor = 4096;

class SysfsNodes final : public HidrawNodes {
 public:
  explicit SysfsNodes(fs::path root) : m_root(std::move(root)) {}

  bool ReportDescriptor(const std::string& path, std::vector<uint8_t>& bytes,
                        std::string& error) override {
    const std::string node = Node(path);
    if (node.empty()) {
      error = path + " is not a hidraw node";
      return false;
    }
    const fs::path file = m_root / node / "device" / "report_descriptor";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = "cannot read " + file.string();
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() > kMaxDescriptor) {
      error = file.string() + " is longer than a report descriptor can be";
      return false;
    }
    return true;
  }

  std::string PhysicalDevice(const std::string& path) override {
    const std::string node = Node(path);
    if (node.empty()) return {};
    std::error_code ec;
    // hidrawN/device is the HID device; above it the USB interface ("1-2:1.0"), above that the
    // USB device ("1-2"), whose name is its port path.
    const fs::path hid = fs::canonical(m_root / node / "device", ec);
    if (ec) return {};
    const fs::path interface = hid.parent_path();
    const std::string name = interface.filename().string();
    const auto colon = name.find(':');
    if (colon == std::string::npos || name.find('-') == std::string::npos) return {};
    return name.substr(0, colon);
  }

 private:
  fs::path m_root;

  // "hidrawN" from "/dev/hidrawN"; empty for anything else, so no path can leave the root.
  static std::string Node(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string node = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (node.size() <= 6 || node.compare(0, 6, "hidraw") != 0) return {};
    for (size_t i = 6; i < node.size(); ++i) {
      if (node[i] < '0' || node[i] > '9') return {};
    }
    return node;
  }
};

}  // namespace

std::shared_ptr<HidrawNodes> MakeSysfsNodes(fs::path root) {
  return std::make_shared<SysfsNodes>(std::move(root));
}

}  // namespace hidserv
