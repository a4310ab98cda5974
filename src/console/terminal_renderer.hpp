#pragma once
// The bytes that bring a terminal from what it shows to the screen model.
//
// The screen sits in the terminal's top-left corner. Only cells that changed
// are sent (a few unchanged ones between two changes are sent along when that
// is shorter than moving the cursor), all in light grey on black, followed by
// the attributes reset and the cursor placed where the model has it. Nothing is
// sent when the terminal already shows the screen. After a resize the whole
// terminal is cleared and everything that fits is drawn; rows and columns the
// terminal lacks are left out until it is large enough again.
//
// Code page 437 glyphs are sent as their Unicode characters in UTF-8. A typed
// character outside code page 437 is sent as itself when terminals show it in
// one column, as "?" otherwise (wide, combining and control characters, bytes
// that were not UTF-8).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace gk {

// Whether a character shows in exactly one terminal column everywhere.
bool showsInOneColumn(char32_t c) noexcept;

class TerminalRenderer {
 public:
  TerminalRenderer(int modelColumns, int terminalRows, int terminalColumns);

  // A new terminal size: the next render redraws all that fits.
  void resize(int terminalRows, int terminalColumns);
  // The terminal's content is unknown (start, resume after a stop).
  void invalidate() noexcept { full_ = true; }

  // Appends the bytes to `out`.
  void render(const Screen& screen, std::string& out);

 private:
  void emitGlyph(const Glyph& g, std::string& out) const;
  void emitRun(const Screen& screen, int row, int from, int to, std::string& out);

  int modelColumns_;
  int terminalRows_;
  int terminalColumns_;
  bool full_ = true;
  std::vector<Glyph> shown_;
  std::array<std::uint64_t, screenRows> versions_{};
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

}  // namespace gk
