#pragma once
// The steps of one coordinate conversion, each written once and templated on how
// it treats the status (CheckedSteps or DeferredSteps, numeric/extended.hpp). The
// public functions of the layer run them checked, step by step; the stages of a
// pair (decoding, projection, the whole conversion) run them deferred with one
// test at the end (evaluateWithOneTest). Both are instantiated in the file that
// holds the formulas.

#include "geodesy/ellipsoid.hpp"
#include "geodesy/grid.hpp"
#include "geodesy/inverse.hpp"
#include "numeric/trig_enclosures.hpp"

namespace gk::steps {

// The cheap sines and cosines along one pair's latitudes, each evaluation
// starting from the one before (numeric/trig_enclosures.hpp, step 8): `twice`
// at twice the latitudes of the footpoint iteration's arcs, then of the forward
// projection's arc; `latitude` at the footpoint latitude, then at the forward
// projection's latitude.
struct LatitudeChain {
  SinCosMemo twice;
  SinCosMemo latitude;
};

// What the steps compute alike for every latitude of one ellipsoid record:
// whether it is ordinary (ordinaryEllipsoid) and the arc's factor (1 - e^2) a,
// the same operations that the arc and the last arc's test evaluate. Deferred,
// they are evaluated once for a stage of many latitudes (a pair's footpoint
// iteration and its projections) instead of at each: an ordinary record raises
// nothing there, and the factor is evaluated only for one. Checked, each step
// evaluates its own where it always has, so that what an extraordinary record
// raises (a signalling NaN in it, an infinite factor) is raised at the same test.
struct EllipsoidTerms {
  const Ellipsoid& ell;
  bool ordinary = false;
  Ext arcFactor = 0;
};
template <class Steps>
inline EllipsoidTerms ellipsoidTerms(const Ellipsoid& ell) {
  if constexpr (!Steps::deferred) {
    return {ell};
  } else {
    const bool ordinary = ordinaryEllipsoid(ell);
    return {ell, ordinary, ordinary ? (1 - power<2>(ext(ell.e))) * ext(ell.a) : 0};
  }
}
template <class Steps>
inline bool isOrdinary(const EllipsoidTerms& terms) {
  if constexpr (Steps::deferred) {
    return terms.ordinary;
  } else {
    return ordinaryEllipsoid(terms.ell);
  }
}
// Deferred, 0 for a record that is not ordinary (and then not read).
template <class Steps>
inline Ext arcFactor(const EllipsoidTerms& terms) {
  if constexpr (Steps::deferred) {
    return terms.arcFactor;
  } else {
    return (1 - power<2>(ext(terms.ell.e))) * ext(terms.ell.a);
  }
}

// How many of a latitude's stored quantities its enclosures decided (inverse.cpp,
// forward.cpp): none, the leading three (t, eta and n, from the tangent, the cosine
// and the sine) or all. The rest are then evaluated from the correctly rounded
// functions, the leading ones being the same doubles either way.
enum class Decided { none, leading, all };

// ellipsoid.cpp
template <class Steps>
double meridianArc(const Ellipsoid& ell, double phi);
template <class Steps>
double meridianArc(const EllipsoidTerms& terms, double phi, SinCosMemo& twice);
template <class Steps>
double meridianArc(const Ellipsoid& ell, double phi, SinCosMemo& twice);
template <class Steps>
double meridianArcOfRoundedSines(const Ellipsoid& ell, double phi);

// inverse.cpp. The remembered meridian is passed in and comes back changed, so that
// the caller keeps it only once the stage has passed.
template <class Steps>
ZoneReducedPoint decodeZone(double& centralMeridianDegrees, GridPoint p);
template <class Steps>
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x);
template <class Steps>
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x, SinCosMemo& twice);
template <class Steps>
FootpointSolution solveFootpoint(const EllipsoidTerms& terms, double x, SinCosMemo& twice);
template <class Steps>
GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p);
template <class Steps>
GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p, LatitudeChain& chain);
template <class Steps>
GeoPoint inverseGaussKrueger(const EllipsoidTerms& terms, double degreesPerRadian,
                             const ZoneReducedPoint& p, LatitudeChain& chain);
// The two halves of inverseGaussKrueger<DeferredSteps> for two pairs at once:
// the footpoint latitudes of both northings (each what solveFootpoint gives),
// then the inverse projection of each from its footpoint latitude.
void solveFootpointsDeferred(const EllipsoidTerms& terms, const double (&x)[2],
                             SinCosMemo (&twice)[2], double (&latitude)[2]);
GeoPoint inverseFromFootpointDeferred(const EllipsoidTerms& terms, double degreesPerRadian,
                                      const ZoneReducedPoint& p, double phiF, LatitudeChain& chain);

// forward.cpp
template <class Steps>
GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g);
template <class Steps>
GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g, LatitudeChain& chain);
template <class Steps>
GridPoint forwardGaussKrueger(const EllipsoidTerms& terms, double pi, GeoPoint g,
                              LatitudeChain& chain);
template <class Steps>
bool passesThrough(GridPoint p);
template <class Steps>
GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p);
// The whole conversion of one pair: pass-through test, decoding, projection.
template <class Steps>
GridPoint transformGridPoint(const BesselSetup& setup, double& centralMeridianDegrees, GridPoint p);

}  // namespace gk::steps
