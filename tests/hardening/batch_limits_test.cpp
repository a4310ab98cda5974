// gkdxf-batch under the kernel's limits, as a user would meet them: a file
// size limit (SIGXFSZ ignored, so writes beyond it fail with EFBIG) is a full
// disk, and too few file descriptors is "too many open files". The message
// names the drawing and the code; the bytes written up to the limit stay.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hardening_support.hpp"

namespace gk::hardening {
namespace {

struct Ended {
  int exitCode = -1;
  std::string errors;
};

// Runs gkdxf-batch with one resource limit set (and SIGXFSZ ignored). Its
// standard error is a pipe: a file there would be held to the size limit too.
Ended runLimited(const std::vector<std::string>& args, int resource, rlim_t limit) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return Ended{};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(pipeFds[1], 2) < 0) ::_exit(120);
    // Nothing but standard input, output and error stays open, whatever
    // the test runner left open: the descriptor limit counts from there.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    if (::setrlimit(resource, &rl) != 0) ::_exit(121);
    std::vector<std::string> argv{batchPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(122);
  }
  ::close(pipeFds[1]);
  Ended e;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    e.errors.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return e;
}

TEST(BatchLimits, AFileSizeLimitEndsWith61AndKeepsTheBytesUpToIt) {
  ASSERT_EQ(::access(batchPath().c_str(), X_OK), 0) << "gkdxf-batch not built at " << batchPath();
  TempDir dir;
  const std::string drawing = makeDrawing(30000);  // about 3 MiB, over 4 MiB converted
  writeFile(dir.path("in.dxf"), drawing);
  const std::string full = convertText(drawing, BatchBuffers{}).output;
  for (const bool unbuffered : {false, true}) {
    for (const rlim_t limit :
         {rlim_t{0}, rlim_t{1}, rlim_t{65537}, (rlim_t{1} << 20) + 3, rlim_t{3} << 20}) {
      SCOPED_TRACE((unbuffered ? "unbuffered, limit " : "limit ") + std::to_string(limit));
      std::vector<std::string> args{dir.path("in.dxf"), dir.path("out.dxf")};
      if (unbuffered) args.insert(args.begin(), "--unbuffered");
      const Ended e = runLimited(args, RLIMIT_FSIZE, limit);
      EXPECT_EQ(e.exitCode, 1);
      EXPECT_NE(e.errors.find("in.dxf: error 61 (disk full)"), std::string::npos) << e.errors;
      const std::string out = readFile(dir.path("out.dxf")).value_or("<none>");
      EXPECT_EQ(out.size(), limit);
      EXPECT_TRUE(isPrefix(out, full));
    }
  }
}

TEST(BatchLimits, TooFewFileDescriptorsEndWith67) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (its memory checks open a "
                  "pipe), so a process without a free one cannot be checked under it";
#endif
  ASSERT_EQ(::access(batchPath().c_str(), X_OK), 0);
  TempDir dir;
  writeFile(dir.path("in.dxf"), makeDrawing(10));
  // Standard input, output and error, and one more: the input opens, the
  // output does not.
  const Ended e = runLimited({dir.path("in.dxf"), dir.path("out.dxf")}, RLIMIT_NOFILE, 4);
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_NE(e.errors.find("in.dxf: error 67 (too many open files)"), std::string::npos) << e.errors;
}

}  // namespace
}  // namespace gk::hardening
