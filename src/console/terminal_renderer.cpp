/*
 * Builds the escape sequences and UTF-8 text that update a terminal, appending them to the
 * caller's string. render() compares row versions first, then the cells of changed rows with
 * shown_, the copy of what was sent; emitRun() sends a stretch and records it there. full_
 * bypasses both comparisons for one render. The recorded versions belong to one Screen, so drawing
 * a different one needs invalidate() first.
 */
#include "console/terminal_renderer.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace gk {
namespace {

constexpr std::string_view kScreenColours = "\x1b[0;37;40m";  // light grey on black
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";
constexpr int kLongestGap = 4;  // unchanged cells sent along rather than moving the cursor

void moveCursor(int row, int column, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

// U+00E9 lies in 0xAE to 0x2FF and passes; the combining U+0301 falls in the gap before 0x370 and
// fails. Closing such a gap would let through characters that shift the rest of the row.
bool showsInOneColumn(char32_t c) noexcept {
  struct Range {
    char32_t first, last;
  };
  // Latin, Greek, Cyrillic, punctuation, currency, letterlike symbols, arrows,
  // mathematical and technical signs, box drawing, blocks, shapes, card suits.
  static constexpr Range kNarrow[] = {
      {0x20, 0x7E},     {0xA0, 0xAC},     {0xAE, 0x2FF},    {0x370, 0x377},   {0x37A, 0x37F},
      {0x384, 0x482},   {0x48A, 0x52F},   {0x1E00, 0x1FFE}, {0x2010, 0x2027}, {0x2030, 0x205E},
      {0x2070, 0x209C}, {0x20A0, 0x20C0}, {0x2100, 0x218B}, {0x2190, 0x2319}, {0x231C, 0x2328},
      {0x232B, 0x23E8}, {0x2500, 0x25FC}, {0x263A, 0x2642}, {0x2660, 0x266F},
  };
  return std::any_of(std::begin(kNarrow), std::end(kNarrow),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

TerminalRenderer::TerminalRenderer(int modelColumns, int terminalRows, int terminalColumns)
    : modelColumns_(modelColumns),
      terminalRows_(terminalRows),
      terminalColumns_(terminalColumns),
      shown_(static_cast<std::size_t>(screenRows) * modelColumns) {}

void TerminalRenderer::resize(int terminalRows, int terminalColumns) {
  terminalRows_ = terminalRows;
  terminalColumns_ = terminalColumns;
  full_ = true;
}

void TerminalRenderer::emitGlyph(const Glyph& g, std::string& out) const {
  if (g.foreign != 0) {
    appendUtf8(out, showsInOneColumn(g.foreign) ? g.foreign : U'?');
  } else {
    appendUtf8(out, cp437ToUnicode(g.code));
  }
}

void TerminalRenderer::emitRun(const Screen& screen, int row, int from, int to, std::string& out) {
  moveCursor(row, from, out);
  for (int c = from; c <= to; ++c) {
    const Glyph& g = screen.at(row, c);
    emitGlyph(g, out);
    // Records the glyph itself, not the '?' that may have been sent for it, so the next comparison
    // with the model finds it equal.
    shown_[static_cast<std::size_t>(row - 1) * modelColumns_ + (c - 1)] = g;
  }
}

void TerminalRenderer::render(const Screen& screen, std::string& out) {
  const int rows = std::min(screenRows, terminalRows_);
  const int columns = std::min(modelColumns_, terminalColumns_);
  const std::size_t before = out.size();
  bool wrote = false;
  const auto startCells = [&] {
    if (!wrote) out += kScreenColours;
    wrote = true;
  };

  if (full_) {
    out += kClearTerminal;
    for (int r = 1; r <= rows; ++r) {
      startCells();
      emitRun(screen, r, 1, columns, out);
    }
    // Rows the terminal lacks are marked as seen too; resize() sets full_, which draws them once
    // they fit.
    for (int r = 1; r <= screenRows; ++r) versions_[r - 1] = screen.rowVersion(r);
    full_ = false;
  } else {
    for (int r = 1; r <= screenRows; ++r) {
      if (versions_[r - 1] == screen.rowVersion(r)) continue;
      versions_[r - 1] = screen.rowVersion(r);
      if (r > rows) continue;
      const Glyph* shownRow = &shown_[static_cast<std::size_t>(r - 1) * modelColumns_];
      int c = 1;
      while (c <= columns) {
        if (shownRow[c - 1] == screen.at(r, c)) {
          ++c;
          continue;
        }
        // A run of changes, taking in short gaps of unchanged cells.
        int end = c;
        int gap = 0;
        // Changes at columns 10 and 15 leave a gap of four and go out as one run. With 10 and 16
        // the gap reaches five and the loop stops with end still 10, so the unchanged cells after
        // it are not sent.
        for (int k = c + 1; k <= columns && gap <= kLongestGap; ++k) {
          if (shownRow[k - 1] == screen.at(r, k)) {
            ++gap;
          } else {
            end = k;
            gap = 0;
          }
        }
        startCells();
        emitRun(screen, r, c, end, out);
        c = end + 1;
      }
    }
  }

  if (wrote) out += kResetAttributes;
  const int cursorRow = std::min(screen.row(), rows);
  const int cursorColumn = std::min(screen.column(), columns);
  // The caller's string may already hold bytes, hence the comparison with its earlier size.
  if (wrote || out.size() != before || cursorRow != cursorRow_ || cursorColumn != cursorColumn_) {
    moveCursor(cursorRow, cursorColumn, out);
    cursorRow_ = cursorRow;
    cursorColumn_ = cursorColumn;
  }
}

}  // namespace gk
