// The cost of one effect-preview tick per effect; the budget is 1 % of the 50 ms timer period,
// i.e. 500 us per tick.
#include <benchmark/benchmark.h>

#include <array>

#include "base/clock.h"
#include "lighting/lighting.h"
#include "lighting/preview.h"
#include "support/fake_transports.h"

namespace {

using namespace tessaron::lighting;

void BM_PreviewTick(benchmark::State& state) {
  PreviewEngine engine;
  std::array<uint8_t, 512> slot{};
  PreviewInput input;
  input.effect = static_cast<int>(state.range(0));
  input.multicolour = state.range(1) != 0;
  input.colour = 0x00FF8040;
  input.key_colours = slot;
  engine.SelectEffect(input);
  for (auto _ : state) {
    engine.Tick(input);
    benchmark::DoNotOptimize(engine.frame().data());
  }
}
BENCHMARK(BM_PreviewTick)
    ->ArgNames({"effect", "multi"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 20}, {0, 1}});

// A base-colour change while every key follows it: each following key rewrites its entry of the
// user-mode file (one atomic write each), then the slot and the record are sent. The keyboard
// answers at once, so this is the file cost.
void BM_BaseColourAllKeysFollowing(benchmark::State& state) {
  tessaron::vkbd::DeviceModel model;
  tessaron::testing::LoopbackTransport transport(model);
  tessaron::ManualClock clock;
  tessaron::link::Link link(transport, clock);
  tessaron::link::CommandSet commands(link);
  std::string folder = (std::filesystem::temp_directory_path() / "lighting_bench_XXXXXX").string();
  folder = ::mkdtemp(folder.data());
  Lighting lighting(
      commands, [] { return 0; }, std::filesystem::path(folder) / "wskb.ini",
      folder + "/UserDengColor_");
  lighting.ReadQuick();
  lighting.LoadUserMode(0);  // no file: every key follows
  Colour colour = 1;
  for (auto _ : state) lighting.SetBaseColour(colour++);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BaseColourAllKeysFollowing)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
