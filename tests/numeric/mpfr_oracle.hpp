#pragma once
// The exact sine, cosine, tangent and arctangent of an extended argument, rounded
// to the nearest extended number (64-bit significand, ties to even), from MPFR:
// the reference the tool's own functions (numeric/trig.hpp) are checked against.
//
// MPFR rounds correctly in its own exponent range; the extended format's range
// (normal numbers down to 2^-16382, subnormals down to 2^-16445, largest below
// 2^16384) is set around each evaluation and mpfr_subnormalize rounds a result
// below the normal range once more to the subnormal grid, so the value handed
// back by mpfr_get_ld is the correctly rounded extended result, subnormals and
// overflow included. MPFR computes with integers only: no floating-point status
// flag of the caller is touched by an evaluation.
//
// Only the mathematical functions are given here: sine, cosine and tangent of an
// argument of 2^63 or more are the exact values too (the tool's functions refuse
// such arguments; the tests check that rule on their own).

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace gk::oracle {

enum class Fn { sin, cos, tan, atan };

inline const char* name(Fn f) {
  switch (f) {
    case Fn::sin:
      return "sin";
    case Fn::cos:
      return "cos";
    case Fn::tan:
      return "tan";
    case Fn::atan:
      return "atan";
  }
  return "?";
}

inline constexpr Fn allFunctions[] = {Fn::sin, Fn::cos, Fn::tan, Fn::atan};

// MPFR's exponent e stands for the value m * 2^e with 1/2 <= m < 1: the smallest
// subnormal 2^-16445 has e = -16444, the largest finite number e = 16384.
inline constexpr mpfr_exp_t extendedEmin = -16444;
inline constexpr mpfr_exp_t extendedEmax = 16384;

// f(x) of MPFR at the precision of y (rounded as `rnd` says), returning MPFR's
// ternary value.
inline int evaluate(Fn f, mpfr_t y, const mpfr_t x, mpfr_rnd_t rnd) {
  switch (f) {
    case Fn::sin:
      return mpfr_sin(y, x, rnd);
    case Fn::cos:
      return mpfr_cos(y, x, rnd);
    case Fn::tan:
      return mpfr_tan(y, x, rnd);
    case Fn::atan:
      return mpfr_atan(y, x, rnd);
  }
  return 0;
}

// Sets MPFR's exponent range for the lifetime of the object (per thread, as
// MPFR keeps it) and puts back the one found.
class ExponentRange {
 public:
  ExponentRange(mpfr_exp_t emin, mpfr_exp_t emax) : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
  }
  ~ExponentRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  ExponentRange(const ExponentRange&) = delete;
  ExponentRange& operator=(const ExponentRange&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// f(x) rounded to nearest-even to the extended format.
inline long double correctlyRounded(Fn f, long double x) {
  struct Cells {
    mpfr_t x, y;
    Cells() {
      mpfr_init2(x, 64);
      mpfr_init2(y, 64);
    }
    ~Cells() {
      mpfr_clear(x);
      mpfr_clear(y);
    }
  };
  thread_local Cells c;
  const ExponentRange range(extendedEmin, extendedEmax);
  mpfr_set_ld(c.x, x, MPFR_RNDN);  // exact: 64 bits hold every extended number
  int t = evaluate(f, c.y, c.x, MPFR_RNDN);
  t = mpfr_check_range(c.y, t, MPFR_RNDN);
  mpfr_subnormalize(c.y, t, MPFR_RNDN);
  return mpfr_get_ld(c.y, MPFR_RNDN);
}

// How close f(x) comes to a rounding boundary of the extended format (the
// midpoint between two neighbouring extended numbers): the distance in ulps of
// the result, as -log2 (the k of "within 2^-k ulp"; a result exactly on a
// midpoint, which no transcendental value of a nonzero argument is, gives the
// precision). Computed with `precision` bits, which must exceed 64 + k by a
// margin for k to be exact. Normal results only.
inline double midpointCloseness(Fn f, long double x, mpfr_prec_t precision = 256) {
  mpfr_t ax, y, m;
  mpfr_inits2(precision, ax, y, m, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(ax, x, MPFR_RNDN);
  evaluate(f, y, ax, MPFR_RNDN);
  mpfr_abs(y, y, MPFR_RNDN);
  // y / ulp(y) = y * 2^(64 - e) for y = m * 2^e, 1/2 <= m < 1.
  const mpfr_exp_t e = mpfr_get_exp(y);
  mpfr_mul_2si(m, y, 64 - e, MPFR_RNDN);
  mpfr_frac(m, m, MPFR_RNDN);
  mpfr_sub_d(m, m, 0.5, MPFR_RNDN);
  mpfr_abs(m, m, MPFR_RNDN);
  double k = static_cast<double>(precision);
  if (!mpfr_zero_p(m)) {
    long exp2 = 0;
    const double mant = mpfr_get_d_2exp(&exp2, m, MPFR_RNDN);
    k = -(std::log2(mant) + static_cast<double>(exp2));
  }
  mpfr_clears(ax, y, m, static_cast<mpfr_ptr>(nullptr));
  return k;
}

// The 80 bits of an extended number (the padding of long double left out).
inline bool sameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}

}  // namespace gk::oracle
