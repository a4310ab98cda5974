#pragma once
// Random arguments for checking the sine, cosine, tangent and arctangent of the
// extended format, from a seeded std::mt19937_64 (the same numbers on every host):
//   - uniform reals of [-8, 8] with all 64 bits of the significand random;
//   - the arguments the transverse Mercator formulas pass: a latitude phi of
//     40..50 degrees as a double, and phi, 2 phi, 4 phi, 6 phi as exact extended
//     products or rounded to doubles near them;
//   - log-uniform numbers: a random binade of a range and a random significand.

#include <cmath>
#include <cstdint>
#include <random>

namespace gk::trigargs {

using Rng = std::mt19937_64;

inline long double withSign(Rng& rng, long double x) {
  return (rng() & 1) ? -x : x;
}

// A number of the binade [2^e, 2^(e+1)) with a random 64-bit significand; below
// the normal range the significand is cut to the subnormal grid.
inline long double inBinade(Rng& rng, int e) {
  const std::uint64_t significand = rng() | (std::uint64_t{1} << 63);
  return std::ldexp(static_cast<long double>(significand), e - 63);
}

// Uniform in value over [-limit, limit] (limit a power of two), every bit of
// the significand random: the binade is chosen with the weight of its length.
inline long double uniformReal(Rng& rng, int limitExponent = 3) {
  const std::uint64_t r = rng();
  if (r == 0) return 0.0L;
  const int top = 63 - __builtin_clzll(r);  // r in [2^top, 2^(top+1))
  return withSign(rng, inBinade(rng, limitExponent - 64 + top));
}

// Log-uniform over [2^emin, 2^emax): a binade drawn uniformly, a random significand.
inline long double logUniform(Rng& rng, int emin, int emax) {
  const int e = emin + static_cast<int>(rng() % static_cast<std::uint64_t>(emax - emin));
  return withSign(rng, inBinade(rng, e));
}

// A latitude of 40..50 degrees in radians, as the double the tool stores.
inline double latitude(Rng& rng) {
  constexpr double degree = 0.017453292519943295;
  return std::uniform_real_distribution<double>(40 * degree, 50 * degree)(rng);
}

// phi, 2 phi, 4 phi or 6 phi of a latitude phi: the exact extended product, or
// the double nearest to it moved by a few units of its last place.
inline long double latitudeMultiple(Rng& rng) {
  static constexpr int multiples[] = {1, 2, 4, 6};
  const long double m = multiples[rng() % 4] * static_cast<long double>(latitude(rng));
  if (rng() & 1) return m;
  double d = static_cast<double>(m);
  const int steps = static_cast<int>(rng() % 7) - 3;
  for (int i = 0; i < steps; ++i) d = std::nextafter(d, 8.0);
  for (int i = 0; i > steps; --i) d = std::nextafter(d, -8.0);
  return d;
}

// The mix of [-8, 8]: uniform reals and the latitude arguments, half each.
inline long double smallArgument(Rng& rng) {
  return (rng() & 1) ? uniformReal(rng) : withSign(rng, latitudeMultiple(rng));
}

}  // namespace gk::trigargs
