// Cost of converting one coordinate pair, over pairs spread across zones 5 and 6 as a
// drawing of the region would hold them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "geodesy/geodesy.hpp"
#include "numeric/extended.hpp"

namespace {

// Zone 5 and 6 pairs: eastings 380 to 620 km inside the zone, northings 4.7 to 5.2 Mm.
std::vector<gk::GridPoint> zonePairs(std::size_t count) {
  std::vector<gk::GridPoint> pairs;
  pairs.reserve(count);
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  const auto unit = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double zone = unit() < 0.5 ? 5 : 6;
    const double easting = zone * 1000000 + 380000 + unit() * 240000;
    const double northing = 4700000 + unit() * 500000;
    pairs.push_back({easting, northing});
  }
  return pairs;
}

void BM_transformGridPoint(benchmark::State& state) {
  gk::clearArithmeticStatus();
  const gk::BesselSetup setup = gk::makeBesselEllipsoid();
  const std::vector<gk::GridPoint> pairs = zonePairs(4096);
  gk::SourceZoneDecoder decoder;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::transformGridPoint(setup, decoder, pairs[i]));
    i = (i + 1) % pairs.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_transformGridPoint);

// The projection of the same pairs after their decoding, one at a time and two
// at once (as the converting threads project a batch); per pair.
std::vector<gk::ZoneReducedPoint> reducedPairs(std::size_t count) {
  gk::SourceZoneDecoder decoder;
  std::vector<gk::ZoneReducedPoint> reduced;
  for (const gk::GridPoint p : zonePairs(count)) reduced.push_back(decoder.decode(p));
  return reduced;
}

void BM_transformProjectOne(benchmark::State& state) {
  gk::clearArithmeticStatus();
  const gk::BesselSetup setup = gk::makeBesselEllipsoid();
  const std::vector<gk::ZoneReducedPoint> pairs = reducedPairs(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::projectReducedPoint(setup, pairs[i]));
    i = (i + 1) % pairs.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_transformProjectOne);

void BM_transformProjectTwoAtOnce(benchmark::State& state) {
  gk::clearArithmeticStatus();
  const gk::BesselSetup setup = gk::makeBesselEllipsoid();
  const std::vector<gk::ZoneReducedPoint> pairs = reducedPairs(4096);
  std::size_t i = 0;
  gk::GridPoint a{}, b{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::projectReducedPoints(setup, pairs[i], pairs[i + 1], a, b));
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    i = (i + 2) % pairs.size();
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_transformProjectTwoAtOnce);

// The footpoint iteration alone, checked step by step, over the same pairs' northings.
void BM_transformFootpoint(benchmark::State& state) {
  gk::clearArithmeticStatus();
  const gk::BesselSetup setup = gk::makeBesselEllipsoid();
  const std::vector<gk::ZoneReducedPoint> pairs = reducedPairs(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::solveFootpoint(setup.ellipsoid, pairs[i].x));
    i = (i + 1) % pairs.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_transformFootpoint);

void BM_meridianArc(benchmark::State& state) {
  gk::clearArithmeticStatus();
  const gk::BesselSetup setup = gk::makeBesselEllipsoid();
  double phi = 0.78;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gk::meridianArc(setup.ellipsoid, phi));
    phi = phi < 0.82 ? phi + 1e-6 : 0.78;
  }
}
BENCHMARK(BM_meridianArc);

}  // namespace
