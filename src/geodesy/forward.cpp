#include "geodesy/forward.hpp"

#include <utility>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/locations.hpp"
#include "geodesy/steps.hpp"
#include "numeric/extended.hpp"

namespace gk {

namespace steps {

template <class Steps>
GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g) {
  double lambdaT = targetMeridianDegrees;
  lambdaT = Steps::store((ext(pi) * ext(lambdaT)) / 180, geoloc::forwardTargetMeridian);
  const double deltaLambda =
      Steps::store(ext(g.longitude) - ext(lambdaT), geoloc::forwardDeltaLambda);
  const double arc = meridianArc<Steps>(ell, g.latitude);

  // The function values of the latitude come from one evaluation and serve every step
  // that names them; the powers of the cosine are formed from that one value.
  const Ext phi = ext(g.latitude);
  const SinCosTan f = sinCosTanExt(phi);
  const double t = Steps::store(f.tan, geoloc::forwardT);
  const Ext cosP = f.cos;
  const double eta = Steps::store(cosP * ext(ell.ePrime), geoloc::forwardEta);
  const Ext sinP = f.sin;
  const double n = Steps::store(ext(ell.a) / sqrtExt(1 - power<2>(ext(ell.e)) * (sinP * sinP)),
                                geoloc::forwardN);

  const Ext N = ext(n);
  const Ext t2 = power<2>(ext(t));
  const Ext eta2 = power<2>(ext(eta));
  const Ext cos3 = power<3>(cosP);

  const double c1 = Steps::store(cosP * N, geoloc::forwardC1);
  const double c3 = Steps::store(((cos3 * N) * ((1 - t2) + eta2)) / 6, geoloc::forwardC3);
  const double c5 =
      Steps::store(((power<5>(cosP) * N) *
                    ((((5 - t2 * 18) + power<4>(ext(t))) + eta2 * 14) - (t2 * 58) * eta2)) /
                       120,
                   geoloc::forwardC5);
  const double c2 = Steps::store(((sinP * N) * cosP) / 2, geoloc::forwardC2);
  const double c4 =
      Steps::store((((sinP * N) * cos3) * (((5 - t2) + eta2 * 9) + power<4>(ext(eta)) * 4)) / 24,
                   geoloc::forwardC4);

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
bool passesThrough(GridPoint p) {
  const bool zero = p.easting == 0;
  Steps::test(geoloc::transformTestEasting);
  return zero;
}

template <class Steps>
GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p) {
  const GeoPoint g = inverseGaussKrueger<Steps>(setup.ellipsoid, setup.angles.degreesPerRadian, p);
  return forwardGaussKrueger<Steps>(setup.ellipsoid, setup.angles.pi, g);
}

template <class Steps>
GridPoint transformGridPoint(const BesselSetup& setup, double& centralMeridianDegrees,
                             GridPoint p) {
  if (passesThrough<Steps>(p)) return p;
  return projectReducedPoint<Steps>(setup, decodeZone<Steps>(centralMeridianDegrees, p));
}

template GridPoint forwardGaussKrueger<CheckedSteps>(const Ellipsoid&, double, GeoPoint);
template GridPoint forwardGaussKrueger<DeferredSteps>(const Ellipsoid&, double, GeoPoint);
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

bool passesThrough(GridPoint p) {
  return steps::passesThrough<CheckedSteps>(p);
}

GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p) {
  return evaluateWithOneTest(
      [&]<class Steps>() { return steps::projectReducedPoint<Steps>(setup, p); });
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
