// Prints the constant tables of src/numeric/trig_accurate.cpp (2/pi, pi/4 and
// atan(j/32)) from MPFR, and the closest approach of an extended number below
// 2^63 to a multiple of pi/2 in each binade, which the reduction's comment
// relies on. Not in the programs: built on demand
//
//   cmake --build --preset release --target gen_trig_constants
//   build/release/tests/gen_trig_constants
//
// and its output pasted into the source. The tests check the tables against
// the same MPFR values.

#include <cstdio>
#include <vector>

#include "numeric/trig_reference.hpp"

namespace {

void printWords(const std::vector<std::uint64_t>& words, const char* indent) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::printf("%s0x%016llX,%s", i % 4 == 0 ? indent : "",
                static_cast<unsigned long long>(words[i]),
                i % 4 == 3 || i + 1 == words.size() ? "\n" : " ");
  }
}

}  // namespace

int main() {
  using namespace gk::trigref;
  mpfr_t c;
  mpfr_init2(c, constantPrecision);

  std::printf("// clang-format off\n");
  setTwoOverPi(c);
  std::printf("// 2/pi: the first 34 words of its fraction.\nconstexpr Word twoOverPi[34] = {\n");
  printWords(fractionWords(c, 34), "    ");
  std::printf("};\n\n");

  setPiOverFour(c);
  std::printf("// pi/4, the significand of pi/2.\nconstexpr Word piOverFour[16] = {\n");
  printWords(fractionWords(c, 16), "    ");
  std::printf("};\n\n");

  std::printf("// atan(j/32) for j = 1 .. 32.\nconstexpr Word atanBreakpoints[32][16] = {\n");
  for (int j = 1; j <= 32; ++j) {
    setAtanBreakpoint(c, j);
    std::printf("    {\n");
    printWords(fractionWords(c, 16), "        ");
    std::printf("    },\n");
  }
  std::printf("};\n// clang-format on\n\n");
  mpfr_clear(c);

  std::printf("// Closest approach to a multiple of pi/2 in each binade [2^e, 2^(e+1)):\n");
  std::printf(
      "// log2 of the distance in quarter turns, and the significand that comes that close.\n");
  double worst = 0;
  for (int e = -1; e <= 62; ++e) {
    const ClosestApproach a = closestApproach(e);
    std::printf("//   e = %2d: %8.3f  q = 0x%016llX\n", e, a.log2Distance,
                static_cast<unsigned long long>(a.q));
    if (a.log2Distance < worst) worst = a.log2Distance;
  }
  std::printf("// smallest: 2^%.3f quarter turns\n", worst);
  return 0;
}
