// Small programs for the test of check_no_libm_trig.sh, one per way a program
// can come to use the C library's trigonometry, and one that does not. The
// argument count stands in for an input the compiler cannot see through.

#include <cmath>
#include <cstdio>

namespace {
long double fromArguments(int argc) {
  return static_cast<long double>(argc) / 3;
}
}  // namespace

int main(int argc, char**) {
  const long double x = fromArguments(argc);
#if defined(TRIG_PROBE_LIBM)
  // One function of each floating type, called through the C library.
  const long double y = sinl(x) + std::cos(static_cast<double>(x)) +
                        std::tan(static_cast<float>(x)) + std::atan2(static_cast<double>(x), 2.0);
#elif defined(TRIG_PROBE_X87)
  // The x87 sine instruction, as an inline expansion of sinl would use it.
  long double y = x;
  asm("fsin" : "+t"(y));
#else
  // Square root, division and the basic operations only.
  const long double y = std::sqrt(x) / (x + 1) - x * x;
#endif
  std::printf("%.6Lf\n", y);
  return 0;
}
