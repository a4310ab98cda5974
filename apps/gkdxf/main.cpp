// gkdxf: the interactive tool. Started without arguments in a terminal, it asks
// for the input and output drawing and converts it, showing the time of day.
//
// Exit status: 0 when the drawing converted; 1 for every other end (the input
// did not open, the fatal report, the interrupt key, a refusal at start-up, no
// terminal or one too small); 2 for an argument other than --version.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "console/console.hpp"
#include "console/local_clock.hpp"
#include "driver/run_conversion.hpp"
#include "gkdxf_version.hpp"
#include "numeric/extended.hpp"
#include "platform.hpp"
#include "textio/file_table.hpp"
#include "textio/native_host_files.hpp"

namespace {

using namespace gk;

constexpr int exitUsage = 2;
constexpr int exitRefused = 1;

// A refusal at start-up: its message on standard output without a line end.
int refuse(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  return exitRefused;
}

// What the run needs, taken at start-up so that a host without the memory for
// it refuses before the screen is touched.
struct Session {
  std::unique_ptr<NativeHostFiles> host;
  std::unique_ptr<app::ConsoleHost> terminal;
  std::unique_ptr<LocalClock> clock;
  std::unique_ptr<Console> console;
  std::unique_ptr<FileTable> files;

  ~Session() { release(); }
  void release() noexcept {
    files.reset();
    console.reset();
    clock.reset();
    if (terminal) terminal->restore();  // lets a queued beep finish first
    terminal.reset();
    host.reset();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("gkdxf %s (commit %s)\n", GKDXF_VERSION, GKDXF_COMMIT);
    return 0;
  }
  if (argc > 1) {
    std::fputs("usage: gkdxf [--version]   (started without arguments it asks for the drawings)\n",
               stderr);
    return exitUsage;
  }

  if (!hasExtendedFormat() || !extendedPrecisionInForce())
    return refuse("Missing numeric co-processor");

  Session session;
  std::string problem;
  try {
    session.host = std::make_unique<NativeHostFiles>();
    session.terminal = app::openConsoleHost(defaultColumns, problem);
    if (session.terminal) {
      session.clock = std::make_unique<LocalClock>();
      session.console =
          std::make_unique<Console>(session.terminal->keys(), *session.clock,
                                    session.terminal->tone(), session.terminal->display());
      session.files = std::make_unique<FileTable>(
          *session.host, DeviceSet{session.console.get(), session.console.get()});
    }
  } catch (const std::bad_alloc&) {
    session.release();
    return refuse("Program too big to fit in memory");
  }
  if (!session.terminal) {
    std::fprintf(stderr, "gkdxf: %s\n", problem.c_str());
    return exitRefused;
  }

  // The terminal's signal handlers are in place: SIGINT, SIGTERM and SIGHUP set
  // the interrupt request, a crash signal restores the terminal first.
  try {
    const RunOutcome outcome = runConversion(*session.console, *session.files);
    session.release();
    return exitStatus(outcome.end);
  } catch (const std::exception& e) {  // the host refused a thread or the like
    session.release();
    std::fprintf(stderr, "gkdxf: %s\n", e.what());
    return exitRefused;
  }
}
