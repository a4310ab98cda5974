#include "geodesy/ellipsoid.hpp"

#include "geodesy/locations.hpp"
#include "geodesy/steps.hpp"
#include "numeric/extended.hpp"

namespace gk {

BesselSetup makeBesselEllipsoid() {
  BesselSetup s{};
  AngleConstants& ang = s.angles;
  Ellipsoid& ell = s.ellipsoid;

  ang.pi = store(atanExt(1) * 4, geoloc::setupPi);
  ang.degreesPerRadian = store(180 / ext(ang.pi), geoloc::setupDegreesPerRadian);

  ell.a = besselSemiMajorAxis;
  ell.b = besselSemiMinorAxis;
  ell.f = 0;
  const bool bMissing = ext(ell.b) == 0;
  testArithmetic(geoloc::setupTestB);
  if (bMissing) ell.b = store((1 - ext(ell.f)) * ext(ell.a), geoloc::setupDeriveB);

  const Ext a2 = power<2>(ext(ell.a));
  const Ext b2 = power<2>(ext(ell.b));
  ell.e = store(sqrtExt((a2 - b2) / a2), geoloc::setupE);
  ell.ePrime = store(sqrtExt((a2 - b2) / b2), geoloc::setupEPrime);

  // The coefficients from the stored e: each term is (e^n * numerator) / denominator,
  // the terms added from the left.
  const Ext e = ext(ell.e);
  const Ext e2 = power<2>(e);
  const Ext e4 = power<4>(e);
  const Ext e6 = power<6>(e);
  const Ext e8 = power<8>(e);
  ell.k1 = store(((((e2 * 3) / 4 + 1) + (e4 * 45) / 64) + (e6 * 175) / 256) + (e8 * 11025) / 16384,
                 geoloc::setupK1);
  ell.k2 = store((((e2 * 3) / 4 + (e4 * 15) / 16) + (e6 * 525) / 512) + (e8 * 2205) / 2048,
                 geoloc::setupK2);
  ell.k3 = store(((e4 * 15) / 64 + (e6 * 105) / 256) + (e8 * 2205) / 4096, geoloc::setupK3);
  ell.k4 = store((e6 * 35) / 512 + (e8 * 315) / 2048, geoloc::setupK4);
  return s;
}

namespace steps {

template <class Steps>
double meridianArc(const Ellipsoid& ell, double phi) {
  const Ext p = ext(phi);
  const Ext factor = (1 - power<2>(ext(ell.e))) * ext(ell.a);
  // sin 2p, sin 4p and sin 6p: p is a double, so 2p, 4p and 6p are exact.
  const MultipleSines s = multipleSinesExt(p * 2);
  const Ext bracket =
      (((p * ext(ell.k1)) - (s.sin1 * ext(ell.k2)) / 2) + (s.sin2 * ext(ell.k3)) / 4) -
      (s.sin3 * ext(ell.k4)) / 6;
  return Steps::store(factor * bracket, geoloc::meridianArcResult);
}

template double meridianArc<CheckedSteps>(const Ellipsoid&, double);
template double meridianArc<DeferredSteps>(const Ellipsoid&, double);

}  // namespace steps

double meridianArc(const Ellipsoid& ell, double phi) {
  return steps::meridianArc<CheckedSteps>(ell, phi);
}

}  // namespace gk
