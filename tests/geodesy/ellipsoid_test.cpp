/*
 * Pins the Bessel set-up to exact doubles, then checks the meridian arc built on it: against
 * tabulated lengths, for odd symmetry, and on both sides of the latitude where it stops giving a
 * result. The first test makes its own set-up, while the others share the one cached by the
 * fixture. The fixture also expects no arithmetic fault to be left pending, so even a correct
 * value fails the test if its evaluation left one.
 */
#include <cmath>

#include "geodesy/geodesy_fixture.hpp"

namespace gk {
namespace {

using BesselEllipsoidTest = geotest::GeodesyTest;

TEST_F(BesselEllipsoidTest, SetUpGivesTheBesselRecordAndTheAngleConstants) {
  const BesselSetup s = makeBesselEllipsoid();
  EXPECT_EQ(s.angles.pi, 3.141592653589793);
  EXPECT_EQ(s.angles.degreesPerRadian, 57.29577951308232);

  const Ellipsoid& e = s.ellipsoid;
  EXPECT_EQ(e.a, 6377397.155);
  EXPECT_EQ(e.b, 6356078.96325);
  EXPECT_EQ(e.f, 0);
  EXPECT_EQ(e.e, 0.08169683039650567);
  EXPECT_EQ(e.ePrime, 0.08197084031768975);
  EXPECT_EQ(e.k1, 1.0050373059375737);
  EXPECT_EQ(e.k2, 0.005047849123558076);
  EXPECT_EQ(e.k3, 1.056377800018193e-05);
  EXPECT_EQ(e.k4, 2.0630169138490755e-08);

  // The squares the formulas use are formed from the stored eccentricities.
  EXPECT_EQ(static_cast<double>(power<2>(ext(e.e))), 0.006674372096835413);
  EXPECT_EQ(static_cast<double>(power<2>(ext(e.ePrime))), 0.006719218662388192);

  // The set-up has no state: a second call gives the same record.
  const BesselSetup again = makeBesselEllipsoid();
  EXPECT_EQ(again.ellipsoid.k4, e.k4);
  EXPECT_EQ(again.angles.pi, s.angles.pi);
}

TEST_F(BesselEllipsoidTest, MeridianArcMatchesTheReferenceLengths) {
  struct Row {
    double degrees;
    double metres;
  };
  const Row rows[] = {{1, 110563.7889},   {10, 1105748.4947},  {30, 3319786.5100},
                      {45, 4984439.2660}, {46, 5095568.4583},  {60, 6653376.1211},
                      {89, 9889175.9804}, {90, 10000855.7647}, {-45, -4984439.2660}};
  const double pi = setup().angles.pi;
  for (const Row& r : rows) {
    const double phi = static_cast<double>(ext(r.degrees) * ext(pi) / 180);
    // The tolerance is half a unit of the table's fourth decimal, so a row can only miss by its
    // own rounding.
    EXPECT_NEAR(meridianArc(ellipsoid(), phi), r.metres, 0.00005) << r.degrees << " degrees";
  }
}

TEST_F(BesselEllipsoidTest, MeridianArcIsZeroAtTheEquatorAndOdd) {
  EXPECT_EQ(meridianArc(ellipsoid(), 0.0), 0.0);
  // The list runs past a quarter turn on purpose: for 1e15, six times the latitude is 6e15, still
  // well under 2^63 (about 9.2e18).
  for (double phi : {1e-12, 0.01, 0.7853981633974483, 1.2, 1.5707963267948966, 3.0, 1e5, 1e15}) {
    EXPECT_EQ(meridianArc(ellipsoid(), -phi), -meridianArc(ellipsoid(), phi)) << phi;
  }
}

TEST_F(BesselEllipsoidTest, MeridianArcFailsWhenSixTimesTheLatitudeReaches2To63) {
  // The neighbouring doubles around 2^63 / 6: the sine of 6 phi accepts the lower one.
  const double above = std::nextafter(static_cast<double>(0x1p63L / 6), 1e300);
  // Stepping back from above gives its direct neighbour, 256 lower; six times the two values are
  // 2^63 - 512 and 2^63 + 1024.
  const double below = std::nextafter(above, 0.0);
  ASSERT_LT(ext(below) * 6, 0x1p63L);
  ASSERT_GE(ext(above) * 6, 0x1p63L);

  EXPECT_TRUE(std::isfinite(meridianArc(ellipsoid(), below)));
  EXPECT_TRUE(std::isfinite(meridianArc(ellipsoid(), -below)));
  for (double phi : {above, -above, 1e300, -1e300}) {
    geotest::expectFailure([&] { meridianArc(ellipsoid(), phi); }, code::invalidOperation,
                           geoloc::meridianArcResult);
  }
}

}  // namespace
}  // namespace gk
