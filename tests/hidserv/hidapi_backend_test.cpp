#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "../../hidserv/hidapi/hidapi_backend.h"
#include "../../hidserv/src/hub.h"
#include "base/result.h"
#include "descriptors.h"
#include "fake_hidapi.h"
#include "hidserv/request_key.h"
#include "link/hidserv_transport.h"
#include "link/link.h"
#include "support/process.h"

namespace hidserv {
namespace {

using tessaron::testing::FakeHid;
using tessaron::testing::WaitUntil;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// What the library's callback delivers, passed through the program's own dispatch.
struct Seen final : tessaron::link::TransportSink {
  std::mutex mutex;
  std::condition_variable released;
  bool hold = false;  // the next control report keeps the reader in the callback until Release()
  std::vector<Bytes> replies;
  std::vector<uint16_t> codes;
  std::vector<uint32_t> counts;
  void OnControlReport(const uint8_t* data, size_t size) override {
    std::unique_lock lock(mutex);
    replies.emplace_back(data, data + size);
    released.wait(lock, [this] { return !hold; });
  }
  void OnConsumerCode(uint16_t code) override {
    std::lock_guard lock(mutex);
    codes.push_back(code);
  }
  void OnDeviceCountChanged(uint32_t count) override {
    std::lock_guard lock(mutex);
    counts.push_back(count);
  }
  void Release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    released.notify_all();
  }
  template <typename T>
  T Get(T Seen::*member) {
    std::lock_guard lock(mutex);
    return this->*member;
  }
};
Seen* g_seen = nullptr;
std::atomic<tessaron::link::TransportSink*> g_sink{nullptr};
int32_t Callback(const HidServEvent* event) {
  return tessaron::link::DispatchEvent(event, g_sink.load());
}

// The link over the hub, as the program has it over the library.
struct HubTransport final : tessaron::link::Transport {
  Hub& hub;
  explicit HubTransport(Hub& h) : hub(h) {}
  void SetSink(tessaron::link::TransportSink* sink) override { g_sink = sink; }
  int DeviceCount() override { return hub.backend().DeviceCount(kControlCollection); }
  int WriteOne(const uint8_t* report) override {
    return hub.backend().Write(kControlCollection, report, 64);
  }
  void WriteBankReport(const uint8_t* report) override {
    hub.backend().Write(kLedCollection, report, 2);
  }
  int DrainInput() override { return hub.backend().Drain(kControlCollection); }
};

// Descriptors and ports by node, as sysfs would tell them.
class FakeNodes final : public HidrawNodes {
 public:
  void Set(const std::string& path, Bytes descriptor, std::string port) {
    std::lock_guard lock(m_mutex);
    m_nodes[path] = {std::move(descriptor), std::move(port)};
  }
  bool ReportDescriptor(const std::string& path, Bytes& bytes, std::string& error) override {
    std::lock_guard lock(m_mutex);
    auto it = m_nodes.find(path);
    if (it == m_nodes.end()) {
      error = "no descriptor for " + path;
      return false;
    }
    bytes = it->second.first;
    return true;
  }
  std::string PhysicalDevice(const std::string& path) override {
    std::lock_guard lock(m_mutex);
    auto it = m_nodes.find(path);
    return it == m_nodes.end() ? std::string() : it->second.second;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::pair<Bytes, std::string>> m_nodes;
};

// udev as the tests drive it: every Fire() is one event the backend must act on.
class FakeMonitor final : public DeviceMonitor {
 public:
  FakeMonitor() { [[maybe_unused]] int r = pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK); }
  ~FakeMonitor() override {
    close(m_pipe[0]);
    close(m_pipe[1]);
  }
  int Fd() const override { return m_pipe[0]; }
  std::vector<std::string> Receive() override {
    char byte;
    std::vector<std::string> events;
    while (read(m_pipe[0], &byte, 1) == 1) events.emplace_back("event");
    return events;
  }
  void Fire() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(m_pipe[1], &byte, 1);
  }

 private:
  int m_pipe[2];
};

struct Layout {
  Bytes boot, media, vendor;
  bool numbered;
};
const Layout kNumbered{fixture::kBootKeyboard, fixture::kConsumerAndLed, fixture::kVendorControl,
                       true};
const Layout kPlain{fixture::kBootKeyboard, fixture::kConsumerPlain, fixture::kVendorControlPlain,
                    false};

std::string Node(int n) { return "/dev/hidraw" + std::to_string(n); }

class HidapiBackendTest : public ::testing::Test {
 protected:
  FakeHid& fake = FakeHid::Instance();
  std::shared_ptr<FakeNodes> nodes = std::make_shared<FakeNodes>();
  FakeMonitor* monitor = nullptr;  // owned by the backend
  Seen seen;

  void SetUp() override {
    fake.Reset();
    g_seen = &seen;
    g_sink = &seen;
  }
  void TearDown() override {
    g_seen = nullptr;
    g_sink = nullptr;
  }

  // A keyboard of three interfaces: boot keyboard on node n, consumer (and LED) on n + 1, vendor
  // control on n + 2, as hidapi enumerates them (one entry per top-level collection).
  void Plug(int n, const std::string& port, const std::string& serial = "",
            const Layout& layout = kNumbered) {
    std::lock_guard lock(fake.mutex);
    fake.devices.push_back({Node(n), kVendorId, kProductId, 0x0001, 0x0006, true, serial});
    fake.devices.push_back({Node(n + 1), kVendorId, kProductId, 0x000C, 0x0001, true, serial});
    if (layout.numbered) {
      fake.devices.push_back({Node(n + 1), kVendorId, kProductId, 0x0008, 0x0089, true, serial});
    }
    fake.devices.push_back({Node(n + 2), kVendorId, kProductId, 0xFF1C, 0x0092, true, serial});
    nodes->Set(Node(n), layout.boot, port);
    nodes->Set(Node(n + 1), layout.media, port);
    nodes->Set(Node(n + 2), layout.vendor, port);
  }
  void Unplug(int n) {
    {
      std::lock_guard lock(fake.mutex);
      std::erase_if(fake.devices, [&](const FakeHid::Device& d) {
        return d.path == Node(n) || d.path == Node(n + 1) || d.path == Node(n + 2);
      });
    }
    fake.input_ready.notify_all();
  }

  HidapiOptions Options(const std::string& device = "") {
    HidapiOptions options;
    options.poll_period = 10ms;
    options.read_timeout = 10ms;
    options.nodes = nodes;
    options.device = device;
    // Only the fake monitor's events recount: the tests decide when the backend looks.
    options.monitor = [this] {
      auto made = std::make_unique<FakeMonitor>();
      monitor = made.get();
      return made;
    };
    return options;
  }

  std::vector<std::pair<std::string, Bytes>> Written() {
    std::lock_guard lock(fake.mutex);
    return fake.written;
  }

  static Bytes Request(uint8_t command) {
    Bytes request(64, 0);
    request[0] = 4;
    request[3] = command;
    return request;
  }
};

TEST_F(HidapiBackendTest, CountsTheKeyboardAndTellsANodeClosedToUsApart) {
  Plug(0, "1-2");
  {
    std::lock_guard lock(fake.mutex);
    fake.devices.push_back({"/dev/hidraw9", 0x046D, kProductId, 0xFF1C, 0x0092, true, ""});
  }
  nodes->Set("/dev/hidraw9", fixture::kVendorControl, "1-1");
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  EXPECT_EQ(hub.backend().DeviceCount(kControlCollection), 1);
  EXPECT_EQ(hub.backend().DeviceCount(kConsumerCollection), 1);
  EXPECT_EQ(hub.backend().DeviceCount(kLedCollection), 1);
  EXPECT_EQ(hub.backend().DeviceCount(MakeIdentifier(0xFF1C, 0x0001)), 0);
  EXPECT_EQ(hub.backend().DeniedCount(kControlCollection), 0);
  hub.Stop();

  // The same keyboard with its vendor node closed to us: absent, and one denied.
  {
    std::lock_guard lock(fake.mutex);
    for (auto& d : fake.devices) d.openable = d.path != Node(2);
  }
  Hub closed(MakeHidapiBackend(Options()));
  ASSERT_TRUE(closed.Start());
  EXPECT_EQ(closed.backend().DeviceCount(kControlCollection), 0);
  EXPECT_EQ(closed.backend().DeniedCount(kControlCollection), 1);
  closed.Stop();
  EXPECT_EQ(fake.open_handles, 0);
}

TEST_F(HidapiBackendTest, ReportIdsLengthsAndOffsetsComeFromTheDescriptor) {
  struct Case {
    const char* name;
    const Layout& layout;
    Bytes consumer_report;  // code 0x0402
    uint8_t written_id;
  };
  for (const Case& c : {Case{"numbered reports", kNumbered, {0x03, 0x02, 0x04}, 4},
                        Case{"reports without ids", kPlain, {0x02, 0x04}, 0}}) {
    SCOPED_TRACE(c.name);
    fake.Reset();
    seen.codes.clear();
    seen.replies.clear();
    Plug(0, "1-2", "", c.layout);
    Hub hub(MakeHidapiBackend(Options()));
    ASSERT_TRUE(hub.Start());
    hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);
    hub.AddListener(kControlCollection, &Callback, kTagControl);

    fake.Push(Node(1), c.consumer_report);
    Bytes reply = Request(0x03);
    if (!c.layout.numbered) reply.erase(reply.begin());
    fake.Push(Node(2), reply);
    ASSERT_TRUE(WaitUntil(
        [&] { return !seen.Get(&Seen::codes).empty() && !seen.Get(&Seen::replies).empty(); }));
    EXPECT_EQ(seen.Get(&Seen::codes), std::vector<uint16_t>{0x0402});
    EXPECT_EQ(seen.Get(&Seen::replies), std::vector<Bytes>{reply});

    // A full request, a short one (padded to the report's length) and one too long (refused).
    const Bytes request = Request(0x03);
    EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), 64), 64);
    EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), 8), 8);
    const Bytes too_long(65, 4);
    EXPECT_LT(hub.backend().Write(kControlCollection, too_long.data(), too_long.size()), 0);
    Bytes expected = request;
    expected[0] = c.written_id;
    const auto written = Written();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], std::make_pair(Node(2), expected));
    EXPECT_EQ(written[1].second.size(), 64u);
    EXPECT_EQ(written[1].second, expected) << "padded with zeros";
    hub.Stop();
    EXPECT_EQ(fake.open_handles, 0);
  }
}

TEST_F(HidapiBackendTest, ASharedNodeKeepsEachCollectionsReportsApart) {
  Plug(0, "1-2");
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);
  fake.Push(Node(1), {0x05, 0x01});        // the LED collection's id: not the consumer's
  fake.Push(Node(1), {0x09, 0x02, 0x04});  // an id the node does not declare
  fake.Push(Node(1), {0x03, 0x01, 0x04});
  ASSERT_TRUE(WaitUntil([&] { return !seen.Get(&Seen::codes).empty(); }));
  EXPECT_EQ(seen.Get(&Seen::codes), std::vector<uint16_t>{0x0401});
  // The LED collection's output report is 2 bytes: the bank report fits, a longer one does not.
  const uint8_t bank[3] = {0x05, 0x03, 0x00};
  EXPECT_EQ(hub.backend().Write(kLedCollection, bank, 2), 2);
  EXPECT_LT(hub.backend().Write(kLedCollection, bank, 3), 0);
  const uint8_t wrong_id[2] = {0x04, 0x03};
  EXPECT_LT(hub.backend().Write(kLedCollection, wrong_id, 2), 0)
      << "not an output report of the LED collection";
  EXPECT_EQ(Written(), (std::vector<std::pair<std::string, Bytes>>{{Node(1), {0x05, 0x03}}}));
  hub.Stop();
}

TEST_F(HidapiBackendTest, ANodeWithAMalformedDescriptorIsLeftAlone) {
  Plug(0, "1-2");
  Bytes cut = fixture::kVendorControl;
  cut.resize(cut.size() - 4);
  nodes->Set(Node(2), cut, "1-2");
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  EXPECT_EQ(hub.backend().DeviceCount(kControlCollection), 0);
  const Bytes request = Request(0x03);
  EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), 64), 0);
  EXPECT_EQ(hub.backend().DeviceCount(kConsumerCollection), 1) << "the other interfaces still work";
  EXPECT_TRUE(Written().empty());
  hub.Stop();
}

TEST_F(HidapiBackendTest, TwoKeyboardsOneIsUsedForEveryHandleAndNamed) {
  // Enumerated first but on the later port: the port order decides, not the enumeration.
  Plug(0, "1-4", "B-SERIAL");
  Plug(10, "1-2", "A-SERIAL");
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);
  hub.AddListener(kControlCollection, &Callback, kTagControl);
  EXPECT_EQ(hub.backend().DeviceCount(kControlCollection), 1);
  const Bytes request = Request(0x03);
  EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), 64), 64);
  const uint8_t bank[2] = {0x05, 0x03};
  EXPECT_EQ(hub.backend().Write(kLedCollection, bank, 2), 2);
  const auto written = Written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].first, Node(12));
  EXPECT_EQ(written[1].first, Node(11));
  fake.Push(Node(1), {0x03, 0x01, 0x04});  // the other keyboard: not ours
  fake.Push(Node(11), {0x03, 0x02, 0x04});
  ASSERT_TRUE(WaitUntil([&] { return !seen.Get(&Seen::codes).empty(); }));
  EXPECT_EQ(seen.Get(&Seen::codes), std::vector<uint16_t>{0x0402});
  EXPECT_EQ(hub.backend().DeviceName(),
            "USB 1-2, serial A-SERIAL: /dev/hidraw10 /dev/hidraw11 /dev/hidraw12");
  hub.Stop();

  // Chosen on purpose, by port, serial number or any of its nodes.
  struct Case {
    std::string device;
    std::string control_node;  // empty: nothing matches, no keyboard
  };
  for (const Case& c : std::vector<Case>{{"1-4", Node(2)},
                                         {"B-SERIAL", Node(2)},
                                         {"/dev/hidraw0", Node(2)},
                                         {"hidraw11", Node(12)},
                                         {"USB 1-2", Node(12)},
                                         {"9-9", ""}}) {
    SCOPED_TRACE(c.device);
    {
      std::lock_guard lock(fake.mutex);
      fake.written.clear();
    }
    Hub chosen(MakeHidapiBackend(Options(c.device)));
    ASSERT_TRUE(chosen.Start());
    EXPECT_EQ(chosen.backend().DeviceCount(kControlCollection), c.control_node.empty() ? 0 : 1);
    const int result = chosen.backend().Write(kControlCollection, request.data(), 64);
    if (c.control_node.empty()) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(chosen.backend().DeviceName(), "");
    } else {
      ASSERT_EQ(result, 64);
      EXPECT_EQ(Written()[0].first, c.control_node);
    }
    chosen.Stop();
  }
  EXPECT_EQ(fake.open_handles, 0);
}

TEST_F(HidapiBackendTest, AReplyThatCameLateIsDrainedBeforeTheNextRequest) {
  Plug(0, "1-2");
  std::atomic<bool> drain_waits{false};
  HidapiOptions options = Options();
  options.drain_waits = [&] { drain_waits = true; };
  Hub hub(MakeHidapiBackend(options));
  ASSERT_TRUE(hub.Start());
  hub.AddListener(kControlCollection, &Callback, kTagControl);
  hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);

  // The reader is still handing on one reply while a second one, late, waits behind it.
  {
    std::lock_guard lock(seen.mutex);
    seen.hold = true;
  }
  Bytes first = Request(0x10);
  Bytes late = Request(0x10);
  late[8] = 0xAA;
  fake.Push(Node(2), first);
  ASSERT_TRUE(WaitUntil([&] { return seen.Get(&Seen::replies).size() == 1; }));
  fake.Push(Node(2), late);
  auto drained =
      std::async(std::launch::async, [&] { return hub.backend().Drain(kControlCollection); });
  ASSERT_TRUE(WaitUntil([&] { return drain_waits.load(); }));
  EXPECT_EQ(drained.wait_for(0ms), std::future_status::timeout) << "the drain waits for the reader";
  seen.Release();
  EXPECT_EQ(drained.get(), 1);
  EXPECT_EQ(hub.drained(), 1u);
  // The late reply never reached the program; what comes after the drain does, and a consumer
  // code on another collection is never drained.
  fake.Push(Node(1), {0x03, 0x02, 0x04});
  Bytes next = Request(0x10);
  next[8] = 0xBB;
  fake.Push(Node(2), next);
  ASSERT_TRUE(WaitUntil(
      [&] { return seen.Get(&Seen::replies).size() == 2 && !seen.Get(&Seen::codes).empty(); }));
  EXPECT_EQ(seen.Get(&Seen::replies), (std::vector<Bytes>{first, next}));
  // With nothing pending the drain returns at once.
  EXPECT_EQ(hub.backend().Drain(kControlCollection), 0);
  hub.Stop();
}

TEST_F(HidapiBackendTest, HotplugSequencesKeepPresenceAndTheSessionsKeyboard) {
  Plug(0, "1-2");
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  hub.AddListener(kConsumerCollection, &Callback, kTagConsumer);
  hub.AddListener(kControlCollection, &Callback, kTagControl);
  const Bytes request = Request(0x03);
  ASSERT_EQ(hub.backend().Write(kControlCollection, request.data(), 64), 64);

  // A change event that changes nothing, and a second keyboard arriving: no count event, the
  // session keeps its keyboard.
  monitor->Fire();
  Plug(20, "1-1");
  monitor->Fire();
  EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), 64), 64);
  EXPECT_EQ(Written().back().first, Node(2));
  EXPECT_EQ(hub.backend().DeviceName(), "USB 1-2: /dev/hidraw0 /dev/hidraw1 /dev/hidraw2");

  // Removed in the middle of a transaction (the request went out, the reply will never come):
  // absent, then the other keyboard arrives as a keyboard of its own.
  Unplug(0);
  monitor->Fire();
  ASSERT_TRUE(WaitUntil([&] { return seen.Get(&Seen::counts) == std::vector<uint32_t>{0, 1}; }));
  EXPECT_EQ(hub.backend().Write(kControlCollection, request.data(), 64), 64);
  EXPECT_EQ(Written().back().first, Node(22));
  EXPECT_EQ(hub.backend().DeviceName(), "USB 1-1: /dev/hidraw20 /dev/hidraw21 /dev/hidraw22");
  fake.Push(Node(21), {0x03, 0x01, 0x04});
  EXPECT_TRUE(WaitUntil([&] { return seen.Get(&Seen::codes) == std::vector<uint16_t>{0x0401}; }));

  // Both gone: absent, writes fail cleanly; the first one back is used and read from again.
  Unplug(20);
  monitor->Fire();
  ASSERT_TRUE(WaitUntil([&] { return seen.Get(&Seen::counts) == std::vector<uint32_t>{0, 1, 0}; }));
  EXPECT_LE(hub.backend().Write(kControlCollection, request.data(), 64), 0);
  EXPECT_EQ(hub.backend().DeviceName(), "");
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(fake.mutex);
    return fake.open_handles == 0;
  })) << "the readers let go of the vanished nodes";
  Plug(0, "1-2");
  monitor->Fire();
  ASSERT_TRUE(WaitUntil([&] {
    return seen.Get(&Seen::counts) == std::vector<uint32_t>{0, 1, 0, 1};
  }));
  fake.Push(Node(1), {0x03, 0x02, 0x04});
  EXPECT_TRUE(WaitUntil([&] {
    return seen.Get(&Seen::codes) == std::vector<uint16_t>{0x0401, 0x0402};
  }));
  hub.Stop();
  EXPECT_EQ(fake.open_handles, 0);
}

TEST_F(HidapiBackendTest, AKeyboardThatVanishesDuringARequestEndsItCleanly) {
  using tessaron::link::Link;
  Plug(0, "1-2");
  Hub hub(MakeHidapiBackend(Options()));
  ASSERT_TRUE(hub.Start());
  std::atomic<bool> vanish{false};
  fake.respond = [&](const std::string&, const Bytes& report) -> std::optional<Bytes> {
    if (!vanish) return report;  // the keyboard echoes with status 0
    std::erase_if(fake.devices,
                  [](const FakeHid::Device& d) { return d.path.rfind("/dev/hidraw", 0) == 0; });
    monitor->Fire();
    return std::nullopt;
  };
  {
    HubTransport transport(hub);
    Link link(transport, tessaron::SystemClock::Instance());
    hub.AddListener(kControlCollection, &Callback, kTagControl);
    const auto request = tessaron::link::BuildRequest(0x03, 44, 0);
    tessaron::link::Report reply{};
    size_t received = 0;
    ASSERT_EQ(link.Transact(request.data(), request.size(), reply.data(), reply.size(), &received),
              tessaron::Reason::kOk);

    // Gone after the request went out: no reply will come, and the request says so at once
    // (without it, the next attempt would be refused after the whole wait).
    vanish = true;
    EXPECT_EQ(link.Transact(request.data(), request.size(), reply.data(), reply.size(), &received),
              tessaron::Reason::kNoDevice);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(link.DeviceCount(), 0);
    const size_t sent = Written().size();
    EXPECT_EQ(link.Transact(request.data(), request.size(), reply.data(), reply.size(), &received),
              tessaron::Reason::kNoDevice);
    EXPECT_EQ(Written().size(), sent) << "nothing is sent to an absent keyboard";

    // Back again: the same link works on.
    vanish = false;
    Plug(0, "1-2");
    monitor->Fire();
    ASSERT_TRUE(WaitUntil([&] { return link.DeviceCount() == 1; }));
    EXPECT_EQ(link.Transact(request.data(), request.size(), reply.data(), reply.size(), &received),
              tessaron::Reason::kOk);
    // Stopped while the link is still there: the monitor thread calls into it until then.
    hub.Stop();
  }
  EXPECT_EQ(fake.open_handles, 0);
}

}  // namespace
}  // namespace hidserv
