#pragma once
// Number text: the decimal digits of a double, the text the tool writes for a
// number, and the reading of a number from the text of a field.
//
// The scaling steps run in the extended format (gk::Ext), each operation
// rounded to 64 significant bits, to nearest with ties to even; the last of the
// 16 written digits depends on that and is reproduced exactly.
//
// None of these functions allocates.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numeric/extended.hpp"

namespace gk {

// 10^n. For 0 <= n <= 18 the exact table entry; otherwise computed from
// 2^(n*log2 10) as the square of 2^(f/2), f the fraction of the exponent,
// accurate to about one unit in the 64th bit.
Ext powerOfTen(int n);

// A finite non-zero double as digits times 10^q; zero as "0", q = 0.
struct DecimalDigits {
  bool negative;    // the value is below zero (never set for zero)
  char digits[18];  // 1 to 17 ASCII digits, no leading zero
  int length;       // number of digits
  std::int16_t q;   // power of ten of the last digit
  std::string_view view() const { return {digits, static_cast<std::size_t>(length)}; }
};

// The 16-significant-digit generator (whole numbers below 2^52 exactly).
// `a` must be finite.
DecimalDigits toDecimalDigits(double a) noexcept;

// The complete text of one number: a sign position (blank or "-"), at most 16
// significant digits in fixed or exponent form ("E+016"), one trailing blank:
// at most 25 characters, the rest of `text` room for writing it.
struct NumberText {
  char text[48];
  int length;
  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
};

// Fails with code 6 (overflow) at `where` for a value that is not a number or
// infinite. Neither raises an arithmetic fault (the status is left as it was).
NumberText formatNumber(double value, Location where);

// The same text written at `out`, which has room for numberTextRoom bytes
// (those past the text are overwritten with anything); returns its length.
inline constexpr std::size_t numberTextRoom = sizeof NumberText::text;
int writeNumberText(double value, Location where, char* out);

// The line of a point: the easting's text, the northing's, a LF, written at
// `out`, which has room for 2 * numberTextRoom + 1 bytes; returns its length.
// A value that fails does so as writeNumberText, the easting first.
std::size_t writePointText(double easting, double northing, Location where, char* out);

// The value read from a field text, with a 64-bit significand, and the position
// just after the last character that belongs to the number.
struct ParsedNumber {
  Ext value;
  std::size_t end;
};

// Reads a number from the start of `text` (no blanks are skipped):
//   "&" forms: "&H1F", "&B101", "&O17", "&Q17", "&17" (octal): a 16-bit value
//   read as signed ("&HFFFF" is -1);
//   decimal: optional sign, digits with an optional point, optional exponent
//   letter E, e, D or d with an optional sign and at least one digit. The
//   value is N * 10^e or N / 10^-e rounded once to 64 bits, the sign applied
//   after ("-0" is negative zero). A mantissa of more than 18 digits is rounded
//   to its first 18 significant digits (ties to even) and read as the text of
//   at most 18 digits with the same value would be.
// It never fails. A text that is not a number (no digit, exponent letter
// without a digit, exponent beyond 324 while it is read, decimal exponent
// outside -306..306, "&" value above 65535 or without a digit) reads as
// positive zero with end = 0: no character of it counts as a number.
// Whatever follows a number is ignored and not counted in `end`.
// The caller rounds the value to a double with gk::store.
ParsedNumber parseNumber(std::string_view text) noexcept;

}  // namespace gk
