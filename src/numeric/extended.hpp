#pragma once
// The arithmetic discipline of the whole tool.
//
// Inside one formula every operation is carried in the x87 extended format
// (64-bit significand, 15-bit exponent, round to nearest even). Every named
// quantity is a binary64 double, rounded once when it is stored. After each
// store, each comparison of two numbers and each number written, the
// floating-point status is tested: an invalid operation, a division by zero or
// an overflow that arose since the last test is raised there as the pending
// arithmetic code, with the location of that statement.
//
// GCC does not honour FENV_ACCESS, so the store is made real with a volatile
// double before the status is read, and the value used afterwards is the one
// read back from it: nothing computed from a quantity can move above its test.
//
// A stage of many steps (the decoding or the projection of one coordinate pair)
// may instead be evaluated with one test at its end and evaluated again step by
// step only when that test shows a fault (evaluateWithOneTest below): the same
// roundings, the same digits, and the same code and location when it fails.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/runtime_error.hpp"

namespace gk {

using Ext = long double;
static_assert(std::numeric_limits<Ext>::digits == 64,
              "gkdxf needs long double with a 64-bit significand (x87 extended)");
static_assert(std::numeric_limits<double>::digits == 53 && std::numeric_limits<double>::is_iec559);

// True when the host's long double is the extended format the digits depend on.
// The compile-time check above already refuses other hosts; the programs ask this
// at start-up too, for the refusal message.
constexpr bool hasExtendedFormat() {
  return std::numeric_limits<Ext>::digits == 64;
}

// The x87 control word in force in the calling thread.
std::uint16_t x87ControlWord() noexcept;
// The control word of a reset x87 unit, the one the digits are made with:
// every exception masked (recorded in the status, never trapped), 64-bit
// precision, round to nearest.
inline constexpr std::uint16_t extendedControlWord = 0x037F;
// True when the control word in force computes as extendedControlWord does:
// the same precision, rounding and exception masks (the bits that do not
// affect the results are not compared). The programs refuse to start
// otherwise, with the refusal of a host without the extended format.
bool extendedPrecisionInForce() noexcept;

inline constexpr int arithmeticFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08,
              "the fault bits of the x87 status word and of the SSE status register");

// The arithmetic faults recorded in the calling thread's status: the x87 status
// word and the SSE status register read directly (the fault bits are the same
// in both and in <cfenv>). What fetestexcept answers, without the processor
// probe some C libraries make on every call (a cpuid, slow in a virtual
// machine). The memory clobber keeps the read after every store before it.
inline int arithmeticStatus() noexcept {
  std::uint16_t x87 = 0;
  std::uint32_t sse = 0;
  __asm__ volatile("fnstsw %0" : "=m"(x87) : : "memory");
  __asm__ volatile("stmxcsr %0" : "=m"(sse) : : "memory");
  return (x87 | static_cast<int>(sse)) & arithmeticFaults;
}

// The pending arithmetic code from the floating-point status, 0 when none.
// When one step raised several, the first in data flow wins: an overflow or a
// division by zero comes before the invalid operation it causes.
inline int pendingArithmeticCode() noexcept {
  const int f = arithmeticStatus();
  if (f == 0) return 0;
  if (f & FE_DIVBYZERO) return code::divisionByZero;
  if (f & FE_OVERFLOW) return code::overflow;
  return code::invalidOperation;
}

// Clears the arithmetic status (done when a pending code is raised, and at the
// start of each run or worker thread).
inline void clearArithmeticStatus() noexcept {
  std::feclearexcept(FE_ALL_EXCEPT);
}

[[noreturn]] void raisePendingArithmetic(Location where);

// The test that follows a store, a comparison or a number write.
inline void testArithmetic(Location where) {
  if (arithmeticStatus() != 0) [[unlikely]]
    raisePendingArithmetic(where);
}

// Stores a formula's extended result as a named double quantity and tests.
inline double store(Ext value, Location where) {
  volatile double cell = static_cast<double>(value);
  testArithmetic(where);
  return cell;
}

// The two ways a formula's steps treat the status, as a template argument of the
// step code (the formulas are written once, for both):
//   CheckedSteps   every store and comparison is followed by its test, as above;
//   DeferredSteps  every store still rounds to double through a memory cell that
//                  the compiler can neither drop nor skip (the same roundings, the
//                  same digits, the same faults), but nothing is tested: the
//                  faults stay in the status, which the stage's one test reads
//                  at its end (evaluateWithOneTest).
//
// `keep` stands for the store of a formula whose result is already known as a
// double (decided without evaluating the formula itself, numeric/trig_enclosures.hpp):
// the store's test, and that double.
struct CheckedSteps {
  static constexpr bool deferred = false;
  static double store(Ext value, Location where) { return gk::store(value, where); }
  static double keep(double value, Location where) {
    testArithmetic(where);
    return value;
  }
  static void test(Location where) { testArithmetic(where); }
};
struct DeferredSteps {
  static constexpr bool deferred = true;
  // The rounding to double is the x87 store to memory; the empty statement that
  // takes the cell as its operand keeps that store (and the faults it raises)
  // even where the double is not used, and lets the value be read back into an
  // extended register straight from the cell, without the round trip through an
  // SSE register that a volatile read takes.
  static double store(Ext value, Location) {
    double cell = static_cast<double>(value);
    __asm__ volatile("" : "+m"(cell));
    return cell;
  }
  static double keep(double value, Location) { return value; }
  static void test(Location) {}
};

// The way of evaluateWithOneTest after its test showed a fault: raises what the stage
// checked step by step raises.
template <class Stage>
[[gnu::cold, gnu::noinline]] auto evaluateChecked(const Stage& stage) {
  const int faults = arithmeticStatus();
  clearArithmeticStatus();
  (void)stage.template operator()<DeferredSteps>();
  if (arithmeticStatus() == 0) {
    // The stage alone raises nothing: the faults were pending before it began, and
    // the stage checked step by step raises them at its first test.
    std::feraiseexcept(faults);
  } else {
    clearArithmeticStatus();
  }
  return stage.template operator()<CheckedSteps>();
}

// Evaluates a stage of many steps with one status test. The stage is a callable
// templated on the policy, `stage.template operator()<Steps>()`. With DeferredSteps
// it changes nothing outside itself (state it changes is a copy, returned with the
// result for the caller to keep), so that it can be evaluated again; with
// CheckedSteps it runs as the steps always have, changing state as it goes.
//
// The stage runs with DeferredSteps and the status is tested once. When the test
// shows a fault, the stage raises as checked step by step: the status is cleared and
// the stage runs again with CheckedSteps, which raises the first failing step with
// its code and location. Up to the first fault both runs compute the same values and
// take the same branches; past it the deferred run goes on with whatever the fault
// left (infinities, NaNs), so every loop of a stage must be bounded by a count, never
// only by a comparison of numbers.
//
// A stage begins with a clean status (every statement before it tests). Should a
// fault be pending all the same, it is raised at the stage's first test, as the
// checked stage does, when the stage itself raises none; when the stage fails too,
// its own first failing step is raised.
template <class Stage>
inline auto evaluateWithOneTest(const Stage& stage) {
  auto result = stage.template operator()<DeferredSteps>();
  if (arithmeticStatus() != 0) [[unlikely]]
    result = evaluateChecked(stage);
  return result;
}

// An extended operand from a stored double.
inline constexpr Ext ext(double d) {
  return static_cast<Ext>(d);
}

// Whole-number powers by repeated multiplication over the exponent's bits from
// the top, each product rounded to the 64-bit significand:
//   x^2 = x*x, x^3 = (x*x)*x, x^4 = (x*x)^2, x^5 = (x*x)^2*x,
//   x^6 = ((x*x)*x)^2, x^8 = ((x*x)^2)^2.
template <unsigned n>
inline Ext power(Ext x) {
  static_assert(n >= 1 && n <= 16);
  // The same products as the loop over the bits from the top, unrolled at
  // compile time: x^n = (x^(n/2))^2, times x when n is odd.
  if constexpr (n == 1) {
    return x;
  } else {
    const Ext half = power<n / 2>(x);
    if constexpr (n % 2 == 0) {
      return half * half;
    } else {
      return (half * half) * x;
    }
  }
}

// floorl(v), without the two changes of the x87 control word that floorl makes
// for its rounding: below 2^62 in magnitude, v + 1.5 2^63 lies in [2^63, 2^64),
// where the doubles of the extended format are the integers, so that the sum
// less 1.5 2^63 (exact) is v rounded to the nearest integer, and one less when
// that is above v. Zero (for its sign), larger magnitudes, infinities and NaN
// take floorl itself; every comparison is quiet, and neither way raises a fault
// for a number (for a quiet NaN neither raises any).
inline Ext floorExt(Ext v) {
  constexpr Ext shift = 0x1.8p63L;
  const Ext magnitude = __builtin_fabsl(v);
  if (!(__builtin_isless(magnitude, 0x1p62L) && __builtin_isgreater(magnitude, 0))) [[unlikely]]
    return floorl(v);
  const Ext nearest = (v + shift) - shift;
  return __builtin_isgreater(nearest, v) ? nearest - 1 : nearest;
}

// The square root of the extended format (IEEE, correctly rounded). The sine,
// cosine, tangent and arctangent are in numeric/trig.hpp.
// Inline, as the x87 square root instruction (the C library is called only to set
// errno for a negative argument, the result the same NaN).
inline Ext sqrtExt(Ext x) {
  return __builtin_sqrtl(x);
}

}  // namespace gk

#include "numeric/trig.hpp"
