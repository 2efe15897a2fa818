#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../hidserv/hidapi/hidapi_backend.h"
#include "../../hidserv/hidapi/report_descriptor.h"
#include "../../hidserv/src/hub.h"
#include "fake_hidapi.h"
#include "hidserv/request_key.h"
#include "link/hidserv_transport.h"
#include "support/process.h"

namespace hidserv {
namespace {

using tessaron::testing::FakeHid;
using tessaron::testing::WaitUntil;
using namespace std::chrono_literals;

const char* const kControlPath = "/dev/hidraw-ctrl";
const char* const kConsumerPath = "/dev/hidraw-cons";

// What the library's callback delivers, passed through the program's own dispatch.
struct Seen final : tessaron::link::TransportSink {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> replies;
  std::vector<uint16_t> codes;
  std::vector<uint32_t> counts;
  void OnControlReport(const uint8_t* data, size_t size) override {
    std::lock_guard lock(mutex);
    replies.emplace_back(data, data + size);
  }
  void OnConsumerCode(uint16_t code) override {
    std::lock_guard lock(mutex);
    codes.push_back(code);
  }
  void OnDeviceCountChanged(uint32_t count) override {
    std::lock_guard lock(mutex);
    counts.push_back(count);
  }
  template <typename T>
  T Get(T Seen::*member) {
    std::lock_guard lock(mutex);
    return this->*member;
  }
};
Seen* g_seen = nullptr;
int32_t Callback(const HidServEvent* event) {
  return tessaron::link::DispatchEvent(event, g_seen);
}

class HidapiBackendTest : public ::testing::Test {
 protected:
  FakeHid& fake = FakeHid::Instance();
  Seen seen;

  void SetUp() override {
    fake.Reset();
    g_seen = &seen;
    fake.devices = {
        {kControlPath, kVendorId, kProductId, 0xFF1C, 0x0092},
        {kConsumerPath, kVendorId, kProductId, 0x000C, 0x0001},
        {"/dev/hidraw-led", kVendorId, kProductId, 0x0008, 0x0089},
        {"/dev/hidraw-other", 0x046D, kProductId, 0xFF1C, 0x0092},
    };
  }
  void TearDown() override { g_seen = nullptr; }

  static HidapiOptions Options() {
    HidapiOptions options;
    options.use_udev = false;
    options.poll_period = 10ms;
    options.read_timeout = 10ms;
    return options;
  }
};

TEST_F(HidapiBackendTest, CountsMatchingCollectionsAndTellsDeniedOnesApart) {
  fake.devices.push_back({"/dev/hidraw-locked", kVendorId, kProductId, 0xFF1C, 0x0092, false});
  auto backend = MakeHidapiBackend(Options());
  Hub hub(std::move(backend));
  ASSERT_TRUE(hub.Start());
  EXPECT_EQ(hub.backend().DeviceCount(kControlCollection), 1);
  EXPECT_EQ(hub.backend().DeniedCount(kControlCollection), 1);
  EXPECT_EQ(hub.backend().DeviceCount(kConsumerCollection), 1);
  EXPECT_EQ(hub.backend().DeviceCount(MakeIdentifier(0xFF1C, 0x0001)), 0);
  HidServIdentifier any_vendor = kControlCollection;
  any_vendor.match_flags = HIDSERV_MATCH_USAGE_PAGE | HIDSERV_MATCH_USAGE;
  EXPECT_EQ(hub.backend().DeviceCount(any_vendor), 2);
  hub.Stop();
  EXPECT_EQ(fake.open_handles, 0);
}

TEST_F(HidapiBackendTest, ChannelsDeliverReportsWritesKeepTheReportId) {
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);
  hub.AddListener(kControlCollection, &Callback, kTagControl);

  fake.Push(kConsumerPath, {0x03, 0x02, 0x04});
  std::vector<uint8_t> reply(64, 0);
  reply[0] = 4;
  reply[3] = 0x03;
  fake.Push(kControlPath, reply);
  ASSERT_TRUE(WaitUntil([&] { return !seen.Get(&Seen::codes).empty() && !seen.Get(&Seen::replies).empty(); }));
  EXPECT_EQ(seen.Get(&Seen::codes), std::vector<uint16_t>{0x0402});
  EXPECT_EQ(seen.Get(&Seen::replies), std::vector<std::vector<uint8_t>>{reply});

  std::vector<uint8_t> request(64, 0);
  request[0] = 4;
  request[3] = 0x03;
  EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), request.size()), 64);
  const uint8_t bank[2] = {0x05, 0x03};
  EXPECT_EQ(hub.backend().Write(kLedCollection, bank, 2), 2);
  {
    std::lock_guard lock(fake.mutex);
    ASSERT_EQ(fake.written.size(), 2u);
    EXPECT_EQ(fake.written[0], std::make_pair(std::string(kControlPath), request));
    EXPECT_EQ(fake.written[1].second, (std::vector<uint8_t>{0x05, 0x03}));
  }
  hub.Stop();
  EXPECT_EQ(fake.open_handles, 0);
}

TEST_F(HidapiBackendTest, UnplugAndReplugAreCountEventsAndReadingResumes) {
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);
  hub.AddListener(kControlCollection, &Callback, kTagControl);
  const auto saved = fake.devices;
  {
    std::lock_guard lock(fake.mutex);
    fake.devices.clear();
  }
  fake.input_ready.notify_all();
  ASSERT_TRUE(WaitUntil([&] { return seen.Get(&Seen::counts) == std::vector<uint32_t>{0}; }));
  EXPECT_EQ(hub.backend().DeviceCount(kControlCollection), 0);
  const uint8_t report[64] = {4};
  EXPECT_LE(hub.backend().Write(kControlCollection, report, 64), 0);
  {
    std::lock_guard lock(fake.mutex);
    fake.devices = saved;
  }
  ASSERT_TRUE(WaitUntil([&] { return seen.Get(&Seen::counts) == std::vector<uint32_t>{0, 1}; }));
  fake.Push(kConsumerPath, {0x03, 0x01, 0x04});
  EXPECT_TRUE(WaitUntil([&] { return seen.Get(&Seen::codes) == std::vector<uint16_t>{0x0401}; }));
  hub.Stop();
}

}  // namespace
}  // namespace hidserv

namespace hidserv {
namespace {

// Consumer control (report 3), the vendor control collection (report 4) and the LED collection
// (report 5) on one node.
const std::vector<uint8_t> kSharedNode = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00,
    0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0,
    0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x09, 0x01, 0x75, 0x08, 0x95, 0x3F,
    0x91, 0x02, 0x09, 0x02, 0x81, 0x02, 0xC0,
    0x05, 0x08, 0x09, 0x89, 0xA1, 0x01, 0x85, 0x05, 0x09, 0x01, 0x91, 0x02, 0xC0};

TEST(ReportDescriptorTest, ReportIdsSeparateCollectionsThatShareANode) {
  const auto collections = ParseTopLevelCollections(kSharedNode.data(), kSharedNode.size());
  ASSERT_EQ(collections.size(), 3u);
  struct Case {
    uint16_t page, usage;
    std::vector<uint8_t> ids;
  };
  for (const Case& c : std::vector<Case>{{0x000C, 0x0001, {3}}, {0xFF1C, 0x0092, {4}},
                                         {0x0008, 0x0089, {5}}, {0x0001, 0x0006, {}}}) {
    EXPECT_EQ(ReportIdsOfSharedNode(collections, c.page, c.usage), c.ids) << c.page;
  }
  // Alone on its node, a collection owns every report.
  const std::vector<uint8_t> alone(kSharedNode.begin(), kSharedNode.begin() + 25);
  EXPECT_TRUE(ReportIdsOfSharedNode(ParseTopLevelCollections(alone.data(), alone.size()), 0x000C,
                                    0x0001)
                  .empty());
  // A four-byte usage names its own page.
  const uint8_t extended[] = {0x0B, 0x92, 0x00, 0x1C, 0xFF, 0xA1, 0x01, 0xC0};
  const auto one = ParseTopLevelCollections(extended, sizeof extended);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].usage_page, 0xFF1C);
  EXPECT_EQ(one[0].usage, 0x0092);
  // Cut anywhere, the parser stays inside the bytes it was given.
  for (size_t n = 0; n < kSharedNode.size(); ++n) {
    EXPECT_LE(ParseTopLevelCollections(kSharedNode.data(), n).size(), 3u);
  }
}

}  // namespace
}  // namespace hidserv
