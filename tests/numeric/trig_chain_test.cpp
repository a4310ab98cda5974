// The cheap sine and cosine along chains of nearby arguments (the footpoint
// iteration's and the forward projection's, trig_enclosures.hpp step 8) against
// MPFR: after k steps from an evaluation anew both lie within 4 + 1.31 k units
// of 2^-64 of sin x and cos x, below E for the eight steps the meridian arc
// takes and below E' for the one step of the latitude; the enclosures made from
// them hold the members of multipleSinesExt and sinCosTanExt. Chains start on
// every kind of argument of the domains and step by every size up to the
// largest allowed (2^-6), towards the ends of the domains and through the
// smallest argument allowed (2^-10).

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "numeric/trig.hpp"
#include "numeric/trig_detail.hpp"
#include "numeric/trig_enclosures.hpp"

namespace gk {
namespace {

using Rng = std::mt19937_64;

constexpr long double unit = 0x1p-64L;
constexpr double halfPi = 1.5707963267948966;

// |v - f(x)| rounded up, f sin or cos, exact x.
class ExactError {
 public:
  ExactError() { mpfr_inits2(256, x_, y_, d_, static_cast<mpfr_ptr>(nullptr)); }
  ~ExactError() { mpfr_clears(x_, y_, d_, static_cast<mpfr_ptr>(nullptr)); }
  ExactError(const ExactError&) = delete;
  ExactError& operator=(const ExactError&) = delete;
  long double of(double x, long double v, bool cosine) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    if (cosine) {
      mpfr_cos(y_, x_, MPFR_RNDN);
    } else {
      mpfr_sin(y_, x_, MPFR_RNDN);
    }
    mpfr_set_ld(d_, v, MPFR_RNDN);
    mpfr_sub(d_, d_, y_, MPFR_RNDN);
    mpfr_abs(d_, d_, MPFR_RNDN);
    return mpfr_get_ld(d_, MPFR_RNDU);
  }

 private:
  mpfr_t x_, y_, d_;
};

std::string hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

bool holds(SineEnclosure e, long double v) {
  return e.low <= v && v <= e.high;
}

// Follows chains and checks every argument on them.
class ChainChecker {
 public:
  // A chain from x0 of `steps` steps drawn by `step`, in the domain |x| < limit.
  template <class Step>
  void chain(double x0, int steps, Step&& step, double limit) {
    SinCosMemo values, multiple, latitude;
    double x = x0;
    for (int k = 0; k <= steps; ++k) {
      if (!(std::fabs(x) < limit)) break;
      check(x, values, multiple, latitude, limit);
      x += step();
    }
  }

  void expectAllPassed(const char* family) {
    EXPECT_EQ(failures_, 0) << family;
    // The chains take step 8 most of the time.
    EXPECT_GT(rotated_, count_ / 2) << family;
    std::printf(
        "%-28s %7d arguments, %7d from step 8, largest error %.2f units (%.2f after "
        "the most steps)\n",
        family, count_, rotated_, static_cast<double>(worst_), static_cast<double>(worstLast_));
  }

 private:
  void check(double x, SinCosMemo& values, SinCosMemo& multiple, SinCosMemo& latitude,
             double limit) {
    ++count_;
    const trig_detail::SinCosValues v =
        trig_detail::chainedSinCosValues(x, values, enclosures::multipleSineRotations);
    const int k = values.rotations;
    if (k > 0) ++rotated_;
    const long double bound = (4 + 1.31L * k) * unit;
    for (const bool cosine : {false, true}) {
      const long double err = exact_.of(x, cosine ? v.cos : v.sin, cosine);
      if (err / unit > worst_) worst_ = err / unit;
      if (k == enclosures::multipleSineRotations && err / unit > worstLast_)
        worstLast_ = err / unit;
      if (!(err <= bound && err <= enclosures::enclosureUnit))
        fail(x, cosine ? "cos above its bound" : "sin above its bound");
    }
    // The enclosures the arc takes, on the same chain.
    const MultipleSineEnclosures e = multipleSineEnclosures(x, multiple);
    const MultipleSines rounded = multipleSinesExt(x);
    if (!e.valid || !holds(e.sin1, rounded.sin1) || !holds(e.sin2, rounded.sin2) ||
        !holds(e.sin3, rounded.sin3))
      fail(x, "a rounded sine outside its enclosure");
    if (limit <= 1.5) {
      // The latitude's: one step after an evaluation anew.
      const LatitudeEnclosures l = latitudeEnclosures(x, latitude);
      if (latitude.rotations > enclosures::latitudeRotations) fail(x, "latitude: too many steps");
      const SinCosTan f = sinCosTanExt(x);
      if (!l.valid || !holds(l.sin, f.sin) || !holds(l.cos, f.cos) || !holds(l.tan, f.tan))
        fail(x, "latitude: a rounded function outside its enclosure");
      const long double es = exact_.of(x, latitude.values.sin, false);
      const long double ec = exact_.of(x, latitude.values.cos, true);
      if (!(es <= enclosures::sinCosUnit && ec <= enclosures::sinCosUnit))
        fail(x, "latitude: sin or cos above E'");
    }
  }

  void fail(double x, const char* what) {
    if (failures_++ < 10) ADD_FAILURE() << "x = " << hex(x) << ": " << what;
  }

  ExactError exact_;
  int count_ = 0;
  int rotated_ = 0;
  int failures_ = 0;
  long double worst_ = 0;
  long double worstLast_ = 0;
};

// A step of size 2^-u, u uniform in [6, top], either sign; now and then exactly
// +-2^-6, the largest step taken.
struct RandomStep {
  Rng& rng;
  double top;
  double operator()() {
    const double u = std::uniform_real_distribution<double>(6, top)(rng);
    const double sign = (rng() & 1) ? 1 : -1;
    if (rng() % 16 == 0) return sign * 0x1p-6;
    return sign * std::exp2(-u);
  }
};

TEST(TrigChains, AlongTheFootpointIterationsAndTheForwardProjection) {
  // Twice the latitudes of the region, the chains of the footpoint iteration:
  // a first step of about 2^-8, then ever smaller ones.
  ChainChecker c;
  Rng rng(61);
  std::uniform_real_distribution<double> lat(40 * halfPi / 90, 55 * halfPi / 90);
  for (int i = 0; i < 20000; ++i) {
    const double phi = lat(rng);
    double size = 0x1p-8;
    c.chain(
        2 * phi, 8,
        [&] {
          const double s = ((rng() & 1) ? size : -size) * (1 + 0.5 * (rng() % 8) / 8.0);
          size *= 0x1p-10;
          return s;
        },
        4);
  }
  // The latitudes themselves, each with the step of a forward projection.
  for (int i = 0; i < 20000; ++i) {
    RandomStep step{rng, 14};
    c.chain(lat(rng), 1, step, 1.5);
  }
  c.expectAllPassed("the conversion's chains");
}

TEST(TrigChains, OverTheWholeDomainsWithEveryStepSize) {
  ChainChecker arcs, latitudes;
  Rng rng(62);
  std::uniform_real_distribution<double> whole(-4, 4), half(-1.5, 1.5);
  for (int i = 0; i < 20000; ++i) {
    RandomStep step{rng, 50};
    arcs.chain(whole(rng), 12, step, 4);
    latitudes.chain(half(rng), 4, step, 1.5);
  }
  arcs.expectAllPassed("uniform (-4, 4)");
  latitudes.expectAllPassed("uniform (-1.5, 1.5)");
}

TEST(TrigChains, NextToMultiplesOfHalfPiTheSmallestArgumentAndTheEnds) {
  // Where the reduction changes quadrant and the functions pass through 0 and
  // +-1; through 2^-10 (below it a chain starts anew), to the ends 4 and 1.5.
  ChainChecker c;
  Rng rng(63);
  for (const double start : {halfPi, 2 * halfPi, -halfPi, 0x1p-10, -0x1p-10, 0x1.2p-10,
                             0x1.0000000000001p-10, 4 - 0x1p-7, -4 + 0x1p-7, 1.5 - 0x1p-8}) {
    for (int i = 0; i < 2000; ++i) {
      RandomStep step{rng, 40};
      const double jitter = std::ldexp(static_cast<double>(rng() % 1024) - 512, -60);
      c.chain(start + jitter, 10, step, std::fabs(start) < 1.5 ? 1.5 : 4);
    }
  }
  c.expectAllPassed("k pi/2, 2^-10, the ends");
}

TEST(TrigChains, StartAnewWhereAStepMayNotBeTaken) {
  // A step above 2^-6, an argument below 2^-10, a NaN, and the count of steps
  // after an evaluation anew each make the next evaluation one anew.
  SinCosMemo m;
  (void)trig_detail::chainedSinCosValues(0.8, m, 8);
  EXPECT_EQ(m.rotations, 0);
  (void)trig_detail::chainedSinCosValues(0.8 + 0x1p-6, m, 8);
  EXPECT_EQ(m.rotations, 1);
  (void)trig_detail::chainedSinCosValues(0.8 + 0x1p-6 + 0x1.01p-6, m, 8);
  EXPECT_EQ(m.rotations, 0);
  (void)trig_detail::chainedSinCosValues(0x1p-10, m, 8);
  EXPECT_EQ(m.rotations, 0);
  (void)trig_detail::chainedSinCosValues(0x1p-10 + 0x1p-20, m, 8);
  EXPECT_EQ(m.rotations, 1);
  (void)trig_detail::chainedSinCosValues(0x1.fffffffffffffp-11, m, 8);
  EXPECT_EQ(m.rotations, 0);
  (void)trig_detail::chainedSinCosValues(std::nan(""), m, 8);
  EXPECT_EQ(m.rotations, 0);
  (void)trig_detail::chainedSinCosValues(0.5, m, 8);
  EXPECT_EQ(m.rotations, 0);
  for (int k = 1; k <= 3; ++k) {
    (void)trig_detail::chainedSinCosValues(0.5 + k * 0x1p-20, m, 2);
    EXPECT_EQ(m.rotations, k <= 2 ? k : 0) << k;
  }
  // The values anew are those of steps 1 to 3.
  SinCosMemo fresh;
  const trig_detail::SinCosValues a = trig_detail::chainedSinCosValues(1.25, fresh, 8);
  const enclosures::SinCosValues b = enclosures::sinCosValues(1.25);
  EXPECT_EQ(a.sin, b.sin);
  EXPECT_EQ(a.cos, b.cos);
}

}  // namespace
}  // namespace gk
