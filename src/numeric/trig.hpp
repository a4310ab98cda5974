#pragma once
// The sine, cosine, tangent and arctangent of the extended format, each the
// exact value rounded to the nearest number with a 64-bit significand (ties to
// even), the same bits on every x86-64 host: no C library function and no x87
// transcendental instruction is used, only integer arithmetic and the +, -, *, /
// and square root of the extended format.
//
// The rules of the x87 instructions the tool was written for stay:
//   - sine, cosine and tangent of an argument of 2^63 or more in magnitude, or of
//     an infinity, are an invalid operation: the status records it and the result
//     is a NaN that is never used past the status test;
//   - a NaN argument gives a NaN and records an invalid operation;
//   - the sign of a zero argument is kept by the sine, tangent and arctangent;
//   - atan(+-inf) is +-pi/2 rounded.
// No other fault (overflow, division by zero) is ever recorded by these.

#include "numeric/extended.hpp"

namespace gk {

Ext sinExt(Ext x);
Ext cosExt(Ext x);
Ext tanExt(Ext x);
Ext atanExt(Ext x);

// The three functions of one latitude, from one evaluation; each member is what
// the single function gives for x (value and status alike).
struct SinCosTan {
  Ext sin;
  Ext cos;
  Ext tan;
};
SinCosTan sinCosTanExt(Ext x);

// The same without the tangent: sinCosTanExt(x)'s sine and cosine, and its status.
struct SinCos {
  Ext sin;
  Ext cos;
};
SinCos sinCosExt(Ext x);

// sin x, sin 2x and sin 3x, the last two at the exact multiples of x. Each member
// is what sinExt gives for the extended products x*2 and x*3 whenever those are
// exact, which holds for any x of at most 62 significant bits (every double).
struct MultipleSines {
  Ext sin1;
  Ext sin2;
  Ext sin3;
};
MultipleSines multipleSinesExt(Ext x);

}  // namespace gk
