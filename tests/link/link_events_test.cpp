#include <gtest/gtest.h>

#include <cstring>

#include "base/result.h"
#include "hidserv/request_key.h"
#include "link/hidserv_transport.h"
#include "link/link.h"
#include "link/link_events.h"
#include "link/report.h"
#include "support/fake_transports.h"
#include "support/recording_window.h"

using enum tessaron::Reason;

namespace tessaron::link {
namespace {

using testing::RecordingWindow;
using testing::ScriptedTransport;
using Events = std::vector<std::string>;

// Callback records as the library builds them: a channel record and the byte-packed inner record
// whose pointer sits at byte 28.
struct Delivery {
  HidServChannelRecord record{};
  HidServInnerRecord inner{};
  HidServEvent event{};

  Delivery(int32_t kind, uint32_t tag, const uint8_t* data, uint32_t count,
           const uint8_t* payload = nullptr) {
    record.tag = tag;
    record.count = count;
    record.data = data;
    std::memcpy(reinterpret_cast<uint8_t*>(&inner) + 28, &payload, sizeof payload);
    record.inner = &inner;
    event.kind = kind;
    event.channel = &record;
  }
};

void SendConsumerCode(TransportSink& sink, uint16_t code) {
  const uint8_t report[3] = {0x03, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
  Delivery d(HIDSERV_EVENT_DATA, hidserv::kTagConsumer, report, 3, report + 1);
  DispatchEvent(&d.event, &sink);
}

class LinkEventsTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ScriptedTransport transport;
  Link link{transport, clock};
  LinkState state;
  RecordingWindow window;
  LinkEvents events{state, transport, window, clock};

  void SetUp() override { link.SetListener(&events); }
};

TEST_F(LinkEventsTest, ConsumerCodesReachTheWindow) {
  struct Case {
    uint16_t code;
    Events expected;
  };
  const std::vector<Case> cases = {
      {0x0401, {"timer 1051 0"}},
      {0x0402, {"timer 1054 0"}},
      {0x0403, {"timer 1055 0"}},
      {0x1811, {"tray on"}},
      {0x1810, {"tray off"}},
      {0x0404, {}},
      {0x0000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    window.Clear();
    SendConsumerCode(link, c.code);
    events.WaitIdle();
    EXPECT_EQ(window.events(), c.expected);
  }
  EXPECT_TRUE(transport.bank_reports.empty());
}

TEST_F(LinkEventsTest, TwoBankTogglesReturnToBankA) {
  SendConsumerCode(link, 0x02FF);
  EXPECT_TRUE(state.BankB());
  SendConsumerCode(link, 0x02FF);
  EXPECT_FALSE(state.BankB());
  const std::vector<std::vector<uint8_t>> reports = {{0x05, 0x03}, {0x05, 0x02}};
  EXPECT_EQ(transport.bank_reports, reports);
  EXPECT_EQ(window.events(),
            (Events{"bank", "captions B1 B2 B3 B4 B5", "bank", "captions A1 A2 A3 A4 A5"}));
}

TEST_F(LinkEventsTest, ReplyIsCutToTheWaitingCapacity) {
  // The transport answers with 80 bytes, as a record of the library would carry them.
  struct LongReply final : Transport {
    TransportSink* sink = nullptr;
    size_t size = 80;
    void SetSink(TransportSink* s) override { sink = s; }
    int DeviceCount() override { return 1; }
    int WriteOne(const uint8_t* report) override {
      std::vector<uint8_t> reply(size, 0xAB);
      reply[3] = report[3];
      reply[7] = 0;
      Delivery d(HIDSERV_EVENT_DATA, hidserv::kTagControl, reply.data(),
                 static_cast<uint32_t>(reply.size()));
      DispatchEvent(&d.event, sink);
      return 1;
    }
    void WriteBankReport(const uint8_t*) override {}
  };
  for (size_t size : {80u, 64u, 20u}) {
    SCOPED_TRACE(size);
    LongReply long_reply;
    long_reply.size = size;
    Link local(long_reply, clock);
    const Report request = BuildRequest(0x03, 44, 0);
    std::vector<uint8_t> reply(80, 0);
    size_t received = 0;
    EXPECT_EQ(local.Transact(request.data(), request.size(), reply.data(), 64, &received), kOk);
    EXPECT_EQ(received, std::min<size_t>(size, 64));
    EXPECT_EQ(reply[64], 0) << "nothing written past the capacity";
  }
}

TEST_F(LinkEventsTest, OnlyTheControlChannelDrivesPresence) {
  struct CountSink final : TransportSink {
    std::vector<uint32_t> counts;
    std::vector<size_t> replies;
    void OnControlReport(const uint8_t*, size_t size) override { replies.push_back(size); }
    void OnConsumerCode(uint16_t) override {}
    void OnDeviceCountChanged(uint32_t count) override { counts.push_back(count); }
  } sink;
  const uint8_t data[4] = {};
  Delivery on_consumer(HIDSERV_EVENT_COUNT, hidserv::kTagConsumer, nullptr, 1);
  Delivery on_control(HIDSERV_EVENT_COUNT, hidserv::kTagControl, nullptr, 2);
  Delivery on_bank(HIDSERV_EVENT_DATA, hidserv::kTagBank, data, 4);
  Delivery other_kind(7, hidserv::kTagControl, data, 4);
  for (Delivery* d : {&on_consumer, &on_control, &on_bank, &other_kind}) {
    EXPECT_EQ(DispatchEvent(&d->event, &sink), 1);
  }
  EXPECT_EQ(sink.counts, std::vector<uint32_t>{2});
  EXPECT_TRUE(sink.replies.empty());
}

}  // namespace
}  // namespace tessaron::link
