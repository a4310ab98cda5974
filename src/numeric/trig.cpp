// The engine's sine, cosine, tangent and arctangent: a fast path, a rounding
// test that proves the fast result correctly rounded or hands the argument on,
// and the accurate path of numeric/trig_accurate for what the test cannot
// decide (about one sine or cosine of a conversion in 10^5, more near the zeros
// of the functions and for tiny arguments).
//
// Sine and cosine: fixed point
// ----------------------------
// Values are signed 128-bit counts of 2^-126 (a "Fix", |value| < 2), products
// are formed from 64-bit words; no floating-point operation takes part, so no
// status flag can be raised and no digit depends on the host.
//
// 1. Reduction of |x| = m 2^(e - 63) (m the 64-bit significand) by the
//    nearest multiple k of pi/2, r = |x| - k pi/2, |r| <= pi/4 (1 + 2^-60):
//    - below 0.78: r = |x| exactly (from 2^-33 on, m shifted into place);
//    - below 8: k <= 5 from the top word of 2/pi, r = |x| - k pi/2 with pi/2
//      to 2^-125: within 2k <= 10 units;
//    - below 2^63: m times 192 bits of 2/pi gives |x| 2/pi with its integer
//      part and 128 bits of fraction f (the truncation of 2/pi weighs
//      |x| 2^-192 < 2^-129 quarter turns, that of the product below 2^-128),
//      rounded to the nearest integer k; r = (f - [f >= 1/2]) pi/2 within 2
//      units. Where x lies so close to a multiple of pi/2 that r has few
//      significant bits left, the rounding test fails and the accurate path
//      decides.
// 2. Evaluation, |r| = c + t, c = i/128, |t| <= 2^-8, S = sin c and C = cos c
//    from the table (to half a unit):
//      sin|r| = S - S m + C (t - d),   cos r = C - C m - S (t - d),
//      m = 1 - cos t = t^2/2 - t^4 (1/24 - t^2/720 + t^4/8!)       dropped: < 2^-101.8
//      d = t - sin t = t^3/6 - t^5 (1/120 - t^2/5040 + t^4/9!)     dropped: < 2^-113
//    t^2, S m and C t in 128 bits; the smaller terms in 64-bit words scaled to
//    their size (v = t^2 2^79, w = t^4 2^94, the brackets in units of 2^-68
//    and 2^-70, t^3/6 and d in units of 2^-86). Error, for i >= 1: t^2 within
//    4 units, m within 2^-92, d within 2^-85 (twice its unit, the truncation of
//    t to 2^-71 weighing t^2/2 2^-71 < 2^-87, the brackets below 2^-104), the
//    128-bit products within 4 units each, C d within 2^-88 (C to 2^-62 times
//    d < 2^-26.5), r within 10 units: in all below 2^-84.4 (2^41.6 units; the
//    largest error met on 600 000 arguments is 2^40.4 units). The bound used is
//    2^44 units. The results are at least sin(1/128) > 2^-7.01 there.
//    For i = 0 (|r| < 2^-8, where the result may be small) the same series are
//    carried wholly in 128 bits, every error relative to the result: below
//    2^-90 of it (the dropped terms t^10/10! and |t|^10/11! relative) plus 64
//    units.
// 3. The quadrant k mod 4 picks +-sin r or +-cos r.
// 4. Rounding test, in integers: with the value v and its error bound e
//    (units), normalised so that its top bit is the significand's leading
//    bit, the 64 bits below the significand must lie farther than e (scaled
//    alike) from the half-way point: then every value within e of v, the exact
//    one among them, rounds to the same extended number, v rounded to nearest.
//    Otherwise (or with fewer than 72 significant bits) the accurate path
//    decides.
//
// Tangent: sin|x| / cos|x| of the two fixed-point values, in integers: a 64-bit
// reciprocal of the divisor's top word by one hardware division, the quotient
// from it, and one correction by the exact remainder (tanFromSinCos). The
// relative error is below the sum of those of the two values and 2^-120; the
// same rounding test proves the result.
//
// The multiple angles of one arc: sin 2x = 2 s c and sin 3x = 2 s (3/2 - 2 s^2)
// from the fixed-point s = sin x and c = cos x, with bounds from theirs (below).
// Each is proved correctly rounded at its exact argument or evaluated directly.
//
// Arctangent: double-extended arithmetic
// --------------------------------------
// A value is carried as hi + lo, |lo| <= ulp(hi)/2, with the error-free
//   fastTwoSum (Dekker, |a| >= |b|) and twoProd (Veltkamp's
//   split into halves of 32 bits, C = 2^32 + 1, and Dekker's product: the x87
//   has no fused multiply-add).
// For 2^-33 <= |x| < 2^66: y = |x|, or 1/|x| (hi + lo, the remainder by
// twoProd) and atan|x| = pi/2 - atan y for |x| > 1; with c = j/64 nearest y,
//   u = (y - c) / (1 + y c),   |u| <= 2^-7,   atan y = atan c + atan u,
//   atan u = u + u^3 (-1/3 + u^2/5 - ... + u^12/13),   truncation below 2^-102.
// y - c is exact and the division double-extended; the rest after the exact
// sum atan c + u.hi is below 2^-15.5 of the result and summed in plain extended
// arithmetic: relative error below 2^-77.5 for atan y, and no larger for pi/2 -
// atan y >= pi/4 >= atan y. The rounding test uses 2^-76. From 2^66 on,
// atan|x| = pi/2 - 1/|x| + ... lies within (0.463 + 2^-2) 2^-64 of the rounded
// pi/2 (pi/2 - round(pi/2) = -0.463 2^-64): the result is that rounded pi/2.
//
// Tiny arguments: for |x| < 2^-33, sin x, tan x and atan x differ from x by
// less than |x|^3/3 < 2^-66 |x|, less than a quarter of the spacing of the
// extended numbers at x (even just below a power of two): each rounds to x, the
// sign of a zero kept. cos x differs from 1 by x^2/2 < 2^-67, below the half
// spacing 2^-65 under 1: it rounds to 1.

#include "numeric/trig.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/trig_accurate.hpp"
#include "numeric/trig_detail.hpp"
#include "numeric/trig_tables.hpp"

namespace gk {

namespace {

namespace tt = trig_tables;

constexpr Ext tinyLimit = 0x1p-33L;
constexpr Ext trigArgumentLimit = 0x1p63L;
constexpr Ext atanHugeLimit = 0x1p66L;
constexpr Ext nearestIntegerShift = 0x1.8p63L;  // x + shift - shift: x to the nearest integer
constexpr Ext atanBound = 0x1p-76L;

inline Ext magnitude(Ext x) { return x < 0 ? -x : x; }
inline Ext withSign(Ext v, bool negative) { return negative ? -v : v; }

Ext invalid() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<Ext>::quiet_NaN();
}

// NaN, infinite, or beyond the range of the x87 trigonometric instructions.
inline bool refusedByTrig(Ext x) { return !(magnitude(x) < trigArgumentLimit); }

// ---------------------------------------------------------------------------
// Double-extended arithmetic.

struct DD {
  Ext hi;
  Ext lo;
};

inline DD fastTwoSum(Ext a, Ext b) {
  const Ext s = a + b;
  return {s, b - (s - a)};
}

inline void split(Ext a, Ext& hi, Ext& lo) {
  constexpr Ext c = 4294967297.0L;  // 2^32 + 1
  const Ext g = c * a;
  hi = g - (g - a);
  lo = a - hi;
}

inline DD twoProd(Ext a, Ext b) {
  const Ext p = a * b;
  Ext ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, (((ah * bh - p) + ah * bl) + al * bh) + al * bl};
}

inline DD negate(DD v) { return {-v.hi, -v.lo}; }

// n / d in double-extended arithmetic: relative error below 2^-125 beyond
// those of n and d. The reciprocal of d.hi is formed once (it does not wait for
// n); q = n.hi / d.hi within 2 ulps, the remainder n - q d exact by twoProd and
// its quotient, 2^-62 of q at most, within 2 ulps of its own.
inline DD divide(DD n, DD d) {
  const Ext reciprocal = 1 / d.hi;
  const Ext q = n.hi * reciprocal;
  const DD p = twoProd(q, d.hi);
  const Ext rem = (((n.hi - p.hi) - p.lo) + n.lo) - q * d.lo;
  return fastTwoSum(q, rem * reciprocal);
}

// The rounding test in extended arithmetic: true when every value within
// bound * |v| of v rounds to the same extended number, which is then `out`.
inline bool roundsSurely(DD v, Ext bound, Ext& out) {
  const Ext e = magnitude(v.hi) * bound;
  const Ext up = v.hi + (v.lo + e);
  const Ext down = v.hi + (v.lo - e);
  out = up;
  return up == down;
}

// ---------------------------------------------------------------------------
// Fixed point.

using u64 = std::uint64_t;
using u128 = unsigned __int128;
using Fix = __int128;

constexpr int fixBits = 126;
constexpr Fix fixOne = static_cast<Fix>(1) << fixBits;

constexpr u128 pow2(int n) { return static_cast<u128>(1) << n; }
constexpr u128 words(const u64 (&w)[2]) { return (static_cast<u128>(w[0]) << 64) | w[1]; }
constexpr u64 scaledInverse(int bits, unsigned long long n) {
  return static_cast<u64>(pow2(bits) / n);
}

// Branch-free signs: the signs met in a conversion follow no pattern a branch
// predictor could learn.
inline u128 signMask(bool negative) { return -static_cast<u128>(negative); }
inline u128 applySign(u128 v, u128 mask) { return (v ^ mask) - mask; }
inline u128 magnitudeOf(Fix a) {
  return applySign(static_cast<u128>(a), static_cast<u128>(a >> 127));
}

inline u64 mul64(u64 a, u64 b) { return static_cast<u64>((static_cast<u128>(a) * b) >> 64); }

// floor(a b / 2^shift) for a, b < 2^127, shift 126 or 128, when it fits.
template <int shift>
inline u128 mulExact(u128 a, u128 b) {
  const u64 a1 = static_cast<u64>(a >> 64), a0 = static_cast<u64>(a);
  const u64 b1 = static_cast<u64>(b >> 64), b0 = static_cast<u64>(b);
  const u128 p00 = static_cast<u128>(a0) * b0;
  const u128 p01 = static_cast<u128>(a0) * b1;
  const u128 p10 = static_cast<u128>(a1) * b0;
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  const u128 high = static_cast<u128>(a1) * b1 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
  if constexpr (shift == 128) {
    return high;
  } else {
    static_assert(shift == 126);
    return (high << 2) | (static_cast<u64>(mid) >> 62);
  }
}

// a b / 2^126 for a, b < 2^127 without the product of the low words: below
// the exact quotient by less than 4 units.
inline u128 mul3(u128 a, u128 b) {
  const u64 a1 = static_cast<u64>(a >> 64), a0 = static_cast<u64>(a);
  const u64 b1 = static_cast<u64>(b >> 64), b0 = static_cast<u64>(b);
  const u128 cross = static_cast<u128>(a1) * b0;
  const u128 cross2 = static_cast<u128>(a0) * b1;
  const u128 mid = static_cast<u128>(static_cast<u64>(cross)) + static_cast<u64>(cross2);
  const u128 high = static_cast<u128>(a1) * b1 + (cross >> 64) + (cross2 >> 64) + (mid >> 64);
  return (high << 2) | (static_cast<u64>(mid) >> 62);
}

// Signed products: `mul` within one unit, `mulFast` within four.
inline Fix mul(Fix a, Fix b) {
  const u128 m = mulExact<fixBits>(magnitudeOf(a), magnitudeOf(b));
  return static_cast<Fix>(applySign(m, static_cast<u128>((a ^ b) >> 127)));
}
inline Fix mulFast(Fix a, Fix b) {
  const u128 m = mul3(magnitudeOf(a), magnitudeOf(b));
  return static_cast<Fix>(applySign(m, static_cast<u128>((a ^ b) >> 127)));
}

// 1/n as a Fix, truncated (within one unit).
constexpr Fix inverse(unsigned long long n) { return fixOne / static_cast<Fix>(n); }

inline int leadingZeros(u128 m) {
  const u64 top = static_cast<u64>(m >> 64);
  return top != 0 ? __builtin_clzll(top) : 64 + __builtin_clzll(static_cast<u64>(m));
}

// A fixed-point value and a bound on its error, in units.
struct Approx {
  Fix value;
  u128 error;
};

// The rounding test and the conversion to the extended format, of the value
// m 2^scale (m > 0, the sign apart) known within `error` units of m: true when
// every value that close rounds to the same extended number, which is then
// `out`. False with fewer than 72 significant bits in m.
inline bool roundScaled(u128 m, u128 error, int scale, bool negative, Ext& out) {
  if (m == 0) return false;
  const int lz = leadingZeros(m);
  if (lz >= 56) return false;
  const u128 n = m << lz;
  const u64 significand = static_cast<u64>(n >> 64);
  const u64 rest = static_cast<u64>(n);
  constexpr u64 half = 0x8000000000000000u;
  const u64 above = rest - half;  // two's complement: the distance below when negative
  const u64 aboveMask = -static_cast<u64>(rest >= half);
  const u64 distance = (above ^ ~aboveMask) + (1 & ~aboveMask);
  if ((error << lz) >= distance) return false;
  // The value is significand 2^(64 - lz + scale), rounded up when the rest is
  // above the half-way point; a carry out of the significand moves to the
  // exponent.
  u64 rounded = significand + (1 & aboveMask);
  int exponent = 16383 + 63 + 64 - lz + scale;  // biased
  if (rounded == 0) [[unlikely]] {
    rounded = half;
    ++exponent;
  }
  const std::uint16_t sign = negative ? 0x8000 : 0;
  struct {
    u64 significand;
    std::uint16_t signAndExponent;
  } bits{rounded, static_cast<std::uint16_t>(exponent | sign)};
  std::memcpy(&out, &bits, 10);
  return true;
}

// The same for a Fix with its error bound.
inline bool roundFix(Approx a, Ext& out) {
  return roundScaled(magnitudeOf(a.value), a.error, -fixBits, a.value < 0, out);
}

// The parts of an extended number: |x| = significand 2^(exponent - 63).
struct Parts {
  u64 significand;
  int exponent;
};

inline Parts partsOf(Ext x) {
  struct {
    u64 significand;
    std::uint16_t signAndExponent;
  } bits{};
  std::memcpy(&bits, &x, 10);
  return {bits.significand, (bits.signAndExponent & 0x7FFF) - 16383};
}

// r = |x| - k pi/2 and k mod 4, for 2^-33 <= |x| < 2^63 (step 1 above).
struct FixReduced {
  Fix r;
  unsigned quadrant;
};

inline FixReduced reduceFix(Parts p) {
  if (p.exponent < -1 || (p.exponent == -1 && p.significand < 0xC7AE147AE147AE14u)) {
    return {static_cast<Fix>(static_cast<u128>(p.significand) << (63 + p.exponent)), 0};
  }
  if (p.exponent <= 2) {
    constexpr u128 halfPi124 = (words(tt::halfPiFixed) + 2) >> 2;
    const u64 q = static_cast<u64>((static_cast<u128>(p.significand) * tt::twoOverPiWords[0]) >> 64);
    const u64 k = ((q >> (62 - p.exponent)) + 1) >> 1;
    const u128 r124 = (static_cast<u128>(p.significand) << (61 + p.exponent)) - k * halfPi124;
    return {static_cast<Fix>(r124 << 2), static_cast<unsigned>(k & 3)};
  }
  const u64 g2 = tt::twoOverPiWords[0], g1 = tt::twoOverPiWords[1], g0 = tt::twoOverPiWords[2];
  const u128 q0 = static_cast<u128>(p.significand) * g0;
  const u128 q1 = static_cast<u128>(p.significand) * g1;
  const u128 q2 = static_cast<u128>(p.significand) * g2;
  // The product's words from the top: w3 w2 w1 (w0 is not needed).
  const u128 c1 = (q0 >> 64) + static_cast<u64>(q1);
  const u64 w1 = static_cast<u64>(c1);
  const u128 c2 = (q1 >> 64) + static_cast<u64>(q2) + (c1 >> 64);
  const u64 w2 = static_cast<u64>(c2);
  const u64 w3 = static_cast<u64>((q2 >> 64) + (c2 >> 64));
  // |x| 2/pi = (w3 w2 w1 ...) 2^(exponent - 255): shifted left by s, the
  // integer part is above the top word.
  const int s = p.exponent + 1;  // 4 .. 63
  const u64 k = w3 >> (64 - s);
  const u64 f1 = (w3 << s) | ((w2 >> 1) >> (63 - s));
  const u64 f0 = (w2 << s) | ((w1 >> 1) >> (63 - s));
  const u128 f = (static_cast<u128>(f1) << 64) | f0;  // fraction 2^128
  const bool up = (f1 >> 63) != 0;
  const u128 upMask = signMask(up);
  const u128 magnitude = applySign(f, upMask);  // |fraction - up| 2^128, at most 2^127
  const u128 r = mulExact<128>(magnitude, words(tt::halfPiFixed));
  return {static_cast<Fix>(applySign(r, upMask)), static_cast<unsigned>((k + up) & 3)};
}

constexpr u128 tableError = pow2(44);  // 2^-82: four times the bound argued above

struct FixSinCos {
  Fix sin;  // sin r
  Fix cos;  // cos r
  u128 error;
};

// |r| < 2^-8: sin r = r - d(r), cos r = 1 - m(r), every product in 128 bits.
inline FixSinCos sinCosSmall(bool negative, u128 t) {
  const Fix t2 = static_cast<Fix>(mulExact<fixBits>(t, t));
  const Fix t4 = mul(t2, t2);
  constexpr Fix i6 = inverse(6), i24 = inverse(24), i120 = inverse(120), i720 = inverse(720),
                i5040 = inverse(5040), i40320 = inverse(40320), i362880 = inverse(362880);
  const Fix T = static_cast<Fix>(t);
  const Fix cosR = (fixOne - (t2 >> 1)) + mul(t4, (i24 - mul(t2, i720)) + mul(t4, i40320));
  const Fix sinR = T + mul(T, mul(t2, (-i6 + mul(t2, i120)) + mul(t4, -i5040 + mul(t2, i362880))));
  const u128 error = (static_cast<u128>(sinR) >> 90) + 64;
  return {static_cast<Fix>(applySign(static_cast<u128>(sinR), signMask(negative))), cosR, error};
}

// The table evaluation (step 2 above); with `wantSin` or `wantCos` false the
// compiler leaves that part out.
template <bool wantSin, bool wantCos>
[[gnu::always_inline]] inline FixSinCos sinCosFix(Fix r) {
  const bool negative = r < 0;
  const u128 a = magnitudeOf(r);
  constexpr int stepShift = fixBits - 7;  // units of 1/128
  const int i = static_cast<int>((a + pow2(stepShift - 1)) >> stepShift);
  if (i == 0) [[unlikely]]
    return sinCosSmall(negative, a);
  const u128 c = static_cast<u128>(i) << stepShift;
  const u128 tMask = static_cast<u128>(static_cast<Fix>(a - c) >> 127);
  const u128 t = applySign(a - c, tMask);  // |t| <= 2^118 units

  const u128 t2 = mul3(t, t);
  const u64 v = static_cast<u64>(t2 >> 47);  // t^2 2^79
  const u64 w = mul64(v, v);                 // t^4 2^94
  const u64 pc = (scaledInverse(68, 24) - mul64(v, scaledInverse(53, 720))) +
                 mul64(w, scaledInverse(38, 40320));
  const u128 m = (t2 >> 1) - ((static_cast<u128>(w) * pc) >> 36);
  const u64 th = static_cast<u64>(t >> 55);  // |t| 2^71
  const u64 ps = (scaledInverse(70, 120) - mul64(v, scaledInverse(55, 5040))) +
                 mul64(w, scaledInverse(40, 362880));
  const u64 d = mul64(mul64(th, v), scaledInverse(64, 6)) - (mul64(mul64(th, w), ps) >> 21);

  FixSinCos out{0, 0, tableError};
  // t > 0: sin = S - S m + (C t - C d), cos = C - C m - (S t - S d); t < 0 flips
  // the brackets.
  if constexpr (wantSin) {
    const u128 S = words(tt::sinFixed[i]);
    const u128 C = words(tt::cosFixed[i]);
    const u128 cd = (static_cast<u128>(tt::cosFixed[i][0]) * d) >> 22;
    const u128 sinA = (S - mul3(S, m)) + applySign(mul3(C, t) - cd, tMask);
    out.sin = static_cast<Fix>(applySign(sinA, signMask(negative)));
  }
  if constexpr (wantCos) {
    const u128 S = words(tt::sinFixed[i]);
    const u128 C = words(tt::cosFixed[i]);
    const u128 sd = (static_cast<u128>(tt::sinFixed[i][0]) * d) >> 22;
    out.cos = static_cast<Fix>((C - mul3(C, m)) - applySign(mul3(S, t) - sd, tMask));
  }
  return out;
}

// sin |x| and cos |x| with their error bounds, for 2^-33 <= |x| < 2^63.
struct SinCosApprox {
  Approx sin;
  Approx cos;
};

[[gnu::always_inline]] inline SinCosApprox sinCosOfMagnitude(Ext x) {
  const FixReduced red = reduceFix(partsOf(x));
  const FixSinCos sc = sinCosFix<true, true>(red.r);
  Fix s = sc.sin, c = sc.cos;
  switch (red.quadrant) {
    case 0: break;
    case 1: s = sc.cos; c = -sc.sin; break;
    case 2: s = -sc.sin; c = -sc.cos; break;
    default: s = -sc.cos; c = sc.sin; break;
  }
  return {{s, sc.error}, {c, sc.error}};
}

// One of sin |x| (wantSine) and cos |x|: sin r or cos r as the quadrant asks.
template <bool wantSine>
[[gnu::always_inline]] inline Approx oneOfMagnitude(Ext x) {
  const FixReduced red = reduceFix(partsOf(x));
  const bool useSinOfR = ((red.quadrant & 1) == 0) == wantSine;
  // sin|x| = sin r, cos r, -sin r, -cos r; cos|x| = cos r, -sin r, -cos r, sin r.
  const bool negative = wantSine ? (red.quadrant & 2) != 0 : ((red.quadrant + 1) & 2) != 0;
  Approx out{};
  if (useSinOfR) {
    const FixSinCos sc = sinCosFix<true, false>(red.r);
    out = {sc.sin, sc.error};
  } else {
    const FixSinCos sc = sinCosFix<false, true>(red.r);
    out = {sc.cos, sc.error};
  }
  out.value = static_cast<Fix>(applySign(static_cast<u128>(out.value), signMask(negative)));
  return out;
}

// floor((hi 2^64 + lo) / d), for hi < d.
inline u64 divideWords(u64 hi, u64 lo, u64 d) {
  u64 quotient, remainder;
  __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  return quotient;
}

// tan |x| = s / c from the fixed-point sine and cosine, in integers. With S and
// C the magnitudes shifted left by ls and lc so that bit 127 is set, s/c =
// (S/C) 2^(lc - ls) and Q ~ 2^126 S/C lies in (2^125, 2^127):
//   R = floor((2^127 - 1) / (C >> 64)), 2^127/C within 2^-62 of itself;
//   Q0 = (S R) / 2^65, within 2^-61 of Q (2^66 units);
//   the remainder 2^126 S - Q0 C, exact in 256 bits, and below 2^194;
//   Q = Q0 + (remainder / 2^70) R / 2^121: within 2^-62 of 2^66 units of the
//   correction (16) and the truncations (4) of the exact quotient.
// The errors e of s and c (units of 2^-126, relative at most e 2^(l - 127))
// add e 2^ls + e 2^lc to Q's. Both must keep 88 significant bits at least.
inline bool tanFromSinCos(const SinCosApprox& sc, Ext& out) {
  const u128 ms = magnitudeOf(sc.sin.value), mc = magnitudeOf(sc.cos.value);
  if (ms == 0 || mc == 0) return false;
  const int ls = leadingZeros(ms), lc = leadingZeros(mc);
  if (ls > 40 || lc > 40) return false;
  const u128 S = ms << ls, C = mc << lc;
  const u64 Ch = static_cast<u64>(C >> 64);
  const u64 R = divideWords(0x7FFFFFFFFFFFFFFFu, ~static_cast<u64>(0), Ch);
  // S R / 2^65: S = S1 2^64 + S0.
  const u128 s1r = static_cast<u128>(static_cast<u64>(S >> 64)) * R;
  const u128 s0r = static_cast<u128>(static_cast<u64>(S)) * R;
  const u128 q0 = (s1r >> 1) + (s0r >> 65);
  // 2^126 S - q0 C in 256 bits (high and low halves), as a signed difference.
  const u64 q1w = static_cast<u64>(q0 >> 64), q0w = static_cast<u64>(q0);
  const u64 c1w = static_cast<u64>(C >> 64), c0w = static_cast<u64>(C);
  const u128 p00 = static_cast<u128>(q0w) * c0w, p01 = static_cast<u128>(q0w) * c1w,
             p10 = static_cast<u128>(q1w) * c0w, p11 = static_cast<u128>(q1w) * c1w;
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  const u128 productHigh = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
  const u128 productLow = (mid << 64) | static_cast<u64>(p00);
  const u128 targetHigh = S >> 2, targetLow = S << 126;
  const u128 differenceLow = targetLow - productLow;
  const u128 differenceHigh = targetHigh - productHigh - (targetLow < productLow);
  // The difference / 2^70, signed, at most 2^124 in magnitude.
  const Fix reduced = static_cast<Fix>((differenceHigh << 58) | (differenceLow >> 70));
  const u128 rm = magnitudeOf(reduced);
  const u128 correction = ((static_cast<u128>(static_cast<u64>(rm >> 64)) * R) >> 57) +
                          ((static_cast<u128>(static_cast<u64>(rm)) * R) >> 121);  // rm R / 2^121
  const u128 q = reduced < 0 ? q0 - correction : q0 + correction;
  const u128 error = (sc.sin.error << ls) + (sc.cos.error << lc) + 32;
  return roundScaled(q, error, lc - ls - 126, (sc.sin.value < 0) != (sc.cos.value < 0), out);
}

}  // namespace

trig_detail::FixedSinCos trig_detail::fixedSinCos(Ext x) {
  const SinCosApprox sc = sinCosOfMagnitude(magnitude(x));
  return {{sc.sin.value, sc.sin.error}, {sc.cos.value, sc.cos.error}};
}

Ext sinExt(Ext x) {
  if (refusedByTrig(x)) return invalid();
  const Ext ax = magnitude(x);
  if (ax < tinyLimit) return x;
  Ext out;
  if (!roundFix(oneOfMagnitude<true>(ax), out)) out = accurate::sin(ax);
  return withSign(out, x < 0);
}

Ext cosExt(Ext x) {
  if (refusedByTrig(x)) return invalid();
  const Ext ax = magnitude(x);
  if (ax < tinyLimit) return 1;
  Ext out;
  if (!roundFix(oneOfMagnitude<false>(ax), out)) out = accurate::cos(ax);
  return out;
}

Ext tanExt(Ext x) {
  if (refusedByTrig(x)) return invalid();
  const Ext ax = magnitude(x);
  if (ax < tinyLimit) return x;
  Ext out;
  if (!tanFromSinCos(sinCosOfMagnitude(ax), out)) out = accurate::tan(ax);
  return withSign(out, x < 0);
}

SinCosTan sinCosTanExt(Ext x) {
  const Ext ax = magnitude(x);
  if (refusedByTrig(x) || ax < tinyLimit) return {sinExt(x), cosExt(x), tanExt(x)};
  const SinCosApprox sc = sinCosOfMagnitude(ax);
  const bool negative = x < 0;
  SinCosTan out{};
  if (!roundFix(sc.sin, out.sin)) out.sin = accurate::sin(ax);
  if (!roundFix(sc.cos, out.cos)) out.cos = accurate::cos(ax);
  if (!tanFromSinCos(sc, out.tan)) out.tan = accurate::tan(ax);
  out.sin = withSign(out.sin, negative);
  out.tan = withSign(out.tan, negative);
  return out;
}

SinCos sinCosExt(Ext x) {
  const Ext ax = magnitude(x);
  if (refusedByTrig(x) || ax < tinyLimit) return {sinExt(x), cosExt(x)};
  const SinCosApprox sc = sinCosOfMagnitude(ax);
  SinCos out{};
  if (!roundFix(sc.sin, out.sin)) out.sin = accurate::sin(ax);
  if (!roundFix(sc.cos, out.cos)) out.cos = accurate::cos(ax);
  out.sin = withSign(out.sin, x < 0);
  return out;
}

MultipleSines multipleSinesExt(Ext x) {
  const Ext ax = magnitude(x);
  if (x != x || !(ax < trigArgumentLimit / 3) || ax < tinyLimit)
    return {sinExt(x), sinExt(x * 2), sinExt(x * 3)};
  const SinCosApprox sc = sinCosOfMagnitude(ax);
  const Fix s = sc.sin.value, c = sc.cos.value;
  const u128 e = sc.sin.error;
  const bool negative = x < 0;
  MultipleSines out{};
  if (!roundFix(sc.sin, out.sin1)) out.sin1 = accurate::sin(ax);

  // sin 2x = 2 s c, with the error e of both factors: below 2 (|c| + |s|) e + 8
  // units <= 2.83 e + 8 units.
  const Fix twice = 2 * mulFast(s, c);
  if (!roundFix({twice, 3 * e + 8}, out.sin2)) out.sin2 = sinExt(ax * 2);

  // sin 3x = 2 s (3/2 - 2 s^2): the error of s enters through 2 s w (|w| <=
  // 3/2) and 8 s^3, besides the products' own: below 11 e + 32 units. Where
  // that is too large for a small result, the direct evaluation decides.
  const Fix w = (fixOne + (fixOne >> 1)) - 2 * mulFast(s, s);
  const Fix thrice = 2 * mulFast(s, w);
  if (!roundFix({thrice, 11 * e + 32}, out.sin3)) out.sin3 = sinExt(ax * 3);
  out.sin1 = withSign(out.sin1, negative);
  out.sin2 = withSign(out.sin2, negative);
  out.sin3 = withSign(out.sin3, negative);
  return out;
}

Ext atanExt(Ext x) {
  if (x != x) return invalid();
  const Ext ax = magnitude(x);
  const bool negative = x < 0;
  if (ax < tinyLimit) return x;
  if (!(ax < atanHugeLimit)) return negative ? -tt::halfPi.hi : tt::halfPi.hi;

  const bool inverted = ax > 1;
  DD y{ax, 0};
  if (inverted) {
    const Ext q = 1 / ax;
    const DD p = twoProd(q, ax);
    y = {q, ((1 - p.hi) - p.lo) / ax};
  }
  const Ext steps = (y.hi * tt::atanSteps + nearestIntegerShift) - nearestIntegerShift;
  const int j = static_cast<int>(static_cast<double>(steps));
  const Ext c = steps * (1.0L / tt::atanSteps);
  DD u{y.hi, y.lo};
  if (j != 0) {
    const DD num = fastTwoSum(y.hi - c, y.lo);
    const DD yc = twoProd(y.hi, c);
    const DD den0 = fastTwoSum(1.0L, yc.hi);
    const DD den = fastTwoSum(den0.hi, den0.lo + (yc.lo + y.lo * c));
    u = divide(num, den);
  }
  const Ext u2 = u.hi * u.hi;
  constexpr Ext a3 = -1.0L / 3, a5 = 1.0L / 5, a7 = -1.0L / 7, a9 = 1.0L / 9, a11 = -1.0L / 11,
                a13 = 1.0L / 13;
  const Ext tail = (u.hi * u2) * (a3 + u2 * (a5 + u2 * (a7 + u2 * (a9 + u2 * (a11 + u2 * a13)))));
  const tt::Pair& A = tt::atanTable[j];
  const DD head = fastTwoSum(A.hi, u.hi);
  DD v = fastTwoSum(head.hi, tail + ((head.lo + u.lo) + A.lo));
  if (inverted) {
    const DD d = fastTwoSum(tt::halfPi.hi, -v.hi);
    v = fastTwoSum(d.hi, (d.lo - v.lo) + tt::halfPi.lo);
  }
  Ext out;
  if (!roundsSurely(v, atanBound, out)) out = accurate::atan(ax);
  return negative ? -out : out;
}

}  // namespace gk
