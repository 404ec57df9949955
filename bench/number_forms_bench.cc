// Cost of the number text forms on typical card values and on arbitrary singles.

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/number_forms.h"

namespace {

// The fixed seed gives both benchmarks that call this the same 4096 values on each run. Raw 32-bit
// patterns spread them over both signs and the whole range of exponents.
std::vector<float> ArbitrarySingles() {
  std::mt19937 random(7);
  std::vector<float> singles;
  while (singles.size() < 4096) {
    const float x = std::bit_cast<float>(static_cast<uint32_t>(random()));
    // A pattern with all exponent bits set is an infinity or a NaN; it is dropped and another
    // drawn.
    if (std::isfinite(x)) singles.push_back(x);
  }
  return singles;
}

void BM_FormatNumberArbitrary(benchmark::State& state) {
  const std::vector<float> singles = ArbitrarySingles();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(twk::FormatNumber(singles[i++ % singles.size()]));
}
BENCHMARK(BM_FormatNumberArbitrary);

void BM_FormatUsingMoney(benchmark::State& state) {
  float amount = 1500.25f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(twk::FormatUsing("$#####.##", amount));
    amount += 0.25f;
  }
}
BENCHMARK(BM_FormatUsingMoney);

void BM_ParseNumberWritten(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are built before the timed loop, so the formatting stays out of the parsing figure.
  for (float x : ArbitrarySingles()) texts.push_back(twk::FormatWriteNumber(x));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(twk::ParseNumber(texts[i++ % texts.size()]));
}
BENCHMARK(BM_ParseNumberWritten);

}  // namespace

BENCHMARK_MAIN();
