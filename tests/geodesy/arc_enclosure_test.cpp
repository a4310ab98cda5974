// The meridian arc decided from enclosures of its sines is the arc of the
// correctly rounded sines, bit for bit, on the latitudes a conversion meets (the
// footpoint iteration's and the forward projection's), on the ones where the
// enclosures of the sines are widest in effect (2 phi next to a multiple of
// pi/2, where a sine is 0 or +-1), next to 0, and at the ends of the range the
// enclosures serve (|phi| < 2) and past them.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "geodesy/geodesy_fixture.hpp"

namespace gk {
namespace {

using geotest::GeodesyTest;

class ArcEnclosures : public GeodesyTest {
 protected:
  void expectSame(double phi) {
    ++count_;
    const double fast = meridianArc(ellipsoid(), phi);
    const double rounded = meridianArcOfRoundedSines(ellipsoid(), phi);
    if (std::memcmp(&fast, &rounded, sizeof fast) != 0 && failures_++ < 10)
      ADD_FAILURE() << "phi = " << std::hexfloat << phi << ": " << fast << " against " << rounded;
  }
  void TearDown() override {
    EXPECT_EQ(failures_, 0) << "of " << count_ << " latitudes";
    GeodesyTest::TearDown();
  }

 private:
  int count_ = 0;
  int failures_ = 0;
};

constexpr double degree = 0.017453292519943295;

TEST_F(ArcEnclosures, LatitudesOfTheFootpointIteration) {
  // Each source northing's iteration, as solveFootpoint runs it, with every
  // latitude it passes through.
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> northing(-10000000, 10000000);
  const Ellipsoid& ell = ellipsoid();
  for (int i = 0; i < 100000; ++i) {
    const double x = northing(rng);
    double phi = (static_cast<long double>(x) * 2) / (ell.b + static_cast<long double>(ell.a));
    for (int arcs = 0; arcs < 8; ++arcs) {
      expectSame(phi);
      const double d = x - meridianArcOfRoundedSines(ell, phi);
      if (std::fabs(d) < 0.0001) break;
      phi = static_cast<double>(
          (static_cast<long double>(d) * 2) / (ell.b + static_cast<long double>(ell.a)) + phi);
    }
  }
}

TEST_F(ArcEnclosures, LatitudesOfTheRegionAndOfTheWholeRange) {
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> region(40 * degree, 50 * degree);
  std::uniform_real_distribution<double> whole(-2.5, 2.5);
  for (int i = 0; i < 300000; ++i) {
    expectSame(region(rng));
    expectSame(whole(rng));
  }
}

TEST_F(ArcEnclosures, NextToTheZerosAndExtremesOfTheSines) {
  // 2 phi next to a multiple of pi/2: phi next to a multiple of pi/4, and 0.
  for (int k = -2; k <= 2; ++k) {
    double lo = k * 0.78539816339744831, hi = lo;
    for (int i = 0; i < 20000; ++i) {
      expectSame(lo);
      expectSame(hi);
      lo = std::nextafter(lo, -3.0);
      hi = std::nextafter(hi, 3.0);
    }
  }
  std::mt19937_64 rng(23);
  for (int i = 0; i < 20000; ++i) {
    const double m = std::uniform_real_distribution<double>(1, 2)(rng);
    expectSame(std::ldexp((i & 1) ? m : -m, -1074 + static_cast<int>(rng() % 1074)));
  }
  expectSame(0.0);
  expectSame(-0.0);
}

TEST_F(ArcEnclosures, AtAndPastTheEndsOfTheirRange) {
  for (double end : {2.0, -2.0}) {
    double lo = end, hi = end;
    for (int i = 0; i < 1000; ++i) {
      expectSame(lo);
      expectSame(hi);
      lo = std::nextafter(lo, -3.0);
      hi = std::nextafter(hi, 3.0);
    }
  }
  for (double phi : {3.0, -7.5, 1e6, -1e15, 0x1p59}) expectSame(phi);
}

TEST_F(ArcEnclosures, OtherEllipsoidRecordsFailAlike) {
  // Records outside the earth's proportions take the rounded sines: one whose arcs
  // overflow near the poles, one with a negative coefficient, one with a NaN.
  Ellipsoid huge = ellipsoid();
  huge.a = 1.7e308;
  Ellipsoid negative = ellipsoid();
  negative.k2 = -negative.k2;
  Ellipsoid nan = ellipsoid();
  nan.k3 = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(ordinaryEllipsoid(ellipsoid()));
  int overflows = 0;
  for (const Ellipsoid* ell : {&huge, &negative, &nan}) {
    EXPECT_FALSE(ordinaryEllipsoid(*ell));
    for (double phi = -1.99; phi < 2; phi += 0.01) {
      const auto outcome = [&](double (*arc)(const Ellipsoid&, double)) {
        try {
          const double v = arc(*ell, phi);
          return std::pair{v, 0};
        } catch (const RuntimeError& e) {
          return std::pair{0.0, static_cast<int>(e.code()) * 1000 + static_cast<int>(e.location())};
        }
      };
      const auto fast = outcome(meridianArc);
      const auto rounded = outcome(meridianArcOfRoundedSines);
      EXPECT_EQ(std::memcmp(&fast.first, &rounded.first, sizeof(double)), 0) << phi;
      EXPECT_EQ(fast.second, rounded.second) << phi;
      overflows += rounded.second != 0;
    }
  }
  EXPECT_GT(overflows, 0) << "the huge record overflows near the poles";
}

}  // namespace
}  // namespace gk
