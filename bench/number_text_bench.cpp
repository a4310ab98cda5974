// Cost of reading and writing coordinate numbers: parseNumber on the value
// texts of a drawing, formatNumber on converted coordinates, writePointText on a point.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "textio/number_text.hpp"

namespace {

constexpr std::array<std::string_view, 8> coordinateTexts = {
    "2382077.186421631", "5000094.269625946",    "6699425.908421", "5612345.5", "-12.5e-1", "0.0",
    "6500000",           "2382077.186421631000",
};

constexpr std::array<double, 8> coordinateValues = {
    2382077.186421631, 5000094.269625946, 6699425.908421, 5612345.5,
    926461.677604726,  2500000.0,         -1.25,          0.0,
};

void BM_ParseNumber(benchmark::State& state) {
  const std::string_view text = coordinateTexts[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(text));
  for (auto _ : state) {
    std::string_view t = text;
    benchmark::DoNotOptimize(t);
    gk::ParsedNumber p = gk::parseNumber(t);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ParseNumber)->DenseRange(0, coordinateTexts.size() - 1);

void BM_FormatNumber(benchmark::State& state) {
  // Read through a volatile so that the value is not folded in. (DoNotOptimize
  // on a double in a register is unreliable with this GCC and benchmark.)
  volatile double source = coordinateValues[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(gk::formatNumber(source, 1).view()));
  for (auto _ : state) {
    gk::NumberText t = gk::formatNumber(source, 1);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_FormatNumber)->DenseRange(0, coordinateValues.size() - 1);

// The line of a converted point: both number texts and the LF.
void BM_PointText(benchmark::State& state) {
  volatile double easting = 2382077.186421631;
  volatile double northing = 5000094.269625946;
  char line[2 * gk::numberTextRoom + 1];
  for (auto _ : state) {
    const std::size_t length = gk::writePointText(easting, northing, 1, line);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_PointText);

// A coordinate pair read and written back, as for a pair passed through.
void BM_PairRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view text :
         {std::string_view("2382077.186421631"), std::string_view("5000094.269625946")}) {
      benchmark::DoNotOptimize(text);
      const double v = gk::store(gk::parseNumber(text).value, 1);
      gk::NumberText t = gk::formatNumber(v, 2);
      benchmark::DoNotOptimize(t);
    }
  }
}
BENCHMARK(BM_PairRoundTrip);

}  // namespace
