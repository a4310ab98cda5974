/*
 * Reads the x87 control word and throws pending floating-point faults as RuntimeErrors, clearing
 * the status first so that no later test raises them again.
 */
#include "numeric/extended.hpp"

#include <cmath>

namespace gk {

std::uint16_t x87ControlWord() noexcept {
  std::uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

bool extendedPrecisionInForce() noexcept {
  // Exception masks (bits 0-5), precision control (8-9), rounding control (10-11).
  constexpr std::uint16_t significant = 0x0F3F;
  // A word of 0x027F (53-bit precision) masks to 0x023F, not 0x033F, and is refused.
  return (x87ControlWord() & significant) == (extendedControlWord & significant);
}

[[noreturn]] void raisePendingArithmetic(Location where) {
  // Read before the clear, which would leave only code 0.
  const int c = pendingArithmeticCode();
  clearArithmeticStatus();
  throw RuntimeError(static_cast<std::uint16_t>(c), where);
}

[[noreturn]] void raiseError(std::uint16_t c, Location where, Cause cause) {
  const int pending = pendingArithmeticCode();
  // An arithmetic fault already pending outranks the caller's error: its code replaces c, and only
  // the location is kept.
  if (pending != 0) {
    clearArithmeticStatus();
    c = static_cast<std::uint16_t>(pending);
    cause = Cause::unspecified;
  }
  throw RuntimeError(c, where, cause);
}

}  // namespace gk
