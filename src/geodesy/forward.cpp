#include "geodesy/forward.hpp"

#include <utility>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/locations.hpp"
#include "geodesy/steps.hpp"
#include "numeric/extended.hpp"
#include "numeric/trig.hpp"
#include "numeric/trig_enclosures.hpp"

namespace gk {

namespace steps {

namespace {

// The stored quantities of the latitude's sine, cosine and tangent, each the
// formula of its step in the order of its operations.
struct LatitudeTerms {
  const Ellipsoid& ell;
  static Ext t(Ext tanP) { return tanP; }
  Ext eta(Ext cosP) const { return cosP * ext(ell.ePrime); }
  Ext n(Ext sinP) const { return ext(ell.a) / sqrtExt(1 - power<2>(ext(ell.e)) * (sinP * sinP)); }
  // From the stored t, eta and n; the powers of the cosine formed from its one value.
  static Ext c1(Ext cosP, Ext N) { return cosP * N; }
  static Ext c3(Ext cosP, Ext N, Ext t2, Ext eta2) {
    return ((power<3>(cosP) * N) * ((1 - t2) + eta2)) / 6;
  }
  static Ext c5(Ext cosP, Ext N, Ext t, Ext t2, Ext eta2) {
    return ((power<5>(cosP) * N) *
            ((((5 - t2 * 18) + power<4>(t)) + eta2 * 14) - (t2 * 58) * eta2)) /
           120;
  }
  static Ext c2(Ext sinP, Ext cosP, Ext N) { return ((sinP * N) * cosP) / 2; }
  static Ext c4(Ext sinP, Ext cosP, Ext N, Ext t2, Ext eta, Ext eta2) {
    return (((sinP * N) * power<3>(cosP)) * (((5 - t2) + eta2 * 9) + power<4>(eta) * 4)) / 24;
  }
};

struct LatitudeQuantities {
  double t, eta, n, c1, c3, c5, c2, c4;
};

// The eight quantities as the correctly rounded sine, cosine and tangent give
// them, decided from their enclosures (numeric/trig_enclosures.hpp): each is a
// monotone function of one of them over its enclosure (the sine's on one side of
// 0 for its square, the cosine's above 0 for its powers), or of the sine and the
// cosine with its extremes at two corners (c2, c4: decidedAtCorners). True when
// every one is the same non-zero finite double at both ends (Decided::all), or
// each of t, eta and n (Decided::leading). With an ordinary ellipsoid and |phi| <
// 1.5 none of these steps overflows, divides by zero or is invalid at either end,
// nor with the rounded functions.
template <class Steps>
inline Decided latitudeQuantitiesFromEnclosures(const EllipsoidTerms& terms, double phi,
                                                LatitudeQuantities& q, SinCosMemo& latitude) {
  const Ellipsoid& ell = terms.ell;
  const LatitudeEnclosures e = latitudeEnclosures(phi, latitude);
  if (!isOrdinary<Steps>(terms) || !e.valid ||
      !(e.cos.low > 0 && (e.sin.low > 0 || e.sin.high < 0)))
    return Decided::none;
  const LatitudeTerms f{ell};
  bool same = decidedAtEnds([&](Ext v) { return f.t(v); }, e.tan, q.t);
  same &= decidedAtEnds([&](Ext v) { return f.eta(v); }, e.cos, q.eta);
  same &= decidedAtEnds([&](Ext v) { return f.n(v); }, e.sin, q.n);
  if (!same) return Decided::none;
  const Ext N = ext(q.n);
  const Ext t = ext(q.t);
  const Ext t2 = power<2>(t);
  const Ext eta = ext(q.eta);
  const Ext eta2 = power<2>(eta);
  same &= decidedAtEnds([&](Ext v) { return LatitudeTerms::c1(v, N); }, e.cos, q.c1);
  same &= decidedAtEnds([&](Ext v) { return LatitudeTerms::c3(v, N, t2, eta2); }, e.cos, q.c3);
  same &= decidedAtEnds([&](Ext v) { return LatitudeTerms::c5(v, N, t, t2, eta2); }, e.cos, q.c5);
  same &= decidedAtCorners([&](Ext s, Ext c) { return LatitudeTerms::c2(s, c, N); }, e.sin, e.cos,
                           q.c2);
  same &= decidedAtCorners([&](Ext s, Ext c) { return LatitudeTerms::c4(s, c, N, t2, eta, eta2); },
                           e.sin, e.cos, q.c4);
  return same ? Decided::all : Decided::leading;
}

}  // namespace

// The cheap sines and cosines start from those of the inverse projection
// (chain) when they are near.
template <class Steps, bool fromEnclosures>
GridPoint forwardWith(const EllipsoidTerms& ellTerms, double pi, GeoPoint g, LatitudeChain& chain) {
  const Ellipsoid& ell = ellTerms.ell;
  double lambdaT = targetMeridianDegrees;
  lambdaT = Steps::store((ext(pi) * ext(lambdaT)) / 180, geoloc::forwardTargetMeridian);
  const double deltaLambda =
      Steps::store(ext(g.longitude) - ext(lambdaT), geoloc::forwardDeltaLambda);
  const double arc = meridianArc<Steps>(ellTerms, g.latitude, chain.twice);

  // The function values of the latitude come from one evaluation and serve every step
  // that names them, or the steps' results from their enclosures.
  LatitudeQuantities q{};
  Decided decided = Decided::none;
  if constexpr (fromEnclosures)
    decided = latitudeQuantitiesFromEnclosures<Steps>(ellTerms, g.latitude, q, chain.latitude);
  const LatitudeTerms terms{ell};
  Ext sinP = 0, cosP = 0;
  double t, eta, n;
  if (decided != Decided::none) [[likely]] {
    t = Steps::keep(q.t, geoloc::forwardT);
    eta = Steps::keep(q.eta, geoloc::forwardEta);
    n = Steps::keep(q.n, geoloc::forwardN);
    if (decided == Decided::leading) [[unlikely]] {
      // The rest from the rounded sine and cosine: no tangent needed.
      const SinCos f = sinCosExt(ext(g.latitude));
      sinP = f.sin;
      cosP = f.cos;
    }
  } else {
    const SinCosTan f = sinCosTanExt(ext(g.latitude));
    t = Steps::store(LatitudeTerms::t(f.tan), geoloc::forwardT);
    cosP = f.cos;
    eta = Steps::store(terms.eta(cosP), geoloc::forwardEta);
    sinP = f.sin;
    n = Steps::store(terms.n(sinP), geoloc::forwardN);
  }

  const Ext N = ext(n);
  const Ext t2 = power<2>(ext(t));
  const Ext eta2 = power<2>(ext(eta));

  double c1, c3, c5, c2, c4;
  if (decided == Decided::all) [[likely]] {
    c1 = Steps::keep(q.c1, geoloc::forwardC1);
    c3 = Steps::keep(q.c3, geoloc::forwardC3);
    c5 = Steps::keep(q.c5, geoloc::forwardC5);
    c2 = Steps::keep(q.c2, geoloc::forwardC2);
    c4 = Steps::keep(q.c4, geoloc::forwardC4);
  } else {
    c1 = Steps::store(LatitudeTerms::c1(cosP, N), geoloc::forwardC1);
    c3 = Steps::store(LatitudeTerms::c3(cosP, N, t2, eta2), geoloc::forwardC3);
    c5 = Steps::store(LatitudeTerms::c5(cosP, N, ext(t), t2, eta2), geoloc::forwardC5);
    c2 = Steps::store(LatitudeTerms::c2(sinP, cosP, N), geoloc::forwardC2);
    c4 = Steps::store(LatitudeTerms::c4(sinP, cosP, N, t2, ext(eta), eta2), geoloc::forwardC4);
  }

  const Ext dl = ext(deltaLambda);
  GridPoint out{};
  double east = Steps::store(((dl * ext(c1)) + power<3>(dl) * ext(c3)) + power<5>(dl) * ext(c5),
                             geoloc::forwardEastSeries);
  east = Steps::store(targetScale * ext(east), geoloc::forwardEastScale);
  out.easting = Steps::store(targetFalseEasting + ext(east), geoloc::forwardEastFalseEasting);
  double north = Steps::store(((power<2>(dl) * ext(c2)) + ext(arc)) + power<4>(dl) * ext(c4),
                              geoloc::forwardNorthSeries);
  out.northing = Steps::store(targetScale * ext(north), geoloc::forwardNorthScale);
  return out;
}

template <class Steps>
GridPoint forwardGaussKrueger(const EllipsoidTerms& terms, double pi, GeoPoint g,
                              LatitudeChain& chain) {
  return forwardWith<Steps, true>(terms, pi, g, chain);
}

template <class Steps>
GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g, LatitudeChain& chain) {
  return forwardGaussKrueger<Steps>(ellipsoidTerms<Steps>(ell), pi, g, chain);
}

template <class Steps>
GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g) {
  LatitudeChain fresh;
  return forwardGaussKrueger<Steps>(ell, pi, g, fresh);
}

template <class Steps>
bool passesThrough(GridPoint p) {
  const bool zero = p.easting == 0;
  Steps::test(geoloc::transformTestEasting);
  return zero;
}

template <class Steps>
GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p) {
  // The forward projection's sines start from the inverse projection's.
  LatitudeChain chain;
  const EllipsoidTerms terms = ellipsoidTerms<Steps>(setup.ellipsoid);
  const GeoPoint g = inverseGaussKrueger<Steps>(terms, setup.angles.degreesPerRadian, p, chain);
  return forwardGaussKrueger<Steps>(terms, setup.angles.pi, g, chain);
}

template <class Steps>
GridPoint transformGridPoint(const BesselSetup& setup, double& centralMeridianDegrees,
                             GridPoint p) {
  if (passesThrough<Steps>(p)) return p;
  return projectReducedPoint<Steps>(setup, decodeZone<Steps>(centralMeridianDegrees, p));
}

template GridPoint forwardGaussKrueger<CheckedSteps>(const Ellipsoid&, double, GeoPoint);
template GridPoint forwardGaussKrueger<DeferredSteps>(const Ellipsoid&, double, GeoPoint);
template GridPoint forwardGaussKrueger<CheckedSteps>(const Ellipsoid&, double, GeoPoint,
                                                     LatitudeChain&);
template GridPoint forwardGaussKrueger<DeferredSteps>(const Ellipsoid&, double, GeoPoint,
                                                      LatitudeChain&);
template GridPoint forwardGaussKrueger<CheckedSteps>(const EllipsoidTerms&, double, GeoPoint,
                                                     LatitudeChain&);
template GridPoint forwardGaussKrueger<DeferredSteps>(const EllipsoidTerms&, double, GeoPoint,
                                                      LatitudeChain&);
template bool passesThrough<CheckedSteps>(GridPoint);
template bool passesThrough<DeferredSteps>(GridPoint);
template GridPoint projectReducedPoint<CheckedSteps>(const BesselSetup&, const ZoneReducedPoint&);
template GridPoint projectReducedPoint<DeferredSteps>(const BesselSetup&, const ZoneReducedPoint&);
template GridPoint transformGridPoint<CheckedSteps>(const BesselSetup&, double&, GridPoint);
template GridPoint transformGridPoint<DeferredSteps>(const BesselSetup&, double&, GridPoint);

}  // namespace steps

GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g) {
  return steps::forwardGaussKrueger<CheckedSteps>(ell, pi, g);
}

GridPoint forwardGaussKruegerOfRoundedFunctions(const Ellipsoid& ell, double pi, GeoPoint g) {
  steps::LatitudeChain fresh;
  return steps::forwardWith<CheckedSteps, false>(steps::ellipsoidTerms<CheckedSteps>(ell), pi, g,
                                                 fresh);
}

bool passesThrough(GridPoint p) {
  return steps::passesThrough<CheckedSteps>(p);
}

GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p) {
  return evaluateWithOneTest(
      [&]<class Steps>() { return steps::projectReducedPoint<Steps>(setup, p); });
}

bool projectReducedPoints(const BesselSetup& setup, const ZoneReducedPoint& a,
                          const ZoneReducedPoint& b, GridPoint& ra, GridPoint& rb) noexcept {
  // steps::projectReducedPoint<DeferredSteps> for each, the footpoint
  // iterations side by side.
  if (arithmeticStatus() != 0) return false;
  const steps::EllipsoidTerms terms = steps::ellipsoidTerms<DeferredSteps>(setup.ellipsoid);
  steps::LatitudeChain chain[2];
  const double x[2] = {a.x, b.x};
  SinCosMemo twice[2];
  double phiF[2];
  steps::solveFootpointsDeferred(terms, x, twice, phiF);
  chain[0].twice = twice[0];
  chain[1].twice = twice[1];
  const GeoPoint ga = steps::inverseFromFootpointDeferred(terms, setup.angles.degreesPerRadian, a,
                                                          phiF[0], chain[0]);
  const GeoPoint gb = steps::inverseFromFootpointDeferred(terms, setup.angles.degreesPerRadian, b,
                                                          phiF[1], chain[1]);
  const GridPoint qa =
      steps::forwardGaussKrueger<DeferredSteps>(terms, setup.angles.pi, ga, chain[0]);
  const GridPoint qb =
      steps::forwardGaussKrueger<DeferredSteps>(terms, setup.angles.pi, gb, chain[1]);
  if (arithmeticStatus() != 0) {
    // One of them faults: each is projected on its own, as projectReducedPoint.
    clearArithmeticStatus();
    return false;
  }
  ra = qa;
  rb = qb;
  return true;
}

GridPoint transformGridPoint(const BesselSetup& setup, SourceZoneDecoder& decoder, GridPoint p) {
  // One test for the whole pair. Deferred, the meridian is set on a copy, kept once the
  // pair has passed; checked, on the decoder's own as the decoding sets it (a pair that
  // fails in the projection leaves the meridian its decoding set).
  const auto [out, meridian] = evaluateWithOneTest([&]<class Steps>() {
    double copy = decoder.centralMeridianDegrees_;
    double& m = Steps::deferred ? copy : decoder.centralMeridianDegrees_;
    const GridPoint q = steps::transformGridPoint<Steps>(setup, m, p);
    return std::pair{q, m};
  });
  decoder.centralMeridianDegrees_ = meridian;
  return out;
}

}  // namespace gk
