#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/result.h"
#include "link/commands.h"
#include "link/link.h"
#include "support/fake_transports.h"

using enum tessaron::Reason;

namespace tessaron::link {
namespace {

using testing::ScriptedTransport;
using Step = ScriptedTransport::Step;

class TransactionTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ScriptedTransport transport;
  Link link{transport, clock};

  Status Run(const Report& request, Report* reply, size_t* received) {
    return link.Transact(request.data(), request.size(), reply->data(), reply->size(), received);
  }
};

// Each case: the replies of up to three attempts, the result, reports sent, time waited.
struct ScriptCase {
  const char* name;
  std::vector<Step> script;
  Reason result;
  size_t reports;
  Millis waited;
  Reason status_after_mapping;
};

TEST_F(TransactionTest, AttemptsRetriesAndResults) {
  const std::vector<ScriptCase> cases = {
      {"answer at once", {ScriptedTransport::Echo(0)}, kOk, 1, Millis{0}, kOk},
      {"busy then answer",
       {ScriptedTransport::Echo(0xFF), ScriptedTransport::Echo(0)},
       kOk,
       2,
       Millis{10},
       kOk},
      {"refused three times",
       {ScriptedTransport::Echo(0xFE), ScriptedTransport::Echo(0xFE),
        ScriptedTransport::Echo(0xFE)},
       kOk,
       3,
       Millis{20},
       kRefused},
      {"busy three times",
       {ScriptedTransport::Echo(0xFF), ScriptedTransport::Echo(0xFF),
        ScriptedTransport::Echo(0xFF)},
       kOk,
       3,
       Millis{20},
       kBusy},
      {"silent three times",
       {ScriptedTransport::Silent(), ScriptedTransport::Silent(), ScriptedTransport::Silent()},
       kNoReply,
       3,
       Millis{3 * 300 + 2 * 10},
       kNoReply},
      {"wrong echo is never accepted",
       {ScriptedTransport::WrongEcho(), ScriptedTransport::WrongEcho(),
        ScriptedTransport::WrongEcho()},
       kNoReply,
       3,
       Millis{20},
       kNoReply},
      {"silent then answer",
       {ScriptedTransport::Silent(), ScriptedTransport::Echo(0)},
       kOk,
       2,
       Millis{310},
       kOk},
      {"send refused",
       {ScriptedTransport::RefuseSend(0)},
       kSendRefused,
       0,
       Millis{0},
       kSendRefused},
      {"send refused after a silence",
       {ScriptedTransport::Silent(), ScriptedTransport::RefuseSend(-5)},
       kSendRefused,
       1,
       Millis{310},
       kSendRefused},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock local_clock;
    ScriptedTransport local;
    Link local_link(local, local_clock);
    for (const Step& s : c.script) local.Push(s);
    Report request = BuildRequest(0x03, 44, 0);
    Report reply{};
    size_t received = 99;
    const Status result =
        local_link.Transact(request.data(), request.size(), reply.data(), reply.size(), &received);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(local.sent().size(), c.reports);
    EXPECT_EQ(local_clock.Now(), c.waited);
    const Reason mapped = result.ok() ? MapReplyStatus(reply.data()) : result.reason();
    EXPECT_EQ(mapped, c.status_after_mapping);
    if (result != kOk) {
      EXPECT_EQ(received, 0u);
    }
  }
}

TEST_F(TransactionTest, NoDeviceSendsNothing) {
  transport.SetDeviceCount(0);
  Report request = BuildRequest(0x01, 0, 0), reply{};
  size_t received = 7;
  EXPECT_EQ(Run(request, &reply, &received), kNoDevice);
  EXPECT_TRUE(transport.sent().empty());
  EXPECT_EQ(received, 0u);
}

TEST_F(TransactionTest, ReplyLengthIsCutToCapacity) {
  std::vector<uint8_t> long_reply(100, 0);
  long_reply[3] = 0x01;
  transport.Push(ScriptedTransport::Raw(long_reply));
  std::vector<uint8_t> short_reply(12, 0);
  short_reply[3] = 0x01;
  transport.Push(ScriptedTransport::Raw(short_reply));
  Report request = BuildRequest(0x01, 0, 0), reply{};
  size_t received = 0;
  EXPECT_EQ(Run(request, &reply, &received), kOk);
  EXPECT_EQ(received, 64u);
  EXPECT_EQ(Run(request, &reply, &received), kOk);
  EXPECT_EQ(received, 12u);
}

TEST_F(TransactionTest, RequestIsPaddedOrCutTo64) {
  std::vector<uint8_t> shorter = {4, 0, 0, 0x01};
  std::vector<uint8_t> longer(70, 0x22);
  longer[3] = 0x01;
  Report reply{};
  size_t received = 0;
  EXPECT_EQ(link.Transact(shorter.data(), shorter.size(), reply.data(), reply.size(), &received),
            kOk);
  EXPECT_EQ(link.Transact(longer.data(), longer.size(), reply.data(), reply.size(), &received),
            kOk);
  ASSERT_EQ(transport.sent().size(), 2u);
  EXPECT_EQ(transport.sent()[0][3], 0x01);
  EXPECT_EQ(transport.sent()[0][4], 0);
  EXPECT_EQ(transport.sent()[1][63], 0x22);
}

TEST_F(TransactionTest, ReplyWithoutWaitingTransactionIsDropped) {
  Report stray{};
  stray[3] = 0x05;
  link.OnControlReport(stray.data(), stray.size());
  Report request = BuildRequest(0x01, 0, 0), reply{};
  size_t received = 0;
  EXPECT_EQ(Run(request, &reply, &received), kOk);
  EXPECT_EQ(reply[3], 0x01);
}

// A keyboard whose first reply comes only after the wait for it ended: it is still pending on the
// input when the request is repeated, ahead of the repeat's own reply.
class LateTransport final : public Transport {
 public:
  std::vector<Report> pending;
  int drains = 0;
  void SetSink(TransportSink* sink) override { m_sink = sink; }
  int DeviceCount() override { return 1; }
  int WriteOne(const uint8_t* report) override {
    Report reply{};
    std::copy(report, report + 8, reply.begin());
    reply[field::kPayload] = static_cast<uint8_t>(0xA0 + m_sent++);
    pending.push_back(reply);
    if (m_sent == 1) return 1;  // silent for now
    for (const Report& r : pending) m_sink->OnControlReport(r.data(), r.size());
    pending.clear();
    return 1;
  }
  void WriteBankReport(const uint8_t*) override {}
  int DrainInput() override {
    ++drains;
    const int n = static_cast<int>(pending.size());
    pending.clear();
    return n;
  }

 private:
  TransportSink* m_sink = nullptr;
  int m_sent = 0;
};

TEST(LateReplies, AreDrainedBeforeTheRequestIsRepeatedAndCounted) {
  ManualClock clock;
  LateTransport transport;
  Link link(transport, clock);
  Report request = BuildRequest(0x03, 44, 0), reply{};
  size_t received = 0;
  ASSERT_EQ(link.Transact(request.data(), request.size(), reply.data(), reply.size(), &received),
            kOk);
  EXPECT_EQ(reply[field::kPayload], 0xA1) << "the repeat's own reply, not the late first one";
  EXPECT_EQ(transport.drains, 2);
  EXPECT_EQ(link.lateReplies(), 1u);
  // A report that comes while nobody waits is counted too.
  link.OnControlReport(reply.data(), reply.size());
  EXPECT_EQ(link.lateReplies(), 2u);
}

TEST(TransactionThreads, ConcurrentTransactionsNeverTakeEachOthersReplies) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model, Millis{1});
  Link link(transport, SystemClock::Instance());
  CommandSet commands(link);
  std::atomic<int> failures{0};
  auto worker = [&](int which) {
    for (int i = 0; i < 40; ++i) {
      uint8_t block[44];
      uint8_t settings[56];
      if (which == 0 ? commands.ReadDeviceBlock(block) != kOk || block[11] != 255
                     : commands.ReadSettings(settings, 56, 0) != kOk || settings[0] != 1) {
        ++failures;
      }
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(SendWithoutReply, ReturnsTransportResultWithoutWaiting) {
  ManualClock clock;
  ScriptedTransport transport;
  transport.SetDeviceCount(0);  // no count check either
  Link link(transport, clock);
  transport.Push(ScriptedTransport::Silent());
  const uint8_t request[] = {4, 0, 0, 0xEE, 0xEE};
  EXPECT_EQ(link.SendWithoutReply(request, sizeof request), 1);
  transport.Push(ScriptedTransport::RefuseSend(0));
  EXPECT_EQ(link.SendWithoutReply(request, sizeof request), 0);
  EXPECT_EQ(clock.Now(), Millis{0});
  ASSERT_EQ(transport.sent().size(), 1u);
  EXPECT_EQ(transport.sent()[0][3], 0xEE);
  EXPECT_EQ(transport.sent()[0][5], 0);
}

TEST(LinkListener, ClearingTheListenerWaitsForACallStillInsideIt) {
  // The session clears the listener and then destroys it; a device event in flight must be done.
  class Blocking final : public LinkListener {
   public:
    void OnConsumerCode(uint16_t) override {
      entered.set_value();
      release.wait();
    }
    void OnDeviceCountChanged(uint32_t) override {}
    std::promise<void> entered;
    std::shared_future<void> release;
  };
  ManualClock clock;
  ScriptedTransport transport;
  Link link(transport, clock);
  Blocking listener;
  std::promise<void> release;
  listener.release = release.get_future().share();
  link.SetListener(&listener);
  std::thread event([&] { link.OnConsumerCode(0x0401); });
  listener.entered.get_future().wait();
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    link.SetListener(nullptr);
    cleared.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(cleared.load());
  release.set_value();
  event.join();
  clearer.join();
  EXPECT_TRUE(cleared.load());
  link.OnConsumerCode(0x0401);  // nobody listens: nothing happens
}

}  // namespace
}  // namespace tessaron::link
