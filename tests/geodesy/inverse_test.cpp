#include <cmath>
#include <optional>

#include "geodesy/geodesy_fixture.hpp"

namespace gk {
namespace {

using InverseTest = geotest::GeodesyTest;

struct InverseRow {
  GridPoint input;
  std::optional<GridPoint> after;  // the pair converted before it in the same run
  double zone;
  double meridian;
  int arcs;
  double footpoint;  // degrees
  double latitude;   // degrees
  double longitude;  // degrees
};

const InverseRow inverseRows[] = {
    {{5500000, 5000000}, {}, 5, 15, 3, 45.1445343756, 45.1445343756, 15.0000000000},
    {{6500000, 5000000}, {}, 6, 18, 3, 45.1445343756, 45.1445343756, 18.0000000000},
    {{5650000, 5080000}, {}, 5, 15, 4, 45.8644886538, 45.8481605121, 16.9315628645},
    {{7400000, 5000000}, {}, 7, 21, 3, 45.1445343756, 45.1374548708, 19.7283934838},
    {{5400000, 5100000}, {}, 5, 15, 4, 46.0444630283, 46.0371591086, 13.7079114697},
    {{6350000, 4950000}, {}, 6, 18, 3, 44.6945168015, 44.6788376728, 16.1077027676},
    {{5999999.9, 5000000}, {}, 5, 15, 3, 45.1445343756, 44.9682413108, 21.3392963450},
    {{6000000, 5000000}, {}, 6, 18, 3, 45.1445343756, 44.9682412405, 11.6607023949},
    {{4500000, 5000000}, {}, 4, 0, 3, 45.1445343756, 45.1445343756, 0.0000000000},
    {{4500000, 5000000},
     GridPoint{5500000, 5000000},
     4,
     15,
     3,
     45.1445343756,
     45.1445343756,
     15.0000000000},
    {{4600000, 5000000}, {}, 4, 0, 3, 45.1445343756, 45.1374548708, 1.2716065162},
    {{4600000, 5000000},
     GridPoint{5500000, 5000000},
     4,
     15,
     3,
     45.1445343756,
     45.1374548708,
     16.2716065162},
    {{5500000, 0}, {}, 5, 15, 1, 0, 0, 15.0000000000},
    {{6500000, -1000}, {}, 6, 18, 4, -0.0090454663, -0.0090454663, 18.0000000000},
};

TEST_F(InverseTest, ReferencePairsDecodeAndInvertAsTabulated) {
  for (const InverseRow& r : inverseRows) {
    SCOPED_TRACE(::testing::Message() << r.input.easting << ", " << r.input.northing
                                      << (r.after ? " after a zone-5 pair" : ""));
    SourceZoneDecoder decoder;
    if (r.after) transformGridPoint(setup(), decoder, *r.after);
    const ZoneReducedPoint z = decoder.decode(r.input);
    EXPECT_EQ(z.zone, r.zone);
    EXPECT_EQ(z.meridianDegrees, r.meridian);
    EXPECT_EQ(decoder.centralMeridianDegrees(), r.meridian);

    const FootpointSolution f = solveFootpoint(ellipsoid(), z.x);
    EXPECT_EQ(f.arcEvaluations, r.arcs);
    EXPECT_TRUE(f.converged);
    EXPECT_EQ(footpointLatitude(ellipsoid(), z.x), f.latitude);
    EXPECT_NEAR(degrees(f.latitude), r.footpoint, 1e-10);

    const GeoPoint g = inverseGaussKrueger(ellipsoid(), setup().angles.degreesPerRadian, z);
    EXPECT_NEAR(degrees(g.latitude), r.latitude, 1e-10);
    EXPECT_NEAR(degrees(g.longitude), r.longitude, 1e-10);
  }
}

TEST_F(InverseTest, ReducedCoordinatesRemoveZonePrefixFalseEastingAndScale) {
  struct Row {
    GridPoint input;
    double zone, x, y;
  };
  const Row rows[] = {
      {{5500000, 5000000}, 5, 5000500.050005, 0},
      {{5650000, 5080000}, 5, 5080508.050805, 150015.001500},
      {{7400000, 5000000}, 7, 5000500.050005, -100010.001000},
      // Just below and at a zone boundary.
      {{5999999.9, 5000000}, 5, 5000500.050005, 500049.904990},
      {{6000000, 5000000}, 6, 5000500.050005, -500050.005001},
      // The zone is the quotient rounded toward minus infinity.
      {{999999, 0}, 0, 0, 499999 / 0.9999},
      {{-5, -1}, -1, -1 / 0.9999, 499995 / 0.9999},
  };
  for (const Row& r : rows) {
    SourceZoneDecoder decoder;
    const ZoneReducedPoint z = decoder.decode(r.input);
    EXPECT_EQ(z.zone, r.zone) << r.input.easting;
    EXPECT_NEAR(z.x, r.x, 5e-7) << r.input.easting;
    EXPECT_NEAR(z.y, r.y, 5e-7) << r.input.easting;
  }
  SourceZoneDecoder decoder;
  EXPECT_EQ(decoder.decode({5500000, 5000000}).y, 0.0)
      << "the central meridian reduces to 0 exactly";
}

TEST_F(InverseTest, DecoderRemembersTheMeridianOfTheLastPairOfZone5To7) {
  SourceZoneDecoder decoder;
  EXPECT_EQ(decoder.centralMeridianDegrees(), 0);
  struct Step {
    double easting;
    double meridian;  // of the pair and of the decoder afterwards
  };
  const Step steps[] = {{4500000, 0}, {6400000, 18}, {4500000, 18}, {8500000, 18},  {5100000, 15},
                        {-3e6, 15},   {7900000, 21}, {999999, 21},  {5999999.9, 15}};
  for (const Step& s : steps) {
    const ZoneReducedPoint z = decoder.decode({s.easting, 5000000});
    EXPECT_EQ(z.meridianDegrees, s.meridian) << s.easting;
    EXPECT_EQ(decoder.centralMeridianDegrees(), s.meridian) << s.easting;
  }
}

TEST_F(InverseTest, WestOfTheMeridianTheLongitudeIsSmaller) {
  // A negative y gives negative odd powers: the point lies west of 21 degrees by as much
  // as the mirrored point lies east of it, at the same latitude.
  SourceZoneDecoder decoder;
  const double dpr = setup().angles.degreesPerRadian;
  const GeoPoint west = inverseGaussKrueger(ellipsoid(), dpr, decoder.decode({7400000, 5000000}));
  const GeoPoint east = inverseGaussKrueger(ellipsoid(), dpr, decoder.decode({7600000, 5000000}));
  EXPECT_NEAR(degrees(west.longitude), 19.7283934838, 1e-10);
  EXPECT_EQ(west.latitude, east.latitude);
  EXPECT_NEAR(degrees(west.longitude) - 21, 21 - degrees(east.longitude), 1e-12);
}

TEST_F(InverseTest, FootpointIterationStopsAtItsBoundForHugeNorthings) {
  // From about 2^39 m the doubles near x lie 0.0001 m or more apart; at 1e12 m the
  // residual never falls below the tolerance and the last latitude evaluated is used.
  for (double northing : {1e12, -1e12}) {
    const double x = northing / sourceScale;
    const FootpointSolution f = solveFootpoint(ellipsoid(), x);
    EXPECT_FALSE(f.converged) << northing;
    EXPECT_EQ(f.arcEvaluations, footpointArcLimit);
    ASSERT_TRUE(std::isfinite(f.latitude));
    // The latitude is still the footpoint to within a few ulps of x.
    EXPECT_NEAR(meridianArc(ellipsoid(), f.latitude), x, 0.01);
    EXPECT_EQ(footpointLatitude(ellipsoid(), x), f.latitude);
  }
  // Just below 2^39 m the ordinary stop test is met.
  const FootpointSolution f = solveFootpoint(ellipsoid(), 5e11);
  EXPECT_TRUE(f.converged);
  EXPECT_LE(f.arcEvaluations, 8);

  // The whole conversion of such a pair ends with a finite result.
  SourceZoneDecoder decoder;
  const GridPoint out = transformGridPoint(setup(), decoder, {5500000, 1e12});
  EXPECT_TRUE(std::isfinite(out.easting));
  EXPECT_TRUE(std::isfinite(out.northing));
}

TEST_F(InverseTest, AbsurdCoordinatesEndWithTheArithmeticFault) {
  // An easting of absurd size: y is about -1.4e283 m, and the y^4 term of the latitude
  // is too large for a double.
  {
    SourceZoneDecoder decoder;
    geotest::expectFailure(
        [&] {
          transformGridPoint(setup(), decoder, {1e300, 5000000});
        },
        code::overflow, geoloc::inverseLatitude);
  }
  // A northing of absurd size: the first footpoint latitude is far beyond the range of
  // the sine of the meridian arc.
  {
    SourceZoneDecoder decoder;
    geotest::expectFailure(
        [&] {
          transformGridPoint(setup(), decoder, {5500000, 1e300});
        },
        code::invalidOperation, geoloc::meridianArcResult);
  }
}

}  // namespace
}  // namespace gk
