// The report descriptor parser of the hidraw path: any bytes as a node's descriptor, as sysfs
// would give them. A malformed one is refused with a reason; a parsed one gives layouts whose
// reports fit what hidraw can carry and that claim their own reports.

#include <vector>

#include "fuzz_support.h"
#include "hidserv/hidapi/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hidserv;
  // The exact size, so that a read past the end is a sanitizer report.
  const std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  const auto descriptor = ParseReportDescriptor(bytes.data(), bytes.size(), &error);
  if (!descriptor) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  constexpr size_t kLargestReport = 16384 + 1;  // hidraw's limit, plus the id byte
  for (const TopLevelCollection& collection : descriptor->collections) {
    const auto layout = LayoutOf(*descriptor, collection.usage_page, collection.usage);
    FUZZ_CHECK(layout.has_value());
    FUZZ_CHECK(layout->payload_offset == (descriptor->numbered ? 1u : 0u));
    FUZZ_CHECK(layout->longest_input <= kLargestReport);
    for (const auto& [id, length] : layout->outputs) {
      FUZZ_CHECK(length >= 1 && length <= kLargestReport);
      FUZZ_CHECK(layout->OutputLength(id).has_value());
    }
    for (const uint8_t id : layout->input_ids) {
      std::vector<uint8_t> report(std::max<size_t>(layout->longest_input, 1), 0);
      report[0] = id;
      FUZZ_CHECK(layout->OwnsInput(report.data(), report.size()));
    }
    FUZZ_CHECK(!layout->OwnsInput(nullptr, 0) || !descriptor->numbered);
  }
  return 0;
}
