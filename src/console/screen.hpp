#pragma once
// The text screen as a model, independent of any terminal: 25 rows of cells,
// the cursor, and the rules by which text is written, lines are ended and the
// rows 1 to 24 scroll while row 25 stays. Positions are 1-based (row, column).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gk {

inline constexpr int screenRows = 25;
inline constexpr int scrollingRows = 24;  // rows 1 to 24 scroll, row 25 never does
inline constexpr int defaultColumns = 80;

// One character cell: a code page 437 glyph, or a typed character that code
// page 437 lacks, kept as its Unicode code point (code then holds '?').
struct Glyph {
  std::uint8_t code = ' ';
  char32_t foreign = 0;

  static constexpr Glyph of(std::uint8_t c) noexcept { return Glyph{c, 0}; }
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

class Screen {
 public:
  explicit Screen(int columns = defaultColumns);

  int columns() const noexcept { return columns_; }
  const Glyph& at(int row, int column) const noexcept { return cells_[index(row, column)]; }

  // The cursor. While a scroll is held (the last text ended in the last column
  // of row 24 or 25) the cursor stands on that last column and scrollHeld() is
  // true: the next character written, or the next line end, scrolls first.
  int row() const noexcept { return row_; }
  int column() const noexcept { return column_; }
  bool scrollHeld() const noexcept { return held_; }

  // All 25 rows blank, the cursor at row 1, column 1.
  void clear();

  // Writes one text at the cursor, character by character. The codes 9, 10,
  // 11, 12, 13 and 28 to 31 act on the screen; code 7 shows nothing and is
  // counted: the result is how many tones the text asks for. Every other code
  // shows its glyph. There is no fitting test and no line end afterwards.
  int write(std::string_view cp437);
  // Writes a single character (a typed key's echo) as a text of its own.
  int write(Glyph g);

  // Ends the line: column 1 of the next row; on row 24 or 25 the rows 1 to 24
  // scroll up by one instead and the cursor goes to row 24, column 1.
  void endLine();

  // Whether a text of that many characters fits into the rest of the row.
  bool fits(std::size_t length) const noexcept {
    const std::size_t from = held_ ? columns_ + 1 : column_;
    return from + length <= static_cast<std::size_t>(columns_) + 1;
  }

  // Places the cursor; the caller has checked the bounds.
  void moveTo(int row, int column);
  bool contains(int row, int column) const noexcept {
    return row >= 1 && row <= screenRows && column >= 1 && column <= columns_;
  }

  // The cursor movements of the codes 28 to 31 (also used by line editing).
  void cursorRight();
  void cursorLeft();
  void cursorUp();
  void cursorDown();

  // A row's code page 437 bytes ('?' for a foreign character), and its text in
  // UTF-8 with the glyphs as shown; both for tests and diagnostics.
  std::string rowText(int row) const;
  std::string rowUtf8(int row) const;

  // A counter per row that grows whenever a cell of that row changes, so a
  // display can tell cheaply which rows to look at.
  std::uint64_t rowVersion(int row) const noexcept { return versions_[row - 1]; }

 private:
  std::size_t index(int row, int column) const noexcept {
    return static_cast<std::size_t>(row - 1) * columns_ + (column - 1);
  }
  void put(const Glyph& g);
  void resolveHeld();
  void scroll();
  void blankRow(int row);
  int writeOne(const Glyph& g, bool last);

  int columns_;
  std::vector<Glyph> cells_;
  std::array<std::uint64_t, screenRows> versions_{};
  int row_ = 1;
  int column_ = 1;
  bool held_ = false;
};

}  // namespace gk
