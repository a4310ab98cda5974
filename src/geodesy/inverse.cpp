#include "geodesy/inverse.hpp"

#include <cmath>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/locations.hpp"
#include "numeric/extended.hpp"

namespace gk {

ZoneReducedPoint SourceZoneDecoder::decode(GridPoint p) {
  ZoneReducedPoint r{};
  r.zone = store(floorl(ext(p.easting) / zoneUnit), geoloc::decodeZone);
  r.y = store((ext(p.easting) - zoneUnit * ext(r.zone)) - sourceFalseEasting, geoloc::decodeOffset);
  r.y = store(ext(r.y) / sourceScale, geoloc::decodeY);
  r.x = store(ext(p.northing) / sourceScale, geoloc::decodeX);

  const bool zone5 = ext(r.zone) == 5;
  testArithmetic(geoloc::decodeTestZone5);
  if (zone5) {
    centralMeridianDegrees_ = 15;
  } else {
    const bool zone6 = ext(r.zone) == 6;
    testArithmetic(geoloc::decodeTestZone6);
    if (zone6) {
      centralMeridianDegrees_ = 18;
    } else {
      const bool zone7 = ext(r.zone) == 7;
      testArithmetic(geoloc::decodeTestZone7);
      if (zone7) centralMeridianDegrees_ = 21;
    }
  }
  r.meridianDegrees = store(ext(centralMeridianDegrees_), geoloc::decodeMeridian);
  return r;
}

FootpointSolution solveFootpoint(const Ellipsoid& ell, double x) {
  const Ext axisSum = ext(ell.b) + ext(ell.a);
  double phi = store((ext(x) * 2) / axisSum, geoloc::footpointStart);
  for (int arcs = 1;; ++arcs) {
    const double g = meridianArc(ell, phi);
    const double d = store(ext(x) - ext(g), geoloc::footpointResidual);
    const bool outside = ext(std::fabs(d)) >= arcTolerance;
    testArithmetic(geoloc::footpointTestResidual);
    // Below the tolerance the latitude whose arc gave the residual is the result; its
    // correction is not applied. When the bound is reached the same holds for the last
    // latitude evaluated: it is used as it stands.
    if (!outside) return {phi, arcs, true};
    if (arcs == footpointArcLimit) return {phi, arcs, false};
    phi = store((ext(d) * 2) / axisSum + ext(phi), geoloc::footpointCorrect);
  }
}

double footpointLatitude(const Ellipsoid& ell, double x) {
  return solveFootpoint(ell, x).latitude;
}

GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p) {
  const double phiF = footpointLatitude(ell, p.x);
  const Ext pf = ext(phiF);

  // Each function value of the footpoint latitude is evaluated once and serves every
  // step that names it.
  const double t = store(tanExt(pf), geoloc::inverseT);
  const Ext cosF = cosExt(pf);
  const double eta = store(cosF * ext(ell.ePrime), geoloc::inverseEta);
  const Ext sinF = sinExt(pf);
  const double n =
      store(ext(ell.a) / sqrtExt(1 - power<2>(ext(ell.e)) * (sinF * sinF)), geoloc::inverseN);

  const Ext T = ext(t);
  const Ext N = ext(n);
  const Ext t2 = power<2>(T);
  const Ext eta2 = power<2>(ext(eta));

  const double p2 = store((-T * (eta2 + 1)) / (power<2>(N) * 2), geoloc::inverseP2);
  const double p4 =
      store((((((t2 * 3) + 5) + eta2 * 6) - (t2 * 6) * eta2) * T) / (power<4>(N) * 24),
            geoloc::inverseP4);
  const double l1 = store(1 / (cosF * N), geoloc::inverseL1);
  const double l3 = store(-(((t2 * 2) + 1) + eta2) / ((power<3>(N) * 6) * cosF), geoloc::inverseL3);
  const double l5 =
      store((((t2 * 28) + 5) + power<4>(T) * 24) / ((power<5>(N) * 120) * cosF), geoloc::inverseL5);

  const Ext y = ext(p.y);
  GeoPoint g{};
  g.latitude =
      store(((power<2>(y) * ext(p2)) + pf) + power<4>(y) * ext(p4), geoloc::inverseLatitude);
  const double deltaLambda = store(((y * ext(l1)) + power<3>(y) * ext(l3)) + power<5>(y) * ext(l5),
                                   geoloc::inverseDeltaLambda);
  const double lambda0 = store(ext(p.meridianDegrees) / degreesPerRadian, geoloc::inverseMeridian);
  g.longitude = store(ext(deltaLambda) + ext(lambda0), geoloc::inverseLongitude);
  return g;
}

}  // namespace gk
