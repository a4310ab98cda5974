#pragma once
// MPFR and GMP computations shared by the generator of the constant tables of
// numeric/trig_accurate.cpp (tests/numeric/gen/gen_trig_constants.cpp) and its
// tests: the words of the constants, and the closest approach of an extended
// number to a multiple of pi/2 in each binade, from the continued fraction of
// 2/pi scaled to the binade.

#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <vector>

namespace gk::trigref {

// Working precision of the constants: well above the 34 words of 2/pi.
inline constexpr mpfr_prec_t constantPrecision = 4096;

// The first `count` words of the fraction of c, 64 bits to a word, the most
// significant first, truncated: the words of floor(frac(c) * 2^(64 count)).
inline std::vector<std::uint64_t> fractionWords(const mpfr_t c, int count) {
  mpfr_t t;
  mpfr_init2(t, constantPrecision);
  mpfr_frac(t, c, MPFR_RNDZ);
  mpfr_mul_2ui(t, t, 64ul * static_cast<unsigned long>(count), MPFR_RNDZ);
  mpz_t z;
  mpz_init(z);
  mpfr_get_z(z, t, MPFR_RNDZ);
  std::vector<std::uint64_t> words(static_cast<std::size_t>(count));
  for (int i = count - 1; i >= 0; --i) {
    words[static_cast<std::size_t>(i)] = mpz_getlimbn(z, 0);  // GMP limbs are 64-bit here
    mpz_tdiv_q_2exp(z, z, 64);
  }
  mpz_clear(z);
  mpfr_clear(t);
  return words;
}

inline void setTwoOverPi(mpfr_t out) {
  mpfr_const_pi(out, MPFR_RNDN);
  mpfr_ui_div(out, 2, out, MPFR_RNDN);
}

inline void setPiOverFour(mpfr_t out) {
  mpfr_const_pi(out, MPFR_RNDN);
  mpfr_div_2ui(out, out, 2, MPFR_RNDN);
}

// atan(j/32).
inline void setAtanBreakpoint(mpfr_t out, int j) {
  mpfr_set_si(out, j, MPFR_RNDN);
  mpfr_div_2ui(out, out, 5, MPFR_RNDN);
  mpfr_atan(out, out, MPFR_RNDN);
}

// The extended numbers x = m 2^(e-63) of one binade [2^e, 2^(e+1)) have
// x (2/pi) = m a with a = 2^(e-62)/pi. Among the positive integers below 2^64,
// none comes closer to an integer multiple of 1/a than the denominator q of
// the last convergent of a below 2^64 (best approximations of continued
// fractions: |m a - p| >= |q a - p'| for every 0 < m < q', the next
// denominator, here >= 2^64). So |x - k pi/2| >= distance pi/2 for every x of
// the binade and every integer k, with distance = |q a - p|.
struct ClosestApproach {
  int exponent = 0;         // e of the binade
  std::uint64_t q = 0;      // the convergent's denominator: q 2^(e-63) comes that close
  double log2Distance = 0;  // log2 |q a - p|, in quarter turns
};

inline ClosestApproach closestApproach(int e) {
  constexpr mpfr_prec_t prec = 3000;
  constexpr unsigned long scaleBits = 2600;
  mpfr_t a, t;
  mpfr_inits2(prec, a, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_ui_div(a, 1, a, MPFR_RNDN);
  if (e >= 62) {
    mpfr_mul_2ui(a, a, static_cast<unsigned long>(e - 62), MPFR_RNDN);
  } else {
    mpfr_div_2ui(a, a, static_cast<unsigned long>(62 - e), MPFR_RNDN);
  }
  // The continued fraction of the rational floor(a 2^2600) / 2^2600: its
  // convergents with denominators below 2^64 are those of a.
  mpz_t num, den, r, quot, p0, p1, q0, q1, tmp, limit;
  mpz_inits(num, den, r, quot, p0, p1, q0, q1, tmp, limit, static_cast<mpz_ptr>(nullptr));
  mpfr_mul_2ui(t, a, scaleBits, MPFR_RNDN);
  mpfr_get_z(num, t, MPFR_RNDD);
  mpz_set_ui(den, 1);
  mpz_mul_2exp(den, den, scaleBits);
  mpz_set_ui(limit, 1);
  mpz_mul_2exp(limit, limit, 64);
  mpz_set_ui(p0, 1);  // p_{-1}, q_{-1}
  mpz_set_ui(q0, 0);
  mpz_fdiv_qr(quot, r, num, den);
  mpz_set(p1, quot);  // p_0, q_0
  mpz_set_ui(q1, 1);
  while (mpz_sgn(r) != 0) {
    mpz_set(num, den);
    mpz_set(den, r);
    mpz_fdiv_qr(quot, r, num, den);
    mpz_mul(tmp, quot, q1);
    mpz_add(tmp, tmp, q0);
    if (mpz_cmp(tmp, limit) >= 0) break;
    mpz_set(q0, q1);
    mpz_set(q1, tmp);
    mpz_mul(tmp, quot, p1);
    mpz_add(tmp, tmp, p0);
    mpz_set(p0, p1);
    mpz_set(p1, tmp);
  }
  ClosestApproach c;
  c.exponent = e;
  c.q = mpz_getlimbn(q1, 0);
  mpfr_mul_z(t, a, q1, MPFR_RNDN);
  mpfr_sub_z(t, t, p1, MPFR_RNDN);
  mpfr_abs(t, t, MPFR_RNDN);
  mpfr_log2(t, t, MPFR_RNDN);
  c.log2Distance = mpfr_get_d(t, MPFR_RNDN);
  mpz_clears(num, den, r, quot, p0, p1, q0, q1, tmp, limit, static_cast<mpz_ptr>(nullptr));
  mpfr_clears(a, t, static_cast<mpfr_ptr>(nullptr));
  return c;
}

}  // namespace gk::trigref
