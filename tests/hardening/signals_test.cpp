// gkdxf-batch stopped by SIGINT, SIGTERM and SIGHUP at many points of a long
// conversion: it stops between two lines, hands over what it holds and closes
// its files, so the output is always a prefix of the full output that ends at
// a line end, and the exit status says that the run did not finish.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.hpp"

extern char** environ;

namespace gk::hardening {
namespace {

struct Ended {
  int exitCode = -1;  // -1 when a signal ended the process
  int signal = 0;
  std::string errors;
};

// Starts gkdxf-batch; sends `sig` after `delay` (none when sig is 0).
Ended runBatch(const std::vector<std::string>& args, std::chrono::microseconds delay, int sig,
               const std::string& errorsFile) {
  std::vector<std::string> argv{batchPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Ended e;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << raw[0];
    return e;
  }
  if (sig != 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, sig);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  e.errors = readFile(errorsFile).value_or("");
  return e;
}

class BatchSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::access(batchPath().c_str(), X_OK), 0) << "gkdxf-batch not built at " << batchPath();
    writeFile(dir_.path("in.dxf"), makeDrawing(20000));
    const auto start = std::chrono::steady_clock::now();
    const Ended e = runBatch({dir_.path("in.dxf"), dir_.path("full.dxf")}, {}, 0, errors());
    fullTime_ = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(e.exitCode, 0) << e.errors;
    full_ = readFile(dir_.path("full.dxf")).value_or("");
    ASSERT_GT(full_.size(), 1000000u);
  }
  std::string errors() const { return dir_.path("errors.txt"); }

  // Checks one stopped run; true when the signal stopped it before the end.
  bool check(const Ended& e, const std::string& out, const std::string& what) {
    SCOPED_TRACE(what);
    if (e.exitCode == 0) {
      EXPECT_EQ(out, full_) << "a run that says it converted wrote everything";
      return false;
    }
    EXPECT_TRUE(e.exitCode == 1 || e.signal != 0) << "exit " << e.exitCode;
    if (e.exitCode == 1) {
      EXPECT_NE(e.errors.find("gkdxf-batch: interrupted"), std::string::npos);
    }
    EXPECT_TRUE(isPrefix(out, full_)) << "the output is a prefix of the full output";
    EXPECT_TRUE(endsAtLineEnd(out)) << "the output ends at a line end";
    return !out.empty() && out.size() < full_.size();
  }

  TempDir dir_;
  std::string full_;
  std::chrono::microseconds fullTime_{};
};

TEST_F(BatchSignals, StoppedAtManyPointsTheOutputIsAPrefixEndingAtALineEnd) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const char* mode : {"buffered", "--unbuffered"}) {
    const bool unbuffered = std::string(mode) == "--unbuffered";
    std::vector<std::string> args{dir_.path("in.dxf"), dir_.path("out.dxf")};
    if (unbuffered) args.insert(args.begin(), "--unbuffered");
    // Each way of running timed on its own: on a loaded machine the two do not
    // keep a fixed ratio.
    std::chrono::microseconds modeTime = fullTime_;
    if (unbuffered) {
      const auto start = std::chrono::steady_clock::now();
      std::filesystem::remove(dir_.path("out.dxf"));
      ASSERT_EQ(runBatch(args, {}, 0, errors()).exitCode, 0);
      modeTime = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
    }
    const auto stopAt = [&](std::chrono::microseconds delay, int sig, const std::string& what,
                            bool& finished, bool& empty) {
      std::filesystem::remove(dir_.path("out.dxf"));
      const Ended e = runBatch(args, delay, sig, errors());
      const std::string out = readFile(dir_.path("out.dxf")).value_or("");
      finished = e.exitCode == 0;
      empty = out.empty();
      return check(e, out, std::string(mode) + " signal " + std::to_string(sig) + " " + what);
    };
    int cut = 0;
    bool finished = false;
    bool empty = false;
    for (int point = 0; point < 12; ++point) {
      // Spread over the first three quarters of a run.
      const auto delay = modeTime * (point + 1) / 16;
      if (stopAt(delay, signals[point % 3], "at point " + std::to_string(point), finished, empty))
        ++cut;
    }
    // When the machine's speed changed under the spread, the time of a cut is
    // searched for between a signal that came too early and one too late.
    std::chrono::microseconds early{0};
    std::chrono::microseconds late = modeTime * 4;
    for (int tries = 0; cut == 0 && tries < 12; ++tries) {
      const auto delay = (early + late) / 2;
      if (stopAt(delay, SIGTERM, "searched at " + std::to_string(delay.count()) + " us", finished,
                 empty))
        ++cut;
      else if (finished || !empty)
        late = delay;
      else
        early = delay;
    }
    EXPECT_GT(cut, 0) << mode << ": no signal came while the drawing was being converted";
  }
}

TEST_F(BatchSignals, StoppedWhileConvertingAFolderEachOutputIsAPrefix) {
  const std::string outDir = dir_.path("out");
  ASSERT_EQ(::mkdir(outDir.c_str(), 0755), 0);
  std::vector<std::string> args{"-j", "2", "-o", outDir};
  for (const char* name : {"a.dxf", "b.dxf", "c.dxf", "d.dxf"}) {
    std::filesystem::copy_file(dir_.path("in.dxf"), dir_.path(name));
    args.push_back(dir_.path(name));
  }
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::filesystem::remove_all(outDir);
    std::filesystem::create_directory(outDir);
    const Ended e = runBatch(args, fullTime_ / 2, sig, errors());
    EXPECT_EQ(e.exitCode, 1) << "four drawings at two at a time take longer than one";
    EXPECT_NE(e.errors.find("gkdxf-batch: interrupted"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
      const std::string out = readFile(entry.path().string()).value_or("");
      EXPECT_TRUE(isPrefix(out, full_)) << entry.path();
      EXPECT_TRUE(endsAtLineEnd(out)) << entry.path();
    }
  }
}

}  // namespace
}  // namespace gk::hardening
