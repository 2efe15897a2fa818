// Cost of one transaction through the loaded HidServ library and the tessaron-vkbd daemon's
// socket, beside the same transaction against the in-process device model. The difference is
// what the socket path adds; share_of_2ms relates each to a 2 ms keyboard round trip.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "base/result.h"
#include "link/commands.h"
#include "link/hidserv_transport.h"
#include "support/fake_transports.h"
#include "support/process.h"

using enum tessaron::Reason;

namespace {

using namespace tessaron;

void Report(benchmark::State& state, std::chrono::nanoseconds total) {
  const double per = static_cast<double>(total.count()) / static_cast<double>(state.iterations());
  state.counters["us_per_transaction"] = per / 1000.0;
  state.counters["share_of_2ms"] = per / 2.0e6;
}

void BM_TransactionInProcessModel(benchmark::State& state) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model);
  link::Link link(transport, SystemClock::Instance());
  link::CommandSet commands(link);
  uint8_t block[44];
  std::chrono::nanoseconds total{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (commands.ReadDeviceBlock(block) != kOk) state.SkipWithError("read failed");
    total += std::chrono::steady_clock::now() - start;
  }
  Report(state, total);
}
BENCHMARK(BM_TransactionInProcessModel)->UseRealTime();

// One daemon and one binding for the whole run: the library binds once per process.
struct DaemonLink {
  std::filesystem::path dir;
  pid_t daemon = -1;
  link::LinkState state;
  std::unique_ptr<link::HidServTransport> transport;
  std::unique_ptr<link::Link> link;
  std::unique_ptr<link::CommandSet> commands;

  DaemonLink() {
    char pattern[] = "/tmp/tessaron-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    const std::string socket = (dir / "vkbd.sock").string();
    daemon = testing::Spawn(
        VKBD_PATH, {"serve", "--socket", socket, "--state", (dir / "state.json").string()});
    setenv("TESSARON_TRANSPORT", "virtual", 1);
    setenv("TESSARON_VKBD_SOCKET", socket.c_str(), 1);
    testing::WaitUntil([&] { return std::filesystem::exists(socket); });
    transport = link::HidServTransport::Load(state, HIDSERV_PATH);
    if (!transport) return;
    link = std::make_unique<link::Link>(*transport, SystemClock::Instance());
    commands = std::make_unique<link::CommandSet>(*link);
    transport->RegisterChannels();
    testing::WaitUntil([&] { return transport->DeviceCount() == 1; });
  }
  ~DaemonLink() {
    testing::Terminate(daemon);
    std::filesystem::remove_all(dir);
  }
};

void BM_TransactionThroughDaemon(benchmark::State& state) {
  static DaemonLink daemon;
  if (!daemon.commands || daemon.transport->DeviceCount() != 1) {
    state.SkipWithError("no daemon");
    return;
  }
  uint8_t block[44];
  std::chrono::nanoseconds total{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (daemon.commands->ReadDeviceBlock(block) != kOk) state.SkipWithError("read failed");
    total += std::chrono::steady_clock::now() - start;
  }
  Report(state, total);
}
BENCHMARK(BM_TransactionThroughDaemon)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
