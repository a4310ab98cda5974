// The sine, cosine, tangent and arctangent of numeric/trig.hpp against MPFR:
// every result must be the exact value rounded to nearest-even to the extended
// format, bit for bit, with the status rules of the header (trig_check.hpp).
// The arguments: seeded random ones in [-8, 8] (uniform reals and the
// latitude multiples of the projection) and over the whole domain, the table of
// hardest-to-round cases (trig_hard_cases.hpp, made by find_hard_cases.cpp),
// the edges (zeros, tiny and subnormal numbers, the numbers nearest to
// multiples of pi/2, the end of the argument range, infinities and NaNs), and
// the functions of one latitude and of one arc's three sines. A mismatch is
// printed with the argument and both results in hexadecimal (the first few).
//
// The random sets are cut into shards, each a test of its own, so that ctest
// runs them side by side; the long run of trig_long_run.cpp does the same on
// far more arguments.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mpfr_oracle.hpp"
#include "numeric/trig.hpp"
#include "trig_arguments.hpp"
#include "trig_check.hpp"
#include "trig_hard_cases.hpp"

namespace gk {

namespace oracle {
// gtest's name of a parameter.
void PrintTo(Fn f, std::ostream* os) {
  *os << name(f);
}
}  // namespace oracle

namespace {

using oracle::Fn;
using trigargs::Rng;
using trigcheck::Outcome;
using trigcheck::Tally;

std::string functionName(Fn f) {
  return oracle::name(f);
}

long double nextUp(long double x) {
  return std::nextafter(x, std::numeric_limits<long double>::infinity());
}
long double nextDown(long double x) {
  return std::nextafter(x, -std::numeric_limits<long double>::infinity());
}

// An extended number from its sign and exponent field and its 64-bit significand
// (explicit integer bit included).
long double fromBits(std::uint16_t signExponent, std::uint64_t significand) {
  long double x = 0;
  std::memcpy(&x, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &signExponent, 2);
  return x;
}

// ---------------------------------------------------------------------------
// The oracle itself, on values that follow from pi's digits and from the Taylor
// series, without MPFR's functions.

// 4 pi = 0xc.90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74...: the 64 bits of
// the extended pi_ext = 0xc.90fdaa22168c235p-2 (rounded up) and the 128 after
// the first 64.
constexpr std::uint64_t piHigh = 0xc90fdaa22168c234;
constexpr unsigned __int128 piBeyond =
    (static_cast<unsigned __int128>(0xc4c6628b80dc1cd1) << 64) | 0x29024e088a67cc74;
const long double piExt = std::ldexp(static_cast<long double>(piHigh + 1), -62);

// pi_ext - pi, rounded to the extended format: (2^128 - piBeyond) 2^-190.
long double piExtMinusPi() {
  const unsigned __int128 d = -piBeyond;
  const auto high = static_cast<std::uint64_t>(d >> 64);
  const int lead =
      high ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<std::uint64_t>(d));
  const unsigned __int128 n = d << lead;  // d = n 2^-lead, the leading bit at 127
  auto m = static_cast<std::uint64_t>(n >> 64);
  const auto rest = static_cast<std::uint64_t>(n);
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (rest > half || (rest == half && (m & 1))) ++m;
  return std::ldexp(static_cast<long double>(m), 64 - lead - 190);
}

TEST(MpfrOracle, ValuesThatFollowFromTheDigitsOfPi) {
  const long double d = piExtMinusPi();  // about 5.0e-20
  ASSERT_GT(d, 0x1p-65L);
  ASSERT_LT(d, 0x1p-64L);
  const struct {
    Fn f;
    long double x, want;
    const char* why;
  } cases[] = {
      {Fn::sin, piExt, -d, "sin(pi + d) = -d + d^3/6"},
      {Fn::sin, -piExt, d, "the sine is odd"},
      {Fn::cos, piExt / 2, -d / 2, "cos(pi/2 + d/2) = -d/2 + ..."},
      {Fn::tan, piExt, d, "tan(pi + d) = d + d^3/3"},
      {Fn::atan, 1.0L, piExt / 4, "atan 1 = pi/4, rounded as pi is"},
      {Fn::atan, std::numeric_limits<long double>::infinity(), piExt / 2, "atan inf = pi/2"},
      {Fn::atan, -std::numeric_limits<long double>::infinity(), -piExt / 2, "atan -inf"},
      {Fn::cos, 0.0L, 1.0L, "cos 0 = 1"},
      {Fn::sin, -0.0L, -0.0L, "sin -0 = -0"},
  };
  for (const auto& c : cases) {
    const long double got = oracle::correctlyRounded(c.f, c.x);
    EXPECT_TRUE(oracle::sameBits(got, c.want))
        << oracle::name(c.f) << "(" << c.why << "): " << std::hexfloat << got << " instead of "
        << c.want;
  }
}

// sin, tan and atan of x in [2^-32, 2^-30) are x - x^3/6, x + x^3/3, x - x^3/3
// to far below an ulp, and cos x is 1 - x^2/2. The rounded value is
// then x (or 1) moved by the nearest whole number of ulps of the cubic (or
// square) term, computed here in the extended format itself.
TEST(MpfrOracle, TinyArgumentsRoundByTheirTaylorTerm) {
  Rng rng(71);
  int checked = 0;
  for (int i = 0; i < 4000; ++i) {
    const int e = -32 + (i / 4) % 2;  // the binades 2^-32 and 2^-31
    const long double x =
        std::ldexp(1.25L + 0.6L * std::ldexp(static_cast<long double>(rng() >> 11), -53), e);
    const long double ulp = std::ldexp(1.0L, e - 63);
    const Fn f = oracle::allFunctions[i % 4];
    long double want;
    long double units;  // the term in ulps of the result
    if (f == Fn::cos) {
      // cos x in [1/2, 1): ulp 2^-64; x^2/2 in those units.
      units = std::ldexp(x * x, 63);
      const long double r = std::nearbyint(units);
      want = 1.0L - std::ldexp(r, -64);
    } else {
      const long double c = f == Fn::sin ? -1.0L / 6 : f == Fn::tan ? 1.0L / 3 : -1.0L / 3;
      units = c * (x * x * x) / ulp;
      want = x + std::nearbyint(units) * ulp;
    }
    const long double frac = std::fabs(units - std::trunc(units));
    if (std::fabs(frac - 0.5L) < 1e-6L) continue;  // too near a midpoint to tell this way
    ++checked;
    const long double got = oracle::correctlyRounded(f, x);
    EXPECT_TRUE(oracle::sameBits(got, want))
        << oracle::name(f) << "(" << std::hexfloat << x << "): " << got << " instead of " << want;
  }
  EXPECT_GT(checked, 3900);
}

TEST(MpfrOracle, KeepsTheExtendedRangeAndPutsMpfrsBack) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  const long double tiniest = std::numeric_limits<long double>::denorm_min();
  const long double largestSubnormal = nextDown(std::numeric_limits<long double>::min());
  for (Fn f : {Fn::sin, Fn::tan, Fn::atan}) {
    for (long double x : {tiniest, largestSubnormal, -tiniest}) {
      const long double got = oracle::correctlyRounded(f, x);
      EXPECT_TRUE(oracle::sameBits(got, x)) << oracle::name(f) << std::hexfloat << " of " << x;
    }
  }
  // atan of the largest finite number is pi/2 rounded.
  EXPECT_TRUE(oracle::sameBits(
      oracle::correctlyRounded(Fn::atan, std::numeric_limits<long double>::max()), piExt / 2));
  EXPECT_EQ(mpfr_get_emin(), emin);
  EXPECT_EQ(mpfr_get_emax(), emax);
}

// ---------------------------------------------------------------------------
// Random arguments.

using Shard = std::tuple<Fn, int>;

std::string shardName(const testing::TestParamInfo<Shard>& info) {
  return functionName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
}

std::uint64_t seedOf(std::uint64_t set, Fn f, int shard) {
  return set * 1000003u + static_cast<std::uint64_t>(f) * 1009u + static_cast<std::uint64_t>(shard);
}

// 10 shards of 10^6 arguments of [-8, 8] per function.
class TrigSmallArguments : public testing::TestWithParam<Shard> {};

TEST_P(TrigSmallArguments, AreCorrectlyRounded) {
  const auto [f, shard] = GetParam();
  Rng rng(seedOf(1, f, shard));
  Tally tally(oracle::name(f));
  for (int i = 0; i < 1000000; ++i) tally.check(f, trigargs::smallArgument(rng));
  EXPECT_EQ(tally.mismatches(), 0) << tally.report();
}

INSTANTIATE_TEST_SUITE_P(Trig, TrigSmallArguments,
                         testing::Combine(testing::ValuesIn(oracle::allFunctions),
                                          testing::Range(0, 10)),
                         shardName);

// 4 shards per function of 250 000 log-uniform arguments over the whole domain
// (every binade from the subnormals to 2^63, for atan to the largest finite
// number) and 250 000 over the binades that are not tiny, 2^-64 up.
class TrigWholeDomain : public testing::TestWithParam<Shard> {};

TEST_P(TrigWholeDomain, IsCorrectlyRounded) {
  const auto [f, shard] = GetParam();
  Rng rng(seedOf(2, f, shard));
  const int top = f == Fn::atan ? 16384 : 63;
  Tally tally(oracle::name(f));
  for (int i = 0; i < 250000; ++i) {
    tally.check(f, trigargs::logUniform(rng, -16445, top));
    tally.check(f, trigargs::logUniform(rng, -64, top));
  }
  EXPECT_EQ(tally.mismatches(), 0) << tally.report();
}

INSTANTIATE_TEST_SUITE_P(Trig, TrigWholeDomain,
                         testing::Combine(testing::ValuesIn(oracle::allFunctions),
                                          testing::Range(0, 4)),
                         shardName);

// ---------------------------------------------------------------------------
// The hardest cases found.

class TrigHardCases : public testing::TestWithParam<Fn> {};

std::string fnName(const testing::TestParamInfo<Fn>& info) {
  return functionName(info.param);
}

TEST_P(TrigHardCases, AreCorrectlyRoundedOnBothSigns) {
  const Fn f = GetParam();
  Tally tally(oracle::name(f));
  int cases = 0;
  for (const hardcases::HardCase& c : hardcases::table) {
    if (c.f != f) continue;
    ++cases;
    tally.check(f, c.x);
    tally.check(f, -c.x);
  }
  EXPECT_GE(cases, 30);
  EXPECT_EQ(tally.mismatches(), 0) << tally.report();
}

// The k of each entry is what MPFR measures at 256 bits: the table is what it says.
TEST_P(TrigHardCases, TheTableHoldsWhatMpfrMeasures) {
  const Fn f = GetParam();
  for (const hardcases::HardCase& c : hardcases::table) {
    if (c.f != f) continue;
    const double k = oracle::midpointCloseness(f, c.x);
    EXPECT_EQ(static_cast<int>(std::floor(k)), c.k)
        << oracle::name(f) << std::hexfloat << "(" << c.x << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Trig, TrigHardCases, testing::ValuesIn(oracle::allFunctions), fnName);

// The extended numbers nearest to multiples of pi/2, binade by binade (the most
// cancellation the reduction of an argument meets), and their neighbours.
TEST(TrigNearMultiples, NearestNumbersToMultiplesOfHalfPiInEachBinade) {
  for (Fn f : {Fn::sin, Fn::cos, Fn::tan}) {
    Tally tally(oracle::name(f));
    for (const hardcases::NearMultiple& c : hardcases::nearMultiplesOfHalfPi) {
      long double x = c.x;
      for (int i = 0; i < 2; ++i) x = nextDown(x);
      for (int i = 0; i < 5; ++i, x = nextUp(x)) {
        tally.check(f, x);
        tally.check(f, -x);
      }
    }
    EXPECT_EQ(tally.mismatches(), 0) << tally.report();
  }
}

// ---------------------------------------------------------------------------
// The edges.

TEST(TrigEdges, ZerosKeepTheirSign) {
  for (Fn f : oracle::allFunctions) {
    for (long double zero : {0.0L, -0.0L}) {
      const Outcome got = trigcheck::run(f, zero);
      EXPECT_EQ(got.flags, 0) << oracle::name(f) << "(" << zero << ")";
      if (f == Fn::cos) {
        EXPECT_EQ(got.value, 1.0L);
      } else {
        EXPECT_EQ(got.value, 0.0L) << oracle::name(f);
        EXPECT_EQ(std::signbit(got.value), std::signbit(zero))
            << oracle::name(f) << "(" << zero << ")";
      }
    }
  }
}

TEST(TrigEdges, TinyAndSubnormalArguments) {
  std::vector<long double> xs;
  const long double tiniest = std::numeric_limits<long double>::denorm_min();
  const long double smallestNormal = std::numeric_limits<long double>::min();
  for (long double x : {tiniest, 2 * tiniest, 3 * tiniest, nextDown(smallestNormal), smallestNormal,
                        nextUp(smallestNormal)})
    xs.push_back(x);
  Rng rng(17);
  for (int i = 0; i < 2000; ++i)
    xs.push_back(fromBits(0, (rng() >> 1) >> (rng() % 63)));  // subnormals
  // Every power 2^-k from 1 down to 2^-80 (2^-33 and its neighbours among
  // them, where sin x stops being x) with three numbers either side.
  for (int k = 0; k <= 80; ++k) {
    long double x = std::ldexp(1.0L, -k);
    for (int i = 0; i < 3; ++i) x = nextDown(x);
    for (int i = 0; i < 7; ++i, x = nextUp(x)) xs.push_back(x);
  }
  // Log-uniform below 2^-20.
  for (int i = 0; i < 5000; ++i) xs.push_back(trigargs::logUniform(rng, -16445, -20));
  for (Fn f : oracle::allFunctions) {
    Tally tally(oracle::name(f));
    for (long double x : xs) {
      tally.check(f, x);
      tally.check(f, -x);
    }
    EXPECT_EQ(tally.mismatches(), 0) << tally.report();
  }
}

// The extended numbers nearest to k pi/2 from below and above, and two more on
// each side, for k = 1..3000 and for 3000 values of k spread log-uniformly up to
// the end of the argument range: the cancellation in the reduction of the
// argument, and tan near its poles (large results, never an overflow or a
// division by zero).
TEST(TrigEdges, NumbersNextToMultiplesOfHalfPi) {
  mpfr_t halfPi, m, lo, hi;
  mpfr_inits2(300, halfPi, m, static_cast<mpfr_ptr>(nullptr));
  mpfr_inits2(64, lo, hi, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  Rng rng(23);
  std::vector<long double> xs;
  for (int i = 0; i < 6000; ++i) {
    // k below 2^63 / (pi/2) = 2^62.35.
    const std::uint64_t k =
        i < 3000 ? static_cast<std::uint64_t>(i + 1) : (rng() >> (2 + rng() % 62)) | 1;
    mpfr_mul_ui(m, halfPi, k, MPFR_RNDN);
    mpfr_set(lo, m, MPFR_RNDD);
    mpfr_set(hi, m, MPFR_RNDU);
    long double below = mpfr_get_ld(lo, MPFR_RNDN), above = mpfr_get_ld(hi, MPFR_RNDN);
    if (!(above < 0x1p63L)) continue;
    for (int j = 0; j < 3; ++j, below = nextDown(below), above = nextUp(above)) {
      xs.push_back(below);
      xs.push_back(above);
    }
  }
  mpfr_clears(halfPi, m, lo, hi, static_cast<mpfr_ptr>(nullptr));
  for (Fn f : {Fn::sin, Fn::cos, Fn::tan}) {
    Tally tally(oracle::name(f));
    for (long double x : xs) {
      tally.check(f, x);
      tally.check(f, -x);
    }
    EXPECT_EQ(tally.mismatches(), 0) << tally.report();
  }
}

TEST(TrigEdges, TheEndsOfTheArgumentRange) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double largest = nextDown(0x1p63L);  // 0xf.fffffffffffffffp+59
  const long double huge = std::numeric_limits<long double>::max();
  std::vector<long double> xs = {largest, nextDown(largest),
                                 0x1p62L, nextDown(0x1p62L),
                                 0x1p63L, nextUp(0x1p63L),
                                 0x1p64L, 0x1p100L,
                                 huge,    inf};
  for (Fn f : oracle::allFunctions) {
    Tally tally(oracle::name(f));
    for (long double x : xs) {
      tally.check(f, x);
      tally.check(f, -x);
    }
    EXPECT_EQ(tally.mismatches(), 0) << tally.report();
  }
  // The rules spelled out: the last argument below 2^63 is computed, 2^63 and
  // an infinity are refused with an invalid operation, atan takes everything.
  for (Fn f : {Fn::sin, Fn::cos, Fn::tan}) {
    for (long double x : {largest, -largest}) {
      const Outcome got = trigcheck::run(f, x);
      EXPECT_TRUE(std::isfinite(got.value) && got.flags == 0)
          << oracle::name(f) << std::hexfloat << "(" << x << ")";
    }
    for (long double x : {0x1p63L, -0x1p63L, inf, -inf, huge}) {
      const Outcome got = trigcheck::run(f, x);
      EXPECT_TRUE(std::isnan(got.value)) << oracle::name(f) << std::hexfloat << "(" << x << ")";
      EXPECT_EQ(got.flags, FE_INVALID) << oracle::name(f) << std::hexfloat << "(" << x << ")";
    }
  }
  for (long double sign : {1.0L, -1.0L}) {
    const Outcome got = trigcheck::run(Fn::atan, sign * inf);
    EXPECT_TRUE(oracle::sameBits(got.value, sign * piExt / 2)) << std::hexfloat << got.value;
    EXPECT_EQ(got.flags, 0);
  }
}

TEST(TrigEdges, NaNsGiveNaNsAndAnInvalidOperation) {
  const long double nans[] = {
      std::numeric_limits<long double>::quiet_NaN(),
      -std::numeric_limits<long double>::quiet_NaN(),
      std::numeric_limits<long double>::signaling_NaN(),
      fromBits(0x7fff, 0xc000000000000001),  // a quiet NaN with a payload
      fromBits(0xffff, 0x8000000000000001),  // a negative signalling NaN
  };
  for (Fn f : oracle::allFunctions) {
    for (long double x : nans) {
      const Outcome got = trigcheck::run(f, x);
      EXPECT_TRUE(std::isnan(got.value)) << oracle::name(f);
      EXPECT_EQ(got.flags, FE_INVALID) << oracle::name(f) << " of a NaN";
    }
  }
}

// ---------------------------------------------------------------------------
// The functions of one latitude and of one arc's three sines.

// Doubles: half of them latitudes of 0.6..0.9 rad, half of [-8, 8].
double latitudeArgument(Rng& rng, int i) {
  if (i % 2 == 0) return std::uniform_real_distribution<double>(0.6, 0.9)(rng);
  return std::uniform_real_distribution<double>(-8, 8)(rng);
}

// The members of one call, each against MPFR and against the single function.
struct MemberTallies {
  explicit MemberTallies(const char* what, const char* (&members)[3]) {
    for (int j = 0; j < 3; ++j) {
      againstMpfr.emplace_back(std::string(what) + "." + members[j]);
      againstSingle.emplace_back(std::string(what) + "." + members[j] + " against the single call");
    }
  }
  std::vector<Tally> againstMpfr, againstSingle;

  void expectNoMismatch() const {
    for (const Tally& t : againstMpfr) EXPECT_EQ(t.mismatches(), 0) << t.report();
    for (const Tally& t : againstSingle) EXPECT_EQ(t.mismatches(), 0) << t.report();
  }
};

const char* sinCosTanMembers[3] = {"sin", "cos", "tan"};
const char* multipleSinesMembers[3] = {"sin1", "sin2", "sin3"};

// sinCosTanExt(x): each member is MPFR's value, and the single function's value
// and status.
void checkSinCosTan(long double x, MemberTallies& t) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const SinCosTan r = sinCosTanExt(x);
  const int flags = std::fetestexcept(trigcheck::watchedFlags);
  const Fn fs[] = {Fn::sin, Fn::cos, Fn::tan};
  const long double members[] = {r.sin, r.cos, r.tan};
  for (int j = 0; j < 3; ++j) {
    t.againstMpfr[j].record(x, {members[j], flags}, trigcheck::expected(fs[j], x));
    t.againstSingle[j].record(x, {members[j], flags}, trigcheck::run(fs[j], x));
  }
}

// sinCosExt(x) is sinCosTanExt(x) without the tangent: the same sine and cosine,
// bit for bit, and the same status.
bool sinCosIsSinCosTan(long double x) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const SinCosTan want = sinCosTanExt(x);
  const int wantFlags = std::fetestexcept(trigcheck::watchedFlags);
  std::feclearexcept(FE_ALL_EXCEPT);
  const SinCos got = sinCosExt(x);
  const int flags = std::fetestexcept(trigcheck::watchedFlags);
  std::feclearexcept(FE_ALL_EXCEPT);
  const auto same = [](long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; };
  return same(got.sin, want.sin) && same(got.cos, want.cos) && flags == wantFlags;
}

// multipleSinesExt(x): sin x, sin 2x and sin 3x (x*2 and x*3 exact for a double
// x) as MPFR gives them and as sinExt does; the one call records the status of
// all three.
void checkMultipleSines(long double x, MemberTallies& t) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const MultipleSines r = multipleSinesExt(x);
  const int flags = std::fetestexcept(trigcheck::watchedFlags);
  const long double members[] = {r.sin1, r.sin2, r.sin3};
  Outcome want[3], single[3];
  int wantFlags = 0, singleFlags = 0;
  for (int j = 0; j < 3; ++j) {
    want[j] = trigcheck::expected(Fn::sin, x * (j + 1));
    single[j] = trigcheck::run(Fn::sin, x * (j + 1));
    wantFlags |= want[j].flags;
    singleFlags |= single[j].flags;
  }
  for (int j = 0; j < 3; ++j) {
    t.againstMpfr[j].record(x, {members[j], flags}, {want[j].value, wantFlags});
    t.againstSingle[j].record(x, {members[j], flags}, {single[j].value, singleFlags});
  }
}

class TrigOfOneLatitude : public testing::TestWithParam<int> {};

TEST_P(TrigOfOneLatitude, SinCosTanMembersAreTheSingleFunctions) {
  Rng rng(seedOf(3, Fn::sin, GetParam()));
  MemberTallies tallies("sinCosTanExt", sinCosTanMembers);
  int sinCosMismatches = 0;
  for (int i = 0; i < 250000; ++i) {
    const long double x = latitudeArgument(rng, i);
    checkSinCosTan(x, tallies);
    if (!sinCosIsSinCosTan(x) && sinCosMismatches++ < 5)
      ADD_FAILURE() << "sinCosExt differs from sinCosTanExt at " << std::hexfloat << x;
  }
  tallies.expectNoMismatch();
  EXPECT_EQ(sinCosMismatches, 0);
}

TEST_P(TrigOfOneLatitude, MultipleSinesAreTheSinesOfTheExactMultiples) {
  Rng rng(seedOf(4, Fn::sin, GetParam()));
  MemberTallies tallies("multipleSinesExt", multipleSinesMembers);
  for (int i = 0; i < 250000; ++i) checkMultipleSines(latitudeArgument(rng, i), tallies);
  tallies.expectNoMismatch();
}

INSTANTIATE_TEST_SUITE_P(Trig, TrigOfOneLatitude, testing::Range(0, 4));

TEST(TrigCombinedEdges, RefusedMembersAndZerosOfOneCall) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double xs[] = {0.0L, -0.0L, 0x1p-40L, 0x1p62L, nextDown(0x1p63L), 0x1p63L, -0x1p63L,
                            inf,  -inf,  nan,      1e300L};
  MemberTallies sct("sinCosTanExt", sinCosTanMembers);
  for (long double x : xs) {
    checkSinCosTan(x, sct);
    EXPECT_TRUE(sinCosIsSinCosTan(x)) << std::hexfloat << x;
    EXPECT_TRUE(sinCosIsSinCosTan(-x)) << std::hexfloat << -x;
  }
  sct.expectNoMismatch();
  // Doubles whose double or triple reaches 2^63: those sines are refused, and
  // the one call records the invalid operation.
  const double ds[] = {0x1p61,
                       0x1.5p61,
                       0x1.555555555555p61,
                       0x1.5555555555556p61,
                       0x1.8p61,
                       0x1p62,
                       -0x1.8p62,
                       0x1.fffffffffffffp62,
                       0x1p-1074,
                       -0.0,
                       1e300};
  MemberTallies ms("multipleSinesExt", multipleSinesMembers);
  for (double d : ds) checkMultipleSines(d, ms);
  ms.expectNoMismatch();
}

}  // namespace
}  // namespace gk
