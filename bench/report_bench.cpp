// The conversion report's reading half over the plain lines between the pairs
// of a drawing: the runs as the sequential stream hands them to the report,
// and as a batch of the parallel stream holds them. The lines are those of a
// drawing of points, lines and texts on a few layers (the entities alternate).

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/dxf_report.hpp"

namespace {

using namespace gk;

struct Runs {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // offset, bytes
  std::vector<unsigned> lines;                            // of each run
};

// The plain lines around the pairs of `entities` entities: each entity's
// name and layer before its first pair, its elevation after each pair.
Runs drawingRuns(std::size_t entities) {
  static constexpr std::string_view names[] = {"POINT", "LINE", "TEXT", "POINT", "INSERT"};
  static constexpr std::string_view layers[] = {"0", "ROADS", "ZGRADE", "VODE"};
  Runs r;
  std::string run;
  unsigned lines = 0;
  auto line = [&](std::string_view code, std::string_view value) {
    run.append(code).append("\r\n").append(value).append("\r\n");
    lines += 2;
  };
  auto close = [&] {
    r.runs.emplace_back(r.text.size(), run.size());
    r.lines.push_back(lines);
    r.text += run;
    run.clear();
    lines = 0;
  };
  for (std::size_t i = 0; i < entities; ++i) {
    const std::string_view name = names[i % std::size(names)];
    line("  0", name);
    line("  8", layers[(i / 3) % std::size(layers)]);
    if (name == "TEXT") line(" 40", "2.5");
    close();  // a pair " 10" follows
    line(" 30", "0.0");
    if (name == "LINE") {
      close();  // a pair " 11" follows
      line(" 31", "0.0");
    }
    if (name == "TEXT") line("  1", "K.O. 112.40");
  }
  close();
  r.text.append(64, '\0');  // the slack a buffer has after its text
  return r;
}

const Runs& theRuns() {
  static const Runs runs = drawingRuns(20000);
  return runs;
}

void BM_reportPlainRunsSequential(benchmark::State& state) {
  const Runs& runs = theRuns();
  ReportBuilder report;
  report.enterCoordinates();
  std::size_t points = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < runs.runs.size(); ++k) {
      const auto [at, bytes] = runs.runs[k];
      report.plainRun(std::string_view(runs.text.data() + at, bytes), runs.lines[k],
                      [&](const PointNote&) { ++points; });
    }
    benchmark::DoNotOptimize(report.lines());
  }
  benchmark::DoNotOptimize(points);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * runs.runs.size()));
}
BENCHMARK(BM_reportPlainRunsSequential);

void BM_reportPlainRunsBatch(benchmark::State& state) {
  const Runs& runs = theRuns();
  BatchSection section;
  std::vector<std::pair<std::size_t, PointNote>> points;
  for (auto _ : state) {
    section.startCoordinates = true;
    section.begin(true);
    points.clear();
    for (const auto& [at, bytes] : runs.runs)
      section.plainLines(std::string_view(runs.text.data() + at, bytes), 0, points);
    section.end();
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * runs.runs.size()));
}
BENCHMARK(BM_reportPlainRunsBatch);

}  // namespace
