#include "report_descriptor.h"

#include <fstream>
#include <iterator>

namespace hidserv {

namespace {

// Short item prefixes without their size bits.
constexpr uint8_t kUsagePage = 0x04;   // global
constexpr uint8_t kReportId = 0x84;    // global
constexpr uint8_t kUsage = 0x08;       // local
constexpr uint8_t kCollection = 0xA0;  // main
constexpr uint8_t kEndCollection = 0xC0;
constexpr uint8_t kLongItem = 0xFE;

}  // namespace

std::vector<TopLevelCollection> ParseTopLevelCollections(const uint8_t* data, size_t size) {
  std::vector<TopLevelCollection> collections;
  uint16_t usage_page = 0;
  uint32_t usage = 0;
  bool have_usage = false;
  int depth = 0;
  size_t i = 0;
  while (i < size) {
    const uint8_t prefix = data[i];
    if (prefix == kLongItem) {
      if (i + 1 >= size) break;
      i += 3 + data[i + 1];
      continue;
    }
    const size_t length = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    if (i + 1 + length > size) break;
    uint32_t value = 0;
    for (size_t b = 0; b < length; ++b) value |= static_cast<uint32_t>(data[i + 1 + b]) << (8 * b);
    const uint8_t item = prefix & 0xFC;
    const bool main_item = (prefix & 0x0C) == 0x00;
    if (item == kUsagePage) {
      usage_page = static_cast<uint16_t>(value);
    } else if (item == kUsage && !have_usage) {
      usage = length == 4 ? value : (static_cast<uint32_t>(usage_page) << 16) | value;
      have_usage = true;
    } else if (item == kReportId && depth > 0 && !collections.empty()) {
      collections.back().report_ids.push_back(static_cast<uint8_t>(value));
    } else if (item == kCollection) {
      if (depth == 0) {
        // A usage of 4 bytes carries its own page.
        const uint32_t full = have_usage ? usage : static_cast<uint32_t>(usage_page) << 16;
        collections.push_back({static_cast<uint16_t>(full >> 16), static_cast<uint16_t>(full), {}});
      }
      ++depth;
    } else if (item == kEndCollection) {
      if (depth > 0) --depth;
    }
    if (main_item) {
      usage = 0;
      have_usage = false;
    }
    i += 1 + length;
  }
  return collections;
}

std::vector<uint8_t> ReportIdsOfSharedNode(const std::vector<TopLevelCollection>& collections,
                                           uint16_t usage_page, uint16_t usage) {
  if (collections.size() < 2) return {};
  for (const TopLevelCollection& c : collections) {
    if (c.usage_page == usage_page && c.usage == usage) return c.report_ids;
  }
  return {};
}

std::vector<uint8_t> ReadHidrawDescriptor(const std::string& device_path) {
  const auto slash = device_path.rfind('/');
  const std::string node = device_path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (node.rfind("hidraw", 0) != 0) return {};
  std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace hidserv
