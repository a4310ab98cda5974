// The inverse and forward projections with the steps of the latitude's sine,
// cosine and tangent decided from their enclosures give what they give from the
// correctly rounded functions, bit for bit, and fail alike: over the region's
// pairs, over the whole range of latitudes and eastings the enclosures serve,
// next to the equator and past the ends of their domain, and on inputs whose
// steps overflow.

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "geodesy/geodesy_fixture.hpp"

namespace gk {
namespace {

using geotest::GeodesyTest;
using geotest::Outcome;
using geotest::outcomeOf;

class ProjectionEnclosures : public GeodesyTest {
 protected:
  Outcome expectSameInverse(ZoneReducedPoint p) {
    ++count_;
    const double dpr = setup().angles.degreesPerRadian;
    const Outcome fast = outcomeOf([&] {
      const GeoPoint g = inverseGaussKrueger(ellipsoid(), dpr, p);
      return std::pair{g.latitude, g.longitude};
    });
    const Outcome rounded = outcomeOf([&] {
      const GeoPoint g = inverseGaussKruegerOfRoundedFunctions(ellipsoid(), dpr, p);
      return std::pair{g.latitude, g.longitude};
    });
    if (!(fast == rounded) && failures_++ < 10)
      ADD_FAILURE() << std::hexfloat << "inverse x = " << p.x << " y = " << p.y << ": " << fast.a
                    << " " << fast.b << " (" << fast.code << ") against " << rounded.a << " "
                    << rounded.b << " (" << rounded.code << ")";
    return rounded;
  }
  Outcome expectSameForward(GeoPoint g) {
    ++count_;
    const double pi = setup().angles.pi;
    const Outcome fast = outcomeOf([&] {
      const GridPoint q = forwardGaussKrueger(ellipsoid(), pi, g);
      return std::pair{q.easting, q.northing};
    });
    const Outcome rounded = outcomeOf([&] {
      const GridPoint q = forwardGaussKruegerOfRoundedFunctions(ellipsoid(), pi, g);
      return std::pair{q.easting, q.northing};
    });
    if (!(fast == rounded) && failures_++ < 10)
      ADD_FAILURE() << std::hexfloat << "forward latitude = " << g.latitude
                    << " longitude = " << g.longitude << ": " << fast.a << " " << fast.b << " ("
                    << fast.code << ") against " << rounded.a << " " << rounded.b << " ("
                    << rounded.code << ")";
    return rounded;
  }
  void TearDown() override {
    EXPECT_EQ(failures_, 0) << "of " << count_ << " projections";
    GeodesyTest::TearDown();
  }

 private:
  int count_ = 0;
  int failures_ = 0;
};

constexpr double degree = 0.017453292519943295;

TEST_F(ProjectionEnclosures, InverseOverTheRegionAndTheWholeRange) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> regionX(4600000 / 0.9999, 5200000 / 0.9999);
  std::uniform_real_distribution<double> regionY(-200000 / 0.9999, 200000 / 0.9999);
  std::uniform_real_distribution<double> wholeX(-9900000, 9900000);
  std::uniform_real_distribution<double> wholeY(-1000000, 1000000);
  for (int i = 0; i < 100000; ++i) {
    const double meridian = 15 + 3 * static_cast<double>(i % 3);
    expectSameInverse({5, regionX(rng), regionY(rng), meridian});
    expectSameInverse({6, wholeX(rng), wholeY(rng), meridian});
  }
}

TEST_F(ProjectionEnclosures, ForwardOverTheRegionAndTheWholeRange) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> regionLat(40 * degree, 50 * degree);
  std::uniform_real_distribution<double> regionLon(12 * degree, 24 * degree);
  std::uniform_real_distribution<double> wholeLat(-1.55, 1.55);
  std::uniform_real_distribution<double> wholeLon(-1, 1);
  for (int i = 0; i < 100000; ++i) {
    expectSameForward({regionLat(rng), regionLon(rng)});
    expectSameForward({wholeLat(rng), wholeLon(rng)});
  }
}

TEST_F(ProjectionEnclosures, NextToTheEquatorAndPastTheEndsOfTheDomain) {
  // Next to 0 the sine's enclosure holds 0 and the steps take the rounded
  // functions; from 1.5 on the enclosures are not valid.
  for (double lat : {0.0, -0.0, 1e-300, -1e-300, 1e-9, -1e-9, 1e-5, 1.4999999, 1.5, -1.5, 1.5707963,
                     1.5707964, 2.0, -3.0, 1e6}) {
    expectSameForward({lat, 17 * degree});
    expectSameInverse({5, lat * 6366742, 100000, 15});
  }
  std::mt19937_64 rng(43);
  std::uniform_real_distribution<double> tiny(-1e-6, 1e-6);
  for (int i = 0; i < 20000; ++i) {
    expectSameForward({tiny(rng), 17 * degree});
    expectSameInverse({6, tiny(rng) * 6366742, 100000, 18});
  }
}

TEST_F(ProjectionEnclosures, FailAlike) {
  // Eastings and longitudes whose series overflow, northings whose sines are refused.
  for (double y : {1e100, -1e200, 1e300}) {
    EXPECT_NE(expectSameInverse({5, 5000000, y, 15}).code, 0) << y;
  }
  for (double x : {1e26, -1e30, 1e300}) EXPECT_NE(expectSameInverse({5, x, 1000, 15}).code, 0) << x;
  for (double lon : {1e100, -1e300}) EXPECT_NE(expectSameForward({0.8, lon}).code, 0) << lon;
  for (double lat : {1e19, -1e300}) EXPECT_NE(expectSameForward({lat, 0.3}).code, 0) << lat;
}

}  // namespace
}  // namespace gk
