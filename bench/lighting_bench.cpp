// The cost of one effect-preview tick per effect; the budget is 1 % of the 50 ms timer period,
// i.e. 500 us per tick.
#include <benchmark/benchmark.h>

#include <array>

#include "lighting/preview.h"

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

}  // namespace

BENCHMARK_MAIN();
