// Our own cost per transaction against the in-process device model, and a full macro-area write
// against a keyboard that answers after 1 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/result.h"
#include "link/commands.h"
#include "support/fake_transports.h"

using enum tessaron::Reason;

namespace {

using namespace tessaron;

void BM_TransactionZeroLatency(benchmark::State& state) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model);
  link::Link link(transport, SystemClock::Instance());
  link::CommandSet commands(link);
  uint8_t block[44];
  for (auto _ : state) {
    if (commands.ReadDeviceBlock(block) != kOk) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(block);
  }
  state.counters["us_per_transaction"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_TransactionZeroLatency);

// The device model alone, so our share of a transaction can be told apart from the model's.
void BM_DeviceModelAlone(benchmark::State& state) {
  vkbd::DeviceModel model;
  const link::Report request = link::BuildRequest(link::kCmdReadDeviceBlock, 44, 0);
  for (auto _ : state) benchmark::DoNotOptimize(model.HandleReport(request.data(), request.size()));
}
BENCHMARK(BM_DeviceModelAlone);

void BM_FullMacroAreaWrite1ms(benchmark::State& state) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model, Millis{1});
  link::Link link(transport, SystemClock::Instance());
  link::CommandSet commands(link);
  std::vector<uint8_t> area(255 * 128, 0x5A);
  const size_t transactions = (area.size() + 55) / 56;
  for (auto _ : state) {
    if (commands.WriteMacroArea(area.data(), area.size()) != kOk)
      state.SkipWithError("write failed");
  }
  state.counters["transactions"] = static_cast<double>(transactions);
  state.counters["floor_ms"] = static_cast<double>(transactions);
}
BENCHMARK(BM_FullMacroAreaWrite1ms)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of the write above as this machine delivers it: the same number of 1 ms replies with
// no protocol at all (a sleep of 1 ms lasts a little longer than 1 ms here).
void BM_LatencyFloor1ms(benchmark::State& state) {
  const size_t transactions = (255 * 128 + 55) / 56;
  for (auto _ : state) {
    for (size_t i = 0; i < transactions; ++i) SystemClock::Instance().SleepFor(Millis{1});
  }
}
BENCHMARK(BM_LatencyFloor1ms)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
