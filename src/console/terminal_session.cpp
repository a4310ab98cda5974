/*
 * Takes over a terminal in raw mode, draws screens on it, reads keys from it and gives it back.
 * open() hands /dev/tty to adopt(), which checks the size and fills the global held before it
 * installs the signal handlers that read it. The interrupt and resize handlers only set a flag and
 * write a byte to a pipe; nextKey() polls that pipe along with the terminal and does the redrawing
 * itself. restore() undoes the takeover.
 */
#include "console/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/interrupt.hpp"

namespace gk {
namespace {

// What the signal handlers need, set up before they are installed.
struct HeldTerminal {
  int fd = -1;
  termios found{};
  termios raw{};
  volatile std::sig_atomic_t owned = 0;       // a Terminal holds the terminal
  volatile std::sig_atomic_t rawInForce = 0;  // the terminal is in raw mode now
  int wakeRead = -1;
  int wakeWrite = -1;
  std::atomic<bool> resized{false};
  std::atomic<bool> redraw{false};
};
HeldTerminal held;
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr char kResetAttributes[] = "\x1b[0m";

// Async-signal-safe.
void restoreModes() noexcept {
  // restore(), atExit() and signal handlers may each call this; the flag lets a call act only
  // while raw mode is in force.
  if (held.rawInForce == 0) return;
  held.rawInForce = 0;
  [[maybe_unused]] const ssize_t n =
      ::write(held.fd, kResetAttributes, sizeof kResetAttributes - 1);
  ::tcsetattr(held.fd, TCSANOW, &held.found);
}

// The pipe is non-blocking, so a full one makes this write fail instead of hanging the handler.
// Nothing is lost: the bytes already in it wake poll().
void wake() noexcept {
  if (held.wakeWrite >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(held.wakeWrite, &b, 1);
  }
}

void onInterrupt(int) {
  const int saved = errno;
  requestInterrupt();
  wake();
  errno = saved;
}

void onResize(int) {
  const int saved = errno;
  held.resized.store(true);
  wake();
  errno = saved;
}

// Raw mode again after a stop, and a full redraw.
void reenterRaw() noexcept {
  // Both onStop() and onContinue() come here after a stop; the one that runs second finds
  // rawInForce set and does nothing. Once restore() has cleared owned, a late SIGCONT does not
  // bring raw mode back.
  if (held.owned != 0 && held.rawInForce == 0) {
    ::tcsetattr(held.fd, TCSANOW, &held.raw);
    held.rawInForce = 1;
    held.redraw.store(true);
    wake();
  }
}

// Ctrl+Z is a character in raw mode; a SIGTSTP sent by others stops the
// process the default way, with the terminal's modes restored meanwhile.
void onStop(int) {
  const int saved = errno;
  restoreModes();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  ::sigaction(SIGTSTP, &dfl, &mine);
  // SIGTSTP is blocked while its own handler runs; unless it is unblocked, the raise below stays
  // pending and the process does not stop here.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here; an orphaned process group discards it
  ::sigaction(SIGTSTP, &mine, nullptr);
  reenterRaw();
  errno = saved;
}

void onContinue(int) {
  const int saved = errno;
  reenterRaw();
  errno = saved;
}

// Installed with SA_RESETHAND | SA_NODEFER: raising again ends the process the
// signal's own way, core dump included.
void onFatal(int sig) {
  restoreModes();
  ::raise(sig);
}

void atExit() {
  restoreModes();
}

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS,  SIGILL,    SIGFPE,
                                 SIGABRT, SIGTRAP, SIGSYS,  SIGXCPU,   SIGXFSZ,
                                 SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
struct SavedAction {
  int sig;
  struct sigaction action;
};
// The 4 covers SIGWINCH, SIGTSTP, SIGCONT and SIGPIPE, giving 3 + 15 + 4 = 22 slots. Another
// signal in installHandlers() needs the array to grow with it.
SavedAction savedActions[std::size(kInterruptSignals) + std::size(kFatalSignals) + 4];
std::size_t savedCount = 0;

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  SavedAction& saved = savedActions[savedCount];
  if (::sigaction(sig, &sa, &saved.action) == 0) {
    saved.sig = sig;
    ++savedCount;
  }
}

void installHandlers() {
  savedCount = 0;
  for (const int sig : kInterruptSignals) install(sig, onInterrupt, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGTSTP, onStop, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  // A write to a pipe or FIFO whose reader has gone fails (EPIPE) and ends the
  // run with its code, like any refused write.
  install(SIGPIPE, SIG_IGN, 0);
  for (const int sig : kFatalSignals) install(sig, onFatal, SA_RESETHAND | SA_NODEFER);
}

void uninstallHandlers() {
  for (std::size_t i = 0; i < savedCount; ++i)
    ::sigaction(savedActions[i].sig, &savedActions[i].action, nullptr);
  savedCount = 0;
}

termios rawModes(const termios& found) {
  termios t = found;
  // With ICRNL cleared, Enter arrives as code 13, the byte KeyDecoder takes for it. Clearing
  // ISTRIP, with CS8 below, keeps the eighth bit that UTF-8 needs.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF | IXANY);
  t.c_iflag |= BRKINT;  // a break (Ctrl+Break on a serial line) gives SIGINT
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG | NOFLSH;  // Ctrl+C gives SIGINT and discards nothing
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VINTR] = 3;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  // read() returns as soon as one byte is there; the time limit for escape sequences comes from
  // poll() in nextKey().
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void terminalSize(int fd, int columns, int& rows, int& cols) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {  // a terminal that does not tell its size is taken to fit
    rows = screenRows;
    cols = columns;
  }
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(int columns, std::string& problem) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("no terminal to run on (/dev/tty: ") + std::strerror(errno) + ")";
    return nullptr;
  }
  return adopt(fd, columns, problem);
}

std::unique_ptr<Terminal> Terminal::adopt(int fd, int columns, std::string& problem) {
  // adopt() owns fd from the start, so each failure closes it. The message is built before the
  // call, while errno still belongs to the step that failed.
  const auto fail = [&](std::string why) -> std::unique_ptr<Terminal> {
    ::close(fd);
    problem = std::move(why);
    return nullptr;
  };
  if (held.owned != 0) return fail("the terminal is already taken over");
  if (!::isatty(fd)) return fail("no terminal to run on (not a terminal)");
  int rows = 0, cols = 0;
  terminalSize(fd, columns, rows, cols);
  if (rows < screenRows || cols < columns) {
    return fail("the terminal has " + std::to_string(cols) + " columns and " +
                std::to_string(rows) + " rows; at least " + std::to_string(columns) +
                " columns and " + std::to_string(screenRows) + " rows are needed");
  }
  termios found{};
  if (::tcgetattr(fd, &found) != 0)
    return fail(std::string("the terminal's modes cannot be read: ") + std::strerror(errno));
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
    return fail(std::string("no pipe for the key wait: ") + std::strerror(errno));

  held.fd = fd;
  held.found = found;
  held.raw = rawModes(found);
  held.wakeRead = wake[0];
  held.wakeWrite = wake[1];
  held.resized.store(false);
  held.redraw.store(false);
  static const bool registered = std::atexit(atExit) == 0;
  (void)registered;
  held.owned = 1;
  installHandlers();
  if (::tcsetattr(fd, TCSANOW, &held.raw) != 0) {
    const int e = errno;
    uninstallHandlers();
    held.owned = 0;
    ::close(wake[0]);
    ::close(wake[1]);
    held.wakeRead = held.wakeWrite = -1;
    held.fd = -1;
    return fail(std::string("the terminal cannot be put in raw mode: ") + std::strerror(e));
  }
  held.rawInForce = 1;
  return std::unique_ptr<Terminal>(new Terminal(fd, columns, rows, cols));
}

Terminal::Terminal(int fd, int columns, int rows, int terminalColumns)
    : fd_(fd), renderer_(columns, rows, terminalColumns) {}

Terminal::~Terminal() {
  // The handlers must be gone before the pipe closes, or a signal could write to a descriptor that
  // is closed or already reused.
  restore();
  ::close(held.wakeRead);
  ::close(held.wakeWrite);
  held.wakeRead = held.wakeWrite = -1;
  ::close(fd_);
  held.fd = -1;
}

void Terminal::restore() noexcept {
  if (held.owned == 0) return;
  // Cleared first, so that a SIGCONT arriving between these steps does not switch raw mode on
  // again.
  held.owned = 0;
  restoreModes();
  uninstallHandlers();
}

void Terminal::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (!outputGone_ && done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      outputGone_ = true;  // the terminal hung up: nothing more to show
    }
  }
}

void Terminal::show(const Screen& screen) {
  // Only the address is kept: the Screen must stay alive as long as nextKey() may redraw it.
  lastShown_ = &screen;
  // exchange() clears the flag before the size is read, so a resize arriving later sets it again
  // and is handled on a later pass. The plain load spares the read-modify-write when nothing
  // happened.
  if (held.resized.load(std::memory_order_relaxed) && held.resized.exchange(false)) {
    int rows = 0, cols = 0;
    terminalSize(fd_, screen.columns(), rows, cols);
    renderer_.resize(rows, cols);
  }
  if (held.redraw.load(std::memory_order_relaxed) && held.redraw.exchange(false))
    renderer_.invalidate();
  frame_.clear();
  renderer_.render(screen, frame_);
  if (!frame_.empty()) writeAll(frame_);
}

void Terminal::serviceSignals() {
  if (lastShown_ != nullptr && (held.resized.load() || held.redraw.load())) show(*lastShown_);
}

Key Terminal::nextKey() {
  for (;;) {
    // Keys that are already complete in the decoder come before a pending interrupt.
    if (auto key = decoder_.next()) return *key;
    if (interruptRequested()) return Key::of(Key::Kind::interrupt);
    if (inputGone_) {
      // Bytes still held at the end of input are decoded as they stand: a lone ESC comes out as
      // Esc, and endOfInput follows on the next call.
      if (decoder_.waiting()) {
        decoder_.expire();
        continue;
      }
      return Key::of(Key::Kind::endOfInput);
    }
    serviceSignals();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {held.wakeRead, POLLIN, 0}};
    // With nothing held the wait has no limit. A handler's byte in the pipe ends it, even if the
    // signal came after the flag checks but before poll() began.
    const int rc = ::poll(fds, 2, decoder_.waiting() ? escapeWaitMilliseconds : -1);
    if (rc < 0) {
      if (errno != EINTR) inputGone_ = true;
      continue;
    }
    if (rc == 0) {
      decoder_.expire();
      continue;
    }
    // Handlers set their flag before writing the byte, so emptying the pipe first and then looping
    // back to the flag checks misses no signal.
    if (fds[1].revents != 0) {
      char drain[64];
      while (::read(held.wakeRead, drain, sizeof drain) > 0) {
      }
    }
    if ((fds[0].revents & POLLNVAL) != 0) {
      inputGone_ = true;
    } else if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char bytes[256];
      const ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputGone_ = true;
      }
    }
  }
}

}  // namespace gk
