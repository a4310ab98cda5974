#pragma once
// The console services: clearing the screen, printing a line, placing the
// cursor, the time-of-day text, the beep, and prompted line input with its
// items. The console keeps a screen model (screen.hpp) and shows it through a
// Display; keys, clock and tone come from the interfaces of platform.hpp.
//
// Texts given to the console are code page 437 bytes (the degree sign is
// 0xF8). A typed line is handed back as UTF-8, exactly as typed: the characters
// code page 437 has are shown with its glyphs, the others with their own.
//
// Check points: the start of printLine and every wait for a key. When the
// interrupt request (interrupt.hpp) is set there, InterruptRequested is thrown;
// so is it when the keyboard is gone for good.
//
// The console is also the screen and the keyboard of the file layer
// ("SCRN:" and "KYBD:").

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "console/interrupt.hpp"
#include "console/platform.hpp"
#include "console/screen.hpp"
#include "numeric/extended.hpp"
#include "textio/devices.hpp"

namespace gk {

inline constexpr std::size_t maxTypedLine = 255;  // characters, without the Enter

// A typed line (UTF-8) and a read position, from which items are taken from
// left to right with nextString and nextNumber.
class InputItems {
 public:
  InputItems() = default;
  explicit InputItems(std::string line) : line_(std::move(line)) {}

  const std::string& line() const noexcept { return line_; }
  std::size_t position() const noexcept { return position_; }

 private:
  friend std::string nextString(InputItems& items);
  friend Ext nextNumber(InputItems& items);
  std::string line_;
  std::size_t position_ = 0;
};

// The next string item: blanks, tabs and line feeds skipped; a text in double
// quotes without them (all the rest when the closing quote is missing), or the
// text up to the next comma with its trailing blanks. A comma after the item is
// consumed. Nothing left gives the empty text.
std::string nextString(InputItems& items);

// The next numeric item, read with parseNumber; text without a number gives 0.
// The value keeps the extended format: the caller stores it with gk::store, so
// a number too large for a double fails there (code 6).
Ext nextNumber(InputItems& items);

class Console final : public ScreenDevice, public KeyboardDevice {
 public:
  Console(KeySource& keys, Clock& clock, Tone& tone, Display& display,
          int columns = defaultColumns);
  // Without a display (the screen model only).
  Console(KeySource& keys, Clock& clock, Tone& tone, int columns = defaultColumns);

  // All 25 rows blank, the cursor at row 1, column 1.
  void clearScreen();
  // Check point; the text at the cursor (on the next row first when it does not
  // fit into the rest of this one and is not longer than a row), then the line end.
  void printLine(std::string_view text);
  // Moves the cursor; fails with code 5 at `where` outside the screen, the
  // cursor staying where it was.
  void locate(int row, int column, Location where);
  // The local time as "hh:mm:ss", fractions of a second dropped.
  std::string timeOfDay();
  // Queues the tone and returns at once.
  void beep();
  // Shows the prompt and "? ", reads an edited line (Enter ends it; Backspace
  // and Left remove the last character, Esc all of them; at most 255
  // characters), ends the line.
  InputItems inputLine(std::string_view prompt);

  // The text at the cursor as printLine writes it, without the check point,
  // the fitting test and the line end (the fatal report, the "SCRN:" device).
  void writeText(std::string_view text);
  // The line end of printLine.
  void endLine();
  // Returns when the tone has finished (every end of the run waits for it).
  void waitForTone();

  const Screen& screen() const noexcept { return screen_; }

  // ScreenDevice ("SCRN:").
  void writeText(std::string_view text, Location where) override;
  void writeLineEnd(Location where) override;
  // KeyboardDevice ("KYBD:"): the next key typed, without echo. A character
  // comes as its code page 437 byte, or as the bytes of its UTF-8 form when
  // the code page lacks it; Enter as 13, Backspace as 8, Esc as 27; keys
  // without a character code are skipped. A keyboard gone for good gives the
  // end-of-data byte 26. A check point like every wait for a key.
  unsigned char readKey(Location where) override;

 private:
  void checkInterrupt();
  Key awaitKey();
  void ring(int tones);
  void echo(char32_t c);
  void erase();
  void present() { display_.show(screen_); }

  KeySource& keys_;
  Clock& clock_;
  Tone& tone_;
  Display& display_;
  Screen screen_;
  std::deque<unsigned char> pendingKeyBytes_;  // the rest of a UTF-8 key for "KYBD:"
};

}  // namespace gk
