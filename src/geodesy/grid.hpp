#pragma once
// The values that pass between the steps of one coordinate conversion.

namespace gk {

// Plane coordinates in metres: easting is the DXF X value (group code 10 or 11),
// northing the DXF Y value (group code 20 or 21).
struct GridPoint {
  double easting;
  double northing;
};

// Geodetic latitude and longitude in radians; longitude grows eastward.
struct GeoPoint {
  double latitude;
  double longitude;
};

// The ellipsoid record, made once at start-up and read-only afterwards.
struct Ellipsoid {
  double a;               // semi-major axis, metres
  double b;               // semi-minor axis, metres
  double f;               // flattening; only used to derive b when b is given as 0
  double e;               // first eccentricity
  double ePrime;          // second eccentricity
  double k1, k2, k3, k4;  // meridian arc coefficients
};

struct AngleConstants {
  double pi;
  double degreesPerRadian;
};

// Everything the conversion reads; made once by makeBesselEllipsoid, then shared read-only
// (also between threads).
struct BesselSetup {
  Ellipsoid ellipsoid;
  AngleConstants angles;
};

// One source pair with zone prefix, false easting and scale removed.
struct ZoneReducedPoint {
  double zone;             // whole number, any sign
  double x;                // northing / 0.9999, metres north of the equator
  double y;                // metres east of the source central meridian
  double meridianDegrees;  // source central meridian used for this pair
};

}  // namespace gk
