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

#include <cfenv>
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
constexpr bool hasExtendedFormat() { return std::numeric_limits<Ext>::digits == 64; }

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

// The pending arithmetic code from the floating-point status, 0 when none.
// When one step raised several, the first in data flow wins: an overflow or a
// division by zero comes before the invalid operation it causes.
inline int pendingArithmeticCode() noexcept {
  const int f = std::fetestexcept(arithmeticFaults);
  if (f == 0) return 0;
  if (f & FE_DIVBYZERO) return code::divisionByZero;
  if (f & FE_OVERFLOW) return code::overflow;
  return code::invalidOperation;
}

// Clears the arithmetic status (done when a pending code is raised, and at the
// start of each run or worker thread).
inline void clearArithmeticStatus() noexcept { std::feclearexcept(FE_ALL_EXCEPT); }

[[noreturn]] void raisePendingArithmetic(Location where);

// The test that follows a store, a comparison or a number write.
inline void testArithmetic(Location where) {
  if (std::fetestexcept(arithmeticFaults) != 0) [[unlikely]]
    raisePendingArithmetic(where);
}

// Stores a formula's extended result as a named double quantity and tests.
inline double store(Ext value, Location where) {
  volatile double cell = static_cast<double>(value);
  testArithmetic(where);
  return cell;
}

// An extended operand from a stored double.
inline constexpr Ext ext(double d) { return static_cast<Ext>(d); }

// Whole-number powers by repeated multiplication over the exponent's bits from
// the top, each product rounded to the 64-bit significand:
//   x^2 = x*x, x^3 = (x*x)*x, x^4 = (x*x)^2, x^5 = (x*x)^2*x,
//   x^6 = ((x*x)*x)^2, x^8 = ((x*x)^2)^2.
template <unsigned n>
inline Ext power(Ext x) {
  static_assert(n >= 1 && n <= 16);
  Ext r = x;
  bool leading = true;
  for (int bit = 4; bit >= 0; --bit) {
    const bool set = (n >> bit) & 1u;
    if (leading) {
      if (set) leading = false;
      continue;
    }
    r = r * r;
    if (set) r = r * x;
  }
  return r;
}

// The square root of the extended format (IEEE, correctly rounded). The sine,
// cosine, tangent and arctangent are in numeric/trig.hpp.
Ext sqrtExt(Ext x);

}  // namespace gk

#include "numeric/trig.hpp"
