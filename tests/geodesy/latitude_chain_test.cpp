// One pair's sines and cosines, each evaluated from the one before (the
// footpoint iteration's arcs one after another, the forward projection's arc
// and latitude after the inverse projection's): the footpoint iteration gives
// the latitudes and counts of an iteration on the arcs of the correctly rounded
// sines, and the projection of a pair gives, bit for bit, the results (and the
// failures) of the forward projection from the correctly rounded functions after
// the inverse projection. Over the region's pairs, the whole range, next to the
// equator and past the ends of the domains. Two pairs projected at once give the
// same as each alone, or refuse when either faults.

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>

#include "geodesy/geodesy_fixture.hpp"
#include "geodesy/inverse.hpp"

namespace gk {
namespace {

using geotest::GeodesyTest;
using geotest::Outcome;
using geotest::outcomeOf;

class LatitudeChains : public GeodesyTest {
 protected:
  // The iteration of solveFootpoint on the arcs of the correctly rounded sines.
  static FootpointSolution footpointOfRoundedSines(double x) {
    const Ellipsoid& ell = ellipsoid();
    const long double axisSum = static_cast<long double>(ell.b) + ell.a;
    double phi = static_cast<double>((static_cast<long double>(x) * 2) / axisSum);
    for (int arcs = 1;; ++arcs) {
      const double d =
          static_cast<double>(x - static_cast<long double>(meridianArcOfRoundedSines(ell, phi)));
      if (!(std::fabs(d) >= arcTolerance)) return {phi, arcs, true};
      if (arcs == footpointArcLimit) return {phi, arcs, false};
      phi = static_cast<double>((static_cast<long double>(d) * 2) / axisSum + phi);
    }
  }

  void expectSameFootpoint(double x) {
    ++count_;
    const FootpointSolution chained = solveFootpoint(ellipsoid(), x);
    const FootpointSolution rounded = footpointOfRoundedSines(x);
    if ((std::memcmp(&chained.latitude, &rounded.latitude, sizeof(double)) != 0 ||
         chained.arcEvaluations != rounded.arcEvaluations) &&
        failures_++ < 10)
      ADD_FAILURE() << std::hexfloat << "footpoint x = " << x << ": " << chained.latitude << " ("
                    << chained.arcEvaluations << " arcs) against " << rounded.latitude << " ("
                    << rounded.arcEvaluations << ")";
  }

  Outcome expectSamePair(ZoneReducedPoint p) {
    ++count_;
    const Outcome chained = outcomeOf([&] { return projectReducedPoint(setup(), p); });
    const Outcome rounded = outcomeOf([&] {
      const GeoPoint g = inverseGaussKrueger(ellipsoid(), setup().angles.degreesPerRadian, p);
      return forwardGaussKruegerOfRoundedFunctions(ellipsoid(), setup().angles.pi, g);
    });
    if (!(chained == rounded) && failures_++ < 10)
      ADD_FAILURE() << std::hexfloat << "pair x = " << p.x << " y = " << p.y << ": " << chained.a
                    << " " << chained.b << " (" << chained.code << ") against " << rounded.a << " "
                    << rounded.b << " (" << rounded.code << ")";
    return rounded;
  }

  void TearDown() override {
    EXPECT_EQ(failures_, 0) << "of " << count_ << " evaluations";
    GeodesyTest::TearDown();
  }

 private:
  int count_ = 0;
  int failures_ = 0;
};

TEST_F(LatitudeChains, FootpointIterationsOverTheRegionAndTheWholeRange) {
  std::mt19937_64 rng(71);
  std::uniform_real_distribution<double> region(4600000 / 0.9999, 6200000 / 0.9999);
  std::uniform_real_distribution<double> whole(-10000000, 10000000);
  for (int i = 0; i < 100000; ++i) {
    expectSameFootpoint(region(rng));
    expectSameFootpoint(whole(rng));
  }
  for (double x : {0.0, -0.0, 1e-3, -1e-3, 6000.0, -6000.0, 1e4, 1e7, -1e7, 2e7, 1e12}) {
    expectSameFootpoint(x);
  }
}

TEST_F(LatitudeChains, PairsOverTheRegionAndTheWholeRange) {
  std::mt19937_64 rng(72);
  std::uniform_real_distribution<double> regionX(4600000 / 0.9999, 6200000 / 0.9999);
  std::uniform_real_distribution<double> regionY(-500000 / 0.9999, 500000 / 0.9999);
  std::uniform_real_distribution<double> wholeX(-9900000, 9900000);
  std::uniform_real_distribution<double> wholeY(-1000000, 1000000);
  for (int i = 0; i < 100000; ++i) {
    const double meridian = 15 + 3 * static_cast<double>(i % 3);
    expectSamePair({5, regionX(rng), regionY(rng), meridian});
    expectSamePair({6, wholeX(rng), wholeY(rng), meridian});
  }
}

TEST_F(LatitudeChains, PairsNextToTheEquatorAndPastTheEndsOfTheDomains) {
  // Near 0 the chains start anew (below 2^-10) or the sines' enclosures hold 0;
  // from 1.5 on the latitudes' enclosures are not valid.
  std::mt19937_64 rng(73);
  std::uniform_real_distribution<double> tinyX(-20000, 20000);
  std::uniform_real_distribution<double> y(-300000, 300000);
  for (int i = 0; i < 20000; ++i) expectSamePair({6, tinyX(rng), y(rng), 18});
  for (double x : {0.0, 1e-9, 6366.0, 6400.0, 9.5e6, 9.98e6, 1.0e7, -1.0e7, 1.2e7}) {
    for (double yy : {0.0, 1000.0, -250000.0, 900000.0}) expectSamePair({5, x, yy, 15});
  }
}

TEST_F(LatitudeChains, PairsFailAlike) {
  for (double yy : {1e100, -1e200, 1e300}) EXPECT_NE(expectSamePair({5, 5000000, yy, 15}).code, 0);
  for (double x : {1e26, -1e30, 1e300}) EXPECT_NE(expectSamePair({5, x, 1000, 15}).code, 0);
}

// Two pairs at once give each pair's projectReducedPoint, bit for bit; a pair
// that faults (either one), or a fault pending before, gives false and leaves
// the results alone and no fault of its own behind.
class TwoPairsAtOnce : public GeodesyTest {
 protected:
  void expectSame(const ZoneReducedPoint& a, const ZoneReducedPoint& b) {
    ++count_;
    const Outcome oa = outcomeOf([&] { return projectReducedPoint(setup(), a); });
    const Outcome ob = outcomeOf([&] { return projectReducedPoint(setup(), b); });
    const GridPoint untouched{-1, -2};
    GridPoint ra = untouched, rb = untouched;
    const bool both = projectReducedPoints(setup(), a, b, ra, rb);
    const bool faults = oa.code != 0 || ob.code != 0;
    Outcome pa, pb;
    pa.a = ra.easting;
    pa.b = ra.northing;
    pb.a = rb.easting;
    pb.b = rb.northing;
    const Outcome kept{untouched.easting, untouched.northing};
    const bool ok = faults ? (!both && pa == kept && pb == kept) : (both && pa == oa && pb == ob);
    if (!ok && failures_++ < 10)
      ADD_FAILURE() << std::hexfloat << "x = " << a.x << ", " << b.x << " y = " << a.y << ", "
                    << b.y << ": " << (both ? "both" : "refused") << " " << pa.a << " " << pa.b
                    << " " << pb.a << " " << pb.b << " against " << oa.a << " " << oa.b << " ("
                    << oa.code << ") " << ob.a << " " << ob.b << " (" << ob.code << ")";
    EXPECT_EQ(pendingArithmeticCode(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(failures_, 0) << "of " << count_ << " couples";
    GeodesyTest::TearDown();
  }

 private:
  int count_ = 0;
  int failures_ = 0;
};

TEST_F(TwoPairsAtOnce, OverTheRegionTheWholeRangeAndWhereTheIterationsDifferInLength) {
  std::mt19937_64 rng(74);
  std::uniform_real_distribution<double> regionX(4600000 / 0.9999, 6200000 / 0.9999);
  std::uniform_real_distribution<double> regionY(-500000 / 0.9999, 500000 / 0.9999);
  std::uniform_real_distribution<double> wholeX(-9900000, 9900000);
  std::uniform_real_distribution<double> wholeY(-1000000, 1000000);
  for (int i = 0; i < 50000; ++i) {
    const double meridian = 15 + 3 * static_cast<double>(i % 3);
    const ZoneReducedPoint region{5, regionX(rng), regionY(rng), meridian};
    const ZoneReducedPoint whole{6, wholeX(rng), wholeY(rng), meridian};
    expectSame(region, whole);
    expectSame(whole, region);
    expectSame(region, {5, regionX(rng), regionY(rng), meridian});
  }
  // Footpoint iterations of one arc and of many (2^39 m and more) beside
  // ordinary ones, and the equator.
  const ZoneReducedPoint ordinary{5, 5300000, 40000, 15};
  for (const double x : {0.0, 1e-9, 0.5, 1e12, 6e11, -8e11, 1e15}) {
    expectSame({5, x, 1000, 15}, ordinary);
    expectSame(ordinary, {5, x, 1000, 15});
  }
}

TEST_F(TwoPairsAtOnce, AFaultInEitherOrPendingBeforeRefuses) {
  const ZoneReducedPoint ordinary{5, 5300000, 40000, 15};
  for (const ZoneReducedPoint& bad :
       {ZoneReducedPoint{5, 5000000, 1e300, 15}, ZoneReducedPoint{5, 1e300, 1000, 15},
        ZoneReducedPoint{5, 5000000, 1e100, 18}}) {
    EXPECT_NE(outcomeOf([&] { return projectReducedPoint(setup(), bad); }).code, 0);
    expectSame(bad, ordinary);
    expectSame(ordinary, bad);
    expectSame(bad, bad);
  }
  // A fault pending before: refused, the status as it was.
  GridPoint ra{-1, -2}, rb{-1, -2};
  std::feraiseexcept(FE_OVERFLOW);
  EXPECT_FALSE(projectReducedPoints(setup(), ordinary, ordinary, ra, rb));
  EXPECT_EQ(pendingArithmeticCode(), code::overflow);
  EXPECT_EQ(ra.easting, -1);
  EXPECT_EQ(rb.northing, -2);
  clearArithmeticStatus();
}

}  // namespace
}  // namespace gk
