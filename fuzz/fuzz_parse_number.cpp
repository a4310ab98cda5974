// parseNumber over arbitrary bytes, and the number text of what it reads.
//
// Properties:
//   - the number ends within the text; a text that is no number reads as +0
//     with end 0;
//   - what follows the number does not matter: the number's own text reads
//     the same (bit for bit);
//   - zeros after the point of a plain decimal, or before its first digit,
//     change nothing (the long-mantissa rule gives the value of the shorter
//     text);
//   - a value stored as a double fails with 6 exactly when it is beyond the
//     double range;
//   - the number text of any finite double has the tool's shape (sign
//     position, at most 16 significant digits, "E" with a sign and three
//     digits, one trailing blank) and reads back to within 16 digits; a value
//     that is not finite fails with 6 and writes nothing.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "memory_host.hpp"
#include "numeric/extended.hpp"
#include "textio/number_text.hpp"

namespace {

using namespace gk;
using gk::fuzz::check;

bool sameBits(Ext a, Ext b) {
  return std::memcmp(&a, &b, 10) == 0;  // the 80 bits of the x87 format
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The shape of a number text: sign position, then an integer, a fixed
// number without trailing fraction zeros, or d[.ddd]E[+-]ddd; one blank.
bool wellFormed(std::string_view t) {
  if (t.size() < 3 || t.size() > 25) return false;
  if (t.front() != ' ' && t.front() != '-') return false;
  if (t.back() != ' ') return false;
  std::string_view body = t.substr(1, t.size() - 2);
  const std::size_t ePos = body.find('E');
  std::string_view mantissa = body.substr(0, ePos);
  if (ePos != std::string_view::npos) {
    const std::string_view exp = body.substr(ePos + 1);
    if (exp.size() != 4 || (exp[0] != '+' && exp[0] != '-')) return false;
    for (char c : exp.substr(1))
      if (!isDigit(c)) return false;
    if (mantissa.empty() || !isDigit(mantissa[0]) || mantissa[0] == '0') return false;
  }
  int digits = 0;
  bool point = false;
  for (char c : mantissa) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (isDigit(c)) {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 17) return false;
  if (point && (mantissa.back() == '0' || mantissa.back() == '.')) return false;
  if (!point && ePos == std::string_view::npos && mantissa.size() > 1 && mantissa[0] == '0')
    return false;
  if (point && mantissa[0] == '0') return false;  // no zero before the point
  return true;
}

void checkText(double x) {
  clearArithmeticStatus();
  if (!std::isfinite(x)) {
    bool failed = false;
    try {
      formatNumber(x, 1);
    } catch (const RuntimeError& e) {
      failed = e.code() == code::overflow && e.location() == 1;
    }
    check(failed, "a value that is not finite fails with 6");
    return;
  }
  const NumberText t = formatNumber(x, 1);
  check(wellFormed(t.view()), "number text has the tool's shape");
  const double a = std::fabs(x);
  if (a == 0) {
    check(t.view() == " 0 ", "zero is written as \" 0 \"");
    return;
  }
  check((t.view()[0] == '-') == (x < 0), "the sign position shows the sign");
  if (a < 1e-290 || a > 1e290) return;  // the reader's exponent limit cuts in there
  const std::string_view body = t.view().substr(t.view()[0] == '-' ? 0 : 1);
  const ParsedNumber back = parseNumber(body);
  const double y = static_cast<double>(back.value);
  check(std::fabs(y - x) <= 2e-15 * a, "number text reads back to within 16 digits");
}

// A plain decimal without exponent, with a point, at most 18 digits after it.
bool plainDecimal(std::string_view p, bool& hasPoint, int& fraction) {
  hasPoint = false;
  fraction = 0;
  for (char c : p) {
    if (c == '.') {
      hasPoint = true;
    } else if (isDigit(c)) {
      if (hasPoint) ++fraction;
    } else if (c != '+' && c != '-') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  clearArithmeticStatus();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedNumber parsed = parseNumber(text);
  check(parsed.end <= text.size(), "the number ends within the text");
  check(!std::isnan(parsed.value), "a parsed value is a number");
  if (parsed.end == 0) {
    check(parsed.value == 0 && !std::signbit(parsed.value), "no number reads as +0");
  } else {
    const std::string_view own = text.substr(0, parsed.end);
    const ParsedNumber again = parseNumber(own);
    check(again.end == parsed.end && sameBits(again.value, parsed.value),
          "what follows a number does not change it");

    bool hasPoint;
    int fraction;
    if (plainDecimal(own, hasPoint, fraction) && fraction <= 18) {
      const std::size_t sign = (own[0] == '+' || own[0] == '-') ? 1 : 0;
      const int zeros = 1 + static_cast<int>(size % 31);
      if (hasPoint) {
        const std::string longer = std::string(own) + std::string(zeros, '0');
        check(sameBits(parseNumber(longer).value, parsed.value),
              "zeros after the point change nothing");
      }
      const std::string padded = std::string(own.substr(0, sign)) + std::string(zeros, '0') +
                                 std::string(own.substr(sign));
      check(sameBits(parseNumber(padded).value, parsed.value),
            "zeros before the first digit change nothing");
    }
  }

  // Stored as a double: 6 exactly when beyond the range.
  clearArithmeticStatus();
  double stored = 0;
  bool overflowed = false;
  try {
    stored = store(parsed.value, 2);
  } catch (const RuntimeError& e) {
    check(e.code() == code::overflow && e.location() == 2, "a store fails only with 6");
    overflowed = true;
  }
  // Rounded to a double, everything from halfway between the largest double
  // and 2^1024 on overflows (the tie goes to the even 2^1024).
  const Ext overflowFrom = std::ldexp(static_cast<Ext>(0x1p54L - 1), 970);
  check(overflowed == (std::fabs(parsed.value) >= overflowFrom),
        "a store overflows exactly beyond the double range");
  if (!overflowed) checkText(stored);

  // Any double from the input's first bytes.
  if (size >= 8) {
    double raw;
    std::memcpy(&raw, data, 8);
    // A signalling NaN cannot arise in the tool; merely looking at one would
    // signal an invalid operation (code 5) before the text is asked for.
    if (std::isnan(raw)) raw = std::numeric_limits<double>::quiet_NaN();
    clearArithmeticStatus();
    checkText(raw);
  }
  return 0;
}
