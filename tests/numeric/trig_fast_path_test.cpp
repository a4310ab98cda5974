// The fast path of the trigonometric functions against MPFR: its breakpoint
// tables and constants are the exact values rounded as documented, and the
// fixed-point sine and cosine it rounds lie within the error bounds it claims,
// on arguments of every kind of reduction (none, by a few multiples of pi/2,
// by up to 2^62 of them) and of both evaluations (the small one next to a
// multiple of pi/2, the table one elsewhere).

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdio>
#include <random>

#include "numeric/trig_detail.hpp"
#include "numeric/trig_tables.hpp"

namespace gk {
namespace {

namespace tt = trig_tables;
constexpr mpfr_prec_t work = 400;

struct Mp {
  mpfr_t v;
  Mp() { mpfr_init2(v, work); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
};

void setFixed(mpfr_t out, unsigned __int128 m, int scale) {
  mpfr_set_ui(out, static_cast<unsigned long>(m >> 64), MPFR_RNDN);
  mpfr_mul_2ui(out, out, 64, MPFR_RNDN);
  mpfr_add_ui(out, out, static_cast<unsigned long>(static_cast<std::uint64_t>(m)), MPFR_RNDN);
  mpfr_div_2si(out, out, scale, MPFR_RNDN);
}

unsigned __int128 words(const std::uint64_t (&w)[2]) {
  return (static_cast<unsigned __int128>(w[0]) << 64) | w[1];
}

// |fixed - exact| in units of 2^-scale.
double distanceInUnits(unsigned __int128 fixed, const mpfr_t exact, int scale) {
  Mp a, e;
  setFixed(a.v, fixed, scale);
  mpfr_sub(e.v, a.v, exact, MPFR_RNDN);
  mpfr_mul_2si(e.v, e.v, scale, MPFR_RNDN);
  return std::fabs(mpfr_get_d(e.v, MPFR_RNDN));
}

TEST(TrigFastPathTables, FixedPointTablesAreTheRoundedExactValues) {
  Mp x, f;
  for (int i = 0; i <= 102; ++i) {
    mpfr_set_ui(x.v, i, MPFR_RNDN);
    mpfr_div_ui(x.v, x.v, 128, MPFR_RNDN);
    mpfr_sin(f.v, x.v, MPFR_RNDN);
    EXPECT_LE(distanceInUnits(words(tt::sinFixed[i]), f.v, 126), 0.5) << "sin " << i;
    mpfr_cos(f.v, x.v, MPFR_RNDN);
    EXPECT_LE(distanceInUnits(words(tt::cosFixed[i]), f.v, 126), 0.5) << "cos " << i;
  }
  mpfr_const_pi(f.v, MPFR_RNDN);
  mpfr_div_2ui(f.v, f.v, 1, MPFR_RNDN);
  EXPECT_LE(distanceInUnits(words(tt::halfPiFixed), f.v, 126), 0.5);
  // 2/pi truncated to 192 bits.
  Mp g, a;
  mpfr_ui_div(g.v, 1, f.v, MPFR_RNDN);
  const unsigned __int128 high = (static_cast<unsigned __int128>(tt::twoOverPiWords[0]) << 64) |
                                 tt::twoOverPiWords[1];
  setFixed(a.v, high, 128);
  Mp low;
  mpfr_set_ui(low.v, static_cast<unsigned long>(tt::twoOverPiWords[2]), MPFR_RNDN);
  mpfr_div_2si(low.v, low.v, 192, MPFR_RNDN);
  mpfr_add(a.v, a.v, low.v, MPFR_RNDN);
  mpfr_sub(a.v, g.v, a.v, MPFR_RNDN);
  mpfr_mul_2si(a.v, a.v, 192, MPFR_RNDN);
  EXPECT_GE(mpfr_get_d(a.v, MPFR_RNDN), 0.0);
  EXPECT_LT(mpfr_get_d(a.v, MPFR_RNDN), 1.0);
}

// The extended-format tables: hi is the rounded value, lo the rounded rest.
TEST(TrigFastPathTables, ExtendedTablesAreRoundedPairs) {
  Mp x, f, r;
  auto check = [&](const tt::Pair& p, const mpfr_t exact, const char* what, int i) {
    mpfr_t hi;
    mpfr_init2(hi, 64);
    mpfr_set(hi, exact, MPFR_RNDN);
    EXPECT_EQ(p.hi, mpfr_get_ld(hi, MPFR_RNDN)) << what << " " << i;
    mpfr_sub(r.v, exact, hi, MPFR_RNDN);
    mpfr_set(hi, r.v, MPFR_RNDN);
    EXPECT_EQ(p.lo, mpfr_get_ld(hi, MPFR_RNDN)) << what << " " << i;
    mpfr_clear(hi);
  };
  for (int j = 0; j <= 64; ++j) {
    mpfr_set_ui(x.v, j, MPFR_RNDN);
    mpfr_div_ui(x.v, x.v, 64, MPFR_RNDN);
    mpfr_atan(f.v, x.v, MPFR_RNDN);
    check(tt::atanTable[j], f.v, "atan", j);
  }
  mpfr_const_pi(f.v, MPFR_RNDN);
  mpfr_div_2ui(f.v, f.v, 1, MPFR_RNDN);
  check(tt::halfPi, f.v, "pi/2", 0);
  for (int n = 0; n < 56; ++n) EXPECT_EQ(tt::powersOfTwo[n], ldexpl(1.0L, -62 - n));
}

// The extended numbers nearest k pi/2 (the hardest reductions) and arguments of
// every size, the fixed-point results against the exact ones.
std::vector<Ext> fastPathArguments() {
  std::vector<Ext> args;
  std::mt19937_64 gen(20261222);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 100000; ++i) {
    const Ext base = static_cast<Ext>(unit(gen)) + static_cast<Ext>(unit(gen)) * 0x1p-53L;
    args.push_back(base * 8);                                  // [0, 8)
    args.push_back(ldexpl(1 + base, static_cast<int>(gen() % 96) - 33));  // 2^-33 .. 2^63
  }
  Mp halfPi, k, v;
  mpfr_const_pi(halfPi.v, MPFR_RNDN);
  mpfr_div_2ui(halfPi.v, halfPi.v, 1, MPFR_RNDN);
  for (int i = 0; i < 20000; ++i) {
    const unsigned long long m = i < 100 ? i + 1 : gen() >> (gen() % 64);
    mpfr_set_ui(k.v, m == 0 ? 1 : m, MPFR_RNDN);
    mpfr_mul(v.v, k.v, halfPi.v, MPFR_RNDN);
    const Ext near = mpfr_get_ld(v.v, MPFR_RNDN);
    if (!(near < 0x1p63L)) continue;
    args.push_back(near);
    args.push_back(nextafterl(near, 0));
    args.push_back(nextafterl(near, 0x1p63L));
  }
  args.push_back(nextafterl(0x1p63L, 0));
  args.push_back(0x1p-33L);
  return args;
}

TEST(TrigFastPath, FixedPointResultsLieWithinTheirClaimedBounds) {
  Mp x, s, c;
  int exceeded = 0;
  for (const Ext arg : fastPathArguments()) {
    const trig_detail::FixedSinCos f = trig_detail::fixedSinCos(arg);
    mpfr_set_ld(x.v, arg, MPFR_RNDN);
    mpfr_sin(s.v, x.v, MPFR_RNDN);
    mpfr_cos(c.v, x.v, MPFR_RNDN);
    const auto check = [&](const trig_detail::FixedValue& fv, mpfr_t exact, const char* what) {
      const bool negative = fv.value < 0;
      Mp e;
      mpfr_set(e.v, exact, MPFR_RNDN);
      if (negative) mpfr_neg(e.v, e.v, MPFR_RNDN);
      const unsigned __int128 m = negative ? -static_cast<unsigned __int128>(fv.value)
                                           : static_cast<unsigned __int128>(fv.value);
      const double d = distanceInUnits(m, e.v, 126);
      if (!(d <= static_cast<double>(fv.error)) && exceeded++ < 5)
        ADD_FAILURE() << what << "(" << std::hexfloat << static_cast<double>(arg) << ") off by " << d
                      << " units, bound " << static_cast<double>(fv.error);
    };
    check(f.sin, s.v, "sin");
    check(f.cos, c.v, "cos");
  }
  EXPECT_EQ(exceeded, 0);
}

}  // namespace
}  // namespace gk
