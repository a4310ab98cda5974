// The interactive gkdxf stopped at many points of a long conversion, in a real
// pseudo-terminal (tmux): Ctrl+C typed at its keyboard, SIGTERM and SIGHUP sent
// to it. Each time the run ends at the next line with status 1 and no report,
// the output is a prefix of the full output ending at a line end, and the
// terminal is back in the modes it had before the tool started.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "hardening_support.hpp"

namespace gk::hardening {
namespace {

using namespace std::chrono_literals;

std::string gkdxfPath() {
  if (const char* p = std::getenv("GKDXF_BIN")) return p;
  return (std::filesystem::path(batchPath()).parent_path() / "gkdxf").string();
}

// Output of a shell command (its standard output).
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string singleQuoted(const std::string& s) {
  return "'" + s + "'";
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

std::uint64_t sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

class InteractiveInterrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(::access(gkdxfPath().c_str(), X_OK), 0) << "gkdxf not built at " << gkdxfPath();
    writeFile(dir_.path("in.dxf"), makeDrawing(30000));
    full_ = convertText(readFile(dir_.path("in.dxf")).value(), BatchBuffers{}).output;
    ASSERT_GT(full_.size(), 3000000u);
    writeFile(dir_.path("tmux.conf"), "set -g status off\n");
  }
  void TearDown() override {
    if (!socket_.empty()) shell("tmux -S " + singleQuoted(socket_) + " kill-server 2>/dev/null");
  }

  std::string tmux(const std::string& args) {
    return shell("tmux -u -S " + singleQuoted(socket_) + " -f " +
                 singleQuoted(dir_.path("tmux.conf")) + " " + args + " 2>&1");
  }

  // Starts gkdxf in a fresh 80x25 terminal; the shell around it records the
  // terminal's modes before and after, gkdxf's pid and its exit status.
  void start(int run) {
    if (!socket_.empty()) shell("tmux -S " + singleQuoted(socket_) + " kill-server 2>/dev/null");
    socket_ = dir_.path("tmux" + std::to_string(run) + ".sock");
    for (const char* f : {"before", "after", "status", "gkdxf.pid", "out.dxf"})
      std::filesystem::remove(dir_.path(f));
    const std::string script =
        "trap : INT TERM HUP\n"
        "cd " +
        singleQuoted(dir_.root()) +
        "\n"
        "stty -g >before\n"
        "sh -c 'echo $$ >gkdxf.pid; exec " +
        gkdxfPath() +
        "' 2>stderr\n"
        "echo $? >status.tmp\n"
        "stty -g >after\n"
        "mv status.tmp status\n"
        "exec sleep 100000\n";
    writeFile(dir_.path("run.sh"), script);
    tmux("new-session -d -s run -x 80 -y 25 " + singleQuoted("sh " + dir_.path("run.sh")));
  }
  // A row of the screen (tmux leaves out the blanks that end it).
  std::string row(int r) {
    const std::string screen = tmux("capture-pane -p -t run");
    std::size_t from = 0;
    for (int k = 1; k < r && from != std::string::npos; ++k) {
      from = screen.find('\n', from);
      if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) return {};
    return screen.substr(from, screen.find('\n', from) - from);
  }
  void typeLine(const std::string& text) {
    tmux("send-keys -t run -l " + singleQuoted(text));
    tmux("send-keys -t run Enter");
  }

  TempDir dir_;
  std::string full_;
  std::string socket_;
};

TEST_F(InteractiveInterrupt, StoppedAtManyPointsTheOutputIsAPrefixAndTheTerminalIsRestored) {
  const char* ways[] = {"Ctrl+C", "SIGTERM", "SIGHUP"};
  for (int point = 1; point <= 9; ++point) {
    const std::string way = ways[point % 3];
    SCOPED_TRACE(way + " after " + std::to_string(point) + "/10 of the output");
    start(point);
    ASSERT_TRUE(waitFor([&] { return row(6).rfind("Upisi DXF datoteku za ulaz ?", 0) == 0; }, 10s))
        << "no input prompt";
    typeLine("in.dxf");
    ASSERT_TRUE(
        waitFor([&] { return row(7).rfind("Upisi DXF datoteku za izlaz ?", 0) == 0; }, 10s));
    typeLine("out.dxf");
    const std::uint64_t threshold = full_.size() * point / 10;
    ASSERT_TRUE(waitFor([&] { return sizeOf(dir_.path("out.dxf")) >= threshold; }, 60s))
        << "the conversion did not get that far";
    if (way == "Ctrl+C") {
      tmux("send-keys -t run C-c");
    } else {
      const std::string pid = readFile(dir_.path("gkdxf.pid")).value_or("");
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(::kill(std::stoi(pid), way == "SIGTERM" ? SIGTERM : SIGHUP), 0);
    }
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir_.path("status")); }, 30s))
        << "gkdxf did not end";
    const std::string out = readFile(dir_.path("out.dxf")).value_or("");
    EXPECT_EQ(readFile(dir_.path("status")), "1\n") << "an interrupted run ends with status 1";
    EXPECT_LT(out.size(), full_.size()) << "it ended before the whole drawing was written";
    EXPECT_GE(out.size(), threshold);
    EXPECT_TRUE(isPrefix(out, full_)) << "the output is a prefix of the full output";
    EXPECT_TRUE(endsAtLineEnd(out)) << "the output ends at a line end";
    EXPECT_EQ(readFile(dir_.path("before")), readFile(dir_.path("after")))
        << "the terminal's modes are restored";
    EXPECT_EQ(row(11).find("KRAJ"), std::string::npos);
    EXPECT_EQ(tmux("capture-pane -p -t run").find("Error"), std::string::npos) << "no report";
  }
}

}  // namespace
}  // namespace gk::hardening
