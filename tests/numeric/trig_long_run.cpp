// The long comparison of gk::sinExt, cosExt, tanExt and atanExt with MPFR: N
// random arguments per function, on every core, each result checked bit for
// bit with the status rules (trig_check.hpp). Not run by ctest.
//
//   gkdxf_trig_long_run [N] [--threads T] [--seed S] [--functions sin,cos,tan,atan]
//
//   N          arguments per function (default 1000000000; 1e9 style accepted)
//   --threads  default: the number of cores
//   --seed     the seed of the arguments (default 1); the same N and seed give
//              the same arguments whatever the number of threads
//
// The arguments: half from the mix of [-8, 8] (uniform reals, the latitude
// multiples of the projection), a quarter log-uniform over the whole domain
// (from the subnormals to 2^63, for atan to the largest finite number), a
// quarter log-uniform from 2^-64 up. It prints per function the count and the
// mismatches (the first few with argument and both results in hexadecimal)
// and ends with status 1 when there was any. About 2 us per argument and core
// (MPFR's time): 10^9 arguments of the four functions take some 9 minutes on 15
// cores.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mpfr_oracle.hpp"
#include "trig_arguments.hpp"
#include "trig_check.hpp"

namespace {

using gk::oracle::Fn;

long double argumentOf(gk::trigargs::Rng& rng, Fn f) {
  const int top = f == Fn::atan ? 16384 : 63;
  switch (rng() % 4) {
    case 0:
      return gk::trigargs::logUniform(rng, -16445, top);
    case 1:
      return gk::trigargs::logUniform(rng, -64, top);
    default:
      return gk::trigargs::smallArgument(rng);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t n = 1000000000;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  std::uint64_t seed = 1;
  std::vector<Fn> functions(std::begin(gk::oracle::allFunctions),
                            std::end(gk::oracle::allFunctions));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--threads" || a == "--seed" || a == "--functions") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--threads") threads = std::max(1, std::atoi(v.c_str()));
      if (a == "--seed") seed = std::strtoull(v.c_str(), nullptr, 10);
      if (a == "--functions") {
        functions.clear();
        for (Fn f : gk::oracle::allFunctions)
          if (("," + v + ",").find("," + std::string(gk::oracle::name(f)) + ",") !=
              std::string::npos)
            functions.push_back(f);
      }
    } else if (!a.empty() && a[0] != '-') {
      n = static_cast<std::uint64_t>(std::atof(a.c_str()));
    } else {
      std::fprintf(stderr,
                   "usage: %s [N] [--threads T] [--seed S] [--functions sin,cos,tan,atan]\n",
                   argv[0]);
      return 2;
    }
  }
  bool anyMismatch = false;
  for (Fn f : functions) {
    // Chunks of arguments, each from its own seed: the same arguments for any
    // number of threads.
    constexpr std::uint64_t chunk = 100000;
    const std::uint64_t chunks = (n + chunk - 1) / chunk;
    std::atomic<std::uint64_t> next{0}, done{0};
    std::mutex m;
    long count = 0, mismatches = 0;
    std::string first;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::uint64_t c; (c = next++) < chunks;) {
          gk::trigargs::Rng rng(seed * 0x9e3779b97f4a7c15u + c * 4 + static_cast<std::uint64_t>(f));
          gk::trigcheck::Tally tally(gk::oracle::name(f));
          const std::uint64_t end = std::min(n, (c + 1) * chunk);
          for (std::uint64_t i = c * chunk; i < end; ++i) tally.check(f, argumentOf(rng, f));
          std::lock_guard<std::mutex> lock(m);
          count += tally.count();
          if (tally.mismatches() > 0 && mismatches < gk::trigcheck::Tally::shown) {
            const std::string r = tally.report();
            first += r.substr(r.find('\n') + 1);
          }
          mismatches += tally.mismatches();
          const std::uint64_t d = ++done;
          if (d % 2000 == 0)
            std::fprintf(stderr, "%s: %lu of %lu arguments, %ld mismatches\n", gk::oracle::name(f),
                         static_cast<unsigned long>(count), static_cast<unsigned long>(n),
                         mismatches);
        }
      });
    }
    for (auto& t : pool) t.join();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-4s %12ld arguments  %10ld mismatches  (%.1f per million)  %.0f s\n",
                gk::oracle::name(f), count, mismatches,
                1e6 * static_cast<double>(mismatches) / static_cast<double>(count), took);
    if (mismatches) std::printf("%s", first.c_str());
    std::fflush(stdout);
    anyMismatch |= mismatches > 0;
  }
  return anyMismatch ? 1 : 0;
}
