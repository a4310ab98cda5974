#include "textio/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/plain_decimal.hpp"

namespace gk {
namespace {

constexpr Location testLocation = 431;

std::uint64_t bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// A field as the file layer reads it: parsed, then stored as a double.
double readField(std::string_view text) {
  clearArithmeticStatus();
  return store(parseNumber(text).value, testLocation);
}

std::string written(double value) {
  return std::string(formatNumber(value, testLocation).view());
}

// Field texts as they come from a drawing, the value they read as, and the
// text the tool writes back for that value.
struct FieldCase {
  const char* text;
  double value;  // compared bit for bit (the sign of zero included)
  const char* out;
};

class FieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTable, ReadsAndWritesBack) {
  const FieldCase& c = GetParam();
  const double read = readField(c.text);
  EXPECT_EQ(bits(read), bits(c.value)) << "read " << read << ", expected " << c.value;
  EXPECT_EQ(written(read), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTable,
    ::testing::Values(
        FieldCase{"2382077.186421631", 2382077.186421631, " 2382077.186421631 "},
        FieldCase{"0.0", 0.0, " 0 "}, FieldCase{"-0.0", -0.0, " 0 "}, FieldCase{"", 0.0, " 0 "},
        FieldCase{"5000000.000", 5000000.0, " 5000000 "}, FieldCase{"5.", 5.0, " 5 "},
        FieldCase{".5", 0.5, " .5 "}, FieldCase{"-.5", -0.5, "-.5 "}, FieldCase{"+5", 5.0, " 5 "},
        FieldCase{"-12.5e-1", -1.25, "-1.25 "}, FieldCase{"1.5D3", 1500.0, " 1500 "},
        FieldCase{"1.0E-3", 0.001, " 1E-003 "}, FieldCase{"99.99", 99.99, " 99.98999999999999 "},
        FieldCase{"65536.1", 65536.1, " 65536.10000000001 "}, FieldCase{"1.2.3", 1.2, " 1.2 "},
        FieldCase{"12abc", 12.0, " 12 "}, FieldCase{"abc", 0.0, " 0 "}, FieldCase{"1E", 0.0, " 0 "},
        FieldCase{"1E306", 1e306, " 1E+306 "}, FieldCase{"1E307", 0.0, " 0 "},
        FieldCase{"1E-307", 0.0, " 0 "}, FieldCase{"0.1E-305", 1e-306, " 1E-306 "},
        FieldCase{"123456789012345678", 123456789012345678.0, " 1.234567890123457E+017 "},
        // More than 18 digits read as their value.
        FieldCase{"1234567890123456789", 1234567890123456768.0, " 1.234567890123457E+018 "},
        FieldCase{"2382077.186421631000", 2382077.186421631, " 2382077.186421631 "},
        FieldCase{"0.000000000000000001", 1e-18, " 1E-018 "},
        FieldCase{"5500000.000000000000", 5500000.0, " 5500000 "}, FieldCase{"&H1F", 31.0, " 31 "},
        FieldCase{"&HFFFF", -1.0, "-1 "}, FieldCase{"&777", 511.0, " 511 "},
        FieldCase{"&H10000", 0.0, " 0 "},
        // Failures read as positive zero, whatever the sign.
        FieldCase{"-1E", 0.0, " 0 "}, FieldCase{"-1E-400", 0.0, " 0 "}, FieldCase{"-x", 0.0, " 0 "},
        FieldCase{"\t5", 0.0, " 0 "}));

TEST(FieldText, AValueTooLargeForADoubleFailsAtTheStore) {
  clearArithmeticStatus();
  const Ext v = parseNumber("1000E306").value;
  EXPECT_GT(v, 1e308L);
  try {
    store(v, testLocation);
    FAIL() << "1000E306 stored without a failure";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), code::overflow);
    EXPECT_EQ(e.location(), testLocation);
  }
}

// The value is the quotient rounded to 64 bits and then to a double: for this
// text that is one step above the nearest double. Both write the same text.
TEST(FieldText, DoubleRoundingGivesTheNeighbourOfTheNearestDouble) {
  const double nearest = 6699425.908421;
  const double read = readField("6699425.908421");
  EXPECT_EQ(bits(read), bits(std::nextafter(nearest, 1e300)));
  EXPECT_EQ(written(read), " 6699425.908421 ");
  EXPECT_EQ(written(nearest), " 6699425.908421 ");
}

// A mantissa of more than 18 digits gives the same double as a short text of
// the same value (rounded to 18 significant digits, ties to even).
TEST(FieldText, LongMantissaReadsLikeTheShortTextOfItsValue) {
  const struct {
    const char* longText;
    const char* shortText;
  } cases[] = {
      {"2382077.186421631000", "2382077.186421631"},
      {"0.000000000000000001", "1E-18"},
      {"5500000.000000000000", "5500000"},
      {"-5500000.000000000000e-2", "-55000"},
      {"1234567890123456789", "123456789012345679E1"},
      {"12345678901234567890123", "1.23456789012345679E22"},
      {"100000000000000000000", "100000000000000000E3"},
      {"00000000000000000012.5", "12.5"},
      {"1.000000000000000005", "1"},                    // tie, even digit kept
      {"1.000000000000000015", "1.00000000000000002"},  // tie, odd digit rounded up
      {"1.0000000000000000050001", "1.00000000000000001"},
      {"0.99999999999999999999", "1"},  // carry to 10^18
      {"-0.0000000000000000000", "-0"},
      {"0.0000000000000000000001E324", "1E302"},
      {"0.0000000000000000000001E325", "1E325"},    // the exponent read is still limited
      {"0.0000000000000000000001E-285", "1E-307"},  // e = -307
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(readField(c.longText)), bits(readField(c.shortText)))
        << c.longText << " vs " << c.shortText;
    EXPECT_EQ(parseNumber(c.longText).end == 0, parseNumber(c.shortText).end == 0) << c.longText;
  }
  EXPECT_EQ(readField("0.0000000000000000000001E-284"), 1e-306);
}

// The value read and where the number ends, for the forms beyond the drawing
// fields above. A text that is not a number ends at 0.
TEST(ParseNumber, ValuesAndEnds) {
  const struct {
    const char* text;
    double value;
    std::size_t end;
  } cases[] = {
      {"&B101", 5, 5},       {"&b2", 0, 0},          {"&O17", 15, 4},
      {"&q17", 15, 4},       {"&17", 15, 3},         {"&8", 0, 0},
      {"&h8000", -32768, 6}, {"&Hffff", -1, 6},      {"&H1G", 1, 3},
      {"&177777", -1, 7},    {"&200000", 0, 0},      {"&", 0, 0},
      {"&H", 0, 0},          {"1.2.3", 1.2, 3},      {"12abc", 12, 2},
      {"1.5 x", 1.5, 3},     {"-12.5e-1", -1.25, 8}, {"1E+5x", 1e5, 4},
      {"1d2", 100, 3},       {"2E-0", 2, 4},         {"7e+005", 7e5, 6},
      {"1E", 0, 0},          {"1Ex", 0, 0},          {"1E+", 0, 0},
      {"1E325", 0, 0},       {"1E-325", 0, 0},       {"-", 0, 0},
      {".", 0, 0},           {"+-5", 0, 0},          {"abc", 0, 0},
      {" 5", 0, 0},          {"10E305", 1e306, 6},   {".000000000000000001E324", 1e306, 23},
      {"5E-1E", 0.5, 4},
  };
  for (const auto& c : cases) {
    const ParsedNumber p = parseNumber(c.text);
    clearArithmeticStatus();
    const double v = store(p.value, testLocation);
    EXPECT_EQ(bits(v), bits(c.value)) << c.text << " read as " << v;
    EXPECT_EQ(p.end, c.end) << c.text;
  }
}

// The decimal forms read one character at a time, as their rules say, for a
// mantissa of at most 18 digits: the reference for the reading of digit runs.
ParsedNumber readDigitByDigit(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  std::uint64_t n = 0;
  int e = 0, digits = 0;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (point) --e;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return {0.0L, 0};
  if (pos < text.size() && std::string_view("EeDd").find(text[pos]) != std::string_view::npos) {
    ++pos;
    bool down = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) down = text[pos++] == '-';
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return {0.0L, 0};
    int x = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      x = x * 10 + (text[pos] - '0');
      if (x > 324) return {0.0L, 0};
    }
    e += down ? -x : x;
  }
  if (e < -306 || e > 306) return {0.0L, 0};
  const Ext whole = static_cast<Ext>(n);
  Ext value = e >= 0 ? whole * powerOfTen(e) : whole / powerOfTen(-e);
  return {negative ? -value : value, pos};
}

TEST(ParseNumber, RunsOfDigitsReadAsOneDigitAtATime) {
  // Mantissas of up to 18 digits with the point anywhere, in texts of every
  // length around the eight bytes read at once, followed by the characters
  // next to the digits in the code table ('/', ':'), letters, blanks, bytes
  // of 0x80 and above, and exponents.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> tails = {"",
                                          "/",
                                          ":",
                                          " 5",
                                          "\xFA",
                                          "\xFF"
                                          "9",
                                          "\x80",
                                          "x",
                                          "E5",
                                          "e-3x",
                                          "D",
                                          ",12",
                                          ".5",
                                          "00"};
  for (int k = 0; k < 200000; ++k) {
    std::string text = pick(4) == 0 ? (pick(2) ? "-" : "+") : "";
    const int digits = pick(17);             // with the tails, at most 18
    const int point = pick(digits + 2) - 1;  // -1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + pick(10));
    }
    if (point == digits) text += '.';
    text += tails[static_cast<std::size_t>(pick(static_cast<int>(tails.size())))];
    const ParsedNumber got = parseNumber(text);
    const ParsedNumber want = readDigitByDigit(text);
    ASSERT_EQ(got.end, want.end) << text;
    ASSERT_TRUE(std::memcmp(&got.value, &want.value, 10) == 0)
        << text << ": " << static_cast<double>(got.value) << " against "
        << static_cast<double>(want.value);
  }
}

TEST(PlainDecimal, ReadsAsParseNumberOrLeavesTheTextToIt) {
  // Texts of digits with and without a point and sign, of every length around
  // the eight bytes read at once and the limits of the plain form (15 digits
  // on a side, 18 in all), followed by what may end a field or continue a
  // number, each at the end of its buffer too (what lies past the end, here
  // digits, does not belong to it). A text of the plain form reads as parseNumber
  // reads it alone, to its end, whatever follows; every other text is refused.
  std::mt19937 random(12);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> tails = {"",    " ", ",",  "\t", "\r", "\n", "E5", "e",
                                          "d-2", ".", ".5", "x",  "/",  ":",  "&",  "-"};
  int plain = 0;
  for (int k = 0; k < 300000; ++k) {
    std::string text = pick(4) == 0 ? (pick(2) ? "-" : "+") : "";
    const int whole = pick(18);
    const int fraction = pick(3) == 0 ? -1 : pick(18);  // -1: no point
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + pick(10));
    if (fraction >= 0) text += '.';
    for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + pick(10));
    const std::size_t length = text.size();
    std::string tail = tails[static_cast<std::size_t>(pick(static_cast<int>(tails.size())))];
    if (fraction < 0 && tail[0] == '.') tail = " ";  // a point would be the number's own
    text += tail;
    // The end of the text is the end of the line's buffer or what follows it.
    const std::size_t end = pick(2) ? text.size() : length;
    std::string buffer = text.substr(0, end) + std::string(80, '7');
    Ext value = -1;
    const char* after = readPlainDecimal(buffer.data(), buffer.data() + end, value);
    const bool isPlain =
        whole >= 1 && whole <= 15 && fraction <= 15 && whole + std::max(fraction, 0) <= 18;
    ASSERT_EQ(after != nullptr, isPlain) << text;
    if (!isPlain) continue;
    ++plain;
    const ParsedNumber want = parseNumber(std::string_view(buffer.data(), length));
    ASSERT_EQ(static_cast<std::size_t>(after - buffer.data()), length) << text;
    ASSERT_EQ(want.end, length) << text;
    ASSERT_TRUE(std::memcmp(&value, &want.value, 10) == 0)
        << text << ": " << static_cast<double>(value) << " against "
        << static_cast<double>(want.value);
  }
  EXPECT_GT(plain, 100000);
}

TEST(ParseNumber, MinusZeroIsNegativeAndTheValueKeeps64Bits) {
  EXPECT_TRUE(std::signbit(parseNumber("-0").value));
  EXPECT_TRUE(std::signbit(parseNumber("-0.000").value));
  EXPECT_FALSE(std::signbit(parseNumber("0").value));
  // Exact in the extended format, not in a double.
  EXPECT_EQ(parseNumber("123456789012345679").value, 123456789012345679.0L);
  // One quotient rounded to 64 bits, not the double nearest to 0.1.
  EXPECT_EQ(parseNumber("0.1").value, 1.0L / 10.0L);
  EXPECT_NE(parseNumber("0.1").value, ext(0.1));
}

// Values, their text and the digits behind it.
struct ValueCase {
  double value;
  const char* out;
  const char* digits;
  int q;
};

class ValueTable : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTable, DigitsAndLayout) {
  const ValueCase& c = GetParam();
  const DecimalDigits d = toDecimalDigits(c.value);
  EXPECT_EQ(d.view(), c.digits);
  EXPECT_EQ(d.q, c.q);
  EXPECT_EQ(d.negative, c.value < 0);
  EXPECT_EQ(written(c.value), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueTable,
    ::testing::Values(
        ValueCase{2382077.186421631, " 2382077.186421631 ", "2382077186421631", -9},
        ValueCase{5000094.269625946, " 5000094.269625946 ", "5000094269625946", -9},
        ValueCase{-2382077.186421631, "-2382077.186421631 ", "2382077186421631", -9},
        ValueCase{2500000, " 2500000 ", "2500000", 0}, ValueCase{0.0, " 0 ", "0", 0},
        ValueCase{-0.0, " 0 ", "0", 0}, ValueCase{-1.5, "-1.5 ", "1500000000000000", -15},
        ValueCase{0.25, " .25 ", "2500000000000000", -16},
        ValueCase{-0.25, "-.25 ", "2500000000000000", -16},
        ValueCase{0.1, " .1 ", "1000000000000000", -16},
        ValueCase{0.05, " 5E-002 ", "5000000000000000", -17},
        ValueCase{0.00001, " 1E-005 ", "1000000000000000", -20},
        ValueCase{123456789012345.67, " 123456789012345.7 ", "1234567890123457", -1},
        ValueCase{1234567890123456.75, " 1234567890123457 ", "1234567890123457", 0},
        ValueCase{1e15, " 1000000000000000 ", "1000000000000000", 0},
        ValueCase{1e16, " 1E+016 ", "1000000000000000", 1},
        ValueCase{12345678901234567890.0, " 1.234567890123457E+019 ", "1234567890123457", 4},
        ValueCase{99.99, " 99.98999999999999 ", "9998999999999999", -14},
        ValueCase{65536.1, " 65536.10000000001 ", "6553610000000001", -11},
        ValueCase{1.0 / 3.0, " .3333333333333333 ", "3333333333333333", -16},
        ValueCase{2.0000000000000004, " 2 ", "2000000000000000", -15},
        // Scaling by 10^9 (rounded to 64 bits) and the correction by 10 make
        // v exactly ...260.5, which rounds to the even digit.
        ValueCase{926461.677604726, " 926461.677604726 ", "9264616776047260", -10},
        ValueCase{0.09999999999999999, " 9.999999999999999E-002 ", "9999999999999999", -17},
        ValueCase{std::numeric_limits<double>::max(), " 1.797693134862316E+308 ",
                  "1797693134862316", 293},
        // Rounding carries up to 10^16: 17 digits.
        ValueCase{1e-6, " 1E-006 ", "10000000000000000", -22},
        ValueCase{1.5e20, " 1.5E+020 ", "1500000000000000", 5},
        ValueCase{-1.25e-7, "-1.25E-007 ", "1250000000000000", -22},
        ValueCase{4503599627370495.0, " 4503599627370495 ", "4503599627370495", 0},  // 2^52-1
        ValueCase{4503599627370497.0, " 4503599627370497 ", "4503599627370497", 0},  // scaled
        ValueCase{std::numeric_limits<double>::denorm_min(), " 4.940656458412465E-324 ",
                  "4940656458412465", -339}));

// The digits of a double as their definition makes them, step by step: the
// decimal exponent estimated from ilogb, the value scaled by the power of ten
// into [10^15, 10^16] (corrected by one division or multiplication by 10) and
// rounded to an integer, ties to even; whole numbers below 2^52 their own
// digits. For the comparison with toDecimalDigits over every kind of double.
DecimalDigits digitsByDefinition(double value) {
  DecimalDigits d{};
  if (value == 0) {
    d.digits[0] = '0';
    d.length = 1;
    return d;
  }
  d.negative = value < 0;
  const double a = std::fabs(value);
  const auto nearest = [](Ext x) { return static_cast<std::int64_t>(std::nearbyint(x)); };
  const int E = static_cast<int>(
      nearest(static_cast<Ext>(std::ilogb(a)) * 0.301029995663981195213738894724493026768L));
  std::uint64_t n;
  int q = 0;
  if (E >= 0 && E <= 15 && a == std::trunc(a)) {
    n = static_cast<std::uint64_t>(a);
  } else {
    q = E - 15;
    Ext v = static_cast<Ext>(a) * powerOfTen(15 - E);
    if (v > 1e16L) {
      v = v / 10;
      ++q;
    } else if (v < 1e15L) {
      v = v * 10;
      --q;
    }
    n = static_cast<std::uint64_t>(nearest(v));
  }
  const std::string text = std::to_string(n);
  d.length = static_cast<int>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) d.digits[i] = text[i];
  d.q = static_cast<std::int16_t>(q);
  return d;
}

// Random bit patterns (every exponent, subnormals), the conversion's numbers,
// whole numbers around 2^52 and the powers of ten and their neighbours.
std::vector<double> everyKindOfDouble() {
  std::mt19937_64 rng(91);
  std::uniform_real_distribution<double> coordinate(-7000000, 7000000);
  std::vector<double> values;
  for (int i = 0; i < 400000; ++i) {
    const double r = std::bit_cast<double>(rng());
    if (std::isfinite(r)) values.push_back(r);
    values.push_back(coordinate(rng));
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)));
  }
  for (double p = 1e-30; p < 1e30; p *= 10) {
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300)});
  }
  // Whole numbers of one to sixteen digits, with and without zeros at the end,
  // and their negatives.
  for (double w = 1; w < 1e16; w *= 10) {
    values.insert(values.end(), {w, w + 1, 3 * w, -w, w * 10 - 1});
  }
  return values;
}

TEST(DecimalDigits, AsTheirDefinitionMakesThemOverEveryKindOfDouble) {
  const std::vector<double> values = everyKindOfDouble();
  int failures = 0;
  for (const double v : values) {
    const DecimalDigits got = toDecimalDigits(v);
    const DecimalDigits want = digitsByDefinition(v);
    if ((got.view() != want.view() || got.q != want.q || got.negative != want.negative) &&
        failures++ < 10)
      ADD_FAILURE() << std::hexfloat << v << ": " << got.view() << " E" << got.q << " against "
                    << want.view() << " E" << want.q;
  }
  EXPECT_EQ(failures, 0) << "of " << values.size();
}

// The text of a number laid out from its digits one character at a time: the
// sign position, the digits as they are for q = 0; a positive q, or more than
// 16 places after the point, in exponent form (one digit before the point,
// "E+ddd" or "E-ddd"); otherwise fixed with a point, zeros after the point
// filling in before the digits; the zeros ending the fraction and a point
// left bare dropped; one trailing blank.
std::string textByDefinition(double value) {
  const DecimalDigits d = digitsByDefinition(value);
  const std::string digits(d.view());
  const int nd = d.length;
  std::string t(1, d.negative ? '-' : ' ');
  const auto trim = [&] {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  };
  const auto scientific = [&](char sign, int x) {
    t += digits[0];
    t += '.';
    t += digits.substr(1);
    trim();
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%03d", sign, x);
    t += exponent;
  };
  const int k = -d.q;
  if (d.q == 0) {
    t += digits;
  } else if (d.q > 0) {
    scientific('+', nd - 1 + d.q);
  } else if (k > 16) {
    scientific('-', k - nd + 1);
  } else if (nd > k) {
    t += digits.substr(0, static_cast<std::size_t>(nd - k)) + "." +
         digits.substr(static_cast<std::size_t>(nd - k));
    trim();
  } else {
    t += "." + std::string(static_cast<std::size_t>(k - nd), '0') + digits;
    trim();
  }
  return t + " ";
}

TEST(NumberText, AsLaidOutFromTheDigitsOverEveryKindOfDouble) {
  std::vector<double> values = everyKindOfDouble();
  values.insert(values.end(), {0.0, -0.0, 0.5, -0.05, 1.25e-16, 1.25e-17, 123.0e-16, 1e16, 1.5e16,
                               1e300, -2.5e-300});
  int failures = 0;
  for (const double v : values) {
    const std::string got(formatNumber(v, testLocation).view());
    const std::string want = textByDefinition(v);
    if (got != want && failures++ < 10)
      ADD_FAILURE() << std::hexfloat << v << ": \"" << got << "\" against \"" << want << "\"";
  }
  EXPECT_EQ(failures, 0) << "of " << values.size();
}

TEST(NumberText, RaisesNoArithmeticFaultOverEveryKindOfDouble) {
  // The point list tests the status once for a batch of number texts: making
  // one must leave the status as it was.
  std::vector<double> values = everyKindOfDouble();
  values.insert(values.end(),
                {std::numeric_limits<double>::max(), -std::numeric_limits<double>::denorm_min(),
                 std::numeric_limits<double>::min(), 1e16, 1e-16});
  clearArithmeticStatus();
  char room[2 * numberTextRoom + 1];
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    formatNumber(v, testLocation);
    writeNumberText(v, testLocation, room);
    writePointText(v, values[values.size() - 1 - i], testLocation, room);
    ASSERT_EQ(arithmeticStatus(), 0) << std::hexfloat << v;
  }
}

TEST(PointText, TheTwoNumberTextsAndALineEnd) {
  // Pairs of every kind of double, each value next to one of its own kind and
  // of another, written into a room of other bytes.
  const std::vector<double> values = everyKindOfDouble();
  std::mt19937 random(3);
  int failures = 0;
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    const double e = values[i];
    const double n = random() % 2 ? values[i + 1] : values[random() % values.size()];
    char room[2 * numberTextRoom + 1];
    std::memset(room, '#', sizeof room);
    const std::size_t length = writePointText(e, n, testLocation, room);
    const std::string want = written(e) + written(n) + "\n";
    if (std::string_view(room, length) != want && failures++ < 10)
      ADD_FAILURE() << std::hexfloat << e << " " << n << ": \"" << std::string_view(room, length)
                    << "\" against \"" << want << "\"";
  }
  EXPECT_EQ(failures, 0) << "of " << values.size();
  // A value that is not finite fails, on either side.
  char room[2 * numberTextRoom + 1];
  for (const auto& [e, n] : {std::pair{2382077.186421631, std::numeric_limits<double>::infinity()},
                             std::pair{std::numeric_limits<double>::quiet_NaN(), 5000094.25}}) {
    clearArithmeticStatus();
    try {
      writePointText(e, n, 612, room);
      ADD_FAILURE() << "no failure for " << e << " " << n;
    } catch (const RuntimeError& failure) {
      EXPECT_EQ(failure.code(), code::overflow);
      EXPECT_EQ(failure.location(), 612u);
    }
  }
}

TEST(NumberText, NotFiniteFailsWithOverflowAtTheGivenPlace) {
  for (const double v :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    clearArithmeticStatus();
    try {
      formatNumber(v, 612);
      FAIL() << "no failure for " << v;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), code::overflow);
      EXPECT_EQ(e.location(), 612u);
    }
  }
}

TEST(PowerOfTen, TableIsExactAndComputedPowersAreClose) {
  Ext exact = 1;
  for (int n = 0; n <= 18; ++n, exact *= 10) EXPECT_EQ(powerOfTen(n), exact) << n;
  // The computed power keeps about 55 bits for the largest exponents.
  for (const int n : {-1, -5, 19, 20, 22, -293, 306, 338}) {
    const Ext reference = std::pow(10.0L, static_cast<Ext>(n));
    EXPECT_LT(std::fabs(powerOfTen(n) / reference - 1), 1e-16L) << n;
  }
}

}  // namespace
}  // namespace gk
