// The terminal backend on a pseudo-terminal: raw mode and its restoring, the
// size check, keys, frames, signals. The tone queue.
#include "console/terminal_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/interrupt.hpp"
#include "console/screen.hpp"
#include "console/terminal_tone.hpp"

namespace gk {
namespace {

// A pseudo-terminal pair of the given size, in the modes a shell leaves it.
struct Pty {
  // The size is set before the modes are read, and both before a test adopts the terminal, so
  // `found` holds the state that every later comparison expects back.
  explicit Pty(int rows = 25, int columns = 80) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    resize(rows, columns);
    found = modes();
  }
  // A test that hangs up early closes the master itself and sets it to -1, so the descriptor is
  // not closed twice.
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  void resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &ws);
  }
  // The terminal end, as the program opens it.
  int openTerminal() const { return ::open(::ptsname(master), O_RDWR | O_NOCTTY); }
  // The modes belong to the terminal and not to a descriptor, so a second, briefly opened one sees
  // what the adopted Terminal has set.
  termios modes() const {
    termios t{};
    const int fd = openTerminal();
    ::tcgetattr(fd, &t);
    ::close(fd);
    return t;
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has sent so far.
  std::string received() const {
    std::string all;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    // Reading ends once 50 ms pass without output, so an empty result means silence for that long.
    // What is read is consumed: the next call returns only newer bytes.
    while (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      // A hang-up also makes poll return at once; without this break the loop would spin on a read
      // that gives nothing.
      if (n <= 0) break;
      all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
  }
  int master = -1;
  termios found{};
};

std::unique_ptr<Terminal> adopt(const Pty& pty, std::string& problem, int columns = 80) {
  return Terminal::adopt(pty.openTerminal(), columns, problem);
}

class TerminalSession : public ::testing::Test {
 protected:
  // The interrupt request outlives the Terminal, so a signal raised in one test would otherwise
  // still be seen by the next.
  void TearDown() override { clearInterruptRequest(); }
};

TEST_F(TerminalSession, RawModeWhileHeldAndTheModesFoundAfterwards) {
  Pty pty;
  std::string problem;
  {
    // The inner scope ends the Terminal's life before the last checks, which thus cover the
    // destructor running after two explicit restores.
    auto terminal = adopt(pty, problem);
    ASSERT_NE(terminal, nullptr) << problem;
    const termios raw = pty.modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u) << "Ctrl+C stays SIGINT";
    // Without ICRNL the Enter key arrives as CR instead of LF, and without IXON Ctrl+S and Ctrl+Q
    // are no longer taken for flow control.
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_cc[VINTR], 3);
    EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
    terminal->restore();
    EXPECT_EQ(pty.modes().c_lflag, pty.found.c_lflag);
    terminal->restore();  // a second time does nothing
  }
  const termios after = pty.modes();
  EXPECT_EQ(after.c_lflag, pty.found.c_lflag);
  EXPECT_EQ(after.c_iflag, pty.found.c_iflag);
  EXPECT_EQ(std::memcmp(after.c_cc, pty.found.c_cc, sizeof after.c_cc), 0);
}

TEST_F(TerminalSession, ATooSmallTerminalIsRefusedUntouched) {
  struct Case {
    int rows, columns;
  };
  // One column short, one row short, and short in both; 25 rows by 80 columns is the smallest size
  // accepted at the default width.
  for (const Case c : {Case{25, 79}, Case{24, 80}, Case{10, 40}}) {
    Pty pty(c.rows, c.columns);
    std::string problem;
    EXPECT_EQ(adopt(pty, problem), nullptr);
    EXPECT_NE(problem.find(std::to_string(c.columns) + " columns and " + std::to_string(c.rows) +
                           " rows"),
              std::string::npos)
        << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(pty.received(), "") << "nothing sent";
    EXPECT_EQ(pty.modes().c_lflag, pty.found.c_lflag);
  }
  Pty wide(25, 40);
  std::string problem;
  EXPECT_NE(adopt(wide, problem, 40), nullptr) << "a 40-column screen fits";
}

TEST_F(TerminalSession, OnlyOneTerminalAtATime) {
  Pty a, b;
  std::string problem;
  auto first = adopt(a, problem);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(adopt(b, problem), nullptr);
  // Destroying the first Terminal frees the place, so the same second pseudo-terminal is now
  // accepted.
  first.reset();
  EXPECT_NE(adopt(b, problem), nullptr);
}

TEST_F(TerminalSession, KeysAsTyped) {
  Pty pty;
  std::string problem;
  auto terminal = adopt(pty, problem);
  ASSERT_NE(terminal, nullptr);
  // The bytes C5 BE are one key in UTF-8: 5 * 64 + 62 = 382, which is U+017E. ESC [ D is the left
  // arrow, 7F backspace and CR Enter, so eight bytes give five keys.
  pty.type("a\xc5\xbe\x1b[D\x7f\r");
  const Key expected[] = {Key::of(U'a'), Key::of(U'\u017E'), Key::of(Key::Kind::left),
                          Key::of(Key::Kind::backspace), Key::of(Key::Kind::enter)};
  for (const Key& k : expected) EXPECT_EQ(terminal->nextKey(), k);
  pty.type("\x1b");  // nothing follows: a lone Esc after the short wait
  EXPECT_EQ(terminal->nextKey(), Key::of(Key::Kind::escape));
}

TEST_F(TerminalSession, SignalsSetTheInterruptRequestAndWakeTheKeyWait) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Pty pty;
    std::string problem;
    auto terminal = adopt(pty, problem);
    ASSERT_NE(terminal, nullptr);
    // Each round starts with the request cleared, so the check below can't pass on the signal of
    // the round before. raise returns only after the handler has run, so no wait is needed.
    clearInterruptRequest();
    ::raise(sig);
    EXPECT_TRUE(interruptRequested()) << sig;
    // Nothing was typed, so only the request can end this wait.
    EXPECT_EQ(terminal->nextKey(), Key::of(Key::Kind::interrupt));
  }
}

TEST_F(TerminalSession, AHungUpTerminalEndsTheInput) {
  Pty pty;
  std::string problem;
  auto terminal = adopt(pty, problem);
  ASSERT_NE(terminal, nullptr);
  pty.type("x");
  EXPECT_EQ(terminal->nextKey(), Key::of(U'x'));
  ::close(pty.master);
  pty.master = -1;
  EXPECT_EQ(terminal->nextKey(), Key::of(Key::Kind::endOfInput));
  Screen screen;
  terminal->show(screen);  // writing to a terminal that is gone is harmless
}

TEST_F(TerminalSession, FramesAndARedrawAfterAResize) {
  Pty pty;
  std::string problem;
  auto terminal = adopt(pty, problem);
  ASSERT_NE(terminal, nullptr);
  Screen screen;
  screen.write("KRAJ");
  terminal->show(screen);
  const std::string first = pty.received();
  // Exactly seven bytes come before the clear-screen sequence in the first frame.
  EXPECT_EQ(first.find("\x1b[2J"), 7u);
  EXPECT_NE(first.find("KRAJ"), std::string::npos);
  // The same screen again sends nothing, since the terminal already shows it.
  terminal->show(screen);
  EXPECT_EQ(pty.received(), "");
  // The terminal is opened with O_NOCTTY and is not this process's controlling one, so the resize
  // brings no SIGWINCH by itself and the test raises it.
  pty.resize(30, 100);
  ::raise(SIGWINCH);
  terminal->show(screen);
  const std::string redrawn = pty.received();
  EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(redrawn.find("KRAJ"), std::string::npos);
}

TEST_F(TerminalSession, TheSignalHandlersAreGoneAfterTheRestore) {
  Pty pty;
  std::string problem;
  // A null new action makes sigaction only report the current handler.
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  auto terminal = adopt(pty, problem);
  ASSERT_NE(terminal, nullptr);
  struct sigaction during {};
  ::sigaction(SIGTERM, nullptr, &during);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  terminal.reset();
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A crash signal restores the terminal before the process ends the signal's way.
TEST_F(TerminalSession, ACrashRestoresTheTerminal) {
  Pty pty;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit, which runs no destructors, so the modes can only have been restored
  // on the signal's way. Status 2 means the terminal was not adopted, 3 that the signal did not
  // end the process.
  if (child == 0) {
    std::string problem;
    auto terminal = adopt(pty, problem);
    if (!terminal) ::_exit(2);
    ::raise(SIGSEGV);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(pty.modes().c_lflag, pty.found.c_lflag);
}

// A stop sent by others gives the terminal its modes back while stopped; the
// continue puts raw mode back.
TEST_F(TerminalSession, AStopRestoresTheModesAndTheContinueTakesTheTerminalAgain) {
  Pty pty;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);  // a group of its own, with its parent outside: a stop is not discarded
    std::string problem;
    auto terminal = adopt(pty, problem);
    if (!terminal) ::_exit(2);
    ::raise(SIGTSTP);
    ::_exit((pty.modes().c_lflag & ICANON) == 0 ? 0 : 3);
  }
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child too; without it the parent would wait for
  // an exit that can't come before the SIGCONT.
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_EQ(pty.modes().c_lflag, pty.found.c_lflag);
  ::kill(child, SIGCONT);
  // After the continue the child goes on behind its raise, looks at the modes itself and exits
  // with 0 if ICANON is off, else with 3.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode after the continue";
}

TEST(ToneQueue, PlaysEveryQueuedBeepBeforeTheWaitReturns) {
  std::atomic<int> sounded{0};
  ToneQueue queue([&] { ++sounded; }, std::chrono::nanoseconds(0), 2);
  queue.waitForTone();                            // nothing queued: returns
  // With room for two, the five calls can't all be queued at once; a full queue must delay the
  // caller and drop no beep, or the count would fall short of 5.
  for (int i = 0; i < 5; ++i) queue.queueBeep();  // more than the capacity waits for room
  queue.waitForTone();
  EXPECT_EQ(sounded.load(), 5);
}

TEST(ToneQueue, TheEndLetsTheQueuedBeepsFinish) {
  std::atomic<int> sounded{0};
  {
    // The counter is declared outside this scope because the beeps still sound while the queue is
    // being destroyed. No waitForTone is called, so the destructor alone must let both finish.
    ToneQueue queue([&] { ++sounded; }, std::chrono::nanoseconds(0));
    queue.queueBeep();
    queue.queueBeep();
  }
  EXPECT_EQ(sounded.load(), 2);
}

}  // namespace
}  // namespace gk
