// Cost of one call of the accurate trigonometric functions (numeric/trig_accurate),
// on arguments uniform in [-8, 8] and log-uniform from 2^28 to 2^63, each call on the next of 4096
// fixed pseudo-random arguments. Medians over repetitions:
//
//   gkdxf_bench --benchmark_filter=Accurate --benchmark_repetitions=15
//               --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/trig_accurate.hpp"

namespace {

// |x| = significand 2^(e - 63), every significand bit random.
gk::Ext extended(bool negative, int e, std::uint64_t significand) {
  unsigned char bytes[sizeof(gk::Ext)] = {};
  const std::uint16_t se = static_cast<std::uint16_t>((e + 16383) | (negative ? 0x8000 : 0));
  significand |= std::uint64_t{1} << 63;
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &se, 2);
  gk::Ext x;
  std::memcpy(&x, bytes, sizeof(gk::Ext));
  return x;
}

std::vector<gk::Ext> arguments(bool large) {
  std::mt19937_64 rng(large ? 63 : 8);
  std::vector<gk::Ext> out;
  for (int i = 0; i < 4096; ++i) {
    // Large: log-uniform; small: uniform in (-8, 8) (the binade below 8 with the
    // probability of its length).
    const int e = large ? 28 + static_cast<int>(rng() % 35) : 2 - std::countl_zero(rng() | 1);
    out.push_back(extended((rng() & 1) != 0, e, rng()));
  }
  return out;
}

template <gk::Ext (*F)(gk::Ext)>
void BM_Accurate(benchmark::State& state) {
  const std::vector<gk::Ext> args = arguments(state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "2^28..2^63" : "[-8,8]");
  std::size_t i = 0;
  for (auto _ : state) {
    gk::Ext r = F(args[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_Accurate<gk::accurate::sin>)->Name("AccurateSin")->Arg(0)->Arg(1);
BENCHMARK(BM_Accurate<gk::accurate::cos>)->Name("AccurateCos")->Arg(0)->Arg(1);
BENCHMARK(BM_Accurate<gk::accurate::tan>)->Name("AccurateTan")->Arg(0)->Arg(1);
BENCHMARK(BM_Accurate<gk::accurate::atan>)->Name("AccurateAtan")->Arg(0)->Arg(1);

}  // namespace
