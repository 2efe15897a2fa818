#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hidserv {

enum class ReportKind : uint8_t { kInput, kOutput, kFeature };

// One report of a node: its id (0 when the node does not number its reports) and its data bits
// summed over every main item that declares it.
struct ReportInfo {
  ReportKind kind;
  uint8_t id;
  uint32_t bits;
};

// A top-level collection and the reports declared inside it.
struct TopLevelCollection {
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  std::vector<ReportInfo> reports;  // in order of first declaration
};

// What one hidraw node's report descriptor says.
struct ReportDescriptor {
  // Any Report ID item: every report on the node then travels with its id as byte 0.
  bool numbered = false;
  std::vector<TopLevelCollection> collections;  // in descriptor order
};

// Parses a whole descriptor. On a malformed one returns nothing and says where and why in
// *error; it never reads outside [data, data + size).
std::optional<ReportDescriptor> ParseReportDescriptor(const uint8_t* data, size_t size,
                                                      std::string* error = nullptr);

// How one collection's reports travel on its node, derived from the node's descriptor.
struct CollectionLayout {
  bool numbered = false;
  // Where the data after the report id starts in a report as read (1 numbered, 0 not).
  size_t payload_offset = 0;
  // The collection's input report ids; empty when the node does not number its reports.
  std::vector<uint8_t> input_ids;
  // Output reports: id and length as written, report id byte included (hidapi's convention:
  // byte 0 is the id, 0 on a node without ids).
  std::vector<std::pair<uint8_t, size_t>> outputs;
  // The longest input report on the node as read, id included: the read buffer's size.
  size_t longest_input = 0;

  // Whether a report read from the node belongs to this collection.
  bool OwnsInput(const uint8_t* report, size_t size) const;
  // The length to write for output report `id`; nothing when the collection has no such report.
  std::optional<size_t> OutputLength(uint8_t id) const;
};

// The layout of the collection with this usage; nothing when the node has no such collection.
std::optional<CollectionLayout> LayoutOf(const ReportDescriptor& descriptor, uint16_t usage_page,
                                         uint16_t usage);

}  // namespace hidserv
