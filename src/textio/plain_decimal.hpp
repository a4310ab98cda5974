#pragma once
// Decimal digits read eight at a time, and the plain decimal (digits with an
// optional point) that most numbers of a point list are: its value read
// inline, with the operations parseNumber makes for it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/extended.hpp"

namespace gk {

static_assert(std::endian::native == std::endian::little,
              "eight bytes read at once, the first lowest");

namespace digitruns {

// 10^0 .. 10^18, each exact in a double (5^18 < 2^53).
inline constexpr double tenTable[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// 10^0 .. 10^19, for reading digits and for counting them.
inline constexpr std::uint64_t tenPowers[20] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};

inline std::uint64_t load8(const char* p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, sizeof chunk);
  return chunk;
}

// The number of decimal digits that begin the eight bytes of `chunk` (the
// first byte the lowest), 0 to 8. A byte is a digit when its high half is 3
// and its low half plus 6 stays below 16; the sums carry into a byte only from
// one of 0xFA or more before it, which is no digit, so every byte up to the
// first that is no digit is judged on its own.
inline int leadingDigitCount(std::uint64_t chunk) {
  constexpr std::uint64_t highHalves = 0xF0F0F0F0F0F0F0F0ull;
  constexpr std::uint64_t threes = 0x3030303030303030ull;
  const std::uint64_t notDigit =
      ((chunk & highHalves) ^ threes) | (((chunk + 0x0606060606060606ull) & highHalves) ^ threes);
  return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
}

// The value of the first `count` (1 to 8) bytes of `chunk`, all digits, read
// as a decimal number, the first byte its most significant digit. Byte
// differences from '0' borrow only from a byte below '0', so those of the
// digits stand; the digits are moved up to the top bytes, zeros below them,
// and combined in pairs, fours and eights.
inline std::uint32_t leadingDigitsValue(std::uint64_t chunk, int count) {
  std::uint64_t v = (chunk - 0x3030303030303030ull) << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// The eight bytes at p, those at or past `end` (at most `left` are before
// it) replaced by blanks: what lies past the end is neither counted nor
// looked at (a tool that follows undefined bytes sees none decide anything).
inline std::uint64_t load8Within(const char* p, std::ptrdiff_t left) {
  std::uint64_t chunk = load8(p);
  if (left < 8) [[unlikely]] {
    const std::uint64_t kept = left <= 0 ? 0 : ~std::uint64_t{0} >> (8 * (8 - left));
    chunk = (chunk & kept) | (0x2020202020202020ull & ~kept);
  }
  return chunk;
}

// The run of up to 15 digits at p, none at or past `end`, added to the
// digits in `n`; its length, or -1 when the run is longer. The eight bytes
// after every byte before `end` may be read.
inline int addDigitRun(const char* p, const char* end, std::uint64_t& n) {
  const std::ptrdiff_t left = end - p;
  const std::uint64_t first = load8Within(p, left);
  int run = leadingDigitCount(first);
  if (run == 0) return 0;
  std::uint64_t value = leadingDigitsValue(first, run);
  if (run == 8) {
    const std::uint64_t second = load8Within(p + 8, left - 8);
    const int more = leadingDigitCount(second);
    if (more == 8) return -1;
    if (more > 0) {
      value = value * tenPowers[more] + leadingDigitsValue(second, more);
      run += more;
    }
  }
  n = n * tenPowers[run] + value;
  return run;
}

}  // namespace digitruns

// A plain decimal at p: an optional sign, one or more digits, optionally a
// point and digits, at most 18 digits in all and at most 15 on either side of
// the point. Stores its value in `value` and returns the position just after
// it, or returns nullptr for a text of any other form. The value is that of
// parseNumber for the same text: the digits as the integer n, divided by
// 10^(digits after the point) in the extended format, the sign applied after.
// Whatever follows is not looked at (a caller that reads a field checks that
// it ends there). The eight bytes after every byte before `end` may be read.
[[gnu::always_inline]] inline const char* readPlainDecimal(const char* p, const char* end,
                                                           Ext& value) {
  if (p == end) return nullptr;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::uint64_t n = 0;
  const int whole = digitruns::addDigitRun(p, end, n);
  if (whole <= 0) return nullptr;
  p += whole;
  int fraction = 0;
  if (p != end && *p == '.') {
    ++p;
    fraction = digitruns::addDigitRun(p, end, n);
    if (fraction < 0 || whole + fraction > 18) return nullptr;
    p += fraction;
  }
  // Exact: n < 10^18 < 2^63.
  const Ext held = static_cast<Ext>(static_cast<std::int64_t>(n));
  Ext v = fraction == 0 ? held : held / ext(digitruns::tenTable[fraction]);
  if (negative) v = -v;
  value = v;
  return p;
}

}  // namespace gk
