#pragma once
// Source grid (zones 5, 6 and 7, scale 0.9999): zone decoding and the inverse
// Gauss-Krueger projection to latitude and longitude.

#include "geodesy/grid.hpp"

namespace gk {

inline constexpr double zoneUnit = 1000000;
inline constexpr double sourceFalseEasting = 500000;
inline constexpr double sourceScale = 0.9999;
inline constexpr double arcTolerance = 0.0001;

// The footpoint iteration stops after this many arc evaluations even when the
// residual is still at or above the tolerance. Ordinary northings need one to
// five; the bound is only met from about 2^39 m on, where neighbouring doubles
// lie 0.0001 m or more apart and the residual may never fall below it.
inline constexpr int footpointArcLimit = 64;

// Holds the source central meridian remembered across the pairs of one run. Decoding
// is the only step of a conversion with state, so it runs in stream order.
class SourceZoneDecoder {
 public:
  // Reduces one pair whose easting is not 0; a pair of zone 5, 6 or 7 sets the
  // remembered meridian, any other zone is placed on the one remembered so far.
  // Tested once at its end (a failing pair is decoded again step by step); a pair
  // that fails leaves the remembered meridian as it was.
  ZoneReducedPoint decode(GridPoint p);
  double centralMeridianDegrees() const { return centralMeridianDegrees_; }

 private:
  // The conversion of a whole pair decodes with the steps of its own stage.
  friend GridPoint transformGridPoint(const BesselSetup& setup, SourceZoneDecoder& decoder,
                                      GridPoint p);
  double centralMeridianDegrees_ = 0;
};

struct FootpointSolution {
  double latitude;     // radians
  int arcEvaluations;  // meridian arcs evaluated, 1 to footpointArcLimit
  bool converged;      // false when the bound ended the iteration
};

// The footpoint latitude whose meridian arc equals x (metres), with the number of
// arc evaluations it took.
FootpointSolution solveFootpoint(const Ellipsoid& ell, double x);
double footpointLatitude(const Ellipsoid& ell, double x);

GeoPoint inverseGaussKrueger(const Ellipsoid& ell, double degreesPerRadian,
                             const ZoneReducedPoint& p);

// The same from the correctly rounded sine, cosine and tangent of the footpoint
// latitude every time. inverseGaussKrueger decides most of their steps from
// enclosures of them instead; both give the same results and fail alike. For the
// tests that compare them.
GeoPoint inverseGaussKruegerOfRoundedFunctions(const Ellipsoid& ell, double degreesPerRadian,
                                               const ZoneReducedPoint& p);

}  // namespace gk
