#include "geodesy/ellipsoid.hpp"

#include <cmath>

#include "geodesy/locations.hpp"
#include "geodesy/steps.hpp"
#include "numeric/extended.hpp"
#include "numeric/trig.hpp"
#include "numeric/trig_enclosures.hpp"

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

namespace {

// The bracket of the arc from the three sines, in the order of its operations.
inline Ext arcBracket(const Ellipsoid& ell, Ext p, Ext sin2p, Ext sin4p, Ext sin6p) {
  return (((p * ext(ell.k1)) - (sin2p * ext(ell.k2)) / 2) + (sin4p * ext(ell.k3)) / 4) -
         (sin6p * ext(ell.k4)) / 6;
}

// The arc as the correctly rounded sines give it, decided from their enclosures
// (numeric/trig_enclosures.hpp): with a positive factor and k2, k3, k4 >= 0 (an
// ordinary ellipsoid) the stored arc is monotone in each sine, decreasing in
// sin 2p and sin 6p and increasing in sin 4p, so it lies between the arcs of the
// enclosures' ends. True when those are the same non-zero finite double, which is
// then `arc`. For |phi| < 2 and an ordinary ellipsoid no step at either end
// overflows or is invalid, nor with the rounded sines.
// The sines come from those of the memo's argument when it is near.
template <class Steps>
[[gnu::always_inline]] inline bool arcFromEnclosures(const EllipsoidTerms& terms, double phi,
                                                     Ext factor, double& arc, SinCosMemo& twice) {
  // Quiet comparisons: a NaN records no fault.
  if (!(isOrdinary<Steps>(terms) && std::isless(std::fabs(phi), 2.0))) return false;
  const Ellipsoid& ell = terms.ell;
  const MultipleSineEnclosures e = multipleSineEnclosures(phi * 2, twice);  // exact product
  if (!e.valid) return false;
  const Ext p = ext(phi);
  const double low =
      static_cast<double>(factor * arcBracket(ell, p, e.sin1.high, e.sin2.low, e.sin3.high));
  const double high =
      static_cast<double>(factor * arcBracket(ell, p, e.sin1.low, e.sin2.high, e.sin3.low));
  if (!sameNonZeroFinite(low, high)) return false;
  arc = low;
  return true;
}

// The arc's steps, inline in both ways of calling them.
template <class Steps>
[[gnu::always_inline]] inline double arcSteps(const EllipsoidTerms& terms, double phi,
                                              SinCosMemo& twice) {
  const Ext factor = arcFactor<Steps>(terms);
  double arc;
  if (arcFromEnclosures<Steps>(terms, phi, factor, arc, twice)) [[likely]]
    return Steps::keep(arc, geoloc::meridianArcResult);
  return meridianArcOfRoundedSines<Steps>(terms.ell, phi);
}

}  // namespace

template <class Steps>
double meridianArc(const EllipsoidTerms& terms, double phi, SinCosMemo& twice) {
  return arcSteps<Steps>(terms, phi, twice);
}

template <class Steps>
double meridianArc(const Ellipsoid& ell, double phi, SinCosMemo& twice) {
  return arcSteps<Steps>(ellipsoidTerms<Steps>(ell), phi, twice);
}

template <class Steps>
double meridianArc(const Ellipsoid& ell, double phi) {
  SinCosMemo fresh;
  return meridianArc<Steps>(ell, phi, fresh);
}

template <class Steps>
double meridianArcOfRoundedSines(const Ellipsoid& ell, double phi) {
  const Ext p = ext(phi);
  const Ext factor = (1 - power<2>(ext(ell.e))) * ext(ell.a);
  // sin 2p, sin 4p and sin 6p: p is a double, so 2p, 4p and 6p are exact.
  const MultipleSines s = multipleSinesExt(p * 2);
  return Steps::store(factor * arcBracket(ell, p, s.sin1, s.sin2, s.sin3),
                      geoloc::meridianArcResult);
}

template double meridianArc<CheckedSteps>(const Ellipsoid&, double);
template double meridianArc<DeferredSteps>(const Ellipsoid&, double);
template double meridianArc<CheckedSteps>(const Ellipsoid&, double, SinCosMemo&);
template double meridianArc<DeferredSteps>(const Ellipsoid&, double, SinCosMemo&);
template double meridianArc<CheckedSteps>(const EllipsoidTerms&, double, SinCosMemo&);
template double meridianArc<DeferredSteps>(const EllipsoidTerms&, double, SinCosMemo&);
template double meridianArcOfRoundedSines<CheckedSteps>(const Ellipsoid&, double);
template double meridianArcOfRoundedSines<DeferredSteps>(const Ellipsoid&, double);

}  // namespace steps

double meridianArc(const Ellipsoid& ell, double phi) {
  return steps::meridianArc<CheckedSteps>(ell, phi);
}

double meridianArcOfRoundedSines(const Ellipsoid& ell, double phi) {
  return steps::meridianArcOfRoundedSines<CheckedSteps>(ell, phi);
}

}  // namespace gk
