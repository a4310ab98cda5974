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

namespace {

// decodeZone's steps, inline in the decoder's stage (its result in registers).
template <class Steps>
[[gnu::always_inline]] inline ZoneReducedPoint decodeZoneSteps(double& centralMeridianDegrees,
                                                               GridPoint p) {
  ZoneReducedPoint r{};
  r.zone = Steps::store(floorExt(ext(p.easting) / zoneUnit), geoloc::decodeZone);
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

}  // namespace

template <class Steps>
ZoneReducedPoint decodeZone(double& centralMeridianDegrees, GridPoint p) {
  return decodeZoneSteps<Steps>(centralMeridianDegrees, p);
}

namespace {

// The iteration's last arc need not be evaluated: the residual of the arc at the
// corrected latitude is known to fall below the tolerance when the residual before
// it is small enough. Its value serves only that comparison, the latitude is the
// result, and the arc of such a latitude raises nothing.
//
// Why. Let G be the exact arc with the record's factor F and coefficients, G(p) =
// F (p k1 - k2 sin 2p / 2 + k3 sin 4p / 4 - k4 sin 6p / 6). The stored arc g of a
// latitude |p| < 2 (decided from enclosures or from the correctly rounded sines,
// the same double) is within 4e-8 m of G(p) for an ordinary ellipsoid (a <= 10^8):
// the bracket's own roundings and the sines' errors stay below 2^-59 (every term
// below 5 in magnitude), times F <= 10^8; the product's rounding to extended and
// then to double add at most 2^-35 and 2^-25 (|g| < 2^29). The residual d = x - g
// is stored within 2^-52 of itself. The corrected latitude is p' = p + 2 d / S
// (S = b + a in extended) up to 2^-63 relative in the quotient and 2^-52 in the
// sum (|p'| < 2). By the mean value theorem, with G' between F (k1 - K) and
// F (k1 + K), K = k2 + k3 + k4 (every k >= 0):
//   x - g(p') = d (1 - 2 G'(xi) / S) + (roundings),
//   |x - g(p')| <= |d| rho + 2e-7,   rho = max(|S - 2F(k1 - K)|, |2F(k1 + K) - S|) / S,
// the 2e-7 holding G' (<= 5 10^8) times 2^-52, the two arcs' 4e-8 and |d| <= 1
// times the relative roundings (2G'/S <= 10 with b >= 1). So |d| rho <= 0.5e-4
// leaves the next residual below 0.5e-4 + 2e-7 < arcTolerance: the iteration's
// next arc would end it. For the Bessel ellipsoid rho is about 0.0050: any
// residual below 0.0099 m. The spread below is S rho with S 2^-40 added for the
// roundings of its own evaluation (a few 2^-64 of 2F(k1 + K) <= 10 S).
struct LastArcTest {
  Ext spread = 0;  // S rho, with the margin
  Ext limit = -1;  // S 0.5e-4; below 0 when the test does not hold for the record

  template <class Steps>
  LastArcTest(const EllipsoidTerms& terms, Ext axisSum, Steps) {
    const Ellipsoid& ell = terms.ell;
    // Quiet comparisons: a NaN in the record fails them without a fault.
    if (!(isOrdinary<Steps>(terms) && std::isgreaterequal(ell.b, 1.0) &&
          std::islessequal(ell.b, 1e8)))
      return;
    const Ext factor = arcFactor<Steps>(terms);
    const Ext k = (ext(ell.k2) + ext(ell.k3)) + ext(ell.k4);
    const Ext low = axisSum - (factor * 2) * (ext(ell.k1) - k);
    const Ext high = (factor * 2) * (ext(ell.k1) + k) - axisSum;
    const Ext wider = std::fabs(low) < std::fabs(high) ? std::fabs(high) : std::fabs(low);
    spread = wider + axisSum * 0x1p-40L;
    limit = axisSum * 0.5e-4L;
  }

  // True when the arc at the corrected latitude phi leaves a residual below the
  // tolerance, from d, the residual before the correction.
  [[gnu::always_inline]] bool ends(double d, double phi) const {
    const double ad = std::fabs(d);
    return std::islessequal(ad, 1.0) && std::isless(std::fabs(phi), 2.0) &&
           std::islessequal(ext(ad) * spread, limit);
  }
};

}  // namespace

// Each arc's sines start from those of the arc before (twice's).
template <class Steps>
FootpointSolution solveFootpoint(const EllipsoidTerms& terms, double x, SinCosMemo& twice) {
  const Ellipsoid& ell = terms.ell;
  const Ext axisSum = ext(ell.b) + ext(ell.a);
  const LastArcTest last(terms, axisSum, Steps{});
  double phi = Steps::store((ext(x) * 2) / axisSum, geoloc::footpointStart);
  // The count bounds the loop whatever the residual: deferred, past a fault, the
  // residual may be NaN or infinite.
  for (int arcs = 1;; ++arcs) {
    const double g = meridianArc<Steps>(terms, phi, twice);
    const double d = Steps::store(ext(x) - ext(g), geoloc::footpointResidual);
    bool outside = ext(std::fabs(d)) >= arcTolerance;
    // The comparison before its test: left alone, the compiler may compare after the
    // test, and the fault of a NaN residual would be raised at a later step.
    if constexpr (!Steps::deferred) __asm__ volatile("" : "+r"(outside));
    Steps::test(geoloc::footpointTestResidual);
    // Below the tolerance the latitude whose arc gave the residual is the result; its
    // correction is not applied. When the bound is reached the same holds for the last
    // latitude evaluated: it is used as it stands.
    if (!outside) return {phi, arcs, true};
    if (arcs == footpointArcLimit) return {phi, arcs, false};
    phi = Steps::store((ext(d) * 2) / axisSum + ext(phi), geoloc::footpointCorrect);
    // The next arc ends the iteration with this latitude (LastArcTest).
    if (last.ends(d, phi)) return {phi, arcs + 1, true};
  }
}

template <class Steps>
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x, SinCosMemo& twice) {
  return solveFootpoint<Steps>(ellipsoidTerms<Steps>(ell), x, twice);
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
// at the enclosure's ends. Decided::all when every one is the same non-zero
// finite double at both ends, Decided::leading when each of t, eta and n is.
// With an ordinary ellipsoid and |phi| < 1.5 none of these steps overflows,
// divides by zero or is invalid at either end, nor with the rounded functions.
template <class Steps>
inline Decided footpointQuantitiesFromEnclosures(const EllipsoidTerms& terms, double phiF,
                                                 FootpointQuantities& q, SinCosMemo& latitude) {
  const Ellipsoid& ell = terms.ell;
  const LatitudeEnclosures e = latitudeEnclosures(phiF, latitude);
  if (!isOrdinary<Steps>(terms) || !e.valid ||
      !(e.cos.low > 0 && (e.sin.low > 0 || e.sin.high < 0)))
    return Decided::none;
  const FootpointTerms f{ell};
  bool same = decidedAtEnds([&](Ext v) { return f.t(v); }, e.tan, q.t);
  same &= decidedAtEnds([&](Ext v) { return f.eta(v); }, e.cos, q.eta);
  same &= decidedAtEnds([&](Ext v) { return f.n(v); }, e.sin, q.n);
  if (!same) return Decided::none;
  const Ext T = ext(q.t);
  const Ext N = ext(q.n);
  const Ext t2 = power<2>(T);
  const Ext eta2 = power<2>(ext(q.eta));
  same &= decidedAtEnds([&](Ext v) { return FootpointTerms::l1(v, N); }, e.cos, q.l1);
  same &= decidedAtEnds([&](Ext v) { return FootpointTerms::l3(v, N, t2, eta2); }, e.cos, q.l3);
  same &= decidedAtEnds([&](Ext v) { return FootpointTerms::l5(v, N, T, t2); }, e.cos, q.l5);
  return same ? Decided::all : Decided::leading;
}

}  // namespace

// The inverse projection from the footpoint latitude of p.x.
template <class Steps, bool fromEnclosures>
GeoPoint inverseFromFootpoint(const EllipsoidTerms& ellTerms, double degreesPerRadian,
                              const ZoneReducedPoint& p, double phiF, LatitudeChain& chain) {
  const Ellipsoid& ell = ellTerms.ell;
  const Ext pf = ext(phiF);

  // The function values of the footpoint latitude come from one evaluation and serve
  // every step that names them, or the steps' results from their enclosures.
  FootpointQuantities q{};
  Decided decided = Decided::none;
  if constexpr (fromEnclosures)
    decided = footpointQuantitiesFromEnclosures<Steps>(ellTerms, phiF, q, chain.latitude);
  const FootpointTerms terms{ell};
  Ext cosF = 0;
  double t, eta, n;
  if (decided != Decided::none) [[likely]] {
    t = Steps::keep(q.t, geoloc::inverseT);
    eta = Steps::keep(q.eta, geoloc::inverseEta);
    n = Steps::keep(q.n, geoloc::inverseN);
    // The rest from the rounded cosine alone.
    if (decided == Decided::leading) [[unlikely]]
      cosF = cosExt(pf);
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
  if (decided == Decided::all) [[likely]] {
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
GeoPoint inverseWith(const EllipsoidTerms& terms, double degreesPerRadian,
                     const ZoneReducedPoint& p, LatitudeChain& chain) {
  const double phiF = solveFootpoint<Steps>(terms, p.x, chain.twice).latitude;
  return inverseFromFootpoint<Steps, fromEnclosures>(terms, degreesPerRadian, p, phiF, chain);
}

void solveFootpointsDeferred(const EllipsoidTerms& terms, const double (&x)[2],
                             SinCosMemo (&twice)[2], double (&latitude)[2]) {
  using Steps = DeferredSteps;
  // solveFootpoint for each, step for step; one iteration's arcs side by side,
  // so that the processor overlaps their chains of dependent operations.
  const Ellipsoid& ell = terms.ell;
  const Ext axisSum = ext(ell.b) + ext(ell.a);
  const LastArcTest last(terms, axisSum, Steps{});
  double phi[2];
  bool open[2] = {true, true};
  for (int k = 0; k < 2; ++k)
    phi[k] = Steps::store((ext(x[k]) * 2) / axisSum, geoloc::footpointStart);
  for (int arcs = 1;; ++arcs) {
    double g[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
      if (open[k]) g[k] = meridianArc<Steps>(terms, phi[k], twice[k]);
    for (int k = 0; k < 2; ++k) {
      if (!open[k]) continue;
      const double d = Steps::store(ext(x[k]) - ext(g[k]), geoloc::footpointResidual);
      const bool outside = ext(std::fabs(d)) >= arcTolerance;
      if (!outside || arcs == footpointArcLimit) {
        latitude[k] = phi[k];
        open[k] = false;
      } else {
        phi[k] = Steps::store((ext(d) * 2) / axisSum + ext(phi[k]), geoloc::footpointCorrect);
        if (last.ends(d, phi[k])) {
          latitude[k] = phi[k];
          open[k] = false;
        }
      }
    }
    if (!open[0] && !open[1]) return;
  }
}

GeoPoint inverseFromFootpointDeferred(const EllipsoidTerms& terms, double degreesPerRadian,
                                      const ZoneReducedPoint& p, double phiF,
                                      LatitudeChain& chain) {
  return inverseFromFootpoint<DeferredSteps, true>(terms, degreesPerRadian, p, phiF, chain);
}

template <class Steps>
GeoPoint inverseGaussKrueger(const EllipsoidTerms& terms, double degreesPerRadian,
                             const ZoneReducedPoint& p, LatitudeChain& chain) {
  return inverseWith<Steps, true>(terms, degreesPerRadian, p, chain);
}

template <class Steps>
GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p, LatitudeChain& chain) {
  return inverseGaussKrueger<Steps>(ellipsoidTerms<Steps>(ell), degreesPerRadian, p, chain);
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
template FootpointSolution solveFootpoint<CheckedSteps>(const EllipsoidTerms&, double, SinCosMemo&);
template FootpointSolution solveFootpoint<DeferredSteps>(const EllipsoidTerms&, double,
                                                         SinCosMemo&);
template GeoPoint inverseGaussKrueger<CheckedSteps>(const Ellipsoid&, double,
                                                    const ZoneReducedPoint&, LatitudeChain&);
template GeoPoint inverseGaussKrueger<DeferredSteps>(const Ellipsoid&, double,
                                                     const ZoneReducedPoint&, LatitudeChain&);
template GeoPoint inverseGaussKrueger<CheckedSteps>(const EllipsoidTerms&, double,
                                                    const ZoneReducedPoint&, LatitudeChain&);
template GeoPoint inverseGaussKrueger<DeferredSteps>(const EllipsoidTerms&, double,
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
    const ZoneReducedPoint r = steps::decodeZoneSteps<Steps>(m, p);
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
  return steps::inverseWith<CheckedSteps, false>(steps::ellipsoidTerms<CheckedSteps>(ell),
                                                 degreesPerRadian, p, fresh);
}

}  // namespace gk
