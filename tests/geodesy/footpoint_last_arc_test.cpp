// The footpoint iteration leaves out its last arc when the residual before it
// is small enough to be sure of the next one. Its latitudes, counts and failures
// are those of the iteration that evaluates every arc from the correctly rounded
// sines, for the Bessel record and for records whose iterations converge slowly,
// stop at their bound or fail; and the bound the shortcut rests on (the next
// residual within rho times the one before, plus 2e-7 m) holds step by step over
// the whole range of latitudes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geodesy/geodesy_fixture.hpp"
#include "geodesy/locations.hpp"

namespace gk {
namespace {

using geotest::GeodesyTest;
using geotest::Outcome;
using geotest::outcomeOf;

struct Record {
  std::string name;
  Ellipsoid ell;
};

class FootpointLastArc : public GeodesyTest {
 protected:
  // solveFootpoint evaluating every arc from the correctly rounded sines, each step
  // stored and tested where solveFootpoint stores and tests it.
  static FootpointSolution everyArc(const Ellipsoid& ell, double x) {
    const Ext axisSum = ext(ell.b) + ext(ell.a);
    double phi = store((ext(x) * 2) / axisSum, geoloc::footpointStart);
    for (int arcs = 1;; ++arcs) {
      const double g = meridianArcOfRoundedSines(ell, phi);
      const double d = store(ext(x) - ext(g), geoloc::footpointResidual);
      // The ordered comparison of a NaN residual is invalid, raised at its test.
      const bool outside = std::isgreaterequal(std::fabs(d), arcTolerance);
      if (std::isnan(d)) throw RuntimeError(code::invalidOperation, geoloc::footpointTestResidual);
      if (!outside) return {phi, arcs, true};
      if (arcs == footpointArcLimit) return {phi, arcs, false};
      phi = store((ext(d) * 2) / axisSum + ext(phi), geoloc::footpointCorrect);
    }
  }

  // The latitude, and the count with the bound's ending as half an arc more.
  static Outcome outcome(FootpointSolution (*solve)(const Ellipsoid&, double), const Ellipsoid& ell,
                         double x) {
    return outcomeOf([&] {
      const FootpointSolution f = solve(ell, x);
      return std::pair{f.latitude, f.arcEvaluations + (f.converged ? 0.0 : 0.5)};
    });
  }

  Outcome expectSame(const Record& r, double x) {
    ++count_;
    const Outcome fast = outcome(solveFootpoint, r.ell, x);
    const Outcome every = outcome(everyArc, r.ell, x);
    if (!(fast == every) && failures_++ < 10)
      ADD_FAILURE() << r.name << std::hexfloat << " x = " << x << ": " << fast.a << " (" << fast.b
                    << " arcs, " << fast.code << ") against " << every.a << " (" << every.b << ", "
                    << every.code << " at " << every.where << ")";
    return every;
  }

  // The Bessel record, and records of other proportions: a shorter minor axis and
  // a larger k2 (each correction falls short or overshoots by a few per cent, so
  // that the iteration takes more arcs and its residuals cross the shortcut's
  // limit at other sizes), the largest ordinary axis, and records the shortcut
  // must not serve (a negative k2, a NaN coefficient, a minor axis of 0).
  static std::vector<Record> records() {
    const Ellipsoid bessel = ellipsoid();
    std::vector<Record> out{{"bessel", bessel}};
    Ellipsoid shortAxis = bessel;
    shortAxis.b = bessel.b * 0.9;
    out.push_back({"b 0.9", shortAxis});
    Ellipsoid wideK2 = bessel;
    wideK2.k2 = 0.06;
    out.push_back({"k2 0.06", wideK2});
    Ellipsoid largest = bessel;
    largest.a = 1e8;
    largest.b = 1e8 * (bessel.b / bessel.a);
    out.push_back({"a 1e8", largest});
    Ellipsoid negative = bessel;
    negative.k2 = -bessel.k2;
    out.push_back({"k2 < 0", negative});
    Ellipsoid nan = bessel;
    nan.k3 = std::numeric_limits<double>::quiet_NaN();
    out.push_back({"k3 NaN", nan});
    Ellipsoid noMinor = bessel;
    noMinor.b = 0;
    out.push_back({"b 0", noMinor});
    return out;
  }

  void TearDown() override {
    EXPECT_EQ(failures_, 0) << "of " << count_ << " iterations";
    GeodesyTest::TearDown();
  }

  int count_ = 0;
  int failures_ = 0;
};

TEST_F(FootpointLastArc, IterationsGiveTheLatitudesCountsAndFailuresOfEveryArc) {
  std::mt19937_64 rng(81);
  std::uniform_real_distribution<double> region(4600000 / 0.9999, 6200000 / 0.9999);
  std::uniform_real_distribution<double> whole(-1.3, 1.3);  // times the record's a
  const double odd[] = {0.0,
                        -0.0,
                        1e-300,
                        1e-3,
                        -0.5,
                        6000.0,
                        1e7,
                        -1e7,
                        2e7,
                        5e11,
                        1e12,
                        1e15,
                        1e26,
                        1e300,
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (const Record& r : records()) {
    for (int i = 0; i < 20000; ++i) {
      expectSame(r, region(rng) * (r.ell.a / ellipsoid().a));
      expectSame(r, whole(rng) * r.ell.a);
    }
    int failed = 0;
    for (double x : odd) failed += expectSame(r, x).code != 0;
    EXPECT_GT(failed, 0) << r.name << ": northings of absurd size fail";
  }
}

TEST_F(FootpointLastArc, ResidualsNextToTheShortcutsLimit) {
  // Northings whose residual before the last arc lies about the largest the
  // shortcut takes for the Bessel record (|d| rho = 0.5e-4, d about 0.0099 m):
  // from the iteration of every arc, those with that residual between 0.004 and
  // 0.03 m.
  const Record bessel{"bessel", ellipsoid()};
  std::mt19937_64 rng(82);
  std::uniform_real_distribution<double> whole(-1e7, 1e7);
  int near = 0;
  for (int i = 0; i < 400000 && near < 20000; ++i) {
    const double x = whole(rng);
    const Ext axisSum = ext(ellipsoid().b) + ext(ellipsoid().a);
    double phi = static_cast<double>((ext(x) * 2) / axisSum);
    double before = 0;
    for (int arcs = 0; arcs < 10; ++arcs) {
      const double d =
          static_cast<double>(ext(x) - ext(meridianArcOfRoundedSines(ellipsoid(), phi)));
      if (!(std::fabs(d) >= arcTolerance)) break;
      before = d;
      phi = static_cast<double>((ext(d) * 2) / axisSum + ext(phi));
    }
    if (std::fabs(before) >= 0.004 && std::fabs(before) <= 0.03) {
      ++near;
      expectSame(bessel, x);
    }
  }
  EXPECT_GE(near, 1000) << "northings with a residual next to the limit";
}

TEST_F(FootpointLastArc, TheNextResidualIsWithinRhoOfTheOneBefore) {
  // For latitudes over the whole range |phi| < 2 and residuals up to 1 m: x the
  // arc of phi plus the residual, the latitude corrected as the iteration does,
  // and the residual of its arc against |d| rho + 2e-7 (rho from the record as
  // the shortcut argues it, in long double here).
  std::mt19937_64 rng(83);
  std::uniform_real_distribution<double> latitude(-1.999, 1.999);
  std::uniform_real_distribution<double> residual(-1, 1);
  for (const Record& r : records()) {
    const Ellipsoid& ell = r.ell;
    if (!ordinaryEllipsoid(ell) || !(ell.b >= 1)) continue;
    const Ext axisSum = ext(ell.b) + ext(ell.a);
    const Ext factor = (1 - ext(ell.e) * ext(ell.e)) * ext(ell.a);
    const Ext k = ext(ell.k2) + ext(ell.k3) + ext(ell.k4);
    const Ext rho = std::max(std::fabs(axisSum - 2 * factor * (ext(ell.k1) - k)),
                             std::fabs(2 * factor * (ext(ell.k1) + k) - axisSum)) /
                    axisSum;
    double worst = 0;
    for (int i = 0; i < 50000; ++i) {
      const double phi = latitude(rng);
      const double x = meridianArcOfRoundedSines(ell, phi) + residual(rng) * ((i & 1) ? 1 : 1e-3);
      const double d = static_cast<double>(ext(x) - ext(meridianArcOfRoundedSines(ell, phi)));
      const double next = static_cast<double>((ext(d) * 2) / axisSum + ext(phi));
      const double dn = static_cast<double>(ext(x) - ext(meridianArcOfRoundedSines(ell, next)));
      const Ext allowed = std::fabs(ext(d)) * rho + 2e-7L;
      if (!(std::fabs(ext(dn)) <= allowed) && failures_++ < 10)
        ADD_FAILURE() << r.name << std::hexfloat << " phi = " << phi << " x = " << x
                      << ": residual " << dn << " after " << d << ", rho " << rho;
      if (std::fabs(d) > 0.1) worst = std::max(worst, std::fabs(dn / d));
    }
    // The bound is not loose by much: some steps come near rho.
    EXPECT_GT(worst, 0.8 * static_cast<double>(rho)) << r.name;
  }
}

}  // namespace
}  // namespace gk
