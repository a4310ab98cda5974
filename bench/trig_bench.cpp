// Cost of one call of the engine's sine, cosine, tangent and arctangent
// (numeric/trig) beside the C library's long double functions, on the arguments
// a conversion gives them: latitudes of the region (41 to 47 degrees) for the
// sine, cosine and tangent of the projection, their multiples 2, 4 and 6 for the
// meridian arc's sines, arguments near 1 and spread over many magnitudes for the
// arctangent.
//
// Each case walks a fixed array of 4096 arguments, one call per iteration, so
// the time per iteration is the time of one call (of one group call for
// sinCosTanExt and multipleSinesExt, beside the three C library calls they
// replace).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/extended.hpp"
#include "numeric/trig.hpp"
#include "numeric/trig_enclosures.hpp"

namespace {

using gk::Ext;

constexpr std::size_t argumentCount = 4096;  // a power of two: the walk wraps with a mask

// Uniform doubles in [0, 1) from a fixed generator: the same arguments every run.
class Uniform {
 public:
  double next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state_ >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_ = 0x2545f4914f6cdd1du;
};

// Latitudes as the engine holds them (doubles), 0.72 to 0.82 rad, times a factor
// (exact in the extended format, as the engine's products 2*phi, 4*phi, 6*phi are).
std::vector<Ext> latitudes(int factor) {
  Uniform u;
  std::vector<Ext> args;
  args.reserve(argumentCount);
  for (std::size_t i = 0; i < argumentCount; ++i) {
    const double phi = 0.72 + 0.10 * u.next();
    args.push_back(static_cast<Ext>(phi) * factor);
  }
  return args;
}

// Arctangent arguments 0.95 to 1.05, where the engine takes atan(1).
std::vector<Ext> nearOne() {
  Uniform u;
  std::vector<Ext> args;
  args.reserve(argumentCount);
  for (std::size_t i = 0; i < argumentCount; ++i) args.push_back(0.95 + 0.10 * u.next());
  return args;
}

// Arctangent arguments of both signs with magnitudes 1e-6 to 1e6, evenly in the logarithm.
std::vector<Ext> spread() {
  Uniform u;
  std::vector<Ext> args;
  args.reserve(argumentCount);
  for (std::size_t i = 0; i < argumentCount; ++i) {
    const double magnitude = std::pow(10.0, -6 + 12 * u.next());
    args.push_back(u.next() < 0.5 ? -magnitude : magnitude);
  }
  return args;
}

// The C library's functions, named so that each case calls them directly.
Ext librarySin(Ext x) {
  return sinl(x);
}
Ext libraryCos(Ext x) {
  return cosl(x);
}
Ext libraryTan(Ext x) {
  return tanl(x);
}
Ext libraryAtan(Ext x) {
  return atanl(x);
}
gk::SinCosTan librarySinCosTan(Ext x) {
  return {sinl(x), cosl(x), tanl(x)};
}
gk::MultipleSines libraryMultipleSines(Ext x) {
  return {sinl(x), sinl(x * 2), sinl(x * 3)};
}

template <auto F>
void oneCall(benchmark::State& state, const std::vector<Ext>* args) {
  gk::clearArithmeticStatus();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F((*args)[i]));
    i = (i + 1) & (argumentCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

const std::vector<Ext> phi = latitudes(1);
const std::vector<Ext> twoPhi = latitudes(2);
const std::vector<Ext> fourPhi = latitudes(4);
const std::vector<Ext> sixPhi = latitudes(6);
const std::vector<Ext> atanNearOne = nearOne();
const std::vector<Ext> atanSpread = spread();

// The enclosures the meridian arc and the projections decide most of their steps
// from (the arguments are doubles there).
gk::MultipleSineEnclosures multipleEnclosures(Ext x) {
  return gk::multipleSineEnclosures(static_cast<double>(x));
}
gk::LatitudeEnclosures latitudeEnclosuresOf(Ext x) {
  return gk::latitudeEnclosures(static_cast<double>(x));
}

template <auto Engine, auto Library>
void pair(const std::string& engine, const std::string& library, const std::string& argument,
          const std::vector<Ext>* args) {
  benchmark::RegisterBenchmark(("BM_trig/" + engine + "/" + argument).c_str(), oneCall<Engine>,
                               args);
  benchmark::RegisterBenchmark(("BM_trig/" + library + "/" + argument).c_str(), oneCall<Library>,
                               args);
}

[[maybe_unused]] const bool registered = [] {
  pair<gk::sinExt, librarySin>("sinExt", "sinl", "phi", &phi);
  pair<gk::sinExt, librarySin>("sinExt", "sinl", "2phi", &twoPhi);
  pair<gk::sinExt, librarySin>("sinExt", "sinl", "4phi", &fourPhi);
  pair<gk::sinExt, librarySin>("sinExt", "sinl", "6phi", &sixPhi);
  pair<gk::cosExt, libraryCos>("cosExt", "cosl", "phi", &phi);
  pair<gk::tanExt, libraryTan>("tanExt", "tanl", "phi", &phi);
  pair<gk::atanExt, libraryAtan>("atanExt", "atanl", "near1", &atanNearOne);
  pair<gk::atanExt, libraryAtan>("atanExt", "atanl", "spread", &atanSpread);
  pair<gk::sinCosTanExt, librarySinCosTan>("sinCosTanExt", "sinl+cosl+tanl", "phi", &phi);
  // The meridian arc's sines of 2phi, 4phi and 6phi: x = 2phi and its multiples 2x, 3x.
  pair<gk::multipleSinesExt, libraryMultipleSines>("multipleSinesExt", "sinl*3", "2phi", &twoPhi);
  benchmark::RegisterBenchmark("BM_trig/multipleSineEnclosures/2phi", oneCall<multipleEnclosures>,
                               &twoPhi);
  benchmark::RegisterBenchmark("BM_trig/latitudeEnclosures/phi", oneCall<latitudeEnclosuresOf>,
                               &phi);
  return true;
}();

}  // namespace
