#include "report_descriptor.h"

#include <algorithm>

namespace hidserv {

namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

// Item tags by type.
enum MainTag : uint8_t {
  kInput = 8,
  kOutput = 9,
  kCollection = 10,
  kFeature = 11,
  kEndCollection = 12
};
enum GlobalTag : uint8_t {
  kUsagePage = 0,
  kReportSize = 7,
  kReportId = 8,
  kReportCount = 9,
  kPush = 10,
  kPop = 11
};
enum LocalTag : uint8_t { kUsage = 0, kUsageMinimum = 1 };

constexpr uint8_t kLongItem = 0xFE;
// The kernel refuses descriptors beyond these, so no hidraw node can carry them.
constexpr uint32_t kMaxReportSize = 256;
constexpr uint32_t kMaxReportCount = 12288;
constexpr size_t kMaxPushDepth = 4;
constexpr uint64_t kMaxReportBits = 16384 * 8;

struct Globals {
  uint32_t usage_page = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  uint32_t report_id = 0;
};

// A usage as written: a 4-byte one carries its own page, a shorter one takes the page in force
// when the main item comes (so a Usage may precede its Usage Page).
struct LocalUsage {
  uint32_t value = 0;
  bool extended = false;
  bool present = false;
};

std::string At(size_t offset, const std::string& what) {
  return "report descriptor byte " + std::to_string(offset) + ": " + what;
}

void AddBits(TopLevelCollection& collection, ReportKind kind, uint8_t id, uint32_t bits) {
  for (ReportInfo& report : collection.reports) {
    if (report.kind == kind && report.id == id) {
      report.bits += bits;
      return;
    }
  }
  collection.reports.push_back({kind, id, bits});
}

}  // namespace

std::optional<ReportDescriptor> ParseReportDescriptor(const uint8_t* data, size_t size,
                                                      std::string* error) {
  auto fail = [error](size_t offset, const std::string& what) -> std::optional<ReportDescriptor> {
    if (error != nullptr) *error = At(offset, what);
    return std::nullopt;
  };
  if (data == nullptr || size == 0) {
    if (error != nullptr) *error = "report descriptor is empty";
    return std::nullopt;
  }
  ReportDescriptor result;
  Globals globals;
  std::vector<Globals> pushed;
  LocalUsage usage;
  LocalUsage usage_minimum;
  int depth = 0;
  // Node-wide bits per report, to catch a report that grows beyond what hidraw can carry.
  std::vector<ReportInfo> totals;

  size_t i = 0;
  while (i < size) {
    const size_t start = i;
    const uint8_t prefix = data[i];
    if (prefix == kLongItem) {
      // Long items carry nothing this parser needs; their size still has to fit.
      if (size - i < 3) return fail(start, "long item cut short");
      const size_t length = data[i + 1];
      if (size - i - 3 < length) return fail(start, "long item data cut short");
      i += 3 + length;
      continue;
    }
    const size_t length = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    if (size - i - 1 < length) return fail(start, "item data cut short");
    uint32_t value = 0;
    for (size_t b = 0; b < length; ++b) value |= static_cast<uint32_t>(data[i + 1 + b]) << (8 * b);
    i += 1 + length;
    const auto type = static_cast<ItemType>((prefix >> 2) & 0x03);
    const uint8_t tag = prefix >> 4;

    if (type == kReserved) return fail(start, "reserved item type");
    if (type == kGlobal) {
      switch (tag) {
        case kUsagePage:
          globals.usage_page = value;
          break;
        case kReportSize:
          if (value > kMaxReportSize)
            return fail(start, "report size " + std::to_string(value) + " too large");
          globals.report_size = value;
          break;
        case kReportCount:
          if (value > kMaxReportCount)
            return fail(start, "report count " + std::to_string(value) + " too large");
          globals.report_count = value;
          break;
        case kReportId:
          if (value == 0 || value > 255)
            return fail(start, "report id " + std::to_string(value) + " out of 1..255");
          globals.report_id = value;
          result.numbered = true;
          break;
        case kPush:
          if (pushed.size() >= kMaxPushDepth) return fail(start, "too many nested Push items");
          pushed.push_back(globals);
          break;
        case kPop:
          if (pushed.empty()) return fail(start, "Pop without Push");
          globals = pushed.back();
          pushed.pop_back();
          break;
        default:
          break;  // logical and physical ranges, units: no bearing on layout
      }
      continue;
    }
    if (type == kLocal) {
      LocalUsage* target = tag == kUsage ? &usage : tag == kUsageMinimum ? &usage_minimum : nullptr;
      // Only the first usage names a collection; later ones are the fields' business.
      if (target != nullptr && !target->present) *target = {value, length == 4, true};
      continue;
    }

    // Main item.
    switch (tag) {
      case kCollection:
        if (depth == 0) {
          const LocalUsage& named = usage.present ? usage : usage_minimum;
          const uint32_t full =
              named.extended ? named.value : (globals.usage_page << 16) | (named.value & 0xFFFF);
          TopLevelCollection collection;
          collection.usage_page = static_cast<uint16_t>(full >> 16);
          collection.usage = static_cast<uint16_t>(full);
          result.collections.push_back(std::move(collection));
        }
        ++depth;
        break;
      case kEndCollection:
        if (depth == 0) return fail(start, "End Collection without Collection");
        --depth;
        break;
      case kInput:
      case kOutput:
      case kFeature: {
        const ReportKind kind = tag == kInput    ? ReportKind::kInput
                                : tag == kOutput ? ReportKind::kOutput
                                                 : ReportKind::kFeature;
        const uint64_t bits = static_cast<uint64_t>(globals.report_size) * globals.report_count;
        const auto id = static_cast<uint8_t>(globals.report_id);
        auto total = std::find_if(totals.begin(), totals.end(), [&](const ReportInfo& r) {
          return r.kind == kind && r.id == id;
        });
        if (total == totals.end()) total = totals.insert(totals.end(), {kind, id, 0});
        if (total->bits + bits > kMaxReportBits) {
          return fail(start, "report " + std::to_string(id) + " longer than hidraw carries");
        }
        total->bits += static_cast<uint32_t>(bits);
        // A field outside every collection belongs to none of them.
        if (depth > 0) AddBits(result.collections.back(), kind, id, static_cast<uint32_t>(bits));
        break;
      }
      default:
        break;  // reserved main items declare nothing
    }
    usage = {};
    usage_minimum = {};
  }
  if (depth != 0) return fail(size, "Collection not closed at the end");
  return result;
}

bool CollectionLayout::OwnsInput(const uint8_t* report, size_t size) const {
  if (!numbered) return true;
  return size > 0 && std::find(input_ids.begin(), input_ids.end(), report[0]) != input_ids.end();
}

std::optional<size_t> CollectionLayout::OutputLength(uint8_t id) const {
  for (const auto& [output_id, length] : outputs) {
    if (output_id == id) return length;
  }
  return std::nullopt;
}

std::optional<CollectionLayout> LayoutOf(const ReportDescriptor& descriptor, uint16_t usage_page,
                                         uint16_t usage) {
  const TopLevelCollection* own = nullptr;
  for (const TopLevelCollection& c : descriptor.collections) {
    if (c.usage_page == usage_page && c.usage == usage) {
      own = &c;
      break;
    }
  }
  if (own == nullptr) return std::nullopt;
  CollectionLayout layout;
  layout.numbered = descriptor.numbered;
  layout.payload_offset = descriptor.numbered ? 1 : 0;
  const size_t id_byte = descriptor.numbered ? 1 : 0;
  for (const ReportInfo& report : own->reports) {
    const size_t bytes = (report.bits + 7) / 8;
    if (report.kind == ReportKind::kInput && descriptor.numbered)
      layout.input_ids.push_back(report.id);
    // hidapi always takes the id as byte 0 of a write, also on a node without ids.
    if (report.kind == ReportKind::kOutput) layout.outputs.emplace_back(report.id, bytes + 1);
  }
  for (const TopLevelCollection& c : descriptor.collections) {
    for (const ReportInfo& report : c.reports) {
      if (report.kind == ReportKind::kInput) {
        layout.longest_input = std::max(layout.longest_input, (report.bits + 7) / 8 + id_byte);
      }
    }
  }
  return layout;
}

}  // namespace hidserv
