// Finds the hardest arguments to round of the extended sine, cosine, tangent and
// arctangent: extended x whose f(x) lies within 2^-k ulp of a midpoint between two
// neighbouring extended numbers, for k as large as the time allows. The table
// tests/numeric/trig_hard_cases.hpp is what this program prints.
//
//   gkdxf_find_hard_cases [--seconds S] [--threads N] [--min-k K] [--seed N] [--top N]
//                         [--functions sin,cos,tan,atan] [--self-test] [--near-multiples]
//
//   --seconds  time per function and region (default 20); the regions are the
//              binades of [2^-12, 8), the tiny arguments [2^-40, 2^-12) and the
//              larger ones (to 2^13 for sin, cos, tan; to 2^100 for atan)
//   --threads  default: the number of cores
//   --min-k    report only cases of at least this k (default 36)
//   --top      print the best N of each function and region (default 30), at
//              most one of each stretch of 2^20 neighbouring numbers
//   --self-test  checks the machinery against brute force and MPFR, then ends
//   --near-multiples  prints instead, for each binade [2^e, 2^(e+1)), e = 0..62,
//              the extended number nearest to a multiple of pi/2 and the number
//              of leading bits it shares with that multiple
//
// The method. On a run of consecutive extended numbers x0 + i*u (u the spacing
// of the binade, i = 0..L-1) the result in ulps of the result, F(i) = f(x0 +
// i*u) / ulp, is nearly linear: F(i) = A + i*B + q*i^2 + ... . Only F mod 1
// matters for the distance to the midpoint (F = n + 1/2). For a linear A + i*B
// the i in [0, L) that comes closest to 1/2 from either side is found from the
// continued fraction of B (Lefevre's algorithm on the three-distance structure
// of {i*B}), in O(log L) steps without visiting each i; a run is kept short
// enough that q*L^2 stays below the target distance, and that bound is added to
// the threshold, so no case of the target k in a searched run is missed.
//
// The A and B of every run come from one polynomial per block of 2^24
// consecutive numbers: F(i) = c0 + c1 i + c2 i^2 + c3 i^3 with c_j = f^(j)(x0)
// u^j / (j! ulp), the derivatives from MPFR at 256 bits, the fractional parts of
// the c_j held in 128-bit fixed point and evaluated by Horner's rule modulo 1
// (i is an integer, so only the fraction of each partial sum is needed). A
// block is searched only where the degree-4 remainder and the rounding of the
// fixed point stay far below the target.
//
// Where F mod 1 drifts slowly over a whole binade (the tiny arguments of sin,
// tan and atan, where f(x) = x + O(x^3); cos near 0; atan of large arguments)
// random blocks would miss the few places where it crosses 1/2: there the
// crossings are located first (Newton's method with MPFR on F(x) - R x/u for
// the integer R nearest the slope) and a block is searched around each.
//
// Every reported case is confirmed by MPFR at 256 bits (oracle::midpointCloseness).

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mpfr_oracle.hpp"

namespace {

using gk::oracle::Fn;
using u128 = unsigned __int128;
using std::uint64_t;

constexpr mpfr_prec_t precision = 256;

// ---------------------------------------------------------------------------
// Lefevre's algorithm: min over 0 <= n < count of {b - n a}, with its n. The
// fractions are fixed point (U of 64 or 128 bits: units of 2^-64 or 2^-128),
// arithmetic modulo 1 is the wrap-around of U.
//
// The points {n a} of n < u + v cut the circle into gaps of two lengths (the
// three-distance theorem at a convergent): the gap above the point n is x long
// (up to the point n + v) when n < u, and y long (up to the point n - u)
// otherwise. Each step of the continued fraction of a splits every gap of the
// longer length into one of each (y -= x, u += v, or x -= y, v += u), the new
// points having the next indices; n is the highest point at or below b so far
// and d its distance to b. A whole partial quotient is taken at once; the last,
// partial step adds only the new points whose index is below the count.
template <class U>
struct Closest {
  U d;
  uint64_t n;
};

template <class U>
Closest<U> closestBelow(U a, U b, uint64_t count) {
  if (a == 0 || count == 1) return {b, 0};
  U x = a, y = U(0) - a, d = b;
  uint64_t u = 1, v = 1, n = 0;
  if (d >= x) {
    d -= x;
    n = 1;
  }
  for (;;) {
    if (x < y) {
      // Steps y -= x while x < y; full while u + (s+2) v <= count.
      const U t1 = (y - 1) / x;
      const uint64_t q = (count - u) / v;
      const uint64_t t = static_cast<uint64_t>(std::min<U>(t1, q >= 2 ? q - 1 : 0));
      if (n >= u) {  // our gap is a y gap: each step puts a point x above us
        const uint64_t k = static_cast<uint64_t>(std::min<U>(d / x, t));
        n += k * v;
        d -= static_cast<U>(k) * x;
      }
      y -= static_cast<U>(t) * x;
      u += t * v;
      if (t < t1) {  // the partial step
        if (n >= u && d >= x && n + v < count) {
          n += v;
          d -= x;
        }
        return {d, n};
      }
    } else if (y < x) {
      const U t1 = (x - 1) / y;
      const uint64_t q = (count - v) / u;
      const uint64_t t = static_cast<uint64_t>(std::min<U>(t1, q >= 2 ? q - 1 : 0));
      if (n < u) {                         // an x gap: the step s puts a point x - (s+1) y above us
        const U s1 = (x - d + y - 1) / y;  // the first s + 1 with d >= x - (s+1) y
        if (s1 >= 1 && s1 <= t) {
          n += u + v + (static_cast<uint64_t>(s1) - 1) * u;
          d -= x - s1 * y;
        } else if (s1 == static_cast<U>(t) + 1 && t < t1 && n + u + v + t * u < count) {
          n += u + v + t * u;
          d -= x - s1 * y;
        }
      }
      x -= static_cast<U>(t) * y;
      v += t * u;
      if (t < t1) return {d, n};
    } else {
      return {d, n};  // a rational a: no further points
    }
  }
}

template <class U>
Closest<U> closestBelowBrute(U a, U b, uint64_t count) {
  Closest<U> best{b, 0};
  for (uint64_t n = 1; n < count; ++n) {
    const U d = b - static_cast<U>(n) * a;
    if (d < best.d) best = {d, n};
  }
  return best;
}

// ---------------------------------------------------------------------------
// MPFR helpers at the working precision.

struct Mp {
  mpfr_t v;
  Mp() { mpfr_init2(v, precision); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
  operator mpfr_ptr() { return v; }
  mpfr_ptr operator->() { return v; }  // for MPFR's macros
};

// f and its first four derivatives at x.
void derivatives(Fn f, mpfr_t x, Mp (&d)[5]) {
  switch (f) {
    case Fn::sin:
    case Fn::cos: {
      Mp s, c;
      mpfr_sin_cos(s, c, x, MPFR_RNDN);
      const bool isSin = f == Fn::sin;
      mpfr_set(d[0], isSin ? s : c, MPFR_RNDN);
      mpfr_set(d[1], isSin ? c : s, MPFR_RNDN);
      if (!isSin) mpfr_neg(d[1], d[1], MPFR_RNDN);
      mpfr_neg(d[2], d[0], MPFR_RNDN);
      mpfr_neg(d[3], d[1], MPFR_RNDN);
      mpfr_set(d[4], d[0], MPFR_RNDN);
      break;
    }
    case Fn::tan: {
      Mp t, s, t2, w;
      mpfr_tan(t, x, MPFR_RNDN);
      mpfr_sqr(t2, t, MPFR_RNDN);
      mpfr_add_ui(s, t2, 1, MPFR_RNDN);  // s = 1 + t^2 = tan'
      mpfr_set(d[0], t, MPFR_RNDN);
      mpfr_set(d[1], s, MPFR_RNDN);
      mpfr_mul(d[2], t, s, MPFR_RNDN);
      mpfr_mul_2ui(d[2], d[2], 1, MPFR_RNDN);  // 2 t s
      mpfr_mul_2ui(w, t2, 1, MPFR_RNDN);
      mpfr_add(w, w, s, MPFR_RNDN);
      mpfr_mul(d[3], w, s, MPFR_RNDN);
      mpfr_mul_2ui(d[3], d[3], 1, MPFR_RNDN);  // 2 s (s + 2 t^2)
      mpfr_mul_2ui(w, s, 1, MPFR_RNDN);
      mpfr_add(w, w, t2, MPFR_RNDN);  // 2 s + t^2
      mpfr_mul(w, w, s, MPFR_RNDN);
      mpfr_mul(w, w, t, MPFR_RNDN);
      mpfr_mul_2ui(d[4], w, 3, MPFR_RNDN);  // 16 t s^2 + 8 t^3 s
      break;
    }
    case Fn::atan: {
      Mp x2, w, r;
      mpfr_atan(d[0], x, MPFR_RNDN);
      mpfr_sqr(x2, x, MPFR_RNDN);
      mpfr_add_ui(w, x2, 1, MPFR_RNDN);
      mpfr_ui_div(r, 1, w, MPFR_RNDN);  // r = 1 / (1 + x^2)
      mpfr_set(d[1], r, MPFR_RNDN);
      mpfr_sqr(w, r, MPFR_RNDN);
      mpfr_mul(d[2], w, x, MPFR_RNDN);
      mpfr_mul_si(d[2], d[2], -2, MPFR_RNDN);  // -2x r^2
      mpfr_mul(w, w, r, MPFR_RNDN);            // r^3
      mpfr_mul_ui(d[3], x2, 6, MPFR_RNDN);
      mpfr_sub_ui(d[3], d[3], 2, MPFR_RNDN);
      mpfr_mul(d[3], d[3], w, MPFR_RNDN);  // (6x^2 - 2) r^3
      mpfr_mul(w, w, r, MPFR_RNDN);        // r^4
      mpfr_ui_sub(d[4], 1, x2, MPFR_RNDN);
      mpfr_mul(d[4], d[4], x, MPFR_RNDN);
      mpfr_mul_ui(d[4], d[4], 24, MPFR_RNDN);
      mpfr_mul(d[4], d[4], w, MPFR_RNDN);  // 24 x (1 - x^2) r^4
      break;
    }
  }
}

// {c} in 128-bit fixed point.
u128 fraction128(mpfr_t c) {
  Mp t, fl;
  mpfr_floor(fl, c);
  mpfr_sub(t, c, fl, MPFR_RNDN);
  mpfr_mul_2ui(t, t, 64, MPFR_RNDN);
  const uint64_t hi = mpfr_get_ui(t, MPFR_RNDZ);
  mpfr_sub_ui(t, t, hi, MPFR_RNDN);
  mpfr_mul_2ui(t, t, 64, MPFR_RNDN);
  const uint64_t lo = mpfr_get_ui(t, MPFR_RNDZ);
  return (static_cast<u128>(hi) << 64) | lo;
}

// The extended number (2^63 + offset) * 2^(e - 63) as MPFR and as long double.
void argument(mpfr_t x, int e, uint64_t offset) {
  mpfr_set_ui(x, 1, MPFR_RNDN);
  mpfr_mul_2ui(x, x, 63, MPFR_RNDN);
  mpfr_add_ui(x, x, offset, MPFR_RNDN);
  mpfr_mul_2si(x, x, e - 63, MPFR_RNDN);
}
long double argumentLd(int e, uint64_t offset) {
  return std::ldexp(static_cast<long double>((uint64_t{1} << 63) | offset), e - 63);
}

// ---------------------------------------------------------------------------
// One block of consecutive arguments and its polynomial.

struct Found {
  Fn f;
  long double x;
  double k;
  int region = 0;
};

struct Stats {
  std::atomic<uint64_t> numbers{0}, blocks{0}, skipped{0}, candidates{0}, disagreements{0};
};

class Searcher {
 public:
  Searcher(Fn f, double minK, std::vector<Found>& out, std::mutex& m, Stats& st)
      : f_(f), minK_(minK), out_(out), mutex_(m), stats_(st) {}

  // Searches the numbers (2^63 + start + i) * 2^(e-63), 0 <= i < 2^logN, with
  // start a multiple of 2^logN below 2^63. Returns false when the block was
  // not searchable (the result changes binade, or the polynomial is too rough).
  bool searchBlock(int e, uint64_t start, int logN) {
    if (!setUp(e, start, logN)) {
      stats_.skipped++;
      return false;
    }
    stats_.blocks++;
    const uint64_t runs = uint64_t{1} << (logN_ - logL_);
    const uint64_t L = uint64_t{1} << logL_;
    for (uint64_t r = 0; r < runs; ++r) {
      const uint64_t i0 = r << logL_;
      const u128 A = value(i0);
      const u128 B = slope(i0);
      const double q = std::fabs(c2_ + 3 * c3_ * static_cast<double>(i0));
      const double spread =
          q * std::ldexp(1.0, 2 * logL_) + std::fabs(c3_) * std::ldexp(1.0, 3 * logL_);
      const double threshold = target_ + spread + numericError_ + std::ldexp(1.0, logL_ - 63);
      const uint64_t t64 =
          threshold >= 1 ? ~uint64_t{0} : static_cast<uint64_t>(std::ldexp(threshold, 64));
      const uint64_t a64 = static_cast<uint64_t>(A >> 64), b64 = static_cast<uint64_t>(B >> 64);
      const uint64_t half = uint64_t{1} << 63;
      // From above: {A - 1/2 + jB} = {b - j a} with b = A - 1/2, a = -B.
      sideSearch(uint64_t{0} - b64, a64 - half, i0, 0, L, t64);
      // From below: {1/2 - A - jB}.
      sideSearch(b64, half - a64, i0, 0, L, t64);
    }
    stats_.numbers += uint64_t{1} << logN_;
    return true;
  }

  // F(i) mod 1 of the block in fixed point.
  u128 value(uint64_t i) const {
    const u128 w = i;
    return C_[0] + w * (C_[1] + w * (C_[2] + w * C_[3]));
  }
  u128 slope(uint64_t i) const {
    const u128 w = i;
    return C_[1] + w * (2 * C_[2] + 3 * w * C_[3]);
  }
  int e() const { return e_; }
  uint64_t start() const { return start_; }

  bool setUp(int e, uint64_t start, int logN) {
    e_ = e;
    start_ = start;
    logN_ = logN;
    Mp x, y, d[5], c, w;
    argument(x, e, start);
    derivatives(f_, x, d);
    if (mpfr_zero_p(d[0])) return false;
    const mpfr_exp_t E = mpfr_get_exp(d[0]);
    const int sign = mpfr_sgn(d[0]);
    vexp_ = static_cast<int>(E) - 64;
    // The result must stay in its binade over the block.
    const uint64_t n = uint64_t{1} << logN;
    argument(y, e, start + n - 1);
    gk::oracle::evaluate(f_, w, y, MPFR_RNDN);
    if (mpfr_sgn(w) != sign || mpfr_get_exp(w) != E) return false;
    // c_j = d_j u^j / (j! ulp), u = 2^(e-63), ulp = 2^vexp.
    static constexpr unsigned factorial[] = {1, 1, 2, 6, 24};
    double cj[5];
    for (int j = 0; j <= 4; ++j) {
      mpfr_mul_2si(c, d[j], j * (e - 63) - vexp_, MPFR_RNDN);
      mpfr_div_ui(c, c, factorial[j], MPFR_RNDN);
      if (j <= 3) C_[j] = fraction128(c);
      cj[j] = mpfr_get_d(c, MPFR_RNDN);
    }
    c1_ = cj[1];
    c2_ = cj[2];
    c3_ = cj[3];
    // Shrink the block until the remainder is negligible.
    while (logN_ > 12 && std::fabs(cj[4]) * std::ldexp(2.0, 4 * logN_) > std::ldexp(1.0, -60))
      --logN_;
    if (std::fabs(cj[4]) * std::ldexp(2.0, 4 * logN_) > std::ldexp(1.0, -60)) return false;
    const double N = std::ldexp(1.0, logN_);
    numericError_ =
        std::ldexp(N * N * N + N * N + N + 1, -127) + std::fabs(cj[4]) * std::ldexp(2.0, 4 * logN_);
    target_ = std::ldexp(1.0, -static_cast<int>(std::floor(minK_)));
    // The longest run whose curvature stays below the target.
    const double q = std::fabs(c2_) + 3 * std::fabs(c3_) * N;
    logL_ = logN_;
    while (logL_ > 0 &&
           q * std::ldexp(1.0, 2 * logL_) + std::fabs(c3_) * std::ldexp(1.0, 3 * logL_) > target_)
      --logL_;
    return logL_ >= 3;
  }

 private:
  // The j in [lo, hi) of the run at i0 with {b - j a} < t, each checked: the
  // closest first, then the closest ones of the ranges either side of it, up to
  // a budget (where F drifts slowly a long stretch of j can lie below t, and
  // the closest of it is what counts).
  void sideSearch(uint64_t a, uint64_t b, uint64_t i0, uint64_t lo, uint64_t hi, uint64_t t) {
    struct Range {
      uint64_t lo, hi;
    };
    Range pending[64];
    int top = 0, budget = 16;
    pending[top++] = {lo, hi};
    while (top > 0 && budget > 0) {
      const Range r = pending[--top];
      if (r.lo >= r.hi) continue;
      const Closest<uint64_t> c = closestBelow<uint64_t>(a, b - r.lo * a, r.hi - r.lo);
      if (c.d >= t) continue;
      const uint64_t j = r.lo + c.n;
      check(i0 + j);
      --budget;
      if (top + 2 <= 64) {
        pending[top++] = {j + 1, r.hi};
        pending[top++] = {r.lo, j};
      }
    }
  }

  void check(uint64_t i) {
    stats_.candidates++;
    const u128 F = value(i);
    const auto off = static_cast<int64_t>(static_cast<uint64_t>(F >> 64) - (uint64_t{1} << 63));
    const double dist = std::fabs(std::ldexp(static_cast<double>(off), -64));
    if (dist > 4 * target_ + numericError_) return;
    const long double x = argumentLd(e_, start_ + i);
    const double k = gk::oracle::midpointCloseness(f_, x);
    // The polynomial's distance must be MPFR's within its error bound.
    if (std::fabs(std::exp2(-k) - dist) > 2 * numericError_ + std::ldexp(1.0, -60))
      stats_.disagreements++;
    if (k >= minK_) {
      std::lock_guard<std::mutex> lock(mutex_);
      out_.push_back({f_, x, k});
    }
  }

  Fn f_;
  double minK_;
  std::vector<Found>& out_;
  std::mutex& mutex_;
  Stats& stats_;
  int e_ = 0, logN_ = 0, logL_ = 0, vexp_ = 0;
  uint64_t start_ = 0;
  u128 C_[4] = {};
  double c1_ = 0, c2_ = 0, c3_ = 0, numericError_ = 0, target_ = 0;
};

// ---------------------------------------------------------------------------
// Where F mod 1 drifts slowly: the places where it crosses 1/2.

// G(x) = f(x)/ulp - R x/u and G'(x), R the integer nearest the slope F' = f' u/ulp.
struct Drift {
  Fn f;
  int e;     // binade of x
  int vexp;  // ulp of the results
  long R;

  void g(mpfr_t out, mpfr_t deriv, mpfr_t x) const {
    Mp d[5], t;
    derivatives(f, x, d);
    mpfr_mul_2si(out, d[0], -vexp, MPFR_RNDN);
    mpfr_mul_2si(t, x, 63 - e, MPFR_RNDN);
    mpfr_mul_si(t, t, R, MPFR_RNDN);
    mpfr_sub(out, out, t, MPFR_RNDN);
    mpfr_mul_2si(deriv, d[1], -vexp, MPFR_RNDN);
    mpfr_set_si(t, R, MPFR_RNDN);
    mpfr_mul_2si(t, t, 63 - e, MPFR_RNDN);
    mpfr_sub(deriv, deriv, t, MPFR_RNDN);
  }
};

// The result binade and slope of f over the binade e, if the result stays in
// one binade over it and drifts slowly (|F' - R| < 2^-20).
bool driftOf(Fn f, int e, Drift& drift) {
  Mp x, d[5], y, w;
  argument(x, e, uint64_t{1} << 62);  // the middle of the binade
  derivatives(f, x, d);
  const mpfr_exp_t E = mpfr_get_exp(d[0]);
  const int vexp = static_cast<int>(E) - 64;
  mpfr_mul_2si(w, d[1], e - 63 - vexp, MPFR_RNDN);  // F' = f' u / ulp
  const double slope = mpfr_get_d(w, MPFR_RNDN);
  const long R = std::lround(slope);
  if (std::fabs(slope - static_cast<double>(R)) > std::ldexp(1.0, -20)) return false;
  drift = {f, e, vexp, R};
  return true;
}

// The numbers of the binade e around the crossings G = n + 1/2, each searched
// in a block of 2^20 around it; `limit` crossings at most, drawn at random when
// the binade has more.
void searchCrossings(Searcher& s, const Drift& dr, std::mt19937_64& rng, int limit,
                     const std::chrono::steady_clock::time_point& until) {
  Mp x, g0, g1, dg, t, step, base, two63;
  mpfr_set_ui(two63, 1, MPFR_RNDN);
  mpfr_mul_2ui(two63, two63, 63, MPFR_RNDN);
  argument(x, dr.e, 0);
  dr.g(g0, dg, x);
  argument(x, dr.e, ~uint64_t{0} >> 1);
  dr.g(g1, dg, x);
  // G relative to an integer near it, so that the crossings are small numbers.
  mpfr_floor(base, g0);
  mpfr_sub(g0, g0, base, MPFR_RNDN);
  mpfr_sub(g1, g1, base, MPFR_RNDN);
  const double lo = std::min(mpfr_get_d(g0, MPFR_RNDN), mpfr_get_d(g1, MPFR_RNDN));
  const double hi = std::max(mpfr_get_d(g0, MPFR_RNDN), mpfr_get_d(g1, MPFR_RNDN));
  if (!(hi - lo < 1e15)) return;
  const double first = std::ceil(lo - 0.5), last = std::floor(hi - 0.5);
  if (last < first) return;
  const double count = last - first + 1;
  const bool rising = mpfr_cmp(g1, g0) > 0;
  for (int c = 0; c < limit && c < count; ++c) {
    if (std::chrono::steady_clock::now() > until) return;
    const double n =
        count <= limit ? first + c
                       : first + std::floor(std::uniform_real_distribution<double>(0, count)(rng));
    // Newton's method from the linear guess.
    double where = (n + 0.5 - lo) / (hi - lo);
    if (!rising) where = 1 - where;
    argument(
        x, dr.e,
        static_cast<uint64_t>(std::ldexp(std::clamp(where, 0.0, 1.0), 63)) & (~uint64_t{0} >> 1));
    for (int it = 0; it < 60; ++it) {
      dr.g(t, dg, x);
      mpfr_sub(t, t, base, MPFR_RNDN);
      mpfr_sub_d(t, t, n + 0.5, MPFR_RNDN);
      mpfr_div(step, t, dg, MPFR_RNDN);
      mpfr_sub(x, x, step, MPFR_RNDN);
      if (mpfr_zero_p(step) || mpfr_get_exp(step) < mpfr_get_exp(x) - 120) break;
    }
    // x = (2^63 + offset) 2^(e-63).
    mpfr_mul_2si(t, x, 63 - dr.e, MPFR_RNDN);
    mpfr_sub(t, t, two63, MPFR_RNDN);
    if (!(mpfr_sgn(t) >= 0 && mpfr_cmp(t, two63) < 0)) continue;
    const uint64_t offset = mpfr_get_ui(t, MPFR_RNDZ);
    constexpr int logN = 20;
    constexpr uint64_t size = uint64_t{1} << logN;
    const uint64_t start = offset & ~(size - 1);
    s.searchBlock(dr.e, start, logN);
    // A crossing near the edge of its block: the neighbouring block too.
    if (offset - start < size / 2) {
      if (start >= size) s.searchBlock(dr.e, start - size, logN);
    } else if (start + 2 * size <= (uint64_t{1} << 63)) {
      s.searchBlock(dr.e, start + size, logN);
    }
  }
}

// ---------------------------------------------------------------------------

struct Region {
  const char* name;
  int emin, emax;  // binades [emin, emax]
};

std::vector<Region> regionsOf(Fn f) {
  if (f == Fn::atan) return {{"[2^-12, 8)", -12, 2}, {"tiny", -40, -13}, {"large", 3, 100}};
  return {{"[2^-12, 8)", -12, 2}, {"tiny", -40, -13}, {"large", 3, 10}};
}

void searchRegion(Fn f, const Region& region, double seconds, int threads, double minK,
                  uint64_t seed, std::vector<Found>& out, Stats& stats) {
  std::mutex m;
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  // Slow drift binades are searched at their crossings, shared among threads.
  std::vector<Drift> drifts;
  std::vector<int> plain;
  for (int e = region.emin; e <= region.emax; ++e) {
    Drift d;
    if (driftOf(f, e, d))
      drifts.push_back(d);
    else
      plain.push_back(e);
  }
  std::atomic<size_t> nextDrift{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::mt19937_64 rng(seed * 1000003 + static_cast<uint64_t>(f) * 7919 + t);
      Searcher s(f, minK, out, m, stats);
      for (size_t i; (i = nextDrift++) < drifts.size();)
        searchCrossings(s, drifts[i], rng, 4000, until);
      if (plain.empty()) return;
      const int logN = 24;
      while (std::chrono::steady_clock::now() < until) {
        const int e = plain[rng() % plain.size()];
        const uint64_t start = (rng() >> 1) & ~((uint64_t{1} << logN) - 1);
        s.searchBlock(e, start, logN);
      }
    });
  }
  for (auto& th : pool) th.join();
}

// ---------------------------------------------------------------------------
// The extended numbers nearest to multiples of pi/2, binade by binade: x = m
// 2^(e-63) with m in [2^63, 2^64) minimizing the distance of m c to an integer,
// c = 2^(e-63) 2/pi, found by Lefevre's algorithm on both sides with 128-bit
// fractions (the n a of 2^63 points carry an error below 2^-65, so the case
// found is among the closest), the distance measured by MPFR: printed as the
// number of leading bits that x and the multiple share.
std::string nearMultiples(int emin, int emax) {
  std::string out;
  Mp c, t, x, k, w, r;
  for (int e = emin; e <= emax; ++e) {
    Mp twoOverPi;
    mpfr_const_pi(twoOverPi, MPFR_RNDN);
    mpfr_ui_div(twoOverPi, 2, twoOverPi, MPFR_RNDN);
    mpfr_mul_2si(c, twoOverPi, e - 63, MPFR_RNDN);
    const u128 a = fraction128(c);
    mpfr_mul_2ui(t, c, 63, MPFR_RNDN);
    const u128 b0 = fraction128(t);  // {2^63 c}
    const uint64_t count = uint64_t{1} << 63;
    double bestBits = -1;
    long double best = 0;
    const Closest<u128> above = closestBelow<u128>(u128(0) - a, b0, count);  // {b0 + n a}
    const Closest<u128> below = closestBelow<u128>(a, u128(0) - b0, count);  // {-b0 - n a}
    for (uint64_t n : {above.n, below.n}) {
      const long double xe = argumentLd(e, n);
      mpfr_set_ld(x, xe, MPFR_RNDN);
      mpfr_mul(w, x, twoOverPi, MPFR_RNDN);
      mpfr_round(k, w);
      if (mpfr_zero_p(k)) continue;
      mpfr_sub(r, w, k, MPFR_RNDN);  // (x - k pi/2) / (pi/2)
      mpfr_div(r, r, w, MPFR_RNDN);  // relative to x
      mpfr_abs(r, r, MPFR_RNDN);
      long ex = 0;
      const double mant = mpfr_get_d_2exp(&ex, r, MPFR_RNDN);
      const double bits = -(std::log2(mant) + static_cast<double>(ex));
      if (bits > bestBits) bestBits = bits, best = xe;
    }
    char line[80];
    std::snprintf(line, sizeof line, "    {%LaL, %d},\n", best,
                  static_cast<int>(std::floor(bestBits)));
    if (bestBits > 0) out += line;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Self-test: the machinery against brute force and MPFR.

int selfTest() {
  int failures = 0;
  std::mt19937_64 rng(5);
  // 1. Lefevre's algorithm against every n.
  for (int t = 0; t < 20000; ++t) {
    const uint64_t count = 1 + rng() % 3000;
    uint64_t a = rng(), b = rng();
    if (t % 4 == 1) a >>= 40 + rng() % 24;  // long partial quotients
    if (t % 4 == 2) a = (uint64_t{1} << 63) + (rng() >> (20 + rng() % 40));  // near 1/2
    if (t % 8 == 3) a = uint64_t{0} - (rng() >> (30 + rng() % 30));          // near 1
    const auto fast = closestBelow<uint64_t>(a, b, count);
    const auto slow = closestBelowBrute<uint64_t>(a, b, count);
    if (fast.d != slow.d || fast.n >= count || b - fast.n * a != fast.d) {
      if (failures++ < 5)
        std::fprintf(stderr,
                     "closestBelow(%" PRIx64 ", %" PRIx64 ", %" PRIu64 "): %" PRIx64 " at %" PRIu64
                     ", brute force %" PRIx64 " at %" PRIu64 "\n",
                     a, b, count, fast.d, fast.n, slow.d, slow.n);
    }
  }
  std::fprintf(stderr, "self-test: Lefevre's algorithm against brute force: %d failures\n",
               failures);
  // 2. The block polynomial against MPFR at random points of random blocks.
  std::vector<Found> found;
  std::mutex m;
  Stats st;
  int polyFailures = 0, blocks = 0;
  for (Fn f : gk::oracle::allFunctions) {
    for (int t = 0; t < 40; ++t) {
      Searcher s(f, 30, found, m, st);
      const int e = -12 + static_cast<int>(rng() % 15);
      const uint64_t start = (rng() >> 1) & ~((uint64_t{1} << 24) - 1);
      if (!s.setUp(e, start, 24)) continue;
      ++blocks;
      for (int p = 0; p < 20; ++p) {
        const uint64_t i = rng() & ((uint64_t{1} << 24) - 1);
        Mp x, y;
        argument(x, e, start + i);
        gk::oracle::evaluate(f, y, x, MPFR_RNDN);
        const mpfr_exp_t E = mpfr_get_exp(y);
        mpfr_mul_2si(y, y, 64 - E, MPFR_RNDN);
        const u128 exact = fraction128(y);
        const u128 poly = s.value(i);
        const u128 diff = exact - poly;
        const double err = std::ldexp(
            static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(diff >> 64))), -64);
        if (std::fabs(err) > std::ldexp(1.0, -50)) {
          if (polyFailures++ < 5)
            std::fprintf(stderr, "%s block 2^%d + %" PRIx64 ": F(%" PRIu64 ") off by %g\n",
                         gk::oracle::name(f), e, start, i, err);
        }
      }
    }
  }
  std::fprintf(stderr, "self-test: block polynomials against MPFR (%d blocks): %d failures\n",
               blocks, polyFailures);
  failures += polyFailures;
  // 3. A whole search against MPFR on every number of a few blocks: every case
  //    of k >= 14 must be found.
  int missed = 0, checkedCases = 0;
  for (Fn f : gk::oracle::allFunctions) {
    for (int t = 0; t < 2; ++t) {
      std::vector<Found> got;
      Stats st2;
      Searcher s(f, 14, got, m, st2);
      const int e = -1 + t;
      const uint64_t start = (rng() >> 1) & ~((uint64_t{1} << 16) - 1);
      if (!s.searchBlock(e, start, 16)) continue;
      for (uint64_t i = 0; i < (uint64_t{1} << 16); ++i) {
        const long double x = argumentLd(e, start + i);
        const double k = gk::oracle::midpointCloseness(f, x, 160);
        if (k < 14.2) continue;
        ++checkedCases;
        bool present = false;
        for (const Found& g : got) present |= g.x == x;
        if (!present && missed++ < 5)
          std::fprintf(stderr, "%s(%La): k %.2f not found\n", gk::oracle::name(f), x, k);
      }
    }
  }
  std::fprintf(stderr, "self-test: exhaustive blocks: %d cases of k >= 14.2, %d missed\n",
               checkedCases, missed);
  failures += missed;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20, minK = 36;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  uint64_t seed = 1;
  int top = 30;
  std::vector<Fn> functions(std::begin(gk::oracle::allFunctions),
                            std::end(gk::oracle::allFunctions));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "find_hard_cases: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seconds") {
      seconds = std::atof(next());
    } else if (a == "--threads") {
      threads = std::max(1, std::atoi(next()));
    } else if (a == "--min-k") {
      minK = std::atof(next());
    } else if (a == "--seed") {
      seed = std::strtoull(next(), nullptr, 10);
    } else if (a == "--functions") {
      functions.clear();
      std::string list = next();
      list += ',';
      for (size_t p = 0, q; (q = list.find(',', p)) != std::string::npos; p = q + 1) {
        const std::string item = list.substr(p, q - p);
        bool known = false;
        for (Fn f : gk::oracle::allFunctions)
          if (item == gk::oracle::name(f)) functions.push_back(f), known = true;
        if (!known) {
          std::fprintf(stderr, "find_hard_cases: no function %s\n", item.c_str());
          return 2;
        }
      }
    } else if (a == "--self-test") {
      return selfTest();
    } else if (a == "--near-multiples") {
      std::printf("%s", nearMultiples(0, 62).c_str());
      return 0;
    } else if (a == "--top") {
      top = std::max(1, std::atoi(next()));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--seconds S] [--threads N] [--min-k K] [--seed N] "
                   "[--top N] [--functions sin,cos,tan,atan] [--self-test] [--near-multiples]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string command = "gkdxf_find_hard_cases";
  for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
  std::string entries;
  for (Fn f : functions) {
    const std::vector<Region> regions = regionsOf(f);
    for (const Region& r : regions) {
      Stats st;
      std::vector<Found> found;
      const auto t0 = std::chrono::steady_clock::now();
      searchRegion(f, r, seconds, threads, minK, seed, found, st);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      double best = 0;
      for (const Found& g : found) best = std::max(best, g.k);
      char line[400];
      std::snprintf(line, sizeof line, "%s, %s: %.3g numbers, %zu cases of k >= %g, best k %.1f",
                    gk::oracle::name(f), r.name, static_cast<double>(st.numbers.load()),
                    found.size(), minK, best);
      std::fprintf(stderr,
                   "%s; %" PRIu64 " blocks (%" PRIu64 " skipped), %" PRIu64 " candidates, %" PRIu64
                   " polynomial/MPFR disagreements, %.0f s\n",
                   line, st.blocks.load(), st.skipped.load(), st.candidates.load(),
                   st.disagreements.load(), took);
      entries += std::string("    // ") + line + "\n";
      // The best `top` of the region, one per stretch of 2^20 neighbours.
      std::sort(found.begin(), found.end(),
                [](const Found& a, const Found& b) { return a.k > b.k; });
      std::vector<Found> kept;
      for (const Found& g : found) {
        if (static_cast<int>(kept.size()) >= top) break;
        bool near = false;
        for (const Found& h : kept)
          near |= std::fabs(g.x - h.x) < std::ldexp(std::fabs(g.x), 20 - 63);
        if (near) continue;
        kept.push_back(g);
        std::snprintf(line, sizeof line, "    {%LaL, Fn::%s, %d},\n", g.x, gk::oracle::name(g.f),
                      static_cast<int>(std::floor(g.k)));
        entries += line;
      }
    }
  }
  std::printf(R"(#pragma once
// The hardest arguments to round found for the extended sine, cosine, tangent
// and arctangent: f(x) lies within 2^-k ulp of the midpoint between two
// neighbouring extended numbers, so that 64 + k bits of f(x) decide which way it
// rounds. Made by tests/numeric/find_hard_cases.cpp (the continued-fraction
// search over runs of consecutive numbers described at its top, every case
// confirmed by MPFR at 256 bits) as
//   %s
// For each function the best %d cases of each region, at most one of each
// stretch of 2^20 neighbouring numbers: [2^-12, 8); the tiny arguments
// [2^-40, 2^-12), where f(x) is x (or 1) moved by a term that drifts slowly
// across the ulps; the larger arguments (to 2^11 for sin, cos and tan, where a
// run of consecutive numbers soon stops being nearly linear; to 2^101 for atan).
// Only positive arguments are listed: the functions are odd or even, and the
// tests take -x too.
//
// The second table holds, for each binade [2^e, 2^(e+1)), e = 0..62, the
// extended number nearest to a multiple of pi/2 (Lefevre's algorithm on the
// continued fraction of 2^(e-63) 2/pi, MPFR's measure), with the number of
// leading bits it shares with that multiple: the most cancellation that the
// reduction of an argument meets.

#include "mpfr_oracle.hpp"

namespace gk::hardcases {

using Fn = oracle::Fn;

struct HardCase {
  long double x;
  Fn f;
  int k;  // f(x) is within 2^-k ulp of a midpoint (k rounded down)
};

// clang-format off
inline constexpr HardCase table[] = {
%s};
// clang-format on

struct NearMultiple {
  long double x;
  int bits;  // leading bits shared with the nearest multiple of pi/2
};

// clang-format off
inline constexpr NearMultiple nearMultiplesOfHalfPi[] = {
%s};
// clang-format on

}  // namespace gk::hardcases
)",
              command.c_str(), top, entries.c_str(), nearMultiples(0, 62).c_str());
  return 0;
}
