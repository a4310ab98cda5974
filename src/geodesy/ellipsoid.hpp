#pragma once
// The Bessel ellipsoid, the angle constants and the meridian arc.

#include "geodesy/grid.hpp"

namespace gk {

inline constexpr double besselSemiMajorAxis = 6377397.155;
inline constexpr double besselSemiMinorAxis = 6356078.96325;

// True for an ellipsoid record of the earth's proportions, the Bessel one among
// them: 1 <= a <= 10^8 (metres), 0 <= e, e' <= 1/2, 0 < k1 <= 2, 0 <= k2, k3, k4
// <= 1, every comparison quiet. The steps decided from enclosures of the sines
// (the meridian arc, the projections) take only such records: then none of their
// evaluations at the enclosures' ends overflows, divides by zero or is invalid,
// and the arc is monotone in each sine. Other records take the correctly rounded
// functions.
inline bool ordinaryEllipsoid(const Ellipsoid& ell) {
  const auto within = [](double v, double low, double high) {
    return __builtin_isgreaterequal(v, low) && __builtin_islessequal(v, high);
  };
  return within(ell.a, 1, 1e8) && within(ell.e, 0, 0.5) && within(ell.ePrime, 0, 0.5) &&
         within(ell.k1, 0x1p-1074, 2) && within(ell.k2, 0, 1) && within(ell.k3, 0, 1) &&
         within(ell.k4, 0, 1);
}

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
