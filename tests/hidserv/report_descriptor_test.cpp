#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../hidserv/hidapi/hidraw_nodes.h"
#include "../../hidserv/hidapi/report_descriptor.h"
#include "descriptors.h"
#include "support/temp_folder.h"

namespace hidserv {
namespace {

using Bytes = std::vector<uint8_t>;

// "numbered; ffc1:0092 in4=504 out4=504; ..." — the whole parse on one line.
std::string Describe(const ReportDescriptor& d) {
  std::string text = d.numbered ? "numbered" : "plain";
  static const char* const kKinds[] = {"in", "out", "feature"};
  for (const TopLevelCollection& c : d.collections) {
    char usage[16];
    std::snprintf(usage, sizeof usage, "%04x:%04x", c.usage_page, c.usage);
    text += std::string("; ") + usage;
    for (const ReportInfo& r : c.reports) {
      text += std::string(" ") + kKinds[static_cast<int>(r.kind)] + std::to_string(r.id) + "=" +
              std::to_string(r.bits);
    }
  }
  return text;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ReportDescriptorTest, ParsesTheKeyboardsLayoutsAndOthers) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string parse;
  };
  const std::vector<Case> cases = {
      {"vendor control interface", fixture::kVendorControl, "numbered; ff1c:0092 in4=504 out4=504"},
      {"the same without report ids", fixture::kVendorControlPlain,
       "plain; ff1c:0092 in0=504 out0=504"},
      {"consumer and LED collections on one interface, Usage before Usage Page",
       fixture::kConsumerAndLed, "numbered; 000c:0001 in3=16; 0008:0089 out5=8"},
      {"boot keyboard", fixture::kBootKeyboard, "plain; 0001:0006 in0=64 out0=8"},
      {"vendor page named by a four-byte usage, feature report",
       {0x0B, 0x92, 0x00, 0x1C, 0xFF, 0xA1, 0x01, 0x85, 0x07, 0x75, 0x08, 0x95, 0x10, 0xB1, 0x02,
        0xC0},
       "numbered; ff1c:0092 feature7=128"},
      {"Push and Pop restore the page and sizes",
       {0x05, 0x0C, 0x75, 0x10, 0xA4, 0x05, 0x01, 0x75, 0x01, 0xB4, 0x09, 0x01, 0xA1, 0x01, 0x95,
        0x01, 0x81, 0x00, 0xC0},
       "plain; 000c:0001 in0=16"},
      {"nested collections count towards their top-level one, a long item is skipped",
       {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0xFE, 0x02, 0x10, 0xAA,
        0xBB, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0x95, 0x01, 0x81, 0x06, 0xC0},
       "plain; 0001:0002 in0=32"},
      {"Usage Minimum names a collection without a Usage",
       {0x05, 0x0C, 0x19, 0x01, 0x29, 0x03, 0xA1, 0x01, 0xC0},
       "plain; 000c:0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto parsed = ParseReportDescriptor(c.bytes.data(), c.bytes.size(), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(Describe(*parsed), c.parse);
  }
}

TEST(ReportDescriptorTest, MalformedDescriptorsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Bytes& good = fixture::kVendorControl;
  const std::vector<Case> cases = {
      {"empty", {}, "empty"},
      {"cut inside an item's data", Bytes(good.begin(), good.begin() + 2),
       "byte 0: item data cut short"},
      {"long item cut", {0xFE, 0x05, 0x10, 0x01}, "byte 0: long item data cut short"},
      {"long item header cut", {0xFE, 0x05}, "byte 0: long item cut short"},
      {"End Collection first", {0xC0}, "byte 0: End Collection without Collection"},
      {"Collection never closed", Bytes(good.begin(), good.end() - 1), "Collection not closed"},
      {"report id 0",
       {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x00, 0xC0},
       "byte 6: report id 0 out of 1..255"},
      {"report id above 255", {0x86, 0x00, 0x01}, "report id 256"},
      {"Pop without Push", {0xB4}, "Pop without Push"},
      {"reserved item type", {0x05, 0x01, 0x0C}, "byte 2: reserved item type"},
      {"report size beyond the kernel's", {0x76, 0xFF, 0x01}, "report size 511"},
      {"report beyond hidraw's size",
       Concat({{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0xFF, 0x96, 0x00, 0x30},
               {0x81, 0x02, 0x81, 0x02},
               {0xC0}}),
       "longer than hidraw carries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // A copy on the heap of exactly the size given, so a read past the end is caught by ASan.
    const auto copy = std::make_unique<uint8_t[]>(c.bytes.size() + (c.bytes.empty() ? 1 : 0));
    std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
    EXPECT_FALSE(ParseReportDescriptor(copy.get(), c.bytes.size(), &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Cut anywhere, a descriptor either parses or says why; never a read outside the bytes.
  const Bytes all = Concat({fixture::kConsumerAndLed, fixture::kVendorControl});
  for (size_t n = 0; n < all.size(); ++n) {
    auto copy = std::make_unique<uint8_t[]>(n + 1);
    std::copy(all.begin(), all.begin() + static_cast<long>(n), copy.get());
    std::string error;
    if (!ParseReportDescriptor(copy.get(), n, &error)) {
      EXPECT_FALSE(error.empty()) << n;
    }
  }
}

TEST(ReportDescriptorTest, LayoutsGiveIdsLengthsAndPayloadOffsets) {
  struct Case {
    const char* name;
    const Bytes& bytes;
    uint16_t page, usage;
    size_t payload_offset;
    std::vector<uint8_t> input_ids;
    std::vector<std::pair<uint8_t, size_t>> outputs;
    size_t longest_input;
  };
  const std::vector<Case> cases = {
      {"vendor, numbered", fixture::kVendorControl, 0xFF1C, 0x0092, 1, {4}, {{4, 64}}, 64},
      {"vendor, plain", fixture::kVendorControlPlain, 0xFF1C, 0x0092, 0, {}, {{0, 64}}, 63},
      {"consumer beside the LED", fixture::kConsumerAndLed, 0x000C, 0x0001, 1, {3}, {}, 3},
      {"LED beside the consumer", fixture::kConsumerAndLed, 0x0008, 0x0089, 1, {}, {{5, 2}}, 3},
      {"plain consumer", fixture::kConsumerPlain, 0x000C, 0x0001, 0, {}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseReportDescriptor(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(parsed);
    const auto layout = LayoutOf(*parsed, c.page, c.usage);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->payload_offset, c.payload_offset);
    EXPECT_EQ(layout->input_ids, c.input_ids);
    EXPECT_EQ(layout->outputs, c.outputs);
    EXPECT_EQ(layout->longest_input, c.longest_input);
  }
  const auto shared =
      ParseReportDescriptor(fixture::kConsumerAndLed.data(), fixture::kConsumerAndLed.size());
  EXPECT_FALSE(LayoutOf(*shared, 0xFF1C, 0x0092)) << "a collection the node does not have";
  const auto consumer = LayoutOf(*shared, 0x000C, 0x0001);
  const uint8_t ours[] = {3, 0x02, 0x04};
  const uint8_t other[] = {5, 0x01};
  EXPECT_TRUE(consumer->OwnsInput(ours, sizeof ours));
  EXPECT_FALSE(consumer->OwnsInput(other, sizeof other));
}

TEST(HidrawNodesTest, ReadsDescriptorsAndPortsFromSysfs) {
  namespace fs = std::filesystem;
  const tessaron::testing::TempFolder root("tessaron-sysfs");
  // The kernel's shape: class/hidraw/hidrawN/device -> devices/.../1-2/1-2:1.2/0003:0C45:7905.0003
  const fs::path hid = root / "devices" / "usb1" / "1-2" / "1-2:1.2" / "0003:0C45:7905.0003";
  fs::create_directories(hid);
  fs::create_directories(root / "class" / "hidraw5");
  fs::create_directory_symlink(hid, root / "class" / "hidraw5" / "device");
  std::ofstream(hid / "report_descriptor", std::ios::binary)
      .write(reinterpret_cast<const char*>(fixture::kVendorControl.data()),
             static_cast<std::streamsize>(fixture::kVendorControl.size()));

  auto nodes = MakeSysfsNodes(root / "class");
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(nodes->ReportDescriptor("/dev/hidraw5", bytes, error)) << error;
  EXPECT_EQ(bytes, fixture::kVendorControl);
  EXPECT_EQ(nodes->PhysicalDevice("/dev/hidraw5"), "1-2");
  for (const char* path :
       {"/dev/hidraw6", "/dev/hidraw5/../../x", "/dev/input/event3", "/dev/hidraw"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(nodes->ReportDescriptor(path, bytes, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(nodes->PhysicalDevice(path), "");
  }
}

}  // namespace
}  // namespace hidserv
