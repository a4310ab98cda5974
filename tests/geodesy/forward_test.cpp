/*
 * Checks the conversion of grid pairs from the source zones to the target grid, both end to end
 * and in its separate steps. A pair is decoded to zone-reduced coordinates, inverted to latitude
 * and longitude, and projected onto the target meridian. Only the decoder carries state, the last
 * central meridian it found, so pairs must be decoded in order while the projection may run in any
 * order. Pairs with easting 0 skip all of this and come back unchanged.
 */
#include <cmath>
#include <optional>
#include <vector>

#include "geodesy/geodesy_fixture.hpp"

namespace gk {
namespace {

using ForwardTest = geotest::GeodesyTest;

// One conversion on a decoder of its own. Rows with the same input but a different predecessor
// show the decoder's memory: 4500000 alone gives easting 1203135.693, but 2382077.186 after a
// zone-5 pair.
struct ConversionRow {
  GridPoint input;
  std::optional<GridPoint> after;  // the pair converted before it in the same run
  GridPoint output;                // to the millimetre
};

// Lies on the 15 degree meridian of zone 5, so converting it first leaves the decoder at 15.
constexpr GridPoint zone5Centre{5500000, 5000000};

// The millions of the easting select the zone: 5, 6 and 7 set the meridian to 15, 18 and 21
// degrees, while zone 4 takes whatever the decoder holds, 0 when fresh. The rows 5999999.9 and
// 6000000 straddle a zone boundary and so land on opposite sides of the target meridian.
const ConversionRow conversionRows[] = {
    {{5500000, 5000000}, {}, {2382077.186, 5000094.270}},
    {{6500000, 5000000}, {}, {2617922.814, 5000094.270}},
    {{5650000, 5080000}, {}, {2533507.483, 5077260.340}},
    {{7400000, 5000000}, {}, {2753831.855, 5003284.929}},
    {{5400000, 5100000}, {}, {2283954.464, 5101958.895}},
    {{6350000, 4950000}, {}, {2468909.385, 4947343.103}},
    {{5999999.9, 5000000}, {}, {2881613.989, 4990818.964}},
    {{6000000, 5000000}, {}, {2118385.911, 4990818.962}},
    {{4500000, 5000000}, {}, {1203135.693, 5133233.452}},
    {{4500000, 5000000}, zone5Centre, {2382077.186, 5000094.270}},
    {{4600000, 5000000}, {}, {1302863.886, 5112323.873}},
    {{4600000, 5000000}, zone5Centre, {2482042.569, 4998238.815}},
    {{5500000, 0}, {}, {2333071.023, 0.000}},
    {{6500000, -1000}, {}, {2666928.975, -1000.145}},
    {{0, 5000000}, {}, {0, 5000000}},
    {{0, 5000000}, zone5Centre, {0, 5000000}},
};

TEST_F(ForwardTest, ReferencePairsConvertToTheTabulatedGridToTheMillimetre) {
  for (const ConversionRow& r : conversionRows) {
    SCOPED_TRACE(::testing::Message() << r.input.easting << ", " << r.input.northing
                                      << (r.after ? " after a zone-5 pair" : ""));
    // A new decoder for each row keeps the meridian of one row from reaching the next.
    SourceZoneDecoder decoder;
    // The result is dropped; the call is made for the meridian it leaves in the decoder.
    if (r.after) transformGridPoint(setup(), decoder, *r.after);
    const GridPoint out = transformGridPoint(setup(), decoder, r.input);
    EXPECT_NEAR(out.easting, r.output.easting, 0.0005);
    EXPECT_NEAR(out.northing, r.output.northing, 0.0005);
  }
}

TEST_F(ForwardTest, DigitsFollowTheExtendedEvaluation) {
  SourceZoneDecoder decoder;
  const GridPoint centre = transformGridPoint(setup(), decoder, zone5Centre);
  EXPECT_EQ(centre.easting, 2382077.186421631);
  EXPECT_EQ(centre.northing, 5000094.269625946);
  // Off the central meridian, binary64 evaluation of the same steps lands one or two
  // doubles away (northing ...7439 and easting ...9244 instead).
  const GridPoint off = transformGridPoint(setup(), decoder, {5650000, 5080000});
  EXPECT_EQ(off.easting, 2533507.4830824425);
  EXPECT_EQ(off.northing, 5077260.3396907449);
  const GridPoint west = transformGridPoint(setup(), decoder, {7400000, 5000000});
  EXPECT_EQ(west.easting, 2753831.8552509239);
  EXPECT_EQ(west.northing, 5003284.929159902);
}

TEST_F(ForwardTest, TheForwardStepAloneProjectsLatitudeAndLongitude) {
  const double pi = setup().angles.pi;
  // The product is formed in extended precision and rounded to double once, at the end.
  const auto radians = [&](double deg) { return static_cast<double>(ext(deg) * ext(pi) / 180); };
  // On the target meridian the easting is the false easting and the northing the scaled arc.
  const double phi = radians(45);
  const GridPoint onMeridian = forwardGaussKrueger(ellipsoid(), pi, {phi, radians(16.5)});
  EXPECT_EQ(onMeridian.easting, targetFalseEasting);
  // The expected value is the tabulated 45 degree arc times the scale, 4982943.9342; the tolerance
  // leaves room for the rounding of that table entry.
  EXPECT_NEAR(onMeridian.northing, 0.9997 * 4984439.2660, 0.0001);
  // The meridians 15 and 18 degrees lie symmetrically about it.
  const GridPoint west = forwardGaussKrueger(ellipsoid(), pi, {phi, radians(15)});
  const GridPoint east = forwardGaussKrueger(ellipsoid(), pi, {phi, radians(18)});
  EXPECT_NEAR(west.easting + east.easting, 2 * targetFalseEasting, 1e-8);
  EXPECT_EQ(west.northing, east.northing);
  // Away from the central meridian a parallel curves toward the pole, so the same northern
  // latitude has a larger northing there.
  EXPECT_GT(west.northing, onMeridian.northing);
}

TEST_F(ForwardTest, SymmetricMeridiansAndTheEquator) {
  SourceZoneDecoder decoder;
  const GridPoint west = transformGridPoint(setup(), decoder, {5500000, 5000000});
  const GridPoint east = transformGridPoint(setup(), decoder, {6500000, 5000000});
  // Zones 5 and 6 have their meridians at 15 and 18 degrees, each 1.5 degrees from the target's
  // 16.5, hence the same distance on both sides: 2500000 - 2382077.186 = 117922.814.
  EXPECT_NEAR(targetFalseEasting - west.easting, 117922.814, 0.0005);
  EXPECT_NEAR(east.easting - targetFalseEasting, 117922.814, 0.0005);
  EXPECT_EQ(west.northing, east.northing);

  const GridPoint equator = transformGridPoint(setup(), decoder, {5500000, 0});
  EXPECT_EQ(equator.northing, 0.0);
}

TEST_F(ForwardTest, EastingZeroPassesThroughAndLeavesTheDecoderAlone) {
  for (double zero : {0.0, -0.0}) {
    const GridPoint in{zero, 5000000.123};
    EXPECT_TRUE(passesThrough(in));

    SourceZoneDecoder fresh;
    const GridPoint out = transformGridPoint(setup(), fresh, in);
    EXPECT_EQ(out.easting, 0.0);
    // 0.0 and -0.0 compare equal, so the equality above cannot tell them apart and the sign bit
    // needs its own check.
    EXPECT_EQ(std::signbit(out.easting), std::signbit(zero)) << "the sign is kept";
    EXPECT_EQ(out.northing, in.northing);
    EXPECT_EQ(fresh.centralMeridianDegrees(), 0);

    // A zone-4 pair after it still finds the meridian of the last zone 5, 6 or 7 pair.
    SourceZoneDecoder decoder;
    transformGridPoint(setup(), decoder, {6500000, 5000000});
    transformGridPoint(setup(), decoder, in);
    EXPECT_EQ(decoder.centralMeridianDegrees(), 18);
    // With 18 degrees remembered, 4500000 converts like 6500000 and gives the same easting,
    // 2617922.814.
    const GridPoint zone4 = transformGridPoint(setup(), decoder, {4500000, 5000000});
    EXPECT_NEAR(zone4.easting, 2617922.814, 0.0005);
  }
  // Only an exact zero passes through; even the smallest subnormal double counts as a coordinate
  // to convert.
  EXPECT_FALSE(passesThrough({1e-300, 0}));
  EXPECT_FALSE(passesThrough({-5e-324, 0}));
}

TEST_F(ForwardTest, ProjectingDecodedPairsOutOfOrderGivesTheSameDigits) {
  // The decode runs in stream order; the projection keeps no state, so the reduced
  // pairs may be projected in any order (on worker threads) with identical results.
  std::vector<GridPoint> stream;
  for (const ConversionRow& r : conversionRows) {
    if (r.after) stream.push_back(*r.after);
    stream.push_back(r.input);
  }
  SourceZoneDecoder sequential;
  std::vector<GridPoint> expected;
  // The reference comes from one decoder run over the whole stream, not from the table's outputs:
  // the first 4500000 now follows a zone-6 pair and takes 18 degrees instead of a fresh decoder's
  // 0.
  for (const GridPoint& p : stream) expected.push_back(transformGridPoint(setup(), sequential, p));

  SourceZoneDecoder decoder;
  std::vector<ZoneReducedPoint> reduced;
  for (const GridPoint& p : stream) {
    // Decoding must follow stream order, because a zone-4 pair depends on the pairs before it.
    // Pass-through pairs are left out, so the 19 stream entries give 17 reduced ones.
    if (!passesThrough(p)) reduced.push_back(decoder.decode(p));
  }
  std::vector<GridPoint> projected(reduced.size());
  // The decrement inside the test visits size - 1 down to 0 without the unsigned index wrapping in
  // the body, and does nothing for an empty vector.
  for (std::size_t i = reduced.size(); i-- > 0;)
    projected[i] = projectReducedPoint(setup(), reduced[i]);

  // Indexes the shorter projected list and moves on only for pairs that were decoded, which keeps
  // it in step with the stream.
  std::size_t next = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (passesThrough(stream[i])) continue;
    EXPECT_EQ(projected[next].easting, expected[i].easting) << i;
    EXPECT_EQ(projected[next].northing, expected[i].northing) << i;
    ++next;
  }
  // Both end at 15 degrees, set by the last zone-5 pair, although this decoder never saw the
  // pass-through pairs.
  EXPECT_EQ(decoder.centralMeridianDegrees(), sequential.centralMeridianDegrees());
}

}  // namespace
}  // namespace gk
