// The enclosures of sin x, sin 2x and sin 3x (multipleSineEnclosures) and of
// sin x, cos x and tan x (latitudeEnclosures) against MPFR and against the
// correctly rounded functions: the cheap values lie within the error bounds they
// claim, and each enclosure holds the member of multipleSinesExt or sinCosTanExt,
// on every kind of argument of their domains (doubles, |x| < 4 and |x| < 1.5):
// uniform, the conversion's latitudes and their doubles, the doubles next to
// multiples of pi/2 (where k changes and the functions pass through 0 and +-1),
// tiny ones, the ends of the domains, and the hardest cases to round that are
// doubles.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/trig.hpp"
#include "numeric/trig_detail.hpp"
#include "numeric/trig_enclosures.hpp"
#include "trig_hard_cases.hpp"

namespace gk {
namespace {

using Rng = std::mt19937_64;

// |v - sin(m x)| as a long double (rounded up: it is only compared), exact x.
class ExactSines {
 public:
  ExactSines() { mpfr_inits2(256, x_, y_, d_, static_cast<mpfr_ptr>(nullptr)); }
  ~ExactSines() { mpfr_clears(x_, y_, d_, static_cast<mpfr_ptr>(nullptr)); }
  ExactSines(const ExactSines&) = delete;
  ExactSines& operator=(const ExactSines&) = delete;

  long double error(double x, int multiple, long double v, oracle::Fn f = oracle::Fn::sin) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    mpfr_mul_ui(x_, x_, static_cast<unsigned long>(multiple), MPFR_RNDN);  // exact at 256 bits
    oracle::evaluate(f, y_, x_, MPFR_RNDN);
    mpfr_set_ld(d_, v, MPFR_RNDN);
    mpfr_sub(d_, d_, y_, MPFR_RNDN);
    mpfr_abs(d_, d_, MPFR_RNDN);
    return mpfr_get_ld(d_, MPFR_RNDU);
  }

 private:
  mpfr_t x_, y_, d_;
};

std::string hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// Runs every check on one argument; counts and reports the first failures only.
class Checker {
 public:
  void check(double x) {
    ++count_;
    const trig_detail::MultipleSineValues v = trig_detail::multipleSineValues(x);
    const MultipleSineEnclosures e = multipleSineEnclosures(x);
    const MultipleSines rounded = multipleSinesExt(x);
    const long double values[3] = {v.sin1, v.sin2, v.sin3};
    const long double bounds[3] = {v.bound1, v.bound2, v.bound3};
    const SineEnclosure encl[3] = {e.sin1, e.sin2, e.sin3};
    const long double members[3] = {rounded.sin1, rounded.sin2, rounded.sin3};
    if (!e.valid) fail(x, 0, "not valid inside the domain");
    for (int j = 0; j < 3; ++j) {
      const long double err = exact_.error(x, j + 1, values[j]);
      if (err > worst_[j]) worst_[j] = err;
      if (!(err <= bounds[j])) fail(x, j, "error above the claimed bound");
      if (!(encl[j].low <= members[j] && members[j] <= encl[j].high))
        fail(x, j, "the correctly rounded sine outside the enclosure");
    }
  }

  void expectAllPassed(const char* family) {
    EXPECT_EQ(failures_, 0) << family;
    EXPECT_GT(count_, 0) << family;
    std::printf("%-24s %8d arguments, largest errors 2^%.1f 2^%.1f 2^%.1f\n", family, count_,
                std::log2(static_cast<double>(worst_[0])),
                std::log2(static_cast<double>(worst_[1])),
                std::log2(static_cast<double>(worst_[2])));
  }

 private:
  void fail(double x, int member, const char* what) {
    if (failures_++ < 10)
      ADD_FAILURE() << "x = " << hex(x) << " sin " << member + 1 << "x: " << what;
  }

  ExactSines exact_;
  int count_ = 0;
  int failures_ = 0;
  long double worst_[3] = {0, 0, 0};
};

// The same checks of latitudeEnclosures.
class LatitudeChecker {
 public:
  void check(double x) {
    ++count_;
    const trig_detail::LatitudeValues v = trig_detail::latitudeValues(x);
    const LatitudeEnclosures e = latitudeEnclosures(x);
    const SinCosTan rounded = sinCosTanExt(x);
    const oracle::Fn fns[3] = {oracle::Fn::sin, oracle::Fn::cos, oracle::Fn::tan};
    const long double values[3] = {v.sin, v.cos, v.tan};
    const long double bounds[3] = {v.sinCosBound, v.sinCosBound, v.tanBound};
    const SineEnclosure encl[3] = {e.sin, e.cos, e.tan};
    const long double members[3] = {rounded.sin, rounded.cos, rounded.tan};
    if (!e.valid) fail(x, 0, "not valid inside the domain");
    for (int j = 0; j < 3; ++j) {
      const long double err = exact_.error(x, 1, values[j], fns[j]);
      if (bounds[j] > 0 && err / bounds[j] > worst_[j]) worst_[j] = err / bounds[j];
      if (!(err <= bounds[j])) fail(x, j, "error above the claimed bound");
      if (!(encl[j].low <= members[j] && members[j] <= encl[j].high))
        fail(x, j, "the correctly rounded value outside the enclosure");
    }
  }

  void expectAllPassed(const char* family) {
    EXPECT_EQ(failures_, 0) << family;
    EXPECT_GT(count_, 0) << family;
    std::printf("%-24s %8d arguments, largest error / bound: sin %.3f cos %.3f tan %.3f\n", family,
                count_, static_cast<double>(worst_[0]), static_cast<double>(worst_[1]),
                static_cast<double>(worst_[2]));
  }

 private:
  void fail(double x, int member, const char* what) {
    static const char* const names[3] = {"sin", "cos", "tan"};
    if (failures_++ < 10) ADD_FAILURE() << "x = " << hex(x) << " " << names[member] << ": " << what;
  }

  ExactSines exact_;
  int count_ = 0;
  int failures_ = 0;
  long double worst_[3] = {0, 0, 0};
};

constexpr double halfPi = 1.5707963267948966;

double uniformDouble(Rng& rng, double limit) {
  return std::uniform_real_distribution<double>(-limit, limit)(rng);
}

struct Family {
  const char* name;
  std::function<void(Checker&)> run;
};

const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"uniform (-4, 4)",
       [](Checker& c) {
         Rng rng(11);
         for (int i = 0; i < 300000; ++i) c.check(uniformDouble(rng, 4));
       }},
      {"2 phi, 40..50 degrees",
       [](Checker& c) {
         // The meridian arc's argument: twice a latitude of the region, both signs.
         Rng rng(12);
         std::uniform_real_distribution<double> lat(40 * halfPi / 90, 50 * halfPi / 90);
         for (int i = 0; i < 200000; ++i) {
           const double phi = lat(rng);
           c.check((i & 1) ? 2 * phi : -2 * phi);
         }
       }},
      {"next to k pi/2",
       [](Checker& c) {
         // The doubles around each multiple of pi/2 in the domain: k changes there and
         // sin or cos of the reduced argument is near 0.
         for (int k = -2; k <= 2; ++k) {
           const double m = k * halfPi;
           double lo = m, hi = m;
           for (int i = 0; i < 3000; ++i) {
             c.check(lo);
             c.check(hi);
             lo = std::nextafter(lo, -5.0);
             hi = std::nextafter(hi, 5.0);
           }
         }
         // And around the points where x 2/pi is half an integer, where k is chosen.
         for (int k = -3; k <= 2; ++k) {
           double lo = (k + 0.5) * halfPi, hi = lo;
           for (int i = 0; i < 2000; ++i) {
             c.check(lo);
             c.check(hi);
             lo = std::nextafter(lo, -5.0);
             hi = std::nextafter(hi, 5.0);
           }
         }
       }},
      {"the ends of the domain",
       [](Checker& c) {
         double lo = 4, hi = -4;
         for (int i = 0; i < 2000; ++i) {
           lo = std::nextafter(lo, 0.0);
           hi = std::nextafter(hi, 0.0);
           c.check(lo);
           c.check(hi);
         }
       }},
      {"tiny and zero",
       [](Checker& c) {
         Rng rng(13);
         for (int i = 0; i < 20000; ++i) {
           const int e = -1074 + static_cast<int>(rng() % 1073);
           const double m = std::uniform_real_distribution<double>(1, 2)(rng);
           c.check(std::ldexp((i & 1) ? m : -m, e));
         }
         c.check(0.0);
         c.check(-0.0);
         c.check(std::numeric_limits<double>::denorm_min());
       }},
      {"hard cases",
       [](Checker& c) {
         // A hardest case y of the sine that is a double is sin1 of y, sin2 of y/2
         // (exact) and, when y/3 is a double whose triple is y, sin3 of y/3.
         for (const hardcases::HardCase& h : hardcases::table) {
           if (h.f != hardcases::Fn::sin) continue;
           const double y = static_cast<double>(h.x);
           if (static_cast<long double>(y) != h.x || !(y < 4)) continue;
           c.check(y);
           c.check(-y);
           c.check(y / 2);
           const double third = y / 3;
           if (static_cast<long double>(third) * 3 == h.x) c.check(third);
         }
       }},
  };
  return all;
}

TEST(TrigEnclosures, ValuesWithinTheirBoundsAndEnclosuresHoldTheRoundedSines) {
  for (const Family& f : families()) {
    Checker c;
    f.run(c);
    c.expectAllPassed(f.name);
  }
}

struct LatitudeFamily {
  const char* name;
  std::function<void(LatitudeChecker&)> run;
};

TEST(TrigEnclosures, LatitudeValuesWithinTheirBoundsAndEnclosuresHoldTheRoundedFunctions) {
  const std::vector<LatitudeFamily> all = {
      {"uniform (-1.5, 1.5)",
       [](LatitudeChecker& c) {
         Rng rng(31);
         for (int i = 0; i < 300000; ++i) c.check(uniformDouble(rng, 1.5));
       }},
      {"latitudes 40..50 degrees",
       [](LatitudeChecker& c) {
         Rng rng(32);
         std::uniform_real_distribution<double> lat(40 * halfPi / 90, 50 * halfPi / 90);
         for (int i = 0; i < 200000; ++i) c.check((i & 1) ? lat(rng) : -lat(rng));
       }},
      {"next to 0 and pi/4",
       [](LatitudeChecker& c) {
         // k changes at +-pi/4, where the reduced argument goes from sin to cos.
         for (double m : {0.0, halfPi / 2, -halfPi / 2}) {
           double lo = m, hi = m;
           for (int i = 0; i < 5000; ++i) {
             c.check(lo);
             c.check(hi);
             lo = std::nextafter(lo, -2.0);
             hi = std::nextafter(hi, 2.0);
           }
         }
       }},
      {"the ends of the domain",
       [](LatitudeChecker& c) {
         double lo = 1.5, hi = -1.5;
         for (int i = 0; i < 5000; ++i) {
           lo = std::nextafter(lo, 0.0);
           hi = std::nextafter(hi, 0.0);
           c.check(lo);
           c.check(hi);
         }
       }},
      {"tiny",
       [](LatitudeChecker& c) {
         Rng rng(33);
         for (int i = 0; i < 20000; ++i) {
           const int e = -1074 + static_cast<int>(rng() % 1074);
           const double m = std::uniform_real_distribution<double>(1, 2)(rng);
           c.check(std::ldexp((i & 1) ? m : -m, e));
         }
       }},
      {"hard cases",
       [](LatitudeChecker& c) {
         for (const hardcases::HardCase& h : hardcases::table) {
           if (h.f == hardcases::Fn::atan) continue;
           const double y = static_cast<double>(h.x);
           if (static_cast<long double>(y) != h.x || !(y < 1.5)) continue;
           c.check(y);
           c.check(-y);
         }
       }},
  };
  for (const LatitudeFamily& f : all) {
    LatitudeChecker c;
    f.run(c);
    c.expectAllPassed(f.name);
  }
}

TEST(TrigEnclosures, NotValidOutsideTheDomain) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {4.0, -4.0, 4.5, -1e300, 0x1p63, inf, -inf, std::nan("")}) {
    EXPECT_FALSE(multipleSineEnclosures(x).valid) << hex(x);
  }
  EXPECT_TRUE(multipleSineEnclosures(std::nextafter(4.0, 0.0)).valid);
  EXPECT_TRUE(multipleSineEnclosures(std::nextafter(-4.0, 0.0)).valid);
  for (double x : {1.5, -1.5, 2.0, halfPi, -halfPi, inf, -inf, std::nan("")}) {
    EXPECT_FALSE(latitudeEnclosures(x).valid) << hex(x);
  }
  EXPECT_TRUE(latitudeEnclosures(std::nextafter(1.5, 0.0)).valid);
}

TEST(TrigEnclosures, RaiseNoFault) {
  Rng rng(14);
  for (int i = 0; i < 10000; ++i) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const double x = uniformDouble(rng, 4);
    (void)multipleSineEnclosures(x);
    (void)latitudeEnclosures(x / 3);
    ASSERT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << hex(x);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  (void)multipleSineEnclosures(std::nan(""));
  (void)latitudeEnclosures(std::nan(""));
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

// The decision of the enclosures' ends on the doubles' bits is the comparison of
// their values: equal, non-zero and finite, for every pairing of zeros of both signs,
// the smallest and largest doubles, infinities, NaNs (quiet and signalling, whose
// bits may be equal), neighbours and random bits; and it raises nothing.
TEST(TrigEnclosures, EndsAreDecidedOnTheBitsAsOnTheValues) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0,
                                -0.0,
                                0x1p-1074,
                                -0x1p-1074,
                                0x1p-1022,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::signaling_NaN(),
                                1.0,
                                std::nextafter(1.0, 2.0),
                                -1.0,
                                6377397.155};
  Rng rng(15);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 200; ++i) {
    const double d = std::bit_cast<double>(bits(rng));
    values.push_back(d);
    values.push_back(-d);
    values.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) ^ 1));
  }
  std::vector<char> decided;
  std::feclearexcept(FE_ALL_EXCEPT);
  for (const double a : values)
    for (const double b : values) decided.push_back(sameNonZeroFinite(a, b));
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
  int mismatches = 0;
  std::size_t k = 0;
  for (const double a : values) {
    for (const double b : values) {
      const bool byValue = a == b && a != 0 && std::isfinite(a);
      if ((decided[k++] != 0) != byValue && mismatches++ < 5)
        ADD_FAILURE() << hex(a) << " and " << hex(b);
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace gk
