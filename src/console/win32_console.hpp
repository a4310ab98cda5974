#pragma once
// The Windows console, driven through the console API: the screen model drawn
// into the console window's top-left 25 rows with WriteConsoleOutputW (code
// page 437 glyphs as their Unicode characters, light grey on black), keys read
// as console input events, the cursor placed where the model has it.
//
// The console is reached as CONIN$ and CONOUT$, never through standard input
// and output, which stay free. Taking it over turns off line input and echo
// (keys come one by one) and shows the cursor; Ctrl+C and Ctrl+Break reach the
// console control handler, which sets the interrupt request (interrupt.hpp) at
// any moment, also while no key is awaited; closing the console window does
// the same, and the handler then holds the process until the run has ended at
// its next check point. The console's modes and cursor come back on every way
// out: restore(), the destructor, exit(), an uncaught C++ exception, and a
// crash (an unhandled exception restores them before Windows ends the process). Only one
// Win32Console can exist at a time.
//
// The first show clears the console window (rows and columns beyond the
// screen included) and draws the whole screen; later shows write the smallest
// rectangle that holds every changed cell, in one call, and nothing when no
// cell changed. A console window smaller than the screen when the run starts
// refuses the takeover; one made smaller during the run shows what fits, and
// all of it once it is large enough again.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "console/screen.hpp"

namespace gk {

// One key event of the console input (the fields of KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
  bool down = true;
  std::uint16_t virtualKey = 0;
  char16_t unit = 0;  // the UTF-16 code unit typed, 0 for none
  std::uint16_t repeat = 1;
};

// Turns console key events into keys:
//   Enter (VK_RETURN)                  Enter
//   Backspace (VK_BACK)                Backspace
//   Left arrow (VK_LEFT)               Left
//   Esc (VK_ESCAPE)                    Esc
//   Ctrl+Break (VK_CANCEL), Ctrl+C     the interrupt key (when they reach the
//                                      input at all: the control handler
//                                      usually takes them first)
//   a character (a surrogate pair      the character, as often as the event
//   is put together)                   repeats it
//   Shift, Ctrl, Alt, the lock and     nothing
//   Windows keys alone
//   every other key                    a key without a character code
// Key releases give nothing, except the release of Alt that ends a character
// typed on the numeric keypad (Alt+0176), which gives that character.
class ConsoleKeyDecoder {
 public:
  void decode(const ConsoleKeyEvent& event, std::deque<Key>& out);

 private:
  void character(char16_t unit, std::uint16_t repeat, std::deque<Key>& out);
  char16_t highSurrogate_ = 0;
};

// What a cell of the screen shows in the console: the glyph's Unicode
// character, or a typed character that code page 437 lacks when it takes one
// cell ('?' otherwise).
char16_t consoleCharacterOf(const Glyph& g) noexcept;

// The cells the console shows, and the rectangle a show must write to bring it
// to the screen model (1-based, inclusive; empty when nothing changed).
class ConsolePainter {
 public:
  struct Region {
    int top = 0, left = 0, bottom = -1, right = -1;
    bool empty() const noexcept { return bottom < top || right < left; }
  };

  explicit ConsolePainter(int columns);
  // The shown cells are unknown: the next update covers everything.
  void invalidate() noexcept { full_ = true; }
  // The changed cells within `rows` x `columns` (what the window can show),
  // taken over as shown.
  Region update(const Screen& screen, int rows, int columns);
  char16_t shown(int row, int column) const noexcept {
    return shown_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  }

 private:
  int columns_;
  bool full_ = true;
  std::vector<char16_t> shown_;
  std::array<std::uint64_t, screenRows> versions_{};
};

class Win32Console final : public KeySource, public Display {
 public:
  // Takes the console over. Null, with a one-line reason in `problem`, when the
  // process has no console or its window is smaller than 25 rows and `columns`
  // columns; the console is then left untouched.
  static std::unique_ptr<Win32Console> open(int columns, std::string& problem);

  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;
  ~Win32Console() override;

  Key nextKey() override;
  void show(const Screen& screen) override;

  // Puts the console's modes, cursor and control handling back as found;
  // idempotent. The screen content stays.
  void restore() noexcept;

 private:
  Win32Console(void* input, void* output, int columns, int originRow, int originColumn);
  void readEvents();
  // The rows and columns of the screen that the console buffer holds now:
  // asked at the start and after the console told of a new size, so that a
  // show that changes nothing costs no call to the console at all.
  void measure();

  void* input_;
  void* output_;
  int columns_;
  int originRow_;  // the console buffer's row and column of screen cell (1, 1)
  int originColumn_;
  int visibleRows_ = screenRows;
  int visibleColumns_;
  ConsolePainter painter_;
  ConsoleKeyDecoder decoder_;
  std::deque<Key> keys_;
  const Screen* lastShown_ = nullptr;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool first_ = true;
  bool resized_ = false;
  bool inputGone_ = false;
};

}  // namespace gk
