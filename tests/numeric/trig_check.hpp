#pragma once
// One argument of gk::sinExt, cosExt, tanExt or atanExt against what it must
// give: the MPFR result (mpfr_oracle.hpp) and the status rules of numeric/trig.hpp.
//   - sine, cosine and tangent of |x| >= 2^63 or of an infinity: a NaN and an
//     invalid operation;
//   - a NaN argument: a NaN and an invalid operation;
//   - every other argument: the correctly rounded value (bit for bit, so the
//     sign of a zero too) and no invalid operation;
//   - never an overflow or a division by zero.

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "mpfr_oracle.hpp"
#include "numeric/trig.hpp"

namespace gk::trigcheck {

using oracle::Fn;

inline constexpr int watchedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
inline constexpr long double trigLimit = 0x1p63L;

inline Ext call(Fn f, Ext x) {
  switch (f) {
    case Fn::sin:
      return sinExt(x);
    case Fn::cos:
      return cosExt(x);
    case Fn::tan:
      return tanExt(x);
    case Fn::atan:
      return atanExt(x);
  }
  return 0;
}

// A result and the watched status flags raised while it was made.
struct Outcome {
  long double value;
  int flags;
};

inline Outcome run(Fn f, long double x) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double r = call(f, x);
  return {r, std::fetestexcept(watchedFlags)};
}

inline bool refused(Fn f, long double x) {
  return std::isnan(x) || (f != Fn::atan && !(std::fabs(x) < trigLimit));
}

inline Outcome expected(Fn f, long double x) {
  if (refused(f, x)) return {std::numeric_limits<long double>::quiet_NaN(), FE_INVALID};
  return {oracle::correctlyRounded(f, x), 0};
}

inline bool agrees(const Outcome& got, const Outcome& want) {
  if (got.flags != want.flags) return false;
  return std::isnan(want.value) ? std::isnan(got.value) : oracle::sameBits(got.value, want.value);
}

inline std::string flagText(int flags) {
  std::string s;
  if (flags & FE_INVALID) s += " invalid";
  if (flags & FE_DIVBYZERO) s += " division-by-zero";
  if (flags & FE_OVERFLOW) s += " overflow";
  return s.empty() ? " no flag" : s;
}

inline std::string describe(const char* what, long double x, const Outcome& got,
                            const Outcome& want) {
  char line[240];
  std::snprintf(line, sizeof line, "%s(%La): got %La%s, MPFR and the rules give %La%s", what, x,
                got.value, flagText(got.flags).c_str(), want.value, flagText(want.flags).c_str());
  return line;
}

// Counts the arguments and the mismatches of one function, keeping the text of
// the first few.
class Tally {
 public:
  static constexpr int shown = 5;

  explicit Tally(std::string what) : what_(std::move(what)) {}

  // Compares one outcome with the wanted one; true when they agree.
  bool record(long double x, const Outcome& got, const Outcome& want) {
    ++count_;
    if (agrees(got, want)) return true;
    if (mismatches_++ < shown) first_ += "  " + describe(what_.c_str(), x, got, want) + "\n";
    return false;
  }
  bool check(Fn f, long double x) { return record(x, run(f, x), expected(f, x)); }

  long count() const { return count_; }
  long mismatches() const { return mismatches_; }
  std::string report() const {
    return what_ + ": " + std::to_string(mismatches_) + " mismatches in " + std::to_string(count_) +
           " arguments" + (mismatches_ ? ", the first ones:\n" + first_ : "\n");
  }

 private:
  std::string what_;
  long count_ = 0;
  long mismatches_ = 0;
  std::string first_;
};

}  // namespace gk::trigcheck
