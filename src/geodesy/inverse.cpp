#include "geodesy/inverse.hpp"

#include <cmath>
#include <utility>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/locations.hpp"
#include "geodesy/steps.hpp"
#include "numeric/extended.hpp"
#include "numeric/trig.hpp"
#include "numeric/trig_enclosures.hpp"

namespace gk {

namespace steps {

template <class Steps>
ZoneReducedPoint decodeZone(double& centralMeridianDegrees, GridPoint p) {
  ZoneReducedPoint r{};
  r.zone = Steps::store(floorl(ext(p.easting) / zoneUnit), geoloc::decodeZone);
  r.y = Steps::store((ext(p.easting) - zoneUnit * ext(r.zone)) - sourceFalseEasting,
                     geoloc::decodeOffset);
  r.y = Steps::store(ext(r.y) / sourceScale, geoloc::decodeY);
  r.x = Steps::store(ext(p.northing) / sourceScale, geoloc::decodeX);

  const bool zone5 = ext(r.zone) == 5;
  Steps::test(geoloc::decodeTestZone5);
  if (zone5) {
    centralMeridianDegrees = 15;
  } else {
    const bool zone6 = ext(r.zone) == 6;
    Steps::test(geoloc::decodeTestZone6);
    if (zone6) {
      centralMeridianDegrees = 18;
    } else {
      const bool zone7 = ext(r.zone) == 7;
      Steps::test(geoloc::decodeTestZone7);
      if (zone7) centralMeridianDegrees = 21;
    }
  }
  r.meridianDegrees = Steps::store(ext(centralMeridianDegrees), geoloc::decodeMeridian);
  return r;
}

// Each arc's sines start from those of the arc before (twice's).
template <class Steps>
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x, SinCosMemo& twice) {
  const Ext axisSum = ext(ell.b) + ext(ell.a);
  double phi = Steps::store((ext(x) * 2) / axisSum, geoloc::footpointStart);
  // The count bounds the loop whatever the residual: deferred, past a fault, the
  // residual may be NaN or infinite.
  for (int arcs = 1;; ++arcs) {
    const double g = meridianArc<Steps>(ell, phi, twice);
    const double d = Steps::store(ext(x) - ext(g), geoloc::footpointResidual);
    const bool outside = ext(std::fabs(d)) >= arcTolerance;
    Steps::test(geoloc::footpointTestResidual);
    // Below the tolerance the latitude whose arc gave the residual is the result; its
    // correction is not applied. When the bound is reached the same holds for the last
    // latitude evaluated: it is used as it stands.
    if (!outside) return {phi, arcs, true};
    if (arcs == footpointArcLimit) return {phi, arcs, false};
    phi = Steps::store((ext(d) * 2) / axisSum + ext(phi), geoloc::footpointCorrect);
  }
}

template <class Steps>
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x) {
  SinCosMemo fresh;
  return solveFootpoint<Steps>(ell, x, fresh);
}

namespace {

// The stored quantities of the footpoint latitude's sine, cosine and tangent, each
// the formula of its step in the order of its operations.
struct FootpointTerms {
  const Ellipsoid& ell;
  static Ext t(Ext tanF) { return tanF; }
  Ext eta(Ext cosF) const { return cosF * ext(ell.ePrime); }
  Ext n(Ext sinF) const { return ext(ell.a) / sqrtExt(1 - power<2>(ext(ell.e)) * (sinF * sinF)); }
  // From the stored t, eta and n.
  static Ext l1(Ext cosF, Ext N) { return 1 / (cosF * N); }
  static Ext l3(Ext cosF, Ext N, Ext t2, Ext eta2) {
    return -(((t2 * 2) + 1) + eta2) / ((power<3>(N) * 6) * cosF);
  }
  static Ext l5(Ext cosF, Ext N, Ext T, Ext t2) {
    return (((t2 * 28) + 5) + power<4>(T) * 24) / ((power<5>(N) * 120) * cosF);
  }
};

struct FootpointQuantities {
  double t, eta, n, l1, l3, l5;
};

// The six quantities as the correctly rounded sine, cosine and tangent give them,
// decided from their enclosures (numeric/trig_enclosures.hpp): each is a monotone
// function of one of them over its enclosure (the sine's on one side of 0 for its
// square, the cosine's above 0 for the quotients), so it lies between its values
// at the enclosure's ends. True when every one is the same non-zero finite double
// at both ends. With an ordinary ellipsoid and |phi| < 1.5 none of these steps
// overflows, divides by zero or is invalid at either end, nor with the rounded
// functions.
inline bool footpointQuantitiesFromEnclosures(const Ellipsoid& ell, double phiF,
                                              FootpointQuantities& q, SinCosMemo& latitude) {
  const LatitudeEnclosures e = latitudeEnclosures(phiF, latitude);
  if (!ordinaryEllipsoid(ell) || !e.valid || !(e.cos.low > 0 && (e.sin.low > 0 || e.sin.high < 0)))
    return false;
  const FootpointTerms f{ell};
  bool same = decidedAtEnds([&](Ext v) { return f.t(v); }, e.tan, q.t);
  same &= decidedAtEnds([&](Ext v) { return f.eta(v); }, e.cos, q.eta);
  same &= decidedAtEnds([&](Ext v) { return f.n(v); }, e.sin, q.n);
  if (!same) return false;
  const Ext T = ext(q.t);
  const Ext N = ext(q.n);
  const Ext t2 = power<2>(T);
  const Ext eta2 = power<2>(ext(q.eta));
  same &= decidedAtEnds([&](Ext v) { return FootpointTerms::l1(v, N); }, e.cos, q.l1);
  same &= decidedAtEnds([&](Ext v) { return FootpointTerms::l3(v, N, t2, eta2); }, e.cos, q.l3);
  same &= decidedAtEnds([&](Ext v) { return FootpointTerms::l5(v, N, T, t2); }, e.cos, q.l5);
  return same;
}

}  // namespace

// The inverse projection from the footpoint latitude of p.x.
template <class Steps, bool fromEnclosures>
GeoPoint inverseFromFootpoint(const Ellipsoid& ell, double degreesPerRadian,
                              const ZoneReducedPoint& p, double phiF, LatitudeChain& chain) {
  const Ext pf = ext(phiF);

  // The function values of the footpoint latitude come from one evaluation and serve
  // every step that names them, or the steps' results from their enclosures.
  FootpointQuantities q{};
  bool decided = false;
  if constexpr (fromEnclosures)
    decided = footpointQuantitiesFromEnclosures(ell, phiF, q, chain.latitude);
  const FootpointTerms terms{ell};
  Ext cosF = 0;
  double t, eta, n;
  if (decided) [[likely]] {
    t = Steps::keep(q.t, geoloc::inverseT);
    eta = Steps::keep(q.eta, geoloc::inverseEta);
    n = Steps::keep(q.n, geoloc::inverseN);
  } else {
    const SinCosTan f = sinCosTanExt(pf);
    t = Steps::store(FootpointTerms::t(f.tan), geoloc::inverseT);
    cosF = f.cos;
    eta = Steps::store(terms.eta(cosF), geoloc::inverseEta);
    n = Steps::store(terms.n(f.sin), geoloc::inverseN);
  }

  const Ext T = ext(t);
  const Ext N = ext(n);
  const Ext t2 = power<2>(T);
  const Ext eta2 = power<2>(ext(eta));

  const double p2 = Steps::store((-T * (eta2 + 1)) / (power<2>(N) * 2), geoloc::inverseP2);
  const double p4 =
      Steps::store((((((t2 * 3) + 5) + eta2 * 6) - (t2 * 6) * eta2) * T) / (power<4>(N) * 24),
                   geoloc::inverseP4);
  double l1, l3, l5;
  if (decided) [[likely]] {
    l1 = Steps::keep(q.l1, geoloc::inverseL1);
    l3 = Steps::keep(q.l3, geoloc::inverseL3);
    l5 = Steps::keep(q.l5, geoloc::inverseL5);
  } else {
    l1 = Steps::store(FootpointTerms::l1(cosF, N), geoloc::inverseL1);
    l3 = Steps::store(FootpointTerms::l3(cosF, N, t2, eta2), geoloc::inverseL3);
    l5 = Steps::store(FootpointTerms::l5(cosF, N, T, t2), geoloc::inverseL5);
  }

  const Ext y = ext(p.y);
  GeoPoint g{};
  g.latitude =
      Steps::store(((power<2>(y) * ext(p2)) + pf) + power<4>(y) * ext(p4), geoloc::inverseLatitude);
  const double deltaLambda = Steps::store(
      ((y * ext(l1)) + power<3>(y) * ext(l3)) + power<5>(y) * ext(l5), geoloc::inverseDeltaLambda);
  const double lambda0 =
      Steps::store(ext(p.meridianDegrees) / degreesPerRadian, geoloc::inverseMeridian);
  g.longitude = Steps::store(ext(deltaLambda) + ext(lambda0), geoloc::inverseLongitude);
  return g;
}

template <class Steps, bool fromEnclosures>
GeoPoint inverseWith(const Ellipsoid& ell, double degreesPerRadian, const ZoneReducedPoint& p,
                     LatitudeChain& chain) {
  const double phiF = solveFootpoint<Steps>(ell, p.x, chain.twice).latitude;
  return inverseFromFootpoint<Steps, fromEnclosures>(ell, degreesPerRadian, p, phiF, chain);
}

void solveFootpointsDeferred(const Ellipsoid& ell, const double (&x)[2], SinCosMemo (&twice)[2],
                             double (&latitude)[2]) {
  using Steps = DeferredSteps;
  // solveFootpoint for each, step for step; one iteration's arcs side by side,
  // so that the processor overlaps their chains of dependent operations.
  const Ext axisSum = ext(ell.b) + ext(ell.a);
  double phi[2];
  bool open[2] = {true, true};
  for (int k = 0; k < 2; ++k)
    phi[k] = Steps::store((ext(x[k]) * 2) / axisSum, geoloc::footpointStart);
  for (int arcs = 1;; ++arcs) {
    double g[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
      if (open[k]) g[k] = meridianArc<Steps>(ell, phi[k], twice[k]);
    for (int k = 0; k < 2; ++k) {
      if (!open[k]) continue;
      const double d = Steps::store(ext(x[k]) - ext(g[k]), geoloc::footpointResidual);
      const bool outside = ext(std::fabs(d)) >= arcTolerance;
      if (!outside || arcs == footpointArcLimit) {
        latitude[k] = phi[k];
        open[k] = false;
      } else {
        phi[k] = Steps::store((ext(d) * 2) / axisSum + ext(phi[k]), geoloc::footpointCorrect);
      }
    }
    if (!open[0] && !open[1]) return;
  }
}

GeoPoint inverseFromFootpointDeferred(const Ellipsoid& ell, double degreesPerRadian,
                                      const ZoneReducedPoint& p, double phiF,
                                      LatitudeChain& chain) {
  return inverseFromFootpoint<DeferredSteps, true>(ell, degreesPerRadian, p, phiF, chain);
}

template <class Steps>
GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p, LatitudeChain& chain) {
  return inverseWith<Steps, true>(ell, degreesPerRadian, p, chain);
}

template <class Steps>
GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p) {
  LatitudeChain fresh;
  return inverseGaussKrueger<Steps>(ell, degreesPerRadian, p, fresh);
}

template ZoneReducedPoint decodeZone<CheckedSteps>(double&, GridPoint);
template ZoneReducedPoint decodeZone<DeferredSteps>(double&, GridPoint);
template FootpointSolution solveFootpoint<CheckedSteps>(const Ellipsoid&, double);
template FootpointSolution solveFootpoint<DeferredSteps>(const Ellipsoid&, double);
template FootpointSolution solveFootpoint<CheckedSteps>(const Ellipsoid&, double, SinCosMemo&);
template FootpointSolution solveFootpoint<DeferredSteps>(const Ellipsoid&, double, SinCosMemo&);
template GeoPoint inverseGaussKrueger<CheckedSteps>(const Ellipsoid&, double,
                                                    const ZoneReducedPoint&, LatitudeChain&);
template GeoPoint inverseGaussKrueger<DeferredSteps>(const Ellipsoid&, double,
                                                     const ZoneReducedPoint&, LatitudeChain&);
template GeoPoint inverseGaussKrueger<CheckedSteps>(const Ellipsoid&, double,
                                                    const ZoneReducedPoint&);
template GeoPoint inverseGaussKrueger<DeferredSteps>(const Ellipsoid&, double,
                                                     const ZoneReducedPoint&);

}  // namespace steps

ZoneReducedPoint SourceZoneDecoder::decode(GridPoint p) {
  // One test for the pair. Deferred, the meridian is set on a copy, kept once the pair
  // has passed; checked, on the decoder's own as the step sets it.
  const auto [reduced, meridian] = evaluateWithOneTest([&]<class Steps>() {
    double copy = centralMeridianDegrees_;
    double& m = Steps::deferred ? copy : centralMeridianDegrees_;
    const ZoneReducedPoint r = steps::decodeZone<Steps>(m, p);
    return std::pair{r, m};
  });
  centralMeridianDegrees_ = meridian;
  return reduced;
}

FootpointSolution solveFootpoint(const Ellipsoid& ell, double x) {
  return steps::solveFootpoint<CheckedSteps>(ell, x);
}

double footpointLatitude(const Ellipsoid& ell, double x) {
  return solveFootpoint(ell, x).latitude;
}

GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p) {
  return steps::inverseGaussKrueger<CheckedSteps>(ell, degreesPerRadian, p);
}

GeoPoint inverseGaussKruegerOfRoundedFunctions(const Ellipsoid& ell, double degreesPerRadian,
                                               const ZoneReducedPoint& p) {
  steps::LatitudeChain fresh;
  return steps::inverseWith<CheckedSteps, false>(ell, degreesPerRadian, p, fresh);
}

}  // namespace gk
