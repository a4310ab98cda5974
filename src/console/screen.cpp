/*
 * Keeps a grid of glyph cells and changes it by writing text. Both write() overloads pass
 * characters to writeOne(), which either stores a glyph through put() or acts on a control code;
 * these share the cursor and the held flag. A cell or row is compared with its new value before it
 * is overwritten, so a row's version moves only when its content changes.
 */
#include "console/screen.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace gk {
namespace {

constexpr Glyph kBlank = Glyph::of(' ');

// A foreign glyph is shown whatever its code byte holds. The list must match the cases in
// writeOne(): a code listed only here would neither show nor act.
bool acts(const Glyph& g) noexcept {
  if (g.foreign != 0) return false;
  switch (g.code) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31:
      return true;
    default:
      return false;
  }
}

}  // namespace

Screen::Screen(int columns)
    : columns_(columns), cells_(static_cast<std::size_t>(screenRows) * columns, kBlank) {}

void Screen::clear() {
  for (int r = 1; r <= screenRows; ++r) blankRow(r);
  row_ = 1;
  column_ = 1;
  held_ = false;
}

void Screen::blankRow(int row) {
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
  const auto last = first + columns_;
  if (std::any_of(first, last, [](const Glyph& g) { return g != kBlank; })) {
    std::fill(first, last, kBlank);
    ++versions_[row - 1];
  }
}

void Screen::scroll() {
  const auto rowStart = [this](int r) {
    return cells_.begin() + static_cast<std::ptrdiff_t>(index(r, 1));
  };
  // Going from the top down, each row is overwritten only after the row above has taken its
  // content; the reverse order would smear row 24 upward. A row equal to the one below keeps its
  // version.
  for (int r = 1; r < scrollingRows; ++r) {
    if (!std::equal(rowStart(r), rowStart(r) + columns_, rowStart(r + 1))) {
      std::copy(rowStart(r + 1), rowStart(r + 1) + columns_, rowStart(r));
      ++versions_[r - 1];
    }
  }
  blankRow(scrollingRows);
}

void Screen::resolveHeld() {
  held_ = false;
  scroll();
  row_ = scrollingRows;
  column_ = 1;
}

void Screen::put(const Glyph& g) {
  if (held_) resolveHeld();
  // Taken only after resolveHeld(), which moves the cursor.
  Glyph& cell = cells_[index(row_, column_)];
  if (cell != g) {
    cell = g;
    ++versions_[row_ - 1];
  }
  if (column_ < columns_) {
    ++column_;
  } else if (row_ < scrollingRows) {
    ++row_;
    column_ = 1;
  } else {
    held_ = true;  // the scroll of rows 24 and 25 waits for the next character or line end
  }
}

int Screen::writeOne(const Glyph& g, bool last) {
  int tones = 0;
  if (!acts(g)) {
    put(g);
  } else {
    switch (g.code) {
      case 7:
        tones = 1;
        break;
      case 9:
        // At least one blank is written: from column 3 blanks fill 3 to 8 and the cursor stops at
        // 9; from 9 it goes on to 17. A wrap to column 1 also ends the loop, as does a held
        // scroll.
        do put(kBlank);
        while (!held_ && (column_ - 1) % 8 != 0);
        break;
      case 10:
      case 13:
        endLine();
        break;
      case 11:
        moveTo(1, 1);
        break;
      case 12:
        clear();
        break;
      case 28:
        cursorRight();
        break;
      case 29:
        cursorLeft();
        break;
      case 30:
        cursorUp();
        break;
      case 31:
        cursorDown();
        break;
    }
  }
  // Only the text's last character may leave the scroll held.
  if (!last && held_) resolveHeld();
  return tones;
}

int Screen::write(std::string_view cp437) {
  int tones = 0;
  for (std::size_t i = 0; i < cp437.size(); ++i)
    tones += writeOne(Glyph::of(static_cast<std::uint8_t>(cp437[i])), i + 1 == cp437.size());
  return tones;
}

int Screen::write(Glyph g) {
  return writeOne(g, true);
}

void Screen::endLine() {
  // A held scroll and the line end count as one: a text that fills row 24 exactly, followed by
  // endLine(), scrolls once.
  if (held_ || row_ >= scrollingRows) {
    held_ = false;
    scroll();
    row_ = scrollingRows;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Screen::moveTo(int row, int column) {
  held_ = false;
  row_ = row;
  column_ = column;
}

void Screen::cursorRight() {
  held_ = false;
  if (column_ < columns_) {
    ++column_;
  } else if (row_ + 1 < screenRows) {
    ++row_;
    column_ = 1;
  }
}

void Screen::cursorLeft() {
  if (held_) {  // the cursor stood just past the last column
    held_ = false;
  } else if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = columns_;
  }
}

void Screen::cursorUp() {
  held_ = false;
  if (row_ > 1) --row_;
}

void Screen::cursorDown() {
  held_ = false;
  // Stops at row 24, where 24 + 1 < 25 fails; row 25 is reached only through moveTo().
  if (row_ + 1 < screenRows) ++row_;
}

std::string Screen::rowText(int row) const {
  std::string s;
  s.reserve(columns_);
  for (int c = 1; c <= columns_; ++c) {
    const Glyph& g = at(row, c);
    s.push_back(g.foreign != 0 ? '?' : static_cast<char>(g.code));
  }
  return s;
}

std::string Screen::rowUtf8(int row) const {
  std::string s;
  for (int c = 1; c <= columns_; ++c) {
    const Glyph& g = at(row, c);
    appendUtf8(s, g.foreign != 0 ? g.foreign : cp437ToUnicode(g.code));
  }
  return s;
}

}  // namespace gk
