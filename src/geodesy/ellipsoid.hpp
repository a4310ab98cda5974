#pragma once
// The Bessel ellipsoid, the angle constants and the meridian arc.

#include "geodesy/grid.hpp"

namespace gk {

inline constexpr double besselSemiMajorAxis = 6377397.155;
inline constexpr double besselSemiMinorAxis = 6356078.96325;

// Computes the ellipsoid record and the angle constants. Called once at start-up;
// cannot fail with the built-in values.
BesselSetup makeBesselEllipsoid();

// The meridian arc from the equator to latitude phi (radians, any sign), metres,
// with the sign of phi. Reads e, a and k1 to k4 only. Fails with code 5 once 6*phi
// reaches 2^63 in magnitude, where the sine refuses its argument.
double meridianArc(const Ellipsoid& ell, double phi);

// The same arc evaluated from the correctly rounded sines every time. meridianArc
// decides most arcs from enclosures of the sines instead and takes this way only
// when they leave the stored arc open; both give the same double and fail alike.
// For the tests that compare them.
double meridianArcOfRoundedSines(const Ellipsoid& ell, double phi);

}  // namespace gk
