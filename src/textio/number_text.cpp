#include "textio/number_text.hpp"

#include <array>
#include <cmath>
#include <cstring>

namespace gk {

namespace {

// 10^0 .. 10^18, each exact in a double (5^18 < 2^53).
constexpr double tenTable[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Held to 64 significant bits (the literals round to the extended format).
constexpr Ext log2Of10 = 3.32192809488736234787031942948939017586L;
constexpr Ext log10Of2 = 0.301029995663981195213738894724493026768L;

constexpr Ext lowScaled = 1e15L;   // exact
constexpr Ext highScaled = 1e16L;  // exact

constexpr std::uint64_t tenTo17 = 100000000000000000ull;
constexpr std::uint64_t tenTo18 = 1000000000000000000ull;
constexpr int mantissaDigits = 18;  // digits held exactly in the mantissa
constexpr int exponentLimit = 324;  // the explicit exponent read beyond this is no number
constexpr int decimalExponentLimit = 306;

// 2^t for t = n*log2(10): with i = floor(t) and f = t - i in [0, 1), the power
// is (2^(f/2))^2 * 2^i. exp2l gives 2^h for h = f/2 in [0, 0.5) to about one
// unit in the 64th bit, so r = 2^h - 1 (an exact subtraction) is as good.
Ext computedPowerOfTen(int n) {
  const Ext t = static_cast<Ext>(n) * log2Of10;
  const Ext i = std::floor(t);
  const Ext f = t - i;
  const Ext r = exp2l(f / 2) - 1.0L;
  const Ext w = r + 1.0L;
  const Ext p = w * w;
  return std::ldexp(p, static_cast<int>(i));
}

// x rounded to the nearest integer, ties to even, for |x| < 2^62. Adding
// 1.5 * 2^63 leaves a sum in [2^63, 2^64), whose unit in the 64th bit is one:
// the addition rounds x to an integer, and the 64-bit significand of the sum
// (the low eight bytes of the extended format) is that integer plus 1.5 * 2^63.
// Cheaper than lrintl, and exact.
std::int64_t roundToInteger(Ext x) {
  constexpr Ext bias = 0x1.8p63L;
  const Ext held = x + bias;
  std::uint64_t significand;
  std::memcpy(&significand, &held, sizeof significand);
  return static_cast<std::int64_t>(significand - 0xC000000000000000ull);
}

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "00" "01" ... "99", for writing two digits per division.
constexpr auto digitPairs = [] {
  std::array<char, 200> pairs{};
  for (int j = 0; j < 100; ++j) {
    pairs[2 * j] = static_cast<char>('0' + j / 10);
    pairs[2 * j + 1] = static_cast<char>('0' + j % 10);
  }
  return pairs;
}();

// Writes the decimal digits of n (the single digit "0" for zero) at out;
// returns the count.
int writeDigits(std::uint64_t n, char* out) {
  char buffer[20];
  char* p = buffer + sizeof buffer;
  while (n >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(n % 100);
    n /= 100;
    p -= 2;
    p[0] = digitPairs[pair];
    p[1] = digitPairs[pair + 1];
  }
  if (n >= 10) {
    p -= 2;
    p[0] = digitPairs[2 * n];
    p[1] = digitPairs[2 * n + 1];
  } else {
    *--p = static_cast<char>('0' + n);
  }
  const int count = static_cast<int>(buffer + sizeof buffer - p);
  std::memcpy(out, p, static_cast<std::size_t>(count));
  return count;
}

constexpr ParsedNumber notANumber{0.0L, 0};

int basedDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// "&" forms: a 16-bit value in base 2, 8 or 16, read as signed.
ParsedNumber parseBased(std::string_view text) {
  std::size_t pos = 1;
  unsigned base = 8;
  if (pos < text.size()) {
    switch (text[pos]) {
      case 'B':
      case 'b':
        base = 2;
        ++pos;
        break;
      case 'H':
      case 'h':
        base = 16;
        ++pos;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        ++pos;
        break;
      default:
        break;
    }
  }
  std::uint32_t value = 0;
  const std::size_t first = pos;
  for (; pos < text.size(); ++pos) {
    const int d = basedDigit(text[pos]);
    if (d >= static_cast<int>(base)) break;
    value = value * base + static_cast<std::uint32_t>(d);
    if (value > 65535u) return notANumber;
  }
  if (pos == first) return notANumber;
  const auto signedValue = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return {static_cast<Ext>(signedValue), pos};
}

}  // namespace

Ext powerOfTen(int n) {
  if (n >= 0 && n <= 18) return ext(tenTable[n]);
  return computedPowerOfTen(n);
}

DecimalDigits toDecimalDigits(double value) noexcept {
  DecimalDigits d{};
  if (value == 0) {
    d.digits[0] = '0';
    d.length = 1;
    return d;
  }
  d.negative = value < 0;
  const double a = std::fabs(value);
  const int binaryExponent = std::ilogb(a);  // a = s * 2^e, 1 <= s < 2 (subnormals too)
  const int E = static_cast<int>(roundToInteger(static_cast<Ext>(binaryExponent) * log10Of2));

  std::uint64_t n;
  int q;
  if (E >= 0 && E <= 15 && a == std::trunc(a)) {
    // Whole numbers below 2^52: their own digits, no scaling.
    n = static_cast<std::uint64_t>(a);
    q = 0;
  } else {
    q = E - 15;
    Ext v = ext(a) * powerOfTen(15 - E);
    if (v > highScaled) {
      v = v / 10;
      ++q;
    } else if (v < lowScaled) {
      v = v * 10;
      --q;
    }
    n = static_cast<std::uint64_t>(roundToInteger(v));  // ties to even; up to 10^16
  }
  d.length = writeDigits(n, d.digits);
  d.q = static_cast<std::int16_t>(q);
  return d;
}

NumberText formatNumber(double value, Location where) {
  if (!std::isfinite(value)) raiseError(code::overflow, where);
  const DecimalDigits d = toDecimalDigits(value);
  NumberText out;
  char* t = out.text;
  int len = 0;
  t[len++] = d.negative ? '-' : ' ';

  const int nd = d.length;
  const int q = d.q;
  // Removes the zeros that end the digits after the point, and the point when
  // no digit is left after it.
  auto trimFraction = [&] {
    while (t[len - 1] == '0') --len;
    if (t[len - 1] == '.') --len;
  };
  auto putExponent = [&](char sign, int x) {
    t[len++] = 'E';
    t[len++] = sign;
    t[len++] = static_cast<char>('0' + x / 100);
    t[len++] = static_cast<char>('0' + x / 10 % 10);
    t[len++] = static_cast<char>('0' + x % 10);
  };
  auto putScientific = [&] {
    t[len++] = d.digits[0];
    t[len++] = '.';
    for (int j = 1; j < nd; ++j) t[len++] = d.digits[j];
    trimFraction();
  };

  if (q == 0) {
    for (int j = 0; j < nd; ++j) t[len++] = d.digits[j];
  } else if (q > 0) {
    putScientific();
    putExponent('+', nd - 1 + q);
  } else {
    const int k = -q;
    if (k > 16) {
      putScientific();
      putExponent('-', k - nd + 1);
    } else if (nd > k) {
      for (int j = 0; j < nd - k; ++j) t[len++] = d.digits[j];
      t[len++] = '.';
      for (int j = nd - k; j < nd; ++j) t[len++] = d.digits[j];
      trimFraction();
    } else {
      t[len++] = '.';
      for (int j = 0; j < k - nd; ++j) t[len++] = '0';
      for (int j = 0; j < nd; ++j) t[len++] = d.digits[j];
      trimFraction();
    }
  }
  t[len++] = ' ';
  out.length = len;
  return out;
}

ParsedNumber parseNumber(std::string_view text) noexcept {
  if (!text.empty() && text[0] == '&') return parseBased(text);

  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  // The mantissa: digits, an optional point, digits.
  const std::size_t mantissaStart = pos;
  int digitCount = 0;
  bool pointSeen = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (isDigit(c)) {
      ++digitCount;
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      break;
    }
  }
  if (digitCount == 0) return notANumber;
  const std::string_view mantissa = text.substr(mantissaStart, pos - mantissaStart);

  std::uint64_t n = 0;
  int e = 0;  // the power of ten of the last digit held in n
  const bool longMantissa = digitCount > mantissaDigits;
  if (!longMantissa) {
    // Every digit counts, leading zeros and those after the point included.
    bool afterPoint = false;
    for (const char c : mantissa) {
      if (c == '.') {
        afterPoint = true;
        continue;
      }
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      if (afterPoint) --e;
    }
  } else {
    // More digits than the mantissa holds: the first 18 significant digits,
    // rounded to nearest (ties to even) by the digits beyond them; dropped
    // digits before the point raise the exponent.
    bool afterPoint = false;
    int kept = 0;
    int roundDigit = -1;
    bool sticky = false;
    for (const char c : mantissa) {
      if (c == '.') {
        afterPoint = true;
        continue;
      }
      const int digit = c - '0';
      if (kept == 0 && digit == 0) {  // a leading zero carries no digit
        if (afterPoint) --e;
        continue;
      }
      if (kept < mantissaDigits) {
        n = n * 10 + static_cast<std::uint64_t>(digit);
        ++kept;
        if (afterPoint) --e;
      } else {
        if (!afterPoint) ++e;
        if (roundDigit < 0) {
          roundDigit = digit;
        } else if (digit != 0) {
          sticky = true;
        }
      }
    }
    if (roundDigit > 5 || (roundDigit == 5 && (sticky || (n & 1u) != 0))) {
      ++n;
      if (n == tenTo18) {
        n = tenTo17;
        ++e;
      }
    }
  }

  // The exponent, directly after the mantissa.
  if (pos < text.size() &&
      (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    ++pos;
    bool exponentNegative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponentNegative = text[pos] == '-';
      ++pos;
    }
    if (pos >= text.size() || !isDigit(text[pos])) return notANumber;
    int x = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
      x = x * 10 + (text[pos] - '0');
      if (x > exponentLimit) return notANumber;
    }
    e += exponentNegative ? -x : x;
  }

  if (longMantissa) {
    // The same exponent an equal text of at most 18 digits would have: no
    // trailing zeros below the point, and the digits moved up while they fit.
    while (e < 0 && n % 10 == 0) {
      n /= 10;
      ++e;
    }
    while (e > 0 && n < tenTo17) {
      n *= 10;
      --e;
    }
  }

  if (e < -decimalExponentLimit || e > decimalExponentLimit) return notANumber;

  const Ext whole = static_cast<Ext>(n);  // exact: n < 10^18 < 2^64
  Ext value = e >= 0 ? whole * powerOfTen(e) : whole / powerOfTen(-e);
  if (negative) value = -value;
  return {value, pos};
}

}  // namespace gk
