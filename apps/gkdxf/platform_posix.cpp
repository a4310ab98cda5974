/*
 * Implements the console host on a POSIX terminal: one Terminal object serves as both key source
 * and display, and a separate tone object borrows it.
 */
#include "console/terminal_session.hpp"
#include "console/terminal_tone.hpp"
#include "platform.hpp"

namespace gk::app {

namespace {

// The tone goes before the terminal whose descriptor it uses.
class TerminalHost final : public ConsoleHost {
 public:
  explicit TerminalHost(std::unique_ptr<Terminal> terminal)
      : terminal_(std::move(terminal)), tone_(std::make_unique<TerminalTone>(*terminal_)) {}
  ~TerminalHost() override { restore(); }
  KeySource& keys() override { return *terminal_; }
  Display& display() override { return *terminal_; }
  Tone& tone() override { return *tone_; }
  void restore() noexcept override {
    tone_.reset();
    // Reached again from the destructor after an explicit restore(), so Terminal::restore() has to
    // tolerate a second call.
    terminal_->restore();
  }

 private:
  // Declared before tone_, whose initializer dereferences it.
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<TerminalTone> tone_;
};

}  // namespace

std::unique_ptr<ConsoleHost> openConsoleHost(int columns, std::string& problem) {
  std::unique_ptr<Terminal> terminal = Terminal::open(columns, problem);
  if (!terminal) return nullptr;
  return std::make_unique<TerminalHost>(std::move(terminal));
}

}  // namespace gk::app
