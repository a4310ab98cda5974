// gkdxf-batch: the scriptable companion of gkdxf. The same conversion engine,
// driven from the command line, for many or large drawings and for point lists.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/batch.hpp"
#include "driver/dxf_report.hpp"
#include "driver/points.hpp"
#include "gkdxf_version.hpp"
#include "numeric/extended.hpp"
#include "platform.hpp"
#include "textio/native_host_files.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace {

using namespace gk;
using namespace gk::batch;

constexpr int exitConverted = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Thrown from the clock when a signal asked the run to stop: the conversion
// stops between two lines, the output is flushed and closed.
struct Interrupted {};

const char usageText[] =
    "usage: gkdxf-batch [--threads N] [--lf] [--entities] [REPORT] INPUT OUTPUT\n"
    "       gkdxf-batch [--threads N] [-j N] [--lf] [--entities] [REPORT] -o DIR FILE...\n"
    "       gkdxf-batch [--threads N] --points [FILE]\n"
    "       gkdxf-batch --help | --version\n"
    "REPORT: --report, --report-json FILE, --strict\n";

const char helpText[] =
    "Converts DXF drawings from the Gauss-Krueger grid of zones 5, 6 and 7 (Bessel,\n"
    "meridians 15/18/21 degrees, scale 0.9999) into the Gauss-Krueger grid 16 deg 30'\n"
    "(scale 0.9997, false easting 2 500 000 m), exactly as the interactive gkdxf does.\n"
    "\n"
    "  gkdxf-batch INPUT OUTPUT      convert one drawing; \"-\" is standard input as\n"
    "                                INPUT, standard output as OUTPUT\n"
    "  gkdxf-batch -o DIR FILE...    convert each FILE to DIR under its own name\n"
    "    -j N                        convert N drawings at once (default: the cores)\n"
    "  gkdxf-batch --points [FILE]   read \"easting northing\" lines (blank, tab or comma\n"
    "                                separated) from FILE or standard input (no FILE,\n"
    "                                or \"-\") and write each converted pair to\n"
    "                                standard output\n"
    "  --threads N                   threads converting one drawing or point list\n"
    "                                (default: the cores); 1 converts on one thread.\n"
    "                                The output is the same for every N. Drawings\n"
    "                                converted at once share the threads: never more\n"
    "                                than the cores in all\n"
    "  --report                      a summary of each drawing on standard error:\n"
    "                                lines, pairs by zone, extents, warnings\n"
    "  --report-json FILE            the same as one JSON document in FILE (\"-\":\n"
    "                                standard output), written also when drawings fail\n"
    "  --strict                      a drawing with a warning counts as failed (its\n"
    "                                output is written as usual)\n"
    "  --lf                          a LF alone ends a line too; every line is written\n"
    "                                with the line end it had (LF-only drawings)\n"
    "  --entities                    convert every point of the ENTITIES section's\n"
    "                                entities (group codes 10-18), no direction\n"
    "                                vector, nothing outside the section\n"
    "  --unbuffered                  read 128-byte blocks and write through, as gkdxf\n"
    "                                does (for comparisons; slower)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when every drawing converted, 1 when any failed, 2 for bad usage.\n"
    "A failure prints one line on standard error with the file, the error code, its\n"
    "meaning and the location, and keeps every line written before it.\n";

// "SCRN:" writes to standard output; "KYBD:" reads standard input.
class StdoutScreen final : public ScreenDevice {
 public:
  void writeText(std::string_view text, Location) override { writeAll(text); }
  void writeLineEnd(Location) override { writeAll("\r\n"); }

 private:
  static void writeAll(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex());
    writeAllBytes(standardOutput(), text.data(), text.size());
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
};

class StdinKeyboard final : public KeyboardDevice {
 public:
  // The end of standard input reads as Ctrl-Z, the end of the data.
  unsigned char readKey(Location) override {
    char c;
    return readBytes(standardInput(), &c, 1) == 1 ? static_cast<unsigned char>(c) : 26;
  }
};

// Progress on standard error, when it is a terminal and the work is large.
class Progress {
 public:
  Progress(std::uint64_t totalBytes, std::size_t files)
      : total_(totalBytes),
        files_(files),
        enabled_(standardErrorIsTerminal() && totalBytes >= minBytes) {}

  void add(std::uint64_t bytes) {
    if (!enabled_) return;
    done_ += bytes;
    maybeDraw();
  }
  void fileDone() {
    if (!enabled_) return;
    ++filesDone_;
    maybeDraw();
  }
  void finish() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  bool enabled() const { return enabled_; }

 private:
  static constexpr std::uint64_t minBytes = 16u << 20;

  void maybeDraw() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double share = total_ ? std::min(1.0, double(done_.load()) / double(total_)) : 1.0;
    const int width = 40;
    const int filled = static_cast<int>(share * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    if (files_ > 1)
      std::fprintf(stderr, "\r[%s] %3d%%  %zu/%zu drawings", bar.c_str(), int(share * 100),
                   filesDone_.load(), files_);
    else
      std::fprintf(stderr, "\r[%s] %3d%%  %llu/%llu MB", bar.c_str(), int(share * 100),
                   static_cast<unsigned long long>(done_ >> 20),
                   static_cast<unsigned long long>(total_ >> 20));
    std::fflush(stderr);
  }

  std::uint64_t total_;
  std::size_t files_;
  bool enabled_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::size_t> filesDone_{0};
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_{};
};

// One drawing's share of the progress.
class DrawingProgress final : public ReadProgress {
 public:
  explicit DrawingProgress(Progress& progress) : progress_(progress) {}
  void inputRead(std::uint64_t consumed, std::uint64_t) override {
    if (consumed > reported_) {
      progress_.add(consumed - reported_);
      reported_ = consumed;
    }
  }
  std::uint64_t reported() const { return reported_; }

 private:
  Progress& progress_;
  std::uint64_t reported_ = 0;
};

// The file table's buffers; --unbuffered gives the interactive tool's.
BatchBuffers conversionBuffers{};
// --lf and --entities.
StreamModes streamModes{};

// The batch tool's clock shows no time of day; it stops the run between two
// lines when a signal came (it looks every few thousand lines).
class BatchClock final : public ClockDisplay {
 public:
  void showClock() override {
    if (interruptSignalled()) throw Interrupted{};
  }
  unsigned linesPerShow() const noexcept override { return 16384; }
  bool showsPerChunk() const noexcept override { return true; }
};

struct Job {
  std::string input;
  std::string output;
};

// What the run reports of each drawing.
struct Reporting {
  bool summary = false;        // --report
  const char* json = nullptr;  // --report-json FILE
  bool strict = false;         // --strict
  bool wanted() const { return summary || json || strict; }
};
Reporting reporting;

std::string shownName(const std::string& name) {
  return name == "-" ? "(standard input)" : name;
}

// The names of a drawing's warning kinds, for the failure line of --strict.
std::string warningList(const DrawingReport& r) {
  std::string names;
  for (std::size_t w = 0; w < warningKinds; ++w) {
    if (!r.warnings[w].count) continue;
    if (!names.empty()) names += ", ";
    names += warningName(static_cast<WarningKind>(w));
  }
  return names;
}

// The report of the run: a summary on standard error, the JSON document.
bool writeReports(const std::vector<ReportedDrawing>& drawings) {
  if (reporting.summary) std::fputs(reportSummary(drawings).c_str(), stderr);
  if (!reporting.json) return true;
  const std::string json = reportJson(drawings);
  if (std::string_view(reporting.json) == "-") {
    writeAllBytes(standardOutput(), json.data(), json.size());
    return true;
  }
  std::FILE* f = std::fopen(reporting.json, "wb");
  const bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
  if (f && std::fclose(f) != 0) return false;
  if (!ok)
    std::fprintf(stderr, "gkdxf-batch: %s: the report could not be written\n", reporting.json);
  return ok;
}

int reportUsage(const char* problem) {
  if (problem) std::fprintf(stderr, "gkdxf-batch: %s\n", problem);
  std::fputs(usageText, stderr);
  return exitUsage;
}

// The process's memory for a run on many threads, set before any thread is
// made. One heap for all threads: a pool thread allocates little (its first
// allocation or free would otherwise map an arena of its own), and the
// batches come from that heap and go back to it, which grows in large steps
// and is never trimmed: no buffer is a mapping of its own, so making the
// batches maps nothing and freeing them unmaps nothing while the pool's
// threads run (an unmapping stops every core they ran on). The memory stays
// that of the batches in flight; the host takes it back at the end. The pool's
// threads have stacks of 2 MiB, as a thread of the Windows build has (every
// conversion also ran on 128 KiB).
void prepareMemory() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, std::size_t{2} << 20) == 0)
      pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
#endif
}

// The pool of the run. With the GNU C library it is never stopped: the process
// ends with its threads waiting, and the host ends them with it (stopping and
// joining them, each giving back its stack's pages, took a millisecond or
// more); the batches of the last conversion are kept by the pool until then.
// Elsewhere (Windows) the pool is stopped and its threads joined when the run
// ends (PoolEnd): a process ended there with threads still waiting had the
// host complain on standard error.
ConversionPool* keptPool = nullptr;  // held to the end (leak checks see it kept)

ConversionPool& runPool(unsigned workers) {
  keptPool = new ConversionPool(workers);
  return *keptPool;
}

struct PoolEnd {
  PoolEnd() = default;
  PoolEnd(const PoolEnd&) = delete;
  PoolEnd& operator=(const PoolEnd&) = delete;
  ~PoolEnd() {
#if !defined(__GLIBC__)
    delete std::exchange(keptPool, nullptr);
#endif
  }
};

unsigned machineCores() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// The batches of a drawing in flight: four for each thread that may work on it.
PipelineShape shapeFor(unsigned threads, unsigned available) {
  PipelineShape shape;
  shape.threads = threads;
  shape.batchesInFlight = 4 * std::max(1u, std::min(threads, available));
  return shape;
}

constexpr std::string_view standardStreamName = "-";

// The size of a drawing for the progress: nothing known of standard input.
std::uint64_t drawingSize(const std::string& name) {
  return name == standardStreamName ? 0 : fileSize(name);
}

int runPoints(const char* file, const BesselSetup& setup, unsigned threads) {
  if (file && file == standardStreamName) file = nullptr;
  int fd = standardInput();
  if (file) {
    std::string problem;
    fd = openForReading(file, problem);
    if (fd < 0) {
      std::fprintf(stderr, "gkdxf-batch: %s: %s\n", file, problem.c_str());
      return exitFailed;
    }
  }
  // The reader is one of the threads; the pool has the others. On one thread
  // the list goes through the same batches, converted by the reader (their
  // pairs projected two at a time).
  threads = std::min(threads, machineCores());
  const PoolEnd poolEnd;
  ConversionPool& pool = runPool(threads - 1);
  const ParallelPlan plan{&pool, shapeFor(threads, pool.workers() + 1)};
  const PointsOutcome outcome = convertPointList(fd, standardOutput(), setup, plan);
  if (file) closeDescriptor(fd);
  if (outcome.failure) {
    std::fprintf(stderr, "gkdxf-batch: %s:%llu: %s\n", file ? file : "(standard input)",
                 static_cast<unsigned long long>(outcome.lineNumber),
                 describeFailure(*outcome.failure).c_str());
    return exitFailed;
  }
  return exitConverted;
}

// Runs `parallel` drawings at once with up to `threads` threads each, never
// more threads than the cores in all: each drawing at work has its reader,
// the pool the rest. A job thread with no drawing left works for the others.
int runJobs(const std::vector<Job>& jobs, unsigned parallel, unsigned threads,
            const BesselSetup& setup) {
  const unsigned cores = machineCores();
  const unsigned perDrawing = std::max(1u, std::min(threads, cores));
  const unsigned drawingsAtOnce = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>({parallel, jobs.size(), cores})));
  const unsigned conversionThreads =
      std::max(drawingsAtOnce, std::min(cores, drawingsAtOnce * perDrawing));
  const PoolEnd poolEnd;
  ConversionPool* pool = nullptr;
  ParallelPlan plan;
  if (perDrawing > 1) {
    pool = &runPool(conversionThreads - drawingsAtOnce);
    plan = ParallelPlan{pool, shapeFor(perDrawing, pool->workers() + 1)};
  }

  std::uint64_t total = 0;
  for (const Job& j : jobs) total += drawingSize(j.input);
  Progress progress(total, jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> anyFailed{false};
  std::atomic<bool> interrupted{false};
  std::mutex messages;
  std::vector<ReportedDrawing> reports(reporting.wanted() ? jobs.size() : 0);
  std::vector<char> reported(reports.size(), 0);

  auto worker = [&] {
    NativeHostFiles host;
    StdoutScreen screen;
    StdinKeyboard keyboard;
    BatchClock clock;
    for (;;) {
      if (interruptSignalled()) {
        interrupted = true;
        return;
      }
      const std::size_t k = next++;
      if (k >= jobs.size()) {
        if (pool) pool->helpUntilIdle();
        return;
      }
      const Job& job = jobs[k];
      DrawingProgress drawing(progress);
      // With every thread reading a drawing of its own, a drawing goes the
      // sequential way (less work per line) unless it is among the last ones,
      // which the threads that run out of drawings help with.
      const bool helped = pool && (pool->workers() > 0 || k + drawingsAtOnce >= jobs.size());
      try {
        DrawingReport report;
        const ConversionOutcome outcome =
            convertDrawing(host, DeviceSet{&screen, &keyboard}, setup, job.input, job.output, clock,
                           conversionBuffers, &drawing, helped ? plan : ParallelPlan{},
                           reporting.wanted() ? &report : nullptr, streamModes);
        const bool strictFailure = outcome.ok() && reporting.strict && report.warningCount() != 0;
        if (!outcome.ok() || strictFailure) {
          anyFailed = true;
          std::lock_guard<std::mutex> lock(messages);
          if (progress.enabled()) std::fputs("\r\033[K", stderr);
          if (strictFailure) {
            std::fprintf(stderr, "gkdxf-batch: %s: warnings under --strict: %s\n",
                         shownName(job.input).c_str(), warningList(report).c_str());
          } else {
            std::string text = describeFailure(*outcome.failure);
            const bool lfAlone =
                reporting.wanted()
                    ? report.warning(WarningKind::lfLineEnds).count != 0
                    : job.input != "-" && !streamModes.lf &&
                          endedBeforeEntitiesWithLfAlone(host, job.input, *outcome.failure);
            if (lfAlone) text += "; its lines end in LF alone: convert it with --lf";
            std::fprintf(stderr, "gkdxf-batch: %s: %s\n", shownName(job.input).c_str(),
                         text.c_str());
          }
        }
        if (reporting.wanted()) {
          reports[k] = ReportedDrawing{job.input, job.output, outcome.ok() && !strictFailure,
                                       strictFailure, std::move(report)};
          reported[k] = 1;
        }
      } catch (const Interrupted&) {
        interrupted = true;
        return;
      }
      const std::uint64_t size = drawingSize(job.input);
      if (size > drawing.reported()) progress.add(size - drawing.reported());
      progress.fileDone();
    }
  };

  if (drawingsAtOnce == 1) {
    worker();
  } else {
    std::vector<std::thread> jobThreads;
    for (unsigned t = 0; t < drawingsAtOnce; ++t) jobThreads.emplace_back(worker);
    for (auto& th : jobThreads) th.join();
  }
  progress.finish();
  bool reportWritten = true;
  if (reporting.wanted()) {
    // The drawings converted or failed, in the order given (an interrupt
    // leaves out those not done).
    std::vector<ReportedDrawing> done;
    for (std::size_t k = 0; k < reports.size(); ++k)
      if (reported[k]) done.push_back(std::move(reports[k]));
    reportWritten = writeReports(done);
  }
  if (interrupted) {
    std::fprintf(stderr, "gkdxf-batch: interrupted\n");
    return exitFailed;
  }
  return anyFailed || !reportWritten ? exitFailed : exitConverted;
}

bool parseCount(const char* text, unsigned& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v == 0 || v > 4096) return false;
  value = static_cast<unsigned>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  preparePlatform();
  prepareMemory();
  if (!hasExtendedFormat() || !extendedPrecisionInForce()) {
    std::fputs("Missing numeric co-processor", stdout);
    return exitFailed;
  }
  argv = argumentsInUtf8(argc, argv);
  std::vector<std::string> positional;
  const char* outDir = nullptr;
  bool points = false;
  unsigned parallel = machineCores();
  unsigned threads = machineCores();
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && (arg == "--help" || arg == "-h")) {
      std::fputs(usageText, stdout);
      std::fputs("\n", stdout);
      std::fputs(helpText, stdout);
      return exitConverted;
    } else if (!endOfOptions && arg == "--version") {
      std::printf("gkdxf-batch %s (commit %s)\n", GKDXF_VERSION, GKDXF_COMMIT);
      return exitConverted;
    } else if (!endOfOptions && arg == "--unbuffered") {
      conversionBuffers = BatchBuffers{128, 1};
    } else if (!endOfOptions && arg == "--lf") {
      streamModes.lf = true;
    } else if (!endOfOptions && arg == "--entities") {
      streamModes.entities = true;
    } else if (!endOfOptions && arg == "--report") {
      reporting.summary = true;
    } else if (!endOfOptions && arg == "--strict") {
      reporting.strict = true;
    } else if (!endOfOptions && arg == "--report-json") {
      if (++i >= argc || argv[i][0] == '\0') return reportUsage("--report-json needs a file name");
      reporting.json = argv[i];
    } else if (!endOfOptions && arg == "--points") {
      points = true;
    } else if (!endOfOptions && arg == "-o") {
      if (++i >= argc) return reportUsage("-o needs a directory");
      outDir = argv[i];
    } else if (!endOfOptions && arg == "--threads") {
      if (++i >= argc || !parseCount(argv[i], threads))
        return reportUsage("--threads needs a count from 1 to 4096");
    } else if (!endOfOptions && arg == "-j") {
      if (++i >= argc || !parseCount(argv[i], parallel))
        return reportUsage("-j needs a count from 1 to 4096");
    } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
      return reportUsage(("unknown option " + std::string(arg)).c_str());
    } else {
      positional.emplace_back(arg);
    }
  }

  installInterruptHandlers();
  const BesselSetup setup = makeBesselEllipsoid();

  if (points) {
    if (outDir) return reportUsage("--points writes to standard output; -o does not apply");
    if (reporting.wanted()) return reportUsage("--points makes no report");
    if (streamModes.lf || streamModes.entities)
      return reportUsage("--lf and --entities apply to drawings, not to --points");
    if (positional.size() > 1) return reportUsage("--points takes at most one file");
    return runPoints(positional.empty() ? nullptr : positional[0].c_str(), setup, threads);
  }

  std::vector<Job> jobs;
  if (outDir) {
    if (positional.empty()) return reportUsage("no drawings given");
    std::vector<std::string> names;
    for (const std::string& in : positional) {
      if (in == standardStreamName)
        return reportUsage("-o writes each drawing under its own name; standard input has none");
      const std::string name = baseName(in);
      if (name.empty()) return reportUsage(("not a file name: " + in).c_str());
      // Two names the host takes for one file (on Windows also when only the
      // case of letters differs) would write both drawings to one output.
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& n) { return sameFileName(n, name); }))
        return reportUsage(("two drawings would be written as " + name).c_str());
      names.push_back(name);
      jobs.push_back(Job{in, std::string(outDir) + "/" + name});
    }
  } else {
    if (positional.size() != 2) return reportUsage(nullptr);
    jobs.push_back(Job{positional[0], positional[1]});
  }
  if (reporting.json && std::string_view(reporting.json) == standardStreamName &&
      std::any_of(jobs.begin(), jobs.end(),
                  [](const Job& j) { return j.output == standardStreamName; }))
    return reportUsage("the report and the drawing cannot both go to standard output");
  // The report is written after the drawings: a report named as one of them
  // would overwrite it.
  if (reporting.json && std::string_view(reporting.json) != standardStreamName) {
    const std::filesystem::path report(reporting.json);
    for (const Job& j : jobs) {
      for (const std::string* name : {&j.input, &j.output}) {
        if (*name == standardStreamName) continue;
        bool same = *name == reporting.json;
        if (!same) {
          std::error_code ec;  // a name that does not exist yet is no drawing
          same = std::filesystem::equivalent(report, std::filesystem::path(*name), ec) && !ec;
        }
        if (same) return reportUsage(("the report would overwrite the drawing " + *name).c_str());
      }
    }
  }
  return runJobs(jobs, parallel, threads, setup);
}
