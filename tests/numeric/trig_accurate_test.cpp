// The accurate trigonometric functions against MPFR: every result equal to
// MPFR's correctly rounded one (64 bits, nearest, the extended exponent range
// and its subnormals), on ordinary, large, near-multiple-of-pi/2, tiny and
// subnormal arguments; the error bound of every approximation against the
// exact value; the constant tables against MPFR's constants; the closest
// approach to a multiple of pi/2 the reduction relies on; the retry on
// arguments whose results lie within 2^-60 of a rounding midpoint.

#include "numeric/trig_accurate.hpp"

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numeric/trig_reference.hpp"

namespace gk {
namespace {

using accurate::detail::Function;

// ---------------------------------------------------------------------------
// Extended numbers by their parts.

Ext makeExt(bool negative, int biased, std::uint64_t significand) {
  unsigned char bytes[sizeof(Ext)] = {};
  const std::uint16_t se = static_cast<std::uint16_t>(biased | (negative ? 0x8000 : 0));
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &se, 2);
  Ext x;
  std::memcpy(&x, bytes, sizeof(Ext));
  return x;
}

// |x| = significand 2^(e - 63) for a normal x with top bit set.
Ext withExponent(bool negative, int e, std::uint64_t significand) {
  return makeExt(negative, e + 16383, significand | (std::uint64_t{1} << 63));
}

std::string bits(Ext x) {
  unsigned char bytes[sizeof(Ext)];
  std::memcpy(bytes, &x, sizeof(Ext));
  std::uint64_t sig = 0;
  std::uint16_t se = 0;
  std::memcpy(&sig, bytes, 8);
  std::memcpy(&se, bytes + 8, 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04X:%016llX (%.21Lg)", se,
                static_cast<unsigned long long>(sig), x);
  return text;
}

bool sameBits(Ext a, Ext b) {
  return std::memcmp(&a, &b, 10) == 0;
}

const char* name(Function f) {
  switch (f) {
    case Function::sin:
      return "sin";
    case Function::cos:
      return "cos";
    case Function::tan:
      return "tan";
    default:
      return "atan";
  }
}

// The function under test, with the floating-point status checked around it.
Ext product(Function f, Ext x) {
  std::feclearexcept(FE_ALL_EXCEPT);
  Ext r = 0;
  switch (f) {
    case Function::sin:
      r = accurate::sin(x);
      break;
    case Function::cos:
      r = accurate::cos(x);
      break;
    case Function::tan:
      r = accurate::tan(x);
      break;
    default:
      r = accurate::atan(x);
      break;
  }
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
      << name(f) << " raised a fault at " << bits(x);
  return r;
}

// ---------------------------------------------------------------------------
// MPFR.

struct Mpfr {
  explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(v, precision); }
  ~Mpfr() { mpfr_clear(v); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_t v;
};

int apply(Function f, mpfr_t out, const mpfr_t x, mpfr_rnd_t rnd) {
  switch (f) {
    case Function::sin:
      return mpfr_sin(out, x, rnd);
    case Function::cos:
      return mpfr_cos(out, x, rnd);
    case Function::tan:
      return mpfr_tan(out, x, rnd);
    default:
      return mpfr_atan(out, x, rnd);
  }
}

// f(x) correctly rounded to the extended format: 64 bits, the exponent range
// of the extended numbers (0.5 2^-16444 is the smallest subnormal, 2^16384 the
// overflow), subnormals rounded as the format has them.
Ext reference(Function f, Ext x) {
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(-16444);
  mpfr_set_emax(16384);
  Mpfr a(64);
  Mpfr r(64);
  mpfr_set_ld(a.v, x, MPFR_RNDN);
  int t = apply(f, r.v, a.v, MPFR_RNDN);
  t = mpfr_check_range(r.v, t, MPFR_RNDN);
  mpfr_subnormalize(r.v, t, MPFR_RNDN);
  const Ext out = mpfr_get_ld(r.v, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return out;
}

// Every argument against MPFR; the mismatches are listed (the first few).
void expectCorrectlyRounded(Function f, const std::vector<Ext>& args) {
  int mismatches = 0;
  for (Ext x : args) {
    const Ext got = product(f, x);
    const Ext want = reference(f, x);
    if (!sameBits(got, want)) {
      if (++mismatches <= 10) {
        ADD_FAILURE() << name(f) << "(" << bits(x) << ") = " << bits(got) << ", correctly rounded "
                      << bits(want);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << name(f) << " over " << args.size() << " arguments";
}

// The distance of f(x) from the nearest midpoint between two extended
// numbers, in units of the last place of the result, from 600 bits.
double midpointDistance(Function f, Ext x) {
  Mpfr a(64);
  Mpfr y(600);
  mpfr_set_ld(a.v, x, MPFR_RNDN);
  apply(f, y.v, a.v, MPFR_RNDN);
  mpfr_abs(y.v, y.v, MPFR_RNDN);
  // |y| = 0.1... 2^e: the last place of a 64-bit significand is 2^(e - 64).
  const mpfr_exp_t e = mpfr_get_exp(y.v);
  mpfr_mul_2si(y.v, y.v, 64 - e, MPFR_RNDN);
  mpfr_frac(y.v, y.v, MPFR_RNDN);
  mpfr_sub_d(y.v, y.v, 0.5, MPFR_RNDN);
  return std::fabs(mpfr_get_d(y.v, MPFR_RNDN));
}

// ---------------------------------------------------------------------------
// Arguments.

constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

// Log-uniform over the binades e0 .. e1, random significands and signs.
std::vector<Ext> logUniform(std::mt19937_64& rng, int count, int e0, int e1) {
  std::uniform_int_distribution<int> exponent(e0, e1);
  std::vector<Ext> out;
  for (int i = 0; i < count; ++i) {
    const int e = exponent(rng);
    const std::uint64_t sig = rng();
    const bool negative = (sig & 1) != 0;
    out.push_back(e >= -16382 ? withExponent(negative, e, sig)
                              : makeExt(negative, 0, (sig & ~topBit) >> (-16382 - e)));
  }
  return out;
}

// Uniform in (-8, 8) with every bit of the significand random.
std::vector<Ext> uniformSmall(std::mt19937_64& rng, int count) {
  std::vector<Ext> out;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t r = rng();
    const int shift = std::countl_zero(r | 1);  // the binade below 8 that r falls in
    out.push_back(withExponent((rng() & 1) != 0, 2 - shift, rng()));
  }
  return out;
}

// The extended number nearest k pi/2, and its two neighbours.
void addNearHalfPiMultiple(std::vector<Ext>& out, const mpz_t k) {
  Mpfr v(400);
  mpfr_const_pi(v.v, MPFR_RNDN);
  mpfr_mul_z(v.v, v.v, k, MPFR_RNDN);
  mpfr_div_2ui(v.v, v.v, 1, MPFR_RNDN);
  Mpfr r(64);
  mpfr_set(r.v, v.v, MPFR_RNDN);
  Ext x = mpfr_get_ld(r.v, MPFR_RNDN);
  if (x >= 0x1p63L) x = std::nextafter(x, 0.0L);
  out.push_back(x);
  out.push_back(std::nextafter(x, 0.0L));
  if (std::nextafter(x, 0x1p64L) < 0x1p63L) out.push_back(std::nextafter(x, 0x1p64L));
}

std::vector<Ext> nearHalfPiMultiples() {
  std::vector<Ext> out;
  mpz_t k;
  mpz_init(k);
  for (unsigned long i = 1; i <= 3000; ++i) {
    mpz_set_ui(k, i);
    addNearHalfPiMultiple(out, k);
  }
  // Random k up to the largest with k pi/2 < 2^63, and that one.
  Mpfr kmax(200);
  mpfr_const_pi(kmax.v, MPFR_RNDN);
  mpfr_ui_div(kmax.v, 1, kmax.v, MPFR_RNDN);
  mpfr_mul_2ui(kmax.v, kmax.v, 64, MPFR_RNDN);
  mpz_t largest;
  mpz_init(largest);
  mpfr_get_z(largest, kmax.v, MPFR_RNDD);
  addNearHalfPiMultiple(out, largest);
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 20240501);
  for (int i = 0; i < 3000; ++i) {
    mpz_urandomb(k, state, 1 + static_cast<mp_bitcnt_t>(i % 64));
    mpz_add_ui(k, k, 1);
    if (mpz_cmp(k, largest) <= 0) addNearHalfPiMultiple(out, k);
  }
  gmp_randclear(state);
  mpz_clears(k, largest, static_cast<mpz_ptr>(nullptr));
  return out;
}

// The closest extended number to a multiple of pi/2 in each binade from 1/2
// to 2^63, q 2^(e-63) from the continued fraction.
std::vector<Ext> closestApproachArguments() {
  std::vector<Ext> out;
  for (int e = -1; e <= 62; ++e) {
    const trigref::ClosestApproach c = trigref::closestApproach(e);
    // q < 2^64 has at most 64 significant bits: q 2^(e-63) is an extended number.
    const int lead = std::countl_zero(c.q);
    out.push_back(withExponent(false, e - lead, c.q << lead));
    out.push_back(withExponent(true, e - lead, c.q << lead));
  }
  return out;
}

// j/64 for j = 1 .. 64 and their reciprocals, each with its neighbours at one
// and two last places, both signs.
std::vector<Ext> atanBreakpointArguments() {
  std::vector<Ext> out;
  for (int j = 1; j <= 64; ++j) {
    Mpfr r(64);
    mpfr_set_ui(r.v, 64, MPFR_RNDN);
    mpfr_div_ui(r.v, r.v, static_cast<unsigned long>(j), MPFR_RNDN);  // 64/j rounded
    for (Ext c : {static_cast<Ext>(j) / 64, mpfr_get_ld(r.v, MPFR_RNDN)}) {
      const Ext below = std::nextafter(c, 0.0L);
      const Ext above = std::nextafter(c, 2 * c);
      for (Ext x : {c, below, above, std::nextafter(below, 0.0L), std::nextafter(above, 2 * c)}) {
        out.push_back(x);
        out.push_back(-x);
      }
    }
  }
  return out;
}

// Tiny, subnormal and boundary arguments.
std::vector<Ext> tinyArguments(std::mt19937_64& rng) {
  std::vector<Ext> out = {0.0L,
                          -0.0L,
                          1.0L,
                          -1.0L,
                          0.5L,
                          -0.5L,
                          2.0L,
                          makeExt(false, 0, 1),  // the smallest subnormal
                          makeExt(true, 0, 1),
                          makeExt(false, 0, ~topBit),  // the largest subnormal
                          makeExt(false, 1, topBit),   // the smallest normal
                          makeExt(false, 1, ~std::uint64_t{0}),
                          withExponent(false, 62, ~std::uint64_t{0}),  // the largest below 2^63
                          withExponent(true, 62, ~std::uint64_t{0})};
  for (int i = 0; i < 500; ++i) {
    out.push_back(makeExt((rng() & 1) != 0, 0, (rng() >> 1) >> (rng() % 63)));
  }
  // Both sides of the thresholds of the direct answers and of the reduction.
  for (int e : {-36, -35, -34, -33, -32, -31, -30, -2, -1, 0}) {
    for (std::uint64_t s : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, ~std::uint64_t{0},
                            ~std::uint64_t{0} - 1}) {
      out.push_back(withExponent(false, e, s));
      out.push_back(withExponent(true, e, s));
    }
  }
  for (Ext x : logUniform(rng, 3000, -16382, -20)) out.push_back(x);
  return out;
}

// ---------------------------------------------------------------------------
// Arguments whose results lie within 2^-60 of a midpoint (of the last place).
//
// Tiny arguments: for x = m 2^(e-63) the result is x - g(x) (sin, atan) or
// x + g(x) (tan) with g about x^3/6 or x^3/3, and the midpoints of x's binade
// are where g(x) is a half-integer number of x's last place; g grows by
// about x^2/2 of a last place from one m to the next, 2^-65 at e = -32, so the
// m next to each crossing gives a result within about 2^-66 of a midpoint.
// cos: 1 - cos x in units of 2^-64, the last place below 1, the same way.
// Large arguments of atan: atan x = pi/2 - 1/x + ..., and x rounded from
// tan(midpoint) for the midpoints just below pi/2 gives a result within
// 2^-64 k last places of the k-th of them.

// g(x) in last places of the result minus the half-integer target.
double crossing(Function f, std::uint64_t m, int e, double target) {
  Mpfr x(64);
  Mpfr y(400);
  mpfr_set_ui(x.v, static_cast<unsigned long>(m >> 32), MPFR_RNDN);
  mpfr_mul_2ui(x.v, x.v, 32, MPFR_RNDN);
  mpfr_add_ui(x.v, x.v, static_cast<unsigned long>(m & 0xFFFFFFFFu), MPFR_RNDN);
  mpfr_mul_2si(x.v, x.v, e - 63, MPFR_RNDN);
  apply(f, y.v, x.v, MPFR_RNDN);
  if (f == Function::cos) {
    mpfr_ui_sub(y.v, 1, y.v, MPFR_RNDN);
    mpfr_mul_2ui(y.v, y.v, 64, MPFR_RNDN);
  } else {
    mpfr_sub(y.v, y.v, x.v, MPFR_RNDN);
    mpfr_abs(y.v, y.v, MPFR_RNDN);
    mpfr_mul_2si(y.v, y.v, 63 - e, MPFR_RNDN);
  }
  mpfr_sub_d(y.v, y.v, target, MPFR_RNDN);
  return mpfr_get_d(y.v, MPFR_RNDN);
}

std::vector<Ext> hardArguments(Function f) {
  std::vector<Ext> out;
  auto keep = [&](Ext x) {
    if (midpointDistance(f, x) < 0x1p-60) out.push_back(x);
  };
  for (int e : {-32, -31, -30}) {
    const double g0 = crossing(f, topBit, e, 0);
    const double g1 = crossing(f, ~std::uint64_t{0}, e, 0);
    for (double target = std::ceil(g0 - 0.5) + 0.5; target < g1; target += 1) {
      // The last m with g below the target (g grows with m).
      std::uint64_t lo = topBit;
      std::uint64_t hi = ~std::uint64_t{0};
      while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (crossing(f, mid, e, target) < 0 ? lo : hi) = mid;
      }
      for (std::uint64_t m = lo - 2; m <= lo + 3; ++m) {
        keep(withExponent(false, e, m));
        keep(withExponent(true, e, m));
      }
    }
  }
  if (f == Function::atan) {
    // pi/2 = (M + phi) 2^-63; the midpoints (M - k + 1/2) 2^-63.
    Mpfr halfPi(600);
    mpfr_const_pi(halfPi.v, MPFR_RNDN);
    mpfr_mul_2ui(halfPi.v, halfPi.v, 62, MPFR_RNDN);  // (pi/2) 2^63
    Mpfr mid(600);
    mpfr_floor(mid.v, halfPi.v);
    for (int k = 0; k < 64; ++k) {
      Mpfr t(600);
      mpfr_sub_d(t.v, mid.v, k - 0.5, MPFR_RNDN);
      if (mpfr_cmp(t.v, halfPi.v) >= 0) continue;
      mpfr_div_2ui(t.v, t.v, 63, MPFR_RNDN);
      mpfr_tan(t.v, t.v, MPFR_RNDN);
      Mpfr x(64);
      mpfr_set(x.v, t.v, MPFR_RNDN);
      keep(mpfr_get_ld(x.v, MPFR_RNDN));
      keep(-mpfr_get_ld(x.v, MPFR_RNDN));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------

class TrigAccurate : public ::testing::TestWithParam<Function> {};

std::string functionName(const ::testing::TestParamInfo<Function>& info) {
  return name(info.param);
}

TEST_P(TrigAccurate, CorrectlyRoundedInMinus8To8) {
  std::mt19937_64 rng(1000 + static_cast<int>(GetParam()));
  expectCorrectlyRounded(GetParam(), uniformSmall(rng, 100000));
}

TEST_P(TrigAccurate, CorrectlyRoundedOverTheWholeRange) {
  // sin, cos, tan from 2^-33 to 2^63; atan over every finite binade.
  std::mt19937_64 rng(2000 + static_cast<int>(GetParam()));
  const bool atan = GetParam() == Function::atan;
  expectCorrectlyRounded(
      GetParam(), atan ? logUniform(rng, 100000, -16445, 16383) : logUniform(rng, 100000, -33, 62));
}

TEST_P(TrigAccurate, CorrectlyRoundedForTinySubnormalAndBoundaryArguments) {
  std::mt19937_64 rng(3000 + static_cast<int>(GetParam()));
  std::vector<Ext> args = tinyArguments(rng);
  if (GetParam() == Function::atan) {
    for (Ext x : {std::numeric_limits<Ext>::max(), -std::numeric_limits<Ext>::max(), 0x1p63L,
                  0x1p64L, 0x1p200L, 1e4000L}) {
      args.push_back(x);
    }
    for (Ext x : logUniform(rng, 2000, 0, 200)) args.push_back(x);
  }
  expectCorrectlyRounded(GetParam(), args);
}

// Where the reductions are closest to their limits: sin, cos and tan near the
// multiples of pi/2 (the largest below 2^63 among them, and the closest
// approach of each binade); atan at and next to its breakpoints j/32, the
// points (2j+1)/64 between them where the breakpoint changes, 1/64 below which
// no breakpoint is used, 1, and the reciprocals of all of these.
TEST_P(TrigAccurate, CorrectlyRoundedAtTheLimitsOfTheReduction) {
  std::vector<Ext> args;
  if (GetParam() == Function::atan) {
    args = atanBreakpointArguments();
  } else {
    args = nearHalfPiMultiples();
    for (Ext x : closestApproachArguments()) args.push_back(x);
  }
  expectCorrectlyRounded(GetParam(), args);
}

// |approximation - exact| <= error (units of its last bit), at every precision,
// on ordinary, large, near-pi/2 and hard arguments; and when the rounding test
// decides, it decides for the correctly rounded result.
TEST_P(TrigAccurate, ErrorBoundsHoldAtEveryPrecision) {
  const Function f = GetParam();
  std::mt19937_64 rng(4000 + static_cast<int>(f));
  std::vector<Ext> args = uniformSmall(rng, 300);
  for (Ext x : logUniform(rng, 300, -33, f == Function::atan ? 16383 : 62)) args.push_back(x);
  if (f != Function::atan) {
    for (Ext x : closestApproachArguments()) args.push_back(x);
  }
  for (Ext x : hardArguments(f)) args.push_back(x);
  int checked = 0;
  for (int words : {2, 4, 8, 16}) {
    for (Ext x : args) {
      const accurate::detail::Approximation a = accurate::detail::approximate(f, x, words);
      ASSERT_EQ(a.words, words);
      ASSERT_TRUE(a.m[0] >> 63) << "significand not normalised";
      ASSERT_LT(a.error, std::uint64_t{1} << 20) << name(f) << " " << bits(x);
      // The approximation exactly, and f(x) to 128 bits beyond it.
      mpz_t z;
      mpz_init(z);
      mpz_import(z, static_cast<std::size_t>(words), 1, sizeof(std::uint64_t), 0, 0, a.m.data());
      Mpfr approx(64 * words);
      mpfr_set_z(approx.v, z, MPFR_RNDN);
      mpz_clear(z);
      mpfr_mul_2si(approx.v, approx.v, a.exponent - 64 * words, MPFR_RNDN);
      if (a.negative) mpfr_neg(approx.v, approx.v, MPFR_RNDN);
      Mpfr arg(64);
      mpfr_set_ld(arg.v, x, MPFR_RNDN);
      Mpfr exact(64 * words + 128);
      apply(f, exact.v, arg.v, MPFR_RNDN);
      Mpfr diff(64 * words + 256);
      mpfr_sub(diff.v, approx.v, exact.v, MPFR_RNDN);
      mpfr_abs(diff.v, diff.v, MPFR_RNDN);
      mpfr_mul_2si(diff.v, diff.v, 64 * words - a.exponent, MPFR_RNDN);
      EXPECT_LE(mpfr_cmp_ui(diff.v, static_cast<unsigned long>(a.error)), 0)
          << name(f) << "(" << bits(x) << ") at " << words << " words: off by "
          << mpfr_get_d(diff.v, MPFR_RNDN) << " units, bound " << a.error;
      if (const auto r = accurate::detail::roundIfDecided(a)) {
        EXPECT_TRUE(sameBits(*r, reference(f, x)))
            << name(f) << "(" << bits(x) << ") decided wrongly at " << words << " words";
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000);
}

// Results within 2^-60 of a midpoint: 128 bits cannot round them, so an
// evaluation starting at 2 words retries at 4 and is then right; the
// production start at 4 words decides them at once.
TEST_P(TrigAccurate, HardCasesRetryAtTwiceTheWords) {
  const Function f = GetParam();
  const std::vector<Ext> hard = hardArguments(f);
  EXPECT_GE(hard.size(), 4u) << "the construction of hard cases found too few for " << name(f);
  int undecidedAt2 = 0;
  for (Ext x : hard) {
    if (!accurate::detail::roundIfDecided(accurate::detail::approximate(f, x, 2))) ++undecidedAt2;
    EXPECT_TRUE(accurate::detail::roundIfDecided(accurate::detail::approximate(f, x, 4)))
        << name(f) << "(" << bits(x) << ")";
  }
  std::printf("%s: %zu hard cases, %d undecided at 2 words\n", name(f), hard.size(), undecidedAt2);
  EXPECT_GE(undecidedAt2, 1);
  const accurate::RetryStats before = accurate::retryStats();
  for (Ext x : hard) {
    EXPECT_TRUE(sameBits(accurate::detail::evaluate(f, x, 2), reference(f, x)))
        << name(f) << "(" << bits(x) << ") from 2 words";
  }
  const accurate::RetryStats afterRetries = accurate::retryStats();
  EXPECT_EQ(afterRetries.retries - before.retries, static_cast<std::uint64_t>(undecidedAt2));
  expectCorrectlyRounded(f, hard);
  const accurate::RetryStats after = accurate::retryStats();
  EXPECT_EQ(after.retries, afterRetries.retries) << "256 bits decide them";
  EXPECT_EQ(after.unresolved, 0u);
}

// The evaluation started at any of its precisions gives the same results.
TEST_P(TrigAccurate, EveryStartingPrecisionGivesTheCorrectlyRoundedResult) {
  const Function f = GetParam();
  std::mt19937_64 rng(5000 + static_cast<int>(f));
  std::vector<Ext> args = uniformSmall(rng, 500);
  for (Ext x : logUniform(rng, 500, -33, f == Function::atan ? 16383 : 62)) args.push_back(x);
  for (Ext x : tinyArguments(rng)) args.push_back(x);
  for (Ext x : hardArguments(f)) args.push_back(x);
  for (int words : {2, 4, 8, 16}) {
    int mismatches = 0;
    for (Ext x : args) {
      const Ext got = accurate::detail::evaluate(f, x, words);
      if (!sameBits(got, reference(f, x)) && ++mismatches <= 10) {
        ADD_FAILURE() << name(f) << "(" << bits(x) << ") from " << words << " words: " << bits(got);
      }
    }
    EXPECT_EQ(mismatches, 0) << words << " words";
  }
}

INSTANTIATE_TEST_SUITE_P(Functions, TrigAccurate,
                         ::testing::Values(Function::sin, Function::cos, Function::tan,
                                           Function::atan),
                         functionName);

TEST(TrigAccurateSpecial, NaNInfinitiesAndTooLargeArgumentsGiveAQuietNaNAndNoFault) {
  const Ext inf = std::numeric_limits<Ext>::infinity();
  const Ext nan = std::numeric_limits<Ext>::quiet_NaN();
  for (Function f : {Function::sin, Function::cos, Function::tan}) {
    for (Ext x : {0x1p63L, -0x1p63L, 0x1p64L, 1e4000L, inf, -inf, nan}) {
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_TRUE(std::isnan(product(f, x))) << name(f) << " " << bits(x);
      EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    }
  }
  for (Ext x : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(product(Function::atan, x))) << bits(x);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  }
}

TEST(TrigAccurateSpecial, ZerosKeepTheirSignAndCosineOfZeroIsOne) {
  for (Function f : {Function::sin, Function::tan, Function::atan}) {
    EXPECT_TRUE(sameBits(product(f, 0.0L), 0.0L)) << name(f);
    EXPECT_TRUE(sameBits(product(f, -0.0L), -0.0L)) << name(f);
  }
  EXPECT_TRUE(sameBits(product(Function::cos, -0.0L), 1.0L));
  EXPECT_TRUE(sameBits(product(Function::atan, 1.0L), reference(Function::atan, 1.0L)));
}

TEST(TrigAccurateTables, TheConstantsAreTheTruncatedWordsOfMpfr) {
  const accurate::detail::Tables t = accurate::detail::tables();
  mpfr_t c;
  mpfr_init2(c, trigref::constantPrecision);
  trigref::setTwoOverPi(c);
  const std::vector<std::uint64_t> twoOverPi = trigref::fractionWords(c, 34);
  for (int i = 0; i < 34; ++i)
    EXPECT_EQ(t.twoOverPi[i], twoOverPi[static_cast<std::size_t>(i)]) << i;
  trigref::setPiOverFour(c);
  const std::vector<std::uint64_t> piOverFour = trigref::fractionWords(c, 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(t.piOverFour[i], piOverFour[static_cast<std::size_t>(i)]) << i;
  for (int j = 1; j <= 32; ++j) {
    trigref::setAtanBreakpoint(c, j);
    const std::vector<std::uint64_t> w = trigref::fractionWords(c, 16);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(t.atanBreakpoints[j - 1][i], w[static_cast<std::size_t>(i)]) << j << " " << i;
    }
  }
  mpfr_clear(c);
}

// The reduction keeps N words of f = x 2/pi - k provided f has at most 68
// leading zero bits (2/pi to 2N + 2 words; see the reduction's comment): the
// closest approach of the extended numbers from 1/2 to 2^63 to a multiple of
// pi/2, binade by binade, is 2^-68.86 quarter turns at the least.
TEST(TrigAccurateTables,
     NoExtendedArgumentComesCloserThan2ToMinus69QuarterTurnsToAMultipleOfHalfPi) {
  double closest = 0;
  int closestExponent = 0;
  for (int e = -1; e <= 62; ++e) {
    const trigref::ClosestApproach c = trigref::closestApproach(e);
    EXPECT_GT(c.log2Distance, -69.0) << "binade " << e;
    // The convergent's denominator does come that close: x = q 2^(e-63).
    Mpfr x(64);
    mpfr_set_ld(x.v, withExponent(false, e - std::countl_zero(c.q), c.q << std::countl_zero(c.q)),
                MPFR_RNDN);
    Mpfr quarter(400);
    mpfr_const_pi(quarter.v, MPFR_RNDN);
    mpfr_ui_div(quarter.v, 2, quarter.v, MPFR_RNDN);
    mpfr_mul(quarter.v, quarter.v, x.v, MPFR_RNDN);  // x 2/pi
    Mpfr nearest(400);
    mpfr_rint(nearest.v, quarter.v, MPFR_RNDN);
    mpfr_sub(quarter.v, quarter.v, nearest.v, MPFR_RNDN);
    mpfr_abs(quarter.v, quarter.v, MPFR_RNDN);
    mpfr_log2(quarter.v, quarter.v, MPFR_RNDN);
    EXPECT_NEAR(mpfr_get_d(quarter.v, MPFR_RNDN), c.log2Distance, 1e-9) << "binade " << e;
    if (c.log2Distance < closest) {
      closest = c.log2Distance;
      closestExponent = e;
    }
  }
  EXPECT_NEAR(closest, -68.86, 0.01);
  EXPECT_EQ(closestExponent, 48);
}

}  // namespace
}  // namespace gk
