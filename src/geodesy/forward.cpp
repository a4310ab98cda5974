#include "geodesy/forward.hpp"

#include "geodesy/ellipsoid.hpp"
#include "geodesy/locations.hpp"
#include "numeric/extended.hpp"

namespace gk {

GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g) {
  double lambdaT = targetMeridianDegrees;
  lambdaT = store((ext(pi) * ext(lambdaT)) / 180, geoloc::forwardTargetMeridian);
  const double deltaLambda = store(ext(g.longitude) - ext(lambdaT), geoloc::forwardDeltaLambda);
  const double arc = meridianArc(ell, g.latitude);

  // Each function value of the latitude is evaluated once and serves every step that
  // names it; the powers of the cosine are formed from that one value.
  const Ext phi = ext(g.latitude);
  const double t = store(tanExt(phi), geoloc::forwardT);
  const Ext cosP = cosExt(phi);
  const double eta = store(cosP * ext(ell.ePrime), geoloc::forwardEta);
  const Ext sinP = sinExt(phi);
  const double n =
      store(ext(ell.a) / sqrtExt(1 - power<2>(ext(ell.e)) * (sinP * sinP)), geoloc::forwardN);

  const Ext N = ext(n);
  const Ext t2 = power<2>(ext(t));
  const Ext eta2 = power<2>(ext(eta));
  const Ext cos3 = power<3>(cosP);

  const double c1 = store(cosP * N, geoloc::forwardC1);
  const double c3 = store(((cos3 * N) * ((1 - t2) + eta2)) / 6, geoloc::forwardC3);
  const double c5 = store(((power<5>(cosP) * N) *
                           ((((5 - t2 * 18) + power<4>(ext(t))) + eta2 * 14) - (t2 * 58) * eta2)) /
                              120,
                          geoloc::forwardC5);
  const double c2 = store(((sinP * N) * cosP) / 2, geoloc::forwardC2);
  const double c4 =
      store((((sinP * N) * cos3) * (((5 - t2) + eta2 * 9) + power<4>(ext(eta)) * 4)) / 24,
            geoloc::forwardC4);

  const Ext dl = ext(deltaLambda);
  GridPoint out{};
  double east = store(((dl * ext(c1)) + power<3>(dl) * ext(c3)) + power<5>(dl) * ext(c5),
                      geoloc::forwardEastSeries);
  east = store(targetScale * ext(east), geoloc::forwardEastScale);
  out.easting = store(targetFalseEasting + ext(east), geoloc::forwardEastFalseEasting);
  double north = store(((power<2>(dl) * ext(c2)) + ext(arc)) + power<4>(dl) * ext(c4),
                       geoloc::forwardNorthSeries);
  out.northing = store(targetScale * ext(north), geoloc::forwardNorthScale);
  return out;
}

bool passesThrough(GridPoint p) {
  const bool zero = p.easting == 0;
  testArithmetic(geoloc::transformTestEasting);
  return zero;
}

GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p) {
  const GeoPoint g = inverseGaussKrueger(setup.ellipsoid, setup.angles.degreesPerRadian, p);
  return forwardGaussKrueger(setup.ellipsoid, setup.angles.pi, g);
}

GridPoint transformGridPoint(const BesselSetup& setup, SourceZoneDecoder& decoder, GridPoint p) {
  if (passesThrough(p)) return p;
  return projectReducedPoint(setup, decoder.decode(p));
}

}  // namespace gk
