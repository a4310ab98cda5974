#pragma once
// The console gkdxf runs on, from the host: keys, display and tone for the
// Console. The user's terminal on POSIX hosts (console/terminal_session.hpp,
// console/terminal_tone.hpp), the console window on Windows
// (console/win32_console.hpp, console/win32_tone.hpp). platform_posix.cpp and
// platform_win32.cpp implement it; the build compiles one of them.

#include <memory>
#include <string>

#include "console/platform.hpp"

namespace gk::app {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;  // restores first
  virtual KeySource& keys() = 0;
  virtual Display& display() = 0;
  virtual Tone& tone() = 0;
  // Lets a queued beep finish, then gives the console back as it was found
  // (its modes, the interrupt handling); the screen's content stays.
  // Idempotent; keys(), display() and tone() are not used afterwards.
  virtual void restore() noexcept = 0;
};

// Takes the console over. Null, with a one-line reason in `problem`, when there
// is none or it is smaller than 25 rows and `columns` columns.
std::unique_ptr<ConsoleHost> openConsoleHost(int columns, std::string& problem);

}  // namespace gk::app
