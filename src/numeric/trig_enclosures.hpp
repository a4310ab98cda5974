#pragma once
// Enclosures of sin x, sin 2x and sin 3x, and of sin x, cos x and tan x
// (numeric/trig.hpp), for a caller that can decide its own results without the
// correctly rounded functions.
//
// Why this is enough for the meridian arc
// ----------------------------------------
// The arc is ((p k1 - s1 k2 / 2) + s2 k3 / 4) - s3 k4 / 6 times a positive factor,
// every operation rounded to the extended format and the product to double. With
// k2, k3, k4 >= 0 each operation, and so the whole chain, is monotone in each
// sine (rounding to nearest never reverses an order): the stored arc of the
// correctly rounded sines lies between the arcs evaluated at the two ends of
// their enclosures. When both ends give the same double, that double is the arc,
// bit for bit, whatever the sines are inside. The sines weigh at most
// k2 / 2 < 2^-8 in the arc, so enclosures of width 2^-58 move it by much less
// than the spacing of the doubles: the ends differ only when the arc lies next
// to a rounding boundary of the double or of one of the extended steps (about
// one arc of a conversion in 10^4), and the caller then takes the correctly
// rounded sines.
//
// And for the projections
// -----------------------
// Each quantity the inverse and the forward projection store from the sine,
// cosine and tangent of a latitude (t, eta, n, l1, l3, l5; t, eta, n, c1 to c5)
// is a chain of rounded operations on one of them, or on the sine and the
// cosine, monotone over their enclosures when the sine's lies on one side of 0
// and the cosine's above 0 (decidedAtEnds, decidedAtCorners below): the same
// double at both ends (or corners) is the stored quantity. The enclosures are
// narrower than the doubles' spacing by 2^-7 or so: each quantity is left open
// about once in 100, and the projection then takes the correctly rounded
// functions (src/geodesy/inverse.cpp, forward.cpp).
//
// The evaluation, in extended arithmetic (|x| < 4, x a double)
// ----------------------------------------------------------
// 1. k = x 2/pi rounded to an integer in double arithmetic (|k| <= 3; any
//    integer that close will do), r = (x - k P1) - k P2 with P1 = pi/2 to 32
//    fraction bits and P2 = pi/2 - P1 to 64 bits (|pi/2 - P1 - P2| < 2^-103).
//    k P1 is exact; x - k P1 is exact (both are multiples of 2^-53 when k != 0,
//    |x| >= 0.78 then, and the difference is below 1); k P2 is exact for k = 1,
//    2 and within 2^-97 for 3; the last subtraction rounds by at most 2^-65
//    (|r| < 1). In all r is within 2^-64.9 of x - k pi/2, and |r| <= pi/4 +
//    2^-50 < 0.7855.
// 2. sin r = r + r z S(z), S(z) = a3 + z a5 + ... + z^8 a19, and cos r = 1 +
//    z C(z), C(z) = b2 + z b4 + ... + z^9 b20, z = r^2, with a_n and b_n the
//    Taylor coefficients rounded to extended (a3, a5, b2 to b6: relative error
//    2^-65 each) or to double (the rest: 2^-53, weighing below 2^-67.9 in sin r
//    and 2^-71 in cos r, within the sums below).
//    Dropped: r^21/21! < 2^-72.8 and r^22/22! < 2^-77. The brackets are summed
//    by pairs of terms (Estrin's scheme, for a shorter chain of dependent
//    operations). Each is dominated by its first coefficient: the rest is below
//    0.62/20 of a3 and 0.62/12 of b2, and each piece's own error is relative to
//    its size, so the relative error of S and C is within 4 roundings (4 2^-64)
//    and that of r z S or z C within 7: at most 7 2^-64 of r^3/6 < 0.081 (sin)
//    or of z/2 < 0.31 (cos), 2.2 units of 2^-64. The final addition rounds by
//    2^-65 at most (results below 1), and the error of r moves either result by
//    no more than itself (2^-64.9). Sum: below 4 units of 2^-64 for each of
//    sin r and cos r. Bound used: E = 2^-60.
// 3. The quadrant k mod 4 makes s = sin x and c = cos x from +-sin r, +-cos r.
// 4. sin 2x = 2 (s c): |s c - sin x cos x| <= 2E + E^2, the product rounds by
//    2^-65: error below 5E. sin 3x = s (3 - 4 s^2): s^2 within 2.01E + 2^-65,
//    3 - 4 s^2 within 8.04E + 2^-62 (its own rounding 2^-63, |.| <= 3), the
//    product within 3E + (1 + E)(8.04E + 2^-62) + 2^-64 < 12E.
// 5. Enclosure: [v - D, v + D] with D = 2E, 6E and 13E. The correctly rounded
//    sine is within half a unit of its exact value (at most 2^-64 at |sine| <= 1)
//    and v - D, v + D round by at most 2^-64 (|.| < 2): D >= bound + 2^-63
//    keeps the rounded sine inside.
// 6. For |x| < 1.5 (so |c| > 0.07): s and c within E' = 6 2^-64 (1.5 times the
//    4 units of step 2), and t = s / c, with
//      |s/c - sin x / cos x| <= E' (|s| + |c| + 2E') / (|c| (|c| - E'))
//                            <= E' (|s| + |c| + 2E') (1 + t^2) (1 + 2^-55),
//    as 1/cos^2 x = 1 + tan^2 x and |c| > 0.07 >> E'; the quotient's own
//    rounding and the roundings of the bound (a few 2^-64 of it) are covered by
//    the factor 1 + 2^-20 and the term of step 7.
// 7. Enclosures: [v - D, v + D] with D = E' + 2^-63 for s and c, and the bound
//    of t plus |t| 2^-62 for t (half a unit of the rounded tangent, the rounding
//    of t and of t +- D, each at most |t| 2^-64).
// 8. A chain of nearby arguments (the footpoint iteration's latitudes, then the
//    forward projection's, each close to the one before) need not start over:
//    with s and c the values at x0, both within e of sin x0 and cos x0, and
//    d = x - x0, |d| <= 2^-6,
//      sin x = s + ((s m) + (c q)),   cos x = c + ((c m) - (s q)),
//    q = d + (d d2) ((a3 + d2 a5) + d4 a7) for sin d and m = d2 ((b2 + d2 b4) +
//    d4 (b6 + d2 b8)) for cos d - 1, d2 = d^2, d4 = d2^2 (the brackets by pairs
//    of terms: a shorter chain than Horner's, on the footpoint iteration's
//    path). d is exact when |x|, |x0| >= 2^-10 and |x|, |x0| < 4 (both
//    multiples of 2^-62, their difference below 2^-6 holds 56 bits). Dropped:
//    d^9/9! < 2^-72 and d^10/10! < 2^-81; q's correction (below 2^-20.5) is
//    within 6 roundings of its size (d2, d d2, a3 and the two sums of its
//    bracket, the product; the d2 and d4 terms weigh below 2^-12 in it), 2^-82,
//    and q's own rounding is 2^-71 (|q| < 2^-6): q within 2^-70.4 of sin d.
//    |m| <= 2^-13 within 8 of its roundings (5 for the b2 term that dominates
//    it, d2, d2 b4 and b4 where they weigh 2^-12), 2^-74, of cos d - 1. Then
//    s m rounds by 2^-78, c q by 2^-71, their sum by 2^-70, the last sum by
//    2^-64 (|.| < 2).
//    The errors of s and c move the result by e (1 + |cos d - 1|) + e |sin d|
//    <= e (1 + 2^-5.9), those of m and q by (1 + e) (2^-74 + 2^-70.4). In all,
//    the new values are within e (1 + 2^-5.9) + 1.04 units of 2^-64 (the same
//    for the cosine). From step 2's 4 units: after k such steps within
//    4 + 1.31 k units while that is below 16 (e <= 16 units adds at most 1.31
//    units a step): eight steps stay within 14.5 units, below E, so that steps
//    4 and 5 hold as they stand; one step stays within 4 (1 + 2^-5.9) + 1.04 <
//    5.2 units, below E', so that steps 6 and 7 do.
// tests/numeric/trig_enclosure_test.cpp checks the bounds E, 5E, 12E, E' and
// that of the tangent against MPFR, and the enclosures against multipleSinesExt
// and sinCosTanExt, also along chains of nearby arguments.

#include <bit>
#include <cmath>
#include <cstdint>

#include "numeric/extended.hpp"

namespace gk {

// Enclosures of the members of multipleSinesExt(x) (numeric/trig.hpp) from a
// cheap evaluation, for a caller whose own result changes with a sine only
// monotonically and by far less than the sine's last bit (the meridian arc): when
// `valid`, each member of multipleSinesExt(x) lies in [low, high] of its
// enclosure. Valid for every double x with |x| < 4; `valid` is false otherwise.
// Only +, -, * of the extended format, no status flag beyond inexact. Inline: the
// caller's chain of dependent operations goes on in registers.
struct SineEnclosure {
  Ext low;
  Ext high;
};
struct MultipleSineEnclosures {
  SineEnclosure sin1;
  SineEnclosure sin2;
  SineEnclosure sin3;
  bool valid;
};

namespace enclosures {

inline constexpr Ext halfPiHigh = 0x1.921fb544p0L;         // pi/2 to 32 fraction bits
inline constexpr Ext halfPiLow = 0x85a308d313198a2ep-97L;  // pi/2 - halfPiHigh to 64 bits
inline constexpr Ext enclosureUnit = 0x1p-60L;             // E
inline constexpr Ext sinCosUnit = 0x1.8p-62L;              // E' = 6 2^-64

inline constexpr Ext factorial(int n) {
  return n <= 1 ? 1.0L : n * factorial(n - 1);
}
// The first coefficients in extended, the others as doubles (an operand of the
// x87 multiplication from memory; their relative error 2^-53 weighs below 2^-67.9
// in sin r and 2^-71 in cos r).
inline constexpr Ext a3 = -1 / factorial(3), a5 = 1 / factorial(5);
inline constexpr double a7 = static_cast<double>(-1 / factorial(7)),
                        a9 = static_cast<double>(1 / factorial(9)),
                        a11 = static_cast<double>(-1 / factorial(11)),
                        a13 = static_cast<double>(1 / factorial(13)),
                        a15 = static_cast<double>(-1 / factorial(15)),
                        a17 = static_cast<double>(1 / factorial(17)),
                        a19 = static_cast<double>(-1 / factorial(19));
inline constexpr Ext b2 = -1 / factorial(2), b4 = 1 / factorial(4), b6 = -1 / factorial(6);
inline constexpr double b8 = static_cast<double>(1 / factorial(8)),
                        b10 = static_cast<double>(-1 / factorial(10)),
                        b12 = static_cast<double>(1 / factorial(12)),
                        b14 = static_cast<double>(-1 / factorial(14)),
                        b16 = static_cast<double>(1 / factorial(16)),
                        b18 = static_cast<double>(-1 / factorial(18)),
                        b20 = static_cast<double>(1 / factorial(20));

// sin x, sin 2x and sin 3x and the bounds on their errors, for |x| < 4 (steps 1
// to 4).
struct MultipleSineValues {
  Ext sin1;
  Ext sin2;
  Ext sin3;
  Ext bound1;
  Ext bound2;
  Ext bound3;
};

// sin x and cos x within sinCosUnit each (steps 1 to 3), for |x| < 4.
struct SinCosValues {
  Ext sin;
  Ext cos;
};

[[gnu::always_inline]] inline SinCosValues sinCosValues(double x) {
  // Step 1. k in double arithmetic (x 2/pi to the nearest integer: any integer
  // that close will do), exact as an extended number.
  // The sum's last two bits are k mod 4, also where x is no number (there a
  // conversion of k to an integer would not be defined).
  const double shifted = x * 0x1.45f306dc9c883p-1 + 0x1.8p52;
  const double kd = shifted - 0x1.8p52;
  const unsigned quadrant = static_cast<unsigned>(std::bit_cast<std::uint64_t>(shifted) & 3);
  const Ext k = kd;
  const Ext r = (static_cast<Ext>(x) - k * halfPiHigh) - k * halfPiLow;
  // Step 2, the brackets by pairs of terms (Estrin's scheme: a shorter chain of
  // dependent operations than Horner's, the same bound, as each bracket is
  // dominated by its first coefficient).
  const Ext z = r * r;
  const Ext z2 = z * z;
  const Ext z4 = z2 * z2;
  const Ext z8 = z4 * z4;
  const Ext sinTail = ((a3 + z * a5) + z2 * (a7 + z * a9)) +
                      z4 * ((a11 + z * a13) + z2 * (a15 + z * a17)) + z8 * a19;
  const Ext cosTail = ((b2 + z * b4) + z2 * (b6 + z * b8)) +
                      z4 * ((b10 + z * b12) + z2 * (b14 + z * b16)) + z8 * (b18 + z * b20);
  const Ext sinR = r + (r * z) * sinTail;
  const Ext cosR = 1 + z * cosTail;
  // Step 3.
  Ext s, c;
  switch (quadrant) {
    case 0:
      s = sinR;
      c = cosR;
      break;
    case 1:
      s = cosR;
      c = -sinR;
      break;
    case 2:
      s = -sinR;
      c = -cosR;
      break;
    default:
      s = -cosR;
      c = sinR;
      break;
  }
  return {s, c};
}

// Step 8: the values at x from those at x0 (each within e of its function),
// when |x|, |x0| >= 2^-10 and |x - x0| <= 2^-6 (x, x0 doubles, |x|, |x0| < 4);
// false otherwise. Within e (1 + 2^-5.9) + 1.04 units of 2^-64 each.
inline constexpr Ext rotationSmallest = 0x1p-10L;
inline constexpr Ext rotationLimit = 0x1p-6L;

[[gnu::always_inline]] inline bool rotatedSinCos(double x0, SinCosValues v0, double x,
                                                 SinCosValues& v) {
  const Ext from = x0, to = x;
  const Ext d = to - from;  // exact under the conditions below
  // Quiet comparisons: a NaN fails them without a fault.
  if (!(std::isgreaterequal(std::fabs(from), rotationSmallest) &&
        std::isgreaterequal(std::fabs(to), rotationSmallest) &&
        std::islessequal(std::fabs(d), rotationLimit)))
    return false;
  const Ext d2 = d * d;
  const Ext d4 = d2 * d2;
  // The coefficients of step 2, the brackets by pairs of terms.
  const Ext q = d + (d * d2) * ((a3 + d2 * a5) + d4 * a7);
  const Ext m = d2 * ((b2 + d2 * b4) + d4 * (b6 + d2 * b8));
  v.sin = v0.sin + ((v0.sin * m) + (v0.cos * q));
  v.cos = v0.cos + ((v0.cos * m) - (v0.sin * q));
  return true;
}

}  // namespace enclosures

// The cheap sine and cosine of the last argument of a chain of nearby
// arguments, for the next one to start from (step 8): `rotations` counts the
// steps of 8 since their last evaluation by steps 1 to 3.
struct SinCosMemo {
  double x = 0;
  enclosures::SinCosValues values{0, 0};
  int rotations = 0;
  bool held = false;
};

namespace enclosures {

// sin x and cos x within E (or, with maxRotations 1, within E'): from the memo
// by step 8 while it has taken fewer than maxRotations steps since steps 1 to 3
// and x is near, otherwise by steps 1 to 3. The memo is then that of x.
[[gnu::always_inline]] inline SinCosValues chainedSinCosValues(double x, SinCosMemo& memo,
                                                               int maxRotations) {
  SinCosValues v;
  if (memo.held && memo.rotations < maxRotations && rotatedSinCos(memo.x, memo.values, x, v)) {
    ++memo.rotations;
  } else {
    v = sinCosValues(x);
    memo.rotations = 0;
  }
  memo.x = x;
  memo.values = v;
  memo.held = true;
  return v;
}

// Eight steps of 8 after steps 1 to 3 keep sin x and cos x within E, one within E'.
inline constexpr int multipleSineRotations = 8;
inline constexpr int latitudeRotations = 1;

// Steps 4 and 5 from sin x and cos x within E.
[[gnu::always_inline]] inline MultipleSineValues multipleSineValuesOf(SinCosValues v) {
  const Ext s = v.sin, c = v.cos;
  // Step 4.
  const Ext twice = 2 * (s * c);
  const Ext thrice = s * (3 - 4 * (s * s));
  return {s, twice, thrice, enclosureUnit, 5 * enclosureUnit, 12 * enclosureUnit};
}

[[gnu::always_inline]] inline MultipleSineValues multipleSineValues(double x) {
  return multipleSineValuesOf(sinCosValues(x));
}

// sin x, cos x and tan x and the bound on the error of each (step 6), for |x| <
// 1.5.
struct LatitudeValues {
  Ext sin;
  Ext cos;
  Ext tan;
  Ext sinCosBound;
  Ext tanBound;
};

// Step 6 from sin x and cos x within E', for |x| < 1.5.
[[gnu::always_inline]] inline LatitudeValues latitudeValuesOf(SinCosValues v) {
  const Ext s = v.sin, c = v.cos;
  const Ext t = s / c;
  const Ext as = s < 0 ? -s : s, ac = c < 0 ? -c : c;
  constexpr Ext e = sinCosUnit;
  const Ext bound = ((e * ((as + ac) + 2 * e)) * (1 + t * t)) * (1 + 0x1p-20L);
  return {s, c, t, e, bound};
}

[[gnu::always_inline]] inline LatitudeValues latitudeValues(double x) {
  return latitudeValuesOf(sinCosValues(x));
}

}  // namespace enclosures

namespace enclosures {

// Step 5.
[[gnu::always_inline]] inline MultipleSineEnclosures multipleSineEnclosuresOf(
    const MultipleSineValues& v) {
  constexpr Ext d1 = 2 * enclosureUnit, d2 = 6 * enclosureUnit, d3 = 13 * enclosureUnit;
  return {{v.sin1 - d1, v.sin1 + d1}, {v.sin2 - d2, v.sin2 + d2}, {v.sin3 - d3, v.sin3 + d3}, true};
}

}  // namespace enclosures

[[gnu::always_inline]] inline MultipleSineEnclosures multipleSineEnclosures(double x) {
  if (!std::isless(std::fabs(x), 4.0)) return {{0, 0}, {0, 0}, {0, 0}, false};  // quiet for NaN
  return enclosures::multipleSineEnclosuresOf(enclosures::multipleSineValues(x));
}

// The same, for an x near the memo's (the arcs of the footpoint iteration and of
// the forward projection, at twice their latitudes): the same enclosures' bounds,
// from fewer operations (step 8). The memo becomes that of x when x is valid.
[[gnu::always_inline]] inline MultipleSineEnclosures multipleSineEnclosures(double x,
                                                                            SinCosMemo& memo) {
  if (!std::isless(std::fabs(x), 4.0)) return {{0, 0}, {0, 0}, {0, 0}, false};  // quiet for NaN
  return enclosures::multipleSineEnclosuresOf(enclosures::multipleSineValuesOf(
      enclosures::chainedSinCosValues(x, memo, enclosures::multipleSineRotations)));
}

// Enclosures of the members of sinCosTanExt(x) (numeric/trig.hpp), on the terms of
// multipleSineEnclosures: when `valid`, each member lies in [low, high] of its
// enclosure. Valid for every double x with |x| < 1.5; `valid` is false otherwise.
struct LatitudeEnclosures {
  SineEnclosure sin;
  SineEnclosure cos;
  SineEnclosure tan;
  bool valid;
};

namespace enclosures {

// Step 7.
[[gnu::always_inline]] inline LatitudeEnclosures latitudeEnclosuresOf(const LatitudeValues& v) {
  constexpr Ext d = sinCosUnit + 0x1p-63L;
  const Ext dt = v.tanBound + (v.tan < 0 ? -v.tan : v.tan) * 0x1p-62L;
  return {{v.sin - d, v.sin + d}, {v.cos - d, v.cos + d}, {v.tan - dt, v.tan + dt}, true};
}

}  // namespace enclosures

[[gnu::always_inline]] inline LatitudeEnclosures latitudeEnclosures(double x) {
  if (!std::isless(std::fabs(x), 1.5)) return {{0, 0}, {0, 0}, {0, 0}, false};  // quiet for NaN
  return enclosures::latitudeEnclosuresOf(enclosures::latitudeValues(x));
}

// The same, for an x near the memo's (the forward projection's latitude after
// the footpoint latitude): one step of 8 at most after steps 1 to 3. The memo
// becomes that of x when x is valid.
[[gnu::always_inline]] inline LatitudeEnclosures latitudeEnclosures(double x, SinCosMemo& memo) {
  if (!std::isless(std::fabs(x), 1.5)) return {{0, 0}, {0, 0}, {0, 0}, false};  // quiet for NaN
  return enclosures::latitudeEnclosuresOf(enclosures::latitudeValuesOf(
      enclosures::chainedSinCosValues(x, memo, enclosures::latitudeRotations)));
}

// a == b && a != 0 && a finite, on the bits: two non-zero finite doubles are equal
// exactly when their bits are (only the zeros differ in bits and not in value), and
// the magnitude's bits less 1 lie below those of the infinity less 1 exactly for the
// non-zero finite ones. No comparison of numbers, so no status flag.
[[gnu::always_inline]] inline bool sameNonZeroFinite(double a, double b) {
  const std::uint64_t x = std::bit_cast<std::uint64_t>(a);
  const std::uint64_t magnitude = x & 0x7fffffffffffffffu;
  return x == std::bit_cast<std::uint64_t>(b) && magnitude - 1 < 0x7ff0000000000000u - 1;
}

// The double that f gives at both ends of e, when it is the same non-zero finite
// one: for f monotone over e, f of every number in e, whatever rounds inside it.
template <class F>
[[gnu::always_inline]] inline bool decidedAtEnds(const F& f, SineEnclosure e, double& out) {
  const double a = static_cast<double>(f(e.low));
  const double b = static_cast<double>(f(e.high));
  out = a;
  return sameNonZeroFinite(a, b);
}

// The same for f(s, c) = h(round(s N) g(c)) with N fixed, g positive and
// increasing over c's enclosure and h monotone (the products of the sine with
// powers of the cosine): with u = round(s N) of one sign over s's enclosure, the
// product is monotone in u and in c, so its extremes lie at two opposite corners,
// (s.low, c.low) and (s.high, c.high) for s > 0 (whatever the signs of N and h),
// (s.low, c.high) and (s.high, c.low) for s < 0. s's enclosure must lie on one
// side of 0, c's above 0.
template <class F>
[[gnu::always_inline]] inline bool decidedAtCorners(const F& f, SineEnclosure s, SineEnclosure c,
                                                    double& out) {
  const bool positive = s.low > 0;
  const double a = static_cast<double>(f(s.low, positive ? c.low : c.high));
  const double b = static_cast<double>(f(s.high, positive ? c.high : c.low));
  out = a;
  return sameNonZeroFinite(a, b);
}

}  // namespace gk
