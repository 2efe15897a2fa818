#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hidserv {

// A top-level collection of a HID report descriptor and the report ids declared inside it.
struct TopLevelCollection {
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  std::vector<uint8_t> report_ids;
};

// The top-level collections in descriptor order; stops at a truncated item.
std::vector<TopLevelCollection> ParseTopLevelCollections(const uint8_t* data, size_t size);

// The report ids that belong to the collection when its hidraw node carries other top-level
// collections too; empty when every report on the node is the collection's (or it cannot tell).
std::vector<uint8_t> ReportIdsOfSharedNode(const std::vector<TopLevelCollection>& collections,
                                           uint16_t usage_page, uint16_t usage);

// The report descriptor of a hidraw node ("/dev/hidrawN") from sysfs; empty when unavailable.
std::vector<uint8_t> ReadHidrawDescriptor(const std::string& device_path);

}  // namespace hidserv
