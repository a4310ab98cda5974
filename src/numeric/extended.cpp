#include "numeric/extended.hpp"

#include <cmath>

namespace gk {

namespace {
constexpr Ext trigArgumentLimit = 9223372036854775808.0L;  // 2^63

// An operand outside the range of the x87 trigonometric instructions.
inline bool outsideTrigRange(Ext x) { return !(std::fabs(x) < trigArgumentLimit) && !std::isnan(x); }

Ext invalid() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<Ext>::quiet_NaN();
}
}  // namespace

Ext sinExt(Ext x) { return outsideTrigRange(x) ? invalid() : sinl(x); }
Ext cosExt(Ext x) { return outsideTrigRange(x) ? invalid() : cosl(x); }
Ext tanExt(Ext x) { return outsideTrigRange(x) ? invalid() : tanl(x); }
Ext sqrtExt(Ext x) { return sqrtl(x); }
Ext atanExt(Ext x) { return atanl(x); }

std::uint16_t x87ControlWord() noexcept {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

bool extendedPrecisionInForce() noexcept {
  // Exception masks (bits 0-5), precision control (8-9), rounding control (10-11).
  constexpr std::uint16_t significant = 0x0F3F;
  return (x87ControlWord() & significant) == (extendedControlWord & significant);
}

[[noreturn]] void raisePendingArithmetic(Location where) {
  const int c = pendingArithmeticCode();
  clearArithmeticStatus();
  throw RuntimeError(static_cast<std::uint16_t>(c), where);
}

[[noreturn]] void raiseError(std::uint16_t c, Location where) {
  const int pending = pendingArithmeticCode();
  if (pending != 0) {
    clearArithmeticStatus();
    c = static_cast<std::uint16_t>(pending);
  }
  throw RuntimeError(c, where);
}

}  // namespace gk
