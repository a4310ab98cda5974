// The sine, cosine, tangent and arctangent of numeric/trig.hpp on arbitrary
// 80-bit patterns, against MPFR (tests/numeric/mpfr_oracle.hpp).
//
// Input: up to eight groups of 10 bytes, each an extended number as it lies in
// memory (the 64-bit significand little-endian, then the sign and the 15-bit
// exponent); a short last group is padded with zero bytes. An encoding that
// the arithmetic never produces (a nonzero exponent with the explicit integer
// bit clear: unnormals, pseudo-infinities, pseudo-NaNs; a zero exponent with it
// set: pseudo-denormals) is made canonical first by setting that bit to
// "exponent nonzero".
//
// Properties, for every argument x (trig_check.hpp):
//   - sinExt, cosExt, tanExt and atanExt give MPFR's correctly rounded value,
//     bit for bit (the sign of a zero included), with no invalid operation;
//   - sine, cosine and tangent of |x| >= 2^63 or of an infinity, and all four of
//     a NaN, give a NaN and record an invalid operation;
//   - no overflow or division by zero is ever recorded;
//   - each member of sinCosTanExt(x) is the single function's value and status;
//   - multipleSinesExt(d), d the double nearest x, gives sinExt of d, 2d and 3d.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "memory_host.hpp"
#include "numeric/trig.hpp"
#include "trig_check.hpp"

namespace {

using gk::oracle::Fn;
using gk::trigcheck::Outcome;

long double canonical(const std::uint8_t* bytes) {
  std::uint8_t b[16] = {};
  std::memcpy(b, bytes, 10);
  const unsigned exponent = (b[8] | (b[9] << 8)) & 0x7fffu;
  b[7] = static_cast<std::uint8_t>((b[7] & 0x7fu) | (exponent != 0 ? 0x80u : 0u));
  long double x = 0;
  std::memcpy(&x, b, 10);
  return x;
}

void require(const char* what, long double x, const Outcome& got, const Outcome& want) {
  if (gk::trigcheck::agrees(got, want)) return;
  const std::string line = gk::trigcheck::describe(what, x, got, want);
  gk::fuzz::fail(line.c_str());
}

void checkArgument(long double x) {
  Outcome single[4];
  for (int i = 0; i < 4; ++i) {
    const Fn f = gk::oracle::allFunctions[i];
    single[i] = gk::trigcheck::run(f, x);
    require(gk::oracle::name(f), x, single[i], gk::trigcheck::expected(f, x));
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  const gk::SinCosTan r = gk::sinCosTanExt(x);
  const int flags = std::fetestexcept(gk::trigcheck::watchedFlags);
  require("sinCosTanExt.sin", x, {r.sin, flags}, single[0]);
  require("sinCosTanExt.cos", x, {r.cos, flags}, single[1]);
  require("sinCosTanExt.tan", x, {r.tan, flags}, single[2]);

  if (std::isnan(x)) return;
  const double d = static_cast<double>(x);  // may overflow to an infinity: then refused
  std::feclearexcept(FE_ALL_EXCEPT);
  const gk::MultipleSines m = gk::multipleSinesExt(d);
  const int mflags = std::fetestexcept(gk::trigcheck::watchedFlags);
  Outcome want[3];
  int wantFlags = 0;
  for (int j = 0; j < 3; ++j) {
    want[j] = gk::trigcheck::expected(Fn::sin, static_cast<long double>(d) * (j + 1));
    wantFlags |= want[j].flags;
  }
  const long double members[] = {m.sin1, m.sin2, m.sin3};
  const char* names[] = {"multipleSinesExt.sin1", "multipleSinesExt.sin2", "multipleSinesExt.sin3"};
  for (int j = 0; j < 3; ++j)
    require(names[j], d, {members[j], mflags}, {want[j].value, wantFlags});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at < size && at < 80; at += 10) {
    std::uint8_t group[10] = {};
    std::memcpy(group, data + at, size - at < 10 ? size - at : 10);
    checkArgument(canonical(group));
  }
  return 0;
}
