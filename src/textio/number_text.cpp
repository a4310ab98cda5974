#include "textio/number_text.hpp"

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "textio/plain_decimal.hpp"

namespace gk {

namespace {

using digitruns::tenPowers;
using digitruns::tenTable;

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
[[gnu::noinline]] Ext computedPowerOfTen(int n) {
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

// The same integer as roundToInteger, from the x87 unit's own store of an
// integer: it rounds as the control word says, to nearest with ties to even (the
// programs refuse to start under any other), and |x| < 2^62 is in its range.
// One store of the integer instead of the extended sum's ten bytes, which a
// load of eight of them waits for.
inline std::int64_t storedInteger(Ext x) {
  std::int64_t n;
  __asm__("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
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

// The number of decimal digits of n (1 for zero): from its bit length, t =
// floor(bits log10 2) is the count or one less.
int decimalDigitCount(std::uint64_t n) {
  const int bits = 64 - __builtin_clzll(n | 1);
  const int t = (bits * 1233) >> 12;
  return t + (n >= tenPowers[t] ? 1 : 0);
}

// Writes the digits of v < 10^(2 pairs) as `pairs` pairs, zeros in front, ending
// at end.
inline void writePairs(std::uint32_t v, int pairs, char* end) {
  for (int i = 0; i < pairs; ++i) {
    const std::uint32_t pair = 2 * (v % 100);
    v /= 100;
    end -= 2;
    end[0] = digitPairs[pair];
    end[1] = digitPairs[pair + 1];
  }
}

// Writes the decimal digits of n (the single digit "0" for zero) at out, which
// has room for them (18 for every n below 10^18); returns the count. The last
// eight digits and those before
// them are made apart, each part in 32-bit steps of two digits.
int writeDigits(std::uint64_t n, char* out) {
  const int count = decimalDigitCount(n);
  char* p = out + count;
  if (n >= 100000000) {
    writePairs(static_cast<std::uint32_t>(n % 100000000), 4, p);
    p -= 8;
    n /= 100000000;
  }
  // At most 12 digits left (n below 10^20): the pairs below 10^8 in 32 bits.
  while (n >= 100000000) {
    const std::size_t pair = 2 * static_cast<std::size_t>(n % 100);
    n /= 100;
    p -= 2;
    p[0] = digitPairs[pair];
    p[1] = digitPairs[pair + 1];
  }
  auto v = static_cast<std::uint32_t>(n);
  while (v >= 100) {
    const std::uint32_t pair = 2 * (v % 100);
    v /= 100;
    p -= 2;
    p[0] = digitPairs[pair];
    p[1] = digitPairs[pair + 1];
  }
  if (v >= 10) {
    p -= 2;
    p[0] = digitPairs[2 * v];
    p[1] = digitPairs[2 * v + 1];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return count;
}

using digitruns::leadingDigitCount;
using digitruns::leadingDigitsValue;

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

// ilogb(a) for a finite a > 0: the exponent field of a normal double less its
// bias; a subnormal's from ilogb.
int binaryExponentOf(double a) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int field = static_cast<int>(bits >> 52) & 0x7ff;
  return field != 0 ? field - 1023 : std::ilogb(a);
}

// The decimal exponent estimate of toDecimalDigits for each binary exponent of
// a finite non-zero double (-1074 to 1023), each the extended product rounded
// to an integer, made once with the same operations.
constexpr int smallestBinaryExponent = -1074, largestBinaryExponent = 1023;
const auto decimalExponents = [] {
  std::array<std::int16_t, largestBinaryExponent - smallestBinaryExponent + 1> table{};
  for (int e = smallestBinaryExponent; e <= largestBinaryExponent; ++e)
    table[static_cast<std::size_t>(e - smallestBinaryExponent)] =
        static_cast<std::int16_t>(roundToInteger(static_cast<Ext>(e) * log10Of2));
  return table;
}();

// 10^n for the scalings of toDecimalDigits: the table inline, as powerOfTen
// (kept apart from it so that the two are not folded into one call).
[[gnu::always_inline]] inline Ext scalingPowerOfTen(int n) {
  return n >= 0 && n <= 18 ? ext(tenTable[n]) : computedPowerOfTen(n);
}

}  // namespace

Ext powerOfTen(int n) {
  if (n >= 0 && n <= 18) return ext(tenTable[n]);
  return computedPowerOfTen(n);
}

namespace {

// The digits of a finite a > 0 as the integer n (below 10^17) times 10^q: whole
// numbers below 2^52 their own digits; otherwise a scaled by the power of ten
// into [10^15, 10^16] (corrected by one division or multiplication by 10) and
// rounded to an integer, ties to even.
// (A whole number from its bits: of a normal a = s * 2^e, e >= 0, no bit of
// the fraction field below the e that are whole.)
[[gnu::always_inline]] inline void scaledDigits(double a, std::uint64_t& n, int& q) {
  const int binaryExponent = binaryExponentOf(a);  // a = s * 2^e, 1 <= s < 2 (subnormals too)
  const int E = decimalExponents[static_cast<std::size_t>(binaryExponent - smallestBinaryExponent)];
  // E <= 15: binaryExponent <= 51, the shift below 64.
  if (E >= 0 && E <= 15 && binaryExponent >= 0 &&
      (std::bit_cast<std::uint64_t>(a) << (12 + binaryExponent)) == 0) {
    n = static_cast<std::uint64_t>(a);
    q = 0;
    return;
  }
  q = E - 15;
  Ext v = ext(a) * scalingPowerOfTen(15 - E);
  if (v > highScaled) {
    v = v / 10;
    ++q;
  } else if (v < lowScaled) {
    v = v * 10;
    --q;
  }
  n = static_cast<std::uint64_t>(storedInteger(v));  // ties to even; up to 10^16
}

// Writes the four digits of v < 10^4 at p.
inline void putFour(std::uint32_t v, char* p) {
  std::memcpy(p, &digitPairs[2 * (v / 100)], 2);
  std::memcpy(p + 2, &digitPairs[2 * (v % 100)], 2);
}

// Writes the eight digits of v < 10^8 at p, zeros in front.
inline void putEight(std::uint32_t v, char* p) {
  putFour(v / 10000, p);
  putFour(v % 10000, p + 4);
}

// The digits of n (the single digit "0" for zero) ending at `end`, which has
// 20 bytes of room before it; returns their count. Below 10^16 as sixteen
// digits in four independent parts, the zeros in front not counted.
inline int putDigitsEndingAt(std::uint64_t n, char* end) {
  const int count = decimalDigitCount(n);
  if (n < tenPowers[16]) {
    putEight(static_cast<std::uint32_t>(n / 100000000), end - 16);
    putEight(static_cast<std::uint32_t>(n % 100000000), end - 8);
  } else {
    writeDigits(n, end - count);
  }
  return count;
}

// The number of '0' bytes that end the text before `end`; a byte other than
// '0' comes before them within the 16 bytes in front of the first.
inline int trailingZeroCount(const char* end) {
  constexpr std::uint64_t zeros = 0x3030303030303030ull;
  int count = 0;
  for (;;) {
    std::uint64_t chunk;
    std::memcpy(&chunk, end - 8, sizeof chunk);
    chunk ^= zeros;
    if (chunk != 0) return count + __builtin_clzll(chunk) / 8;
    count += 8;
    end -= 8;
  }
}

// The eight digits of v < 10^8, zeros in front, as eight ASCII bytes, the
// first digit the lowest: the halves of four digits in the two 32-bit lanes,
// each lane's halves of two in its 16-bit lanes, then their tens and units,
// every quotient by a product that is exact for the lane's range (v / 100 as
// (v * 10486) >> 20 below 10^4, v / 10 as (v * 103) >> 10 below 100), no
// lane's product reaching the next lane.
inline std::uint64_t eightDigits(std::uint32_t v) {
  std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;
  x = tens | ((x - tens * 10) << 8);
  return x | 0x3030303030303030ull;
}

// A text of sixteen digits (n in [10^15, 10^16)) with a point after the first
// `whole` (1 to 15), from the digits as two words of eight ASCII bytes (the
// first digit the lowest) and the count `z` of zeros that end them: the sign
// position, the digits before the point, the point and the digits after it up
// to the last that is not a zero (no point when there is none), the ending
// blank; returns its length. Laid out from the digits in registers: all
// sixteen, then those after the point again one byte further on, over the
// ones before.
[[gnu::always_inline]] inline int layOutSixteenWithPoint(std::uint64_t first, std::uint64_t last,
                                                         int z, int whole, char sign, char* t) {
  const int k = 16 - whole;
  const int kept = k - (z < k ? z : k);
  const unsigned __int128 digits = (static_cast<unsigned __int128>(last) << 64) | first;
  const unsigned __int128 after = digits >> (8 * whole);
  t[0] = sign;
  std::memcpy(t + 1, &first, 8);
  std::memcpy(t + 9, &last, 8);
  const auto afterLow = static_cast<std::uint64_t>(after);
  const auto afterHigh = static_cast<std::uint64_t>(after >> 64);
  std::memcpy(t + 2 + whole, &afterLow, 8);
  std::memcpy(t + 10 + whole, &afterHigh, 8);
  t[1 + whole] = '.';
  const int len = kept > 0 ? 2 + whole + kept : 1 + whole;
  t[len] = ' ';
  return len + 1;
}

// That text with the digits made in general registers: the shorter chain from
// n to the text, for a number written alone.
inline int writeSixteenWithPoint(std::uint64_t n, int whole, char sign, char* t) {
  constexpr std::uint64_t zeros = 0x3030303030303030ull;
  const std::uint64_t first = eightDigits(static_cast<std::uint32_t>(n / 100000000));
  const std::uint64_t last = eightDigits(static_cast<std::uint32_t>(n % 100000000));
  // The first digit is no zero: a byte of `first` is not '0' when `last` is all zeros.
  const int z = (last ^ zeros) != 0 ? __builtin_clzll(last ^ zeros) / 8
                                    : 8 + __builtin_clzll(first ^ zeros) / 8;
  return layOutSixteenWithPoint(first, last, z, whole, sign, t);
}

// The sixteen digits of n < 10^16, zeros in front, as sixteen ASCII bytes, the
// first digit the lowest, made in the lanes of one vector: the halves of
// eight digits in the 64-bit lanes, their halves of four in the 32-bit lanes,
// of two in the 16-bit lanes and the single digits in the bytes, every
// quotient by a product that is exact for the lane's range (v / 10^4 as
// (v * 0xD1B71759) >> 45 below 10^8, v / 100 as ((v * 5243) >> 16) >> 3
// below 10^4, v / 10 as (v * 6554) >> 16 below 100).
[[gnu::always_inline]] inline __m128i sixteenDigits(std::uint64_t n) {
  const auto first = static_cast<long long>(n / 100000000);
  const auto last = static_cast<long long>(n % 100000000);
  const __m128i eights = _mm_set_epi64x(last, first);
  const __m128i fours = _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi64x(0xD1B71759)), 45);
  const __m128i fourRests = _mm_sub_epi32(eights, _mm_mul_epu32(fours, _mm_set1_epi64x(10000)));
  const __m128i x4 = _mm_or_si128(fours, _mm_slli_epi64(fourRests, 32));
  const __m128i twos = _mm_srli_epi16(_mm_mulhi_epu16(x4, _mm_set1_epi32(5243)), 3);
  const __m128i twoRests = _mm_sub_epi16(x4, _mm_mullo_epi16(twos, _mm_set1_epi32(100)));
  const __m128i x2 = _mm_or_si128(twos, _mm_slli_epi32(twoRests, 16));
  const __m128i ones = _mm_mulhi_epu16(x2, _mm_set1_epi16(6554));
  const __m128i oneRests = _mm_sub_epi16(x2, _mm_mullo_epi16(ones, _mm_set1_epi16(10)));
  const __m128i x1 = _mm_or_si128(ones, _mm_slli_epi16(oneRests, 8));
  return _mm_or_si128(x1, _mm_set1_epi8('0'));
}

// That text with the digits made in a vector: fewer steps, each number's
// chain longer, for the two numbers of a point made side by side.
[[gnu::always_inline]] inline int writeSixteenWithPointInLanes(std::uint64_t n, int whole,
                                                               char sign, char* t) {
  const __m128i digits = sixteenDigits(n);
  // The last digit that is not a zero (the first digit is none).
  const auto notZero = static_cast<unsigned>(
      ~_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_set1_epi8('0'))) & 0xFFFF);
  const int z = 15 - (31 - __builtin_clz(notZero));
  const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
  const auto last =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
  return layOutSixteenWithPoint(first, last, z, whole, sign, t);
}

}  // namespace

DecimalDigits toDecimalDigits(double value) noexcept {
  DecimalDigits d{};
  if (value == 0) {
    d.digits[0] = '0';
    d.length = 1;
    return d;
  }
  d.negative = value < 0;
  std::uint64_t n;
  int q;
  scaledDigits(std::fabs(value), n, q);
  char digits[48] = {};
  const int count = putDigitsEndingAt(n, digits + 24);
  std::memcpy(d.digits, digits + 24 - count, sizeof d.digits);
  std::memset(d.digits + count, 0, sizeof d.digits - static_cast<std::size_t>(count));
  d.length = count;
  d.q = static_cast<std::int16_t>(q);
  return d;
}

// The text is laid out in place, whole blocks of digits copied at once into
// the room past its end.
int writeNumberText(double value, Location where, char* t) {
  if (!std::isfinite(value)) raiseError(code::overflow, where);
  if (value == 0) {
    std::memcpy(t, " 0 ", 3);
    return 3;
  }
  std::uint64_t n;
  int q;
  scaledDigits(std::fabs(value), n, q);
  // The most common text: sixteen digits with a point among them.
  if (q < 0 && q > -16 && n >= tenPowers[15] && n < tenPowers[16])
    return writeSixteenWithPoint(n, 16 + q, value < 0 ? '-' : ' ', t);
  // The digits end at digits + 24; at least four zero bytes before them.
  char digits[48] = {};
  const int nd = putDigitsEndingAt(n, digits + 24);
  const char* s = digits + 24 - nd;
  const int z = q != 0 && nd > 1 ? trailingZeroCount(digits + 24) : 0;  // s[0] is no zero

  t[0] = value < 0 ? '-' : ' ';
  int len;
  // The first digit, then the others after a point that stays only when a
  // digit other than a trailing zero follows it.
  auto putScientific = [&] {
    t[1] = s[0];
    t[2] = '.';
    std::memcpy(t + 3, s + 1, 20);
    const int kept = nd - 1 - z;
    len = kept > 0 ? 3 + kept : 2;
  };
  auto putExponent = [&](char sign, int x) {
    t[len] = 'E';
    t[len + 1] = sign;
    t[len + 2] = static_cast<char>('0' + x / 100);
    std::memcpy(t + len + 3, &digitPairs[2 * static_cast<std::size_t>(x % 100)], 2);
    len += 5;
  };

  if (q == 0) {
    std::memcpy(t + 1, s, 20);
    len = 1 + nd;
  } else if (q > 0) {
    putScientific();
    putExponent('+', nd - 1 + q);
  } else {
    const int k = -q;
    if (k > 16) {
      putScientific();
      putExponent('-', k - nd + 1);
    } else if (nd > k) {
      const int whole = nd - k;
      std::memcpy(t + 1, s, 16);
      t[1 + whole] = '.';
      std::memcpy(t + 2 + whole, s + whole, 20);
      const int kept = k - (z < k ? z : k);
      len = kept > 0 ? 2 + whole + kept : 1 + whole;
    } else {
      t[1] = '.';
      std::memcpy(t + 2, "0000000000000000", 16);
      std::memcpy(t + 2 + (k - nd), s, 20);
      len = 2 + (k - nd) + (nd - z);
    }
  }
  t[len++] = ' ';
  return len;
}

namespace {

// The digits of a value whose text is sixteen digits with a point among them
// (n, and the digits before the point), or false.
[[gnu::always_inline]] inline bool sixteenWithPoint(double value, std::uint64_t& n, int& whole) {
  if (!std::isfinite(value) || value == 0) return false;
  int q;
  scaledDigits(std::fabs(value), n, q);
  whole = 16 + q;
  return q < 0 && q > -16 && n >= tenPowers[15] && n < tenPowers[16];
}

}  // namespace

std::size_t writePointText(double easting, double northing, Location where, char* out) {
  std::uint64_t e, n;
  int eWhole, nWhole;
  std::size_t length;
  if (sixteenWithPoint(easting, e, eWhole) && sixteenWithPoint(northing, n, nWhole)) {
    length = static_cast<std::size_t>(
        writeSixteenWithPointInLanes(e, eWhole, easting < 0 ? '-' : ' ', out));
    length += static_cast<std::size_t>(
        writeSixteenWithPointInLanes(n, nWhole, northing < 0 ? '-' : ' ', out + length));
  } else {
    length = static_cast<std::size_t>(writeNumberText(easting, where, out));
    length += static_cast<std::size_t>(writeNumberText(northing, where, out + length));
  }
  out[length] = '\n';
  return length + 1;
}

NumberText formatNumber(double value, Location where) {
  NumberText out;
  out.length = writeNumberText(value, where, out.text);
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

  // The mantissa: digits, an optional point, digits. While there are at most
  // 18 digits every one counts, leading zeros and those after the point
  // included: n and e are the mantissa's, read on the way.
  const std::size_t mantissaStart = pos;
  int digitCount = 0;
  bool pointSeen = false;
  std::uint64_t n = 0;
  int e = 0;  // the power of ten of the last digit held in n
  while (pos < text.size()) {
    // A run of digits that the mantissa holds whole, up to eight at a time.
    if (digitCount + 8 <= mantissaDigits && text.size() - pos >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + pos, sizeof chunk);
      const int run = leadingDigitCount(chunk);
      if (run != 0) {
        n = n * tenPowers[run] + leadingDigitsValue(chunk, run);
        digitCount += run;
        if (pointSeen) e -= run;
        pos += static_cast<std::size_t>(run);
        continue;
      }
    }
    const char c = text[pos];
    if (isDigit(c)) {
      if (++digitCount <= mantissaDigits) {
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (pointSeen) --e;
      }
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      break;
    }
    ++pos;
  }
  if (digitCount == 0) return notANumber;
  const std::string_view mantissa = text.substr(mantissaStart, pos - mantissaStart);

  const bool longMantissa = digitCount > mantissaDigits;
  if (longMantissa) {
    n = 0;
    e = 0;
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
