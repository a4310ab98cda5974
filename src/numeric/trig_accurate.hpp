#pragma once
// The slow, always correctly rounded sine, cosine, tangent and arctangent of
// the extended format: the exact value rounded to the nearest number with a
// 64-bit significand, ties to even (no tie can arise: the four functions of a
// nonzero rational number are transcendental). Only integer arithmetic: the
// same bits on every x86-64 host, and no floating-point status is touched.
//
// Domain: every finite x with |x| < 2^63 for sin, cos and tan, every finite x
// for atan. NaNs, infinities and larger arguments are the caller's; given one,
// these return a quiet NaN and record nothing (atan of an infinity included).
//
// How it works, and why it is right, is told next to the code in
// trig_accurate.cpp.

#include <array>
#include <cstdint>
#include <optional>

#include "numeric/extended.hpp"

namespace gk::accurate {

Ext sin(Ext x);
Ext cos(Ext x);
Ext tan(Ext x);
Ext atan(Ext x);

// How often an evaluation was not decided at its precision since the start:
// `retries` counts each step to twice the words (256 to 512 bits, 512 to 1024;
// 128 to 256 in an evaluation started at 2 words), `unresolved` the
// evaluations still undecided at 1024 bits, rounded from that approximation
// all the same (none is known; see the .cpp).
struct RetryStats {
  std::uint64_t retries = 0;
  std::uint64_t unresolved = 0;
};
RetryStats retryStats();

// What the tests look into.
namespace detail {

enum class Function { sin, cos, tan, atan };

// The precisions of the evaluation: 64-bit words of the approximation's
// significand. The functions above start at productionWords; 2 words are for
// the tests of the retry.
inline constexpr int productionWords = 4;
inline constexpr int maxWords = 16;

// An approximation of f(x): (-1)^negative * 0.m * 2^exponent, where m is the
// words-word significand with its top bit set (m[0] the most significant), and
// |approximation - f(x)| <= error * 2^(exponent - 64 words).
struct Approximation {
  int words = 0;
  bool negative = false;
  int exponent = 0;
  std::array<std::uint64_t, maxWords> m{};
  std::uint64_t error = 0;
};

// The approximation at 2, 4, 8 or 16 words for an x outside the ranges the
// functions answer without a series (0, and |x| < 2^-33 for sin, tan and atan,
// |x| < 2^-32 for cos).
Approximation approximate(Function f, Ext x, int words);

// The approximation rounded to the extended format, or nothing when it lies
// too close to the midpoint of two neighbouring extended numbers to tell.
std::optional<Ext> roundIfDecided(const Approximation& a);

// f(x) with the first attempt at firstWords (2, 4, 8 or 16), retried at twice
// the words while undecided; the functions above are this with productionWords.
Ext evaluate(Function f, Ext x, int firstWords);

// The constant tables, for their test against MPFR.
struct Tables {
  const std::uint64_t* twoOverPi;              // 34 words of the fraction of 2/pi
  const std::uint64_t* piOverFour;             // 16 words
  const std::uint64_t (*atanBreakpoints)[16];  // atan(j/32), j = 1 .. 32
};
Tables tables();

}  // namespace detail
}  // namespace gk::accurate
