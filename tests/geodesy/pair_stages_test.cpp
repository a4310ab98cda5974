// The stages of a pair tested once at their end (transformGridPoint, and the decoding
// and projection the parallel engine runs apart) against the same steps checked one
// by one.

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geodesy/geodesy_fixture.hpp"
#include "geodesy/steps.hpp"

namespace gk {
namespace {

using PairStagesTest = geotest::GeodesyTest;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double signallingNan = std::numeric_limits<double>::signaling_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();
// Decoded before each pair, so that the meridian each way leaves behind shows.
constexpr GridPoint zone7Pair{7500000, 5000000};

struct Outcome {
  std::uint16_t code = 0;  // 0: converted
  Location where = 0;
  GridPoint out{};
  double meridian = 0;  // remembered afterwards
};

template <class Conversion>
Outcome outcomeOf(Conversion&& convert, const double& meridian) {
  Outcome o;
  try {
    o.out = convert();
  } catch (const RuntimeError& e) {
    o.code = e.code();
    o.where = e.location();
  }
  o.meridian = meridian;
  return o;
}

// Every step checked, in one piece.
Outcome checkedThroughout(const BesselSetup& setup, GridPoint p) {
  double meridian = 21;
  return outcomeOf([&] { return steps::transformGridPoint<CheckedSteps>(setup, meridian, p); },
                   meridian);
}

// The sequential drivers' way: one test for the whole pair.
Outcome wholePair(const BesselSetup& setup, GridPoint p) {
  SourceZoneDecoder decoder;
  decoder.decode(zone7Pair);  // only the meridian, whatever the record
  double meridian = 0;
  Outcome o = outcomeOf([&] { return transformGridPoint(setup, decoder, p); }, meridian);
  o.meridian = decoder.centralMeridianDegrees();
  return o;
}

// The parallel engine's way: the pass-through test and the decoding in stream order,
// the projection apart, each stage with its test.
Outcome stagesApart(const BesselSetup& setup, GridPoint p) {
  SourceZoneDecoder decoder;
  decoder.decode(zone7Pair);  // only the meridian, whatever the record
  double meridian = 0;
  Outcome o = outcomeOf(
      [&] {
        if (passesThrough(p)) return p;
        const ZoneReducedPoint r = decoder.decode(p);
        return projectReducedPoint(setup, r);
      },
      meridian);
  o.meridian = decoder.centralMeridianDegrees();
  return o;
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void expectSame(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.code, want.code);
  EXPECT_EQ(got.where, want.where);
  EXPECT_TRUE(sameBits(got.out.easting, want.out.easting))
      << got.out.easting << " against " << want.out.easting;
  EXPECT_TRUE(sameBits(got.out.northing, want.out.northing))
      << got.out.northing << " against " << want.out.northing;
  EXPECT_EQ(got.meridian, want.meridian) << "the meridian remembered afterwards";
}

TEST_F(PairStagesTest, AbsurdPairsFailAtTheStepTheCheckedEvaluationFailsAt) {
  struct Row {
    const char* what;
    GridPoint input;
    std::uint16_t code;
    Location where;
  };
  const Row rows[] = {
      {"infinite easting: inf - inf in the offset",
       {inf, 5000000},
       code::invalidOperation,
       geoloc::decodeOffset},
      {"northing too large once divided by the scale",
       {5500000, largest},
       code::overflow,
       geoloc::decodeX},
      {"signalling NaN northing",
       {5500000, signallingNan},
       code::invalidOperation,
       geoloc::decodeX},
      {"northing 1e300: the footpoint's arc beyond the sine",
       {5500000, 1e300},
       code::invalidOperation,
       geoloc::meridianArcResult},
      {"the same in zone 6 after zone 7: the decoding keeps its meridian",
       {6500000, 1e300},
       code::invalidOperation,
       geoloc::meridianArcResult},
      {"easting 1e300: y^4 in the latitude",
       {1e300, 5000000},
       code::overflow,
       geoloc::inverseLatitude},
      {"easting 2e80: y^5 in the longitude",
       {2e80, 10000000},
       code::overflow,
       geoloc::inverseDeltaLambda},
      {"easting 2.5e24: a latitude beyond the sine of the forward arc",
       {2.5e24, 10000000},
       code::invalidOperation,
       geoloc::meridianArcResult},
      {"easting NaN: the forward arc",
       {nan, 5000000},
       code::invalidOperation,
       geoloc::meridianArcResult},
      {"easting 7.7e35 at the equator: dl^5 in the easting",
       {7.7e35, 0},
       code::overflow,
       geoloc::forwardEastSeries},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Outcome want = checkedThroughout(setup(), r.input);
    EXPECT_EQ(want.code, r.code);
    EXPECT_EQ(want.where, r.where);
    {
      SCOPED_TRACE("whole pair");
      expectSame(wholePair(setup(), r.input), want);
      EXPECT_EQ(pendingArithmeticCode(), 0) << "the raised code is cleared";
    }
    {
      SCOPED_TRACE("stages apart");
      expectSame(stagesApart(setup(), r.input), want);
      EXPECT_EQ(pendingArithmeticCode(), 0) << "the raised code is cleared";
    }
  }
}

TEST_F(PairStagesTest, OrdinaryPairsGiveTheCheckedDigitsBitForBit) {
  std::vector<GridPoint> pairs = {{5500000, 5000000}, {6500000, -1000},   {5999999.9, 5000000},
                                  {6000000, 5000000}, {4500000, 5000000}, {0, 5000000},
                                  {-0.0, 12.5},       {5500000, 1e12},    {-5, -1},
                                  {5500000, 0}};
  for (double easting = 3150000.125; easting < 8900000; easting += 97531.25)
    for (double northing = -2e6; northing < 1.1e7; northing += 1234567.875)
      pairs.push_back({easting, northing});
  for (const GridPoint& p : pairs) {
    SCOPED_TRACE(::testing::Message() << p.easting << ", " << p.northing);
    const Outcome want = checkedThroughout(setup(), p);
    ASSERT_EQ(want.code, 0);
    expectSame(wholePair(setup(), p), want);
    EXPECT_EQ(pendingArithmeticCode(), 0);
    expectSame(stagesApart(setup(), p), want);
    EXPECT_EQ(pendingArithmeticCode(), 0);
  }
}

// Deferred, a stage decides once whether the record is ordinary (and takes the
// enclosures of the sines) and forms the arc's factor once; checked, each step does
// so where it always has. Records that are not ordinary, with or without a fault of
// their own, convert and fail alike both ways, and the two pairs projected at once
// give the checked projections.
TEST_F(PairStagesTest, OtherEllipsoidRecordsConvertAndFailAsCheckedStepByStep) {
  struct Record {
    const char* what;
    void (*change)(Ellipsoid&);
  };
  const Record records[] = {
      {"Bessel", [](Ellipsoid&) {}},
      {"negative k2", [](Ellipsoid& e) { e.k2 = -e.k2; }},
      {"eccentricity 0.6", [](Ellipsoid& e) { e.e = 0.6; }},
      {"semi-major axis 2e8", [](Ellipsoid& e) { e.a = 2e8; }},
      {"quiet NaN k3", [](Ellipsoid& e) { e.k3 = nan; }},
      {"signalling NaN eccentricity", [](Ellipsoid& e) { e.e = signallingNan; }},
      {"signalling NaN k4", [](Ellipsoid& e) { e.k4 = signallingNan; }},
      {"infinite semi-major axis", [](Ellipsoid& e) { e.a = inf; }},
  };
  const GridPoint pairs[] = {{5500000, 5000000}, {6600000, -3000000}, {5400000, 1e7}};
  for (const Record& r : records) {
    SCOPED_TRACE(r.what);
    BesselSetup s = setup();
    r.change(s.ellipsoid);
    for (const GridPoint& p : pairs) {
      SCOPED_TRACE(::testing::Message() << p.easting << ", " << p.northing);
      const Outcome want = checkedThroughout(s, p);
      expectSame(wholePair(s, p), want);
      EXPECT_EQ(pendingArithmeticCode(), 0);
      expectSame(stagesApart(s, p), want);
      EXPECT_EQ(pendingArithmeticCode(), 0);
    }
    SourceZoneDecoder decoder;
    const ZoneReducedPoint a = decoder.decode(pairs[0]);
    const ZoneReducedPoint b = decoder.decode(pairs[1]);
    GridPoint ra{}, rb{};
    if (projectReducedPoints(s, a, b, ra, rb)) {
      double meridian = 0;
      const Outcome wantA =
          outcomeOf([&] { return steps::projectReducedPoint<CheckedSteps>(s, a); }, meridian);
      const Outcome wantB =
          outcomeOf([&] { return steps::projectReducedPoint<CheckedSteps>(s, b); }, meridian);
      expectSame({0, 0, ra, 0}, wantA);
      expectSame({0, 0, rb, 0}, wantB);
    }
    EXPECT_EQ(pendingArithmeticCode(), 0);
  }
}

TEST_F(PairStagesTest, AFaultPendingBeforeAStageIsRaisedAtItsFirstTest) {
  // The status is clean when a pair begins (every step before it tests); should a fault
  // be left pending all the same before an ordinary pair, each stage raises it where its
  // checked steps first test, and leaves the decoder as it was.
  const BesselSetup& s = setup();  // made (with a clear status) before any fault is raised
  const GridPoint pair{5650000, 5080000};
  const struct {
    int fault;
    std::uint16_t expected;
  } faults[] = {{FE_INVALID, code::invalidOperation},
                {FE_OVERFLOW, code::overflow},
                {FE_DIVBYZERO, code::divisionByZero}};
  for (const auto [fault, expected] : faults) {
    SCOPED_TRACE(expected);
    double meridian = 21;
    std::feraiseexcept(fault);
    const Outcome want = outcomeOf(
        [&] { return steps::transformGridPoint<CheckedSteps>(s, meridian, pair); }, meridian);
    EXPECT_EQ(want.code, expected);
    EXPECT_EQ(want.where, geoloc::transformTestEasting);

    SourceZoneDecoder decoder;
    transformGridPoint(s, decoder, zone7Pair);
    std::feraiseexcept(fault);
    geotest::expectFailure([&] { transformGridPoint(s, decoder, pair); }, want.code,
                           geoloc::transformTestEasting);
    std::feraiseexcept(fault);
    geotest::expectFailure([&] { decoder.decode(pair); }, want.code, geoloc::decodeZone);
    EXPECT_EQ(decoder.centralMeridianDegrees(), 21);

    const ZoneReducedPoint r = decoder.decode(pair);
    std::feraiseexcept(fault);
    geotest::expectFailure([&] { projectReducedPoint(s, r); }, want.code, geoloc::footpointStart);
  }
}

}  // namespace
}  // namespace gk
