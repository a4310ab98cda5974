/*
 * Implements the console host on a Windows console: one Win32Console supplies both keys and
 * display, while the tone object is built without reference to it.
 */
#include "console/win32_console.hpp"
#include "console/win32_tone.hpp"
#include "platform.hpp"

namespace gk::app {

namespace {

class WindowsConsoleHost final : public ConsoleHost {
 public:
  explicit WindowsConsoleHost(std::unique_ptr<Win32Console> console)
      : console_(std::move(console)), tone_(std::make_unique<Win32Tone>()) {}
  ~WindowsConsoleHost() override { restore(); }
  KeySource& keys() override { return *console_; }
  Display& display() override { return *console_; }
  Tone& tone() override { return *tone_; }
  void restore() noexcept override {
    // Leaves tone_ null, so tone() must not be called afterwards; a repeated reset does nothing.
    tone_.reset();
    console_->restore();
  }

 private:
  std::unique_ptr<Win32Console> console_;
  std::unique_ptr<Win32Tone> tone_;
};

}  // namespace

std::unique_ptr<ConsoleHost> openConsoleHost(int columns, std::string& problem) {
  std::unique_ptr<Win32Console> console = Win32Console::open(columns, problem);
  // The caller finds the reason in problem, which was handed to open().
  if (!console) return nullptr;
  return std::make_unique<WindowsConsoleHost>(std::move(console));
}

}  // namespace gk::app
