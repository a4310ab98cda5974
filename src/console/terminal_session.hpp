#pragma once
// The user's terminal, driven directly: the controlling terminal (/dev/tty),
// never standard input or output, which stay free.
//
// Taking it over puts it in raw mode: no echo, keys one by one, Ctrl+C still
// turned into SIGINT by the terminal (so the request is noticed at any moment,
// also while no key is awaited), Ctrl+\ Ctrl+Z Ctrl+S Ctrl+Q Ctrl+V delivered
// as characters. A break condition also gives SIGINT. No alternate screen: the
// last screen stays in the terminal after the end, with the cursor where the
// last output left it.
//
// Signals while the terminal is held:
//   SIGINT, SIGTERM, SIGHUP   set the interrupt request (interrupt.hpp)
//   SIGWINCH                  redraw what fits at the next show or key wait
//   SIGTSTP / SIGCONT         the terminal's modes restored while stopped, raw
//                             mode and a full redraw after
//   SIGPIPE                   ignored: a write to a pipe without a reader
//                             fails, and the run ends with its code
//   SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS,
//   SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF
//                             the terminal restored, then the signal's own end
// The terminal is also restored by restore(), by the destructor and at exit().
// Only one Terminal can exist at a time.

#include <memory>
#include <string>

#include "console/platform.hpp"
#include "console/terminal_keys.hpp"
#include "console/terminal_renderer.hpp"

namespace gk {

class Terminal final : public KeySource, public Display {
 public:
  // How long the bytes after an ESC may take to arrive as one key.
  static constexpr int escapeWaitMilliseconds = 100;

  // Opens the controlling terminal and takes it over. Null, with a one-line
  // reason in `problem`, when there is none or it is smaller than 25 rows and
  // `columns` columns; the terminal is then left untouched.
  static std::unique_ptr<Terminal> open(int columns, std::string& problem);
  // The same on a terminal already open (a pseudo-terminal in tests); the
  // descriptor becomes the Terminal's.
  static std::unique_ptr<Terminal> adopt(int fd, int columns, std::string& problem);

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override;

  Key nextKey() override;
  void show(const Screen& screen) override;

  // Puts the terminal back in the modes found and the signals back as they
  // were; idempotent. The screen content stays.
  void restore() noexcept;

  int fd() const noexcept { return fd_; }

 private:
  Terminal(int fd, int columns, int rows, int terminalColumns);
  void serviceSignals();
  void writeAll(const std::string& bytes);

  int fd_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  const Screen* lastShown_ = nullptr;
  std::string frame_;
  bool inputGone_ = false;
  bool outputGone_ = false;
};

}  // namespace gk
