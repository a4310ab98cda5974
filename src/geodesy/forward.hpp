#pragma once
// Target grid (central meridian 16 degrees 30 minutes, scale 0.9997, false easting
// 2 500 000 m, no false northing): the forward projection and the conversion of one
// coordinate pair.

#include "geodesy/grid.hpp"
#include "geodesy/inverse.hpp"

namespace gk {

inline constexpr double targetMeridianDegrees = 16.5;
inline constexpr double targetScale = 0.9997;
inline constexpr double targetFalseEasting = 2500000;

GridPoint forwardGaussKrueger(const Ellipsoid& ell, double pi, GeoPoint g);

// The same from the correctly rounded sine, cosine and tangent of the latitude
// every time. forwardGaussKrueger decides most of their steps from enclosures of
// them instead; both give the same results and fail alike. For the tests that
// compare them.
GridPoint forwardGaussKruegerOfRoundedFunctions(const Ellipsoid& ell, double pi, GeoPoint g);

// True for a pair that is written back unconverted: easting 0 of either sign.
bool passesThrough(GridPoint p);

// The stateless part of a conversion, after the decoding: inverse, then forward
// projection. Safe to run on any thread, in any order. Tested once at its end; a
// failing pair is projected again step by step and fails where that fails.
GridPoint projectReducedPoint(const BesselSetup& setup, const ZoneReducedPoint& p);

// Two pairs at once, their operations side by side (which keeps more of the
// processor busy than one pair's chain of dependent operations): true with the
// results of projectReducedPoint for a and b, when the arithmetic status is clear
// before and stays so; otherwise false, the status as it was before (or clear),
// the results untouched, and the caller projects each with projectReducedPoint.
bool projectReducedPoints(const BesselSetup& setup, const ZoneReducedPoint& a,
                          const ZoneReducedPoint& b, GridPoint& ra, GridPoint& rb) noexcept;

// Converts one pair read from the drawing into the pair to write: a pair with easting 0
// comes back unchanged and leaves the decoder alone; any other pair is decoded (in
// stream order) and projected. The whole pair is tested once at its end; a failing pair
// is converted again step by step and fails with the code, the location and the
// remembered meridian of the steps checked one by one.
GridPoint transformGridPoint(const BesselSetup& setup, SourceZoneDecoder& decoder, GridPoint p);

}  // namespace gk
