#include "geodesy/inverse.hpp"

#include <cmath>
#include <utility>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/locations.hpp"
#include "geodesy/steps.hpp"
#include "numeric/extended.hpp"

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

template <class Steps>
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x) {
  const Ext axisSum = ext(ell.b) + ext(ell.a);
  double phi = Steps::store((ext(x) * 2) / axisSum, geoloc::footpointStart);
  // The count bounds the loop whatever the residual: deferred, past a fault, the
  // residual may be NaN or infinite.
  for (int arcs = 1;; ++arcs) {
    const double g = meridianArc<Steps>(ell, phi);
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
GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p) {
  const double phiF = solveFootpoint<Steps>(ell, p.x).latitude;
  const Ext pf = ext(phiF);

  // The function values of the footpoint latitude come from one evaluation and serve
  // every step that names them.
  const SinCosTan f = sinCosTanExt(pf);
  const double t = Steps::store(f.tan, geoloc::inverseT);
  const Ext cosF = f.cos;
  const double eta = Steps::store(cosF * ext(ell.ePrime), geoloc::inverseEta);
  const Ext sinF = f.sin;
  const double n = Steps::store(ext(ell.a) / sqrtExt(1 - power<2>(ext(ell.e)) * (sinF * sinF)),
                                geoloc::inverseN);

  const Ext T = ext(t);
  const Ext N = ext(n);
  const Ext t2 = power<2>(T);
  const Ext eta2 = power<2>(ext(eta));

  const double p2 = Steps::store((-T * (eta2 + 1)) / (power<2>(N) * 2), geoloc::inverseP2);
  const double p4 =
      Steps::store((((((t2 * 3) + 5) + eta2 * 6) - (t2 * 6) * eta2) * T) / (power<4>(N) * 24),
                   geoloc::inverseP4);
  const double l1 = Steps::store(1 / (cosF * N), geoloc::inverseL1);
  const double l3 =
      Steps::store(-(((t2 * 2) + 1) + eta2) / ((power<3>(N) * 6) * cosF), geoloc::inverseL3);
  const double l5 = Steps::store(
      (((t2 * 28) + 5) + power<4>(T) * 24) / ((power<5>(N) * 120) * cosF), geoloc::inverseL5);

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

template ZoneReducedPoint decodeZone<CheckedSteps>(double&, GridPoint);
template ZoneReducedPoint decodeZone<DeferredSteps>(double&, GridPoint);
template FootpointSolution solveFootpoint<CheckedSteps>(const Ellipsoid&, double);
template FootpointSolution solveFootpoint<DeferredSteps>(const Ellipsoid&, double);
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

}  // namespace gk
