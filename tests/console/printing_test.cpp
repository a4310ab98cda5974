// Printing, the line end, wrapping and scrolling, the acting codes, locate.
#include <gtest/gtest.h>

#include "console_fakes.hpp"

namespace gk {
namespace {

using testing::ConsoleRig;

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// Fills every row with its own letter, row 25 included.
void fillRows(ConsoleRig& rig) {
  for (int r = 1; r <= screenRows; ++r) {
    rig.at(r, 1);
    // Row 1 gets A, row 24 X and row 25 Y, so a letter tells which row it came from after a
    // scroll. Ten characters stay clear of the last column, so the filling itself never scrolls.
    rig.console.writeText(repeat(static_cast<char>('A' + r - 1), 10));
  }
}

TEST(Printing, ClearScreenBlanksAllRowsAndHomesTheCursor) {
  ConsoleRig rig;
  fillRows(rig);
  rig.console.clearScreen();
  // Row 25 is included on purpose: scrolling spares it, clearing does not.
  for (int r = 1; r <= screenRows; ++r) EXPECT_EQ(rig.row(r), "") << "row " << r;
  EXPECT_EQ(rig.screen().row(), 1);
  EXPECT_EQ(rig.screen().column(), 1);
}

TEST(Printing, TheTitleDialogueLandsOnItsRows) {
  ConsoleRig rig;
  rig.console.clearScreen();
  rig.console.printLine("");
  rig.console.printLine(repeat(' ', 14) + "TRANSFORMACIJA DXF DATOTEKA" + repeat(' ', 12));
  // The literal is split after the degree sign because a hex escape takes in every hex digit that
  // follows; unsplit, the "30" would become part of the escape.
  rig.console.printLine(
      "            U PROJEKCIJU GAUSS-KRUEGER 16\xF8"
      "30'     ");
  EXPECT_EQ(rig.row(1), "");
  EXPECT_EQ(rig.row(2), repeat(' ', 14) + "TRANSFORMACIJA DXF DATOTEKA");
  // rowUtf8 does not trim: the visible text ends in column 45, and 35 blanks fill the row up to
  // column 80.
  EXPECT_EQ(rig.screen().rowUtf8(3),
            "            U PROJEKCIJU GAUSS-KRUEGER 16\u00B030'" + repeat(' ', 35));
  EXPECT_EQ(rig.screen().row(), 4);
  EXPECT_EQ(rig.screen().column(), 1);
}

// A text that does not fit into the rest of the row starts on the next one,
// unless it is longer than a whole row.
TEST(Printing, TheFittingTest) {
  struct Case {
    int column;
    std::size_t length;
    int textRow;
    int textColumn;
  };
  // From column 22, 59 characters end exactly in column 80 and stay; from column 23 they would end
  // in column 81 and move down. A text of 80 still fits a row of its own and moves, while one of
  // 81 fits no row and starts where the cursor is.
  const Case cases[] = {
      {1, 59, 5, 1},  {30, 59, 6, 1}, {22, 59, 5, 22}, {23, 59, 6, 1},
      {80, 1, 5, 80}, {80, 2, 6, 1},  {30, 80, 6, 1},  {30, 81, 5, 30},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.at(5, c.column);
    rig.console.printLine(repeat('x', c.length));
    EXPECT_EQ(rig.screen().at(c.textRow, c.textColumn).code, 'x')
        << "length " << c.length << " from column " << c.column;
    // A blank to the left proves that the text starts here and not earlier; column 1 has no left
    // neighbour to look at.
    if (c.textColumn > 1) {
      EXPECT_EQ(rig.screen().at(c.textRow, c.textColumn - 1).code, ' ');
    }
  }
}

TEST(Printing, AnEmptyTextOnlyEndsTheLine) {
  ConsoleRig rig;
  rig.at(7, 33);
  rig.console.printLine("");
  EXPECT_EQ(rig.screen().row(), 8);
  EXPECT_EQ(rig.screen().column(), 1);
  for (int r = 1; r <= screenRows; ++r) EXPECT_EQ(rig.row(r), "");
}

// Writing in the last column moves to the next row at once, so a full row
// followed by the line end leaves one row blank.
TEST(Printing, AFullRowWrapsAtOnceAboveRow24) {
  ConsoleRig rig;
  rig.at(3, 1);
  // The 80th character puts the cursor at row 4, column 1, and the line end then takes it to row
  // 5.
  rig.console.printLine(repeat('x', 80));
  EXPECT_EQ(rig.row(3), repeat('x', 80));
  EXPECT_EQ(rig.row(4), "");
  EXPECT_EQ(rig.screen().row(), 5);
  EXPECT_EQ(rig.screen().column(), 1);
}

TEST(Printing, ALineEndOnRow24ScrollsRows1To24AndKeepsRow25) {
  ConsoleRig rig;
  fillRows(rig);
  // Column 11 is the first one after the row's ten letters, so "end" is appended to them and both
  // scroll together.
  rig.at(24, 11);
  rig.console.printLine("end");
  // Row 1's A has left the screen and row 2's B has taken its place.
  EXPECT_EQ(rig.row(1), repeat('B', 10));
  EXPECT_EQ(rig.row(22), repeat('W', 10));
  EXPECT_EQ(rig.row(23), repeat('X', 10) + "end");
  EXPECT_EQ(rig.row(24), "");
  EXPECT_EQ(rig.row(25), repeat('Y', 10));
  EXPECT_EQ(rig.screen().row(), 24);
  EXPECT_EQ(rig.screen().column(), 1);
}

TEST(Printing, ALineEndOnRow25ScrollsTheScrollingAreaOnly) {
  ConsoleRig rig;
  fillRows(rig);
  rig.at(25, 11);
  rig.console.printLine("z");
  // The cursor leaves row 25 for row 24, not for a row below. Rows 1 to 24 move up to make room,
  // which brings row 24's X to row 23.
  EXPECT_EQ(rig.row(23), repeat('X', 10));
  EXPECT_EQ(rig.row(24), "");
  EXPECT_EQ(rig.row(25), repeat('Y', 10) + "z");
  EXPECT_EQ(rig.screen().row(), 24);
}

// A text whose last character lands in the last column of row 24 or 25 holds
// the scroll back: its line end scrolls once, not twice.
TEST(Printing, TheHeldScrollOfRows24And25) {
  for (const int row : {24, 25}) {
    ConsoleRig rig;
    fillRows(rig);
    rig.at(row, 1);
    rig.console.printLine(repeat('x', 80));
    // Row 24 belongs to the scrolling area, so its text moves up with the scroll; a text on row 25
    // stays where it was written.
    const int textRow = row == 24 ? 23 : 25;
    EXPECT_EQ(rig.row(textRow), repeat('x', 80)) << "row " << row;
    EXPECT_EQ(rig.row(24), "") << "row " << row;
    // W began on row 23. A second scroll would have carried it on to row 21.
    EXPECT_EQ(rig.row(22), repeat('W', 10)) << "one scroll only";
    EXPECT_EQ(rig.screen().row(), 24);
    EXPECT_EQ(rig.screen().column(), 1);
  }
}

TEST(Printing, AHeldScrollHappensWithTheNextCharacter) {
  ConsoleRig rig;
  // Ten characters from column 71 end exactly in column 80.
  rig.at(24, 71);
  rig.console.writeText(repeat('x', 10));
  EXPECT_TRUE(rig.screen().scrollHeld());
  EXPECT_EQ(rig.screen().row(), 24);
  EXPECT_EQ(rig.screen().column(), 80);
  // While the scroll is held, nothing has moved: the text is still on row 24 and the cursor rests
  // on its last character.
  EXPECT_EQ(rig.row(23), "");
  // The held scroll is carried out first, then "y" is written in column 1 of the emptied row 24.
  rig.console.writeText("y");
  EXPECT_EQ(rig.row(23), repeat(' ', 70) + repeat('x', 10));
  EXPECT_EQ(rig.row(24), "y");
  EXPECT_EQ(rig.screen().column(), 2);
}

// Only the text's last character holds the scroll; a character after it in the
// same text, even one that only moves the cursor, finds the scroll done.
TEST(Printing, ACharacterInTheLastColumnThatIsNotTheLastScrollsAtOnce) {
  ConsoleRig rig;
  rig.at(24, 80);
  // The "x" scrolls at once and the cursor goes to row 24, column 1. Cursor left from there wraps
  // back to the end of row 23, onto the "x" itself.
  rig.console.writeText("x\x1D");  // then cursor left
  EXPECT_EQ(rig.row(23), repeat(' ', 79) + "x");
  EXPECT_EQ(rig.screen().row(), 23);
  EXPECT_EQ(rig.screen().column(), 80);
  EXPECT_FALSE(rig.screen().scrollHeld());
}

TEST(Printing, ATextLongerThanTheScreenScrollsRowByRow) {
  ConsoleRig rig;
  rig.at(25, 1);
  // A marker outside the scrolling area, which has to survive the scrolls below.
  rig.console.writeText("keep");
  rig.at(1, 1);
  std::string text;
  // 26 full rows, far longer than one row, so the text starts at the cursor. The rows of x and y
  // scroll as they fill row 24, and the row of z holds its scroll until the line end: three
  // scrolls in all, which push out a, b and c.
  for (char c = 'a'; c < 'a' + 26; ++c) text += repeat(c, 80);
  rig.console.printLine(text);
  EXPECT_EQ(rig.row(1), repeat('d', 80));
  EXPECT_EQ(rig.row(23), repeat('z', 80));
  EXPECT_EQ(rig.row(24), "");
  EXPECT_EQ(rig.row(25), "keep");
}

// Acting codes, written with writeText so the cursor is seen without a line end.
TEST(Printing, ActingCodesMoveTheCursor) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    int endRow, endColumn;
  };
  // Tab stops lie at columns 1, 9, 17 and so on; from column 77 the next would be 81, so the
  // cursor goes to the next row. Carriage return also goes to the next row, like line feed. Left
  // and right cross row ends but stop at the home position and at the end of row 24. Up and down
  // stop at the edges of rows 1 to 24 and never scroll.
  const Case cases[] = {
      {"tab from column 1", 5, 1, "\t", 5, 9},
      {"tab from column 9", 5, 9, "\t", 5, 17},
      {"tab from column 16", 5, 16, "\t", 5, 17},
      {"tab from column 77", 5, 77, "\t", 6, 1},
      {"line feed", 5, 40, "\n", 6, 1},
      {"carriage return", 5, 40, "\r", 6, 1},
      {"home", 12, 40, "\x0B", 1, 1},
      {"right", 5, 40, "\x1C", 5, 41},
      {"right from the last column", 5, 80, "\x1C", 6, 1},
      {"right from the last column of row 23", 23, 80, "\x1C", 24, 1},
      {"right from the last column of row 24 stays", 24, 80, "\x1C", 24, 80},
      {"left", 5, 40, "\x1D", 5, 39},
      {"left from column 1", 5, 1, "\x1D", 4, 80},
      {"left from the home position stays", 1, 1, "\x1D", 1, 1},
      {"up", 5, 40, "\x1E", 4, 40},
      {"up from row 1 stays", 1, 40, "\x1E", 1, 40},
      {"down", 5, 40, "\x1F", 6, 40},
      {"down from row 24 stays", 24, 40, "\x1F", 24, 40},
      {"down from row 25 stays", 25, 40, "\x1F", 25, 40},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.at(c.row, c.column);
    rig.console.writeText(c.text);
    EXPECT_EQ(rig.screen().row(), c.endRow) << c.name;
    EXPECT_EQ(rig.screen().column(), c.endColumn) << c.name;
    EXPECT_EQ(rig.tone.queued, 0) << c.name;
  }
}

TEST(Printing, ActingCodesShowNothingAndATabWritesBlanks) {
  ConsoleRig rig;
  rig.at(5, 1);
  rig.console.writeText("xxxxxxxxxxxx");
  rig.at(5, 2);
  // From column 2 the tab blanks columns 2 to 8 and the bar replaces the "x" in column 9. Right,
  // left, up and down then cancel out and leave the three x after the bar untouched.
  rig.console.writeText("\t|\x1C\x1D\x1E\x1F\a");
  EXPECT_EQ(rig.row(5), "x       |xxx");
  EXPECT_EQ(rig.tone.queued, 1) << "code 7 sounds the beep";
  // The cursor passed through row 4 on its way; a code shown as a glyph would have left a mark
  // there.
  for (int r = 1; r <= screenRows; ++r) {
    if (r != 5) {
      EXPECT_EQ(rig.row(r), "") << "row " << r;
    }
  }
}

TEST(Printing, FormFeedClearsTheScreenAndOtherControlCodesShowTheirGlyphs) {
  ConsoleRig rig;
  fillRows(rig);
  rig.at(10, 5);
  // The form feed homes the cursor, so the three glyphs start at row 1, column 1. Codes 8 and 27
  // have no editing effect in printed text, unlike the Backspace and Esc keys in line input.
  rig.console.writeText("\x0C\x01\x08\x1B");
  // Nine bytes are three glyphs of three UTF-8 bytes each.
  EXPECT_EQ(rig.screen().rowUtf8(1).substr(0, 9), "\u263A\u25D8\u2190");
  EXPECT_EQ(rig.row(25), "");
  EXPECT_EQ(rig.screen().column(), 4);
}

TEST(Printing, PrintLineEndsTheLineAfterAnActingCode) {
  ConsoleRig rig;
  rig.at(5, 40);
  rig.console.printLine("a\rb");
  EXPECT_EQ(rig.screen().at(5, 40).code, 'a');
  EXPECT_EQ(rig.row(6), "b");
  EXPECT_EQ(rig.screen().row(), 7);
}

TEST(Locate, InsideAndOutsideTheScreen) {
  struct Case {
    int columns, row, column;
    bool fits;
  };
  // Rows run from 1 to 25 on both widths and columns from 1 to the console's width, so column 44
  // is valid on 80 columns and an error on 40.
  const Case cases[] = {
      {80, 10, 44, true}, {40, 10, 44, false}, {40, 10, 40, true}, {80, 25, 1, true},
      {80, 25, 80, true}, {80, 26, 1, false},  {80, 0, 1, false},  {80, 1, 0, false},
      {80, 1, 81, false}, {80, -1, 5, false},
  };
  for (const Case& c : cases) {
    ConsoleRig rig(c.columns);
    rig.at(3, 7);
    if (c.fits) {
      rig.console.locate(c.row, c.column, 777);
      EXPECT_EQ(rig.screen().row(), c.row);
      EXPECT_EQ(rig.screen().column(), c.column);
    } else {
      try {
        rig.console.locate(c.row, c.column, 777);
        // ADD_FAILURE lets the test go on, so the cursor checks and the remaining cases still run.
        ADD_FAILURE() << c.row << "," << c.column << " on " << c.columns << " columns";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.code(), code::invalidOperation);
        EXPECT_EQ(e.location(), 777u);
      }
      // The position is checked before anything changes; a half-done move would show here as a new
      // row or column.
      EXPECT_EQ(rig.screen().row(), 3) << "the cursor stays";
      EXPECT_EQ(rig.screen().column(), 7);
    }
  }
}

TEST(Locate, WritesNothingAndCancelsAHeldScroll) {
  ConsoleRig rig;
  rig.at(24, 80);
  rig.console.writeText("x");
  // Without a held scroll the rest would prove nothing, so the test stops here.
  ASSERT_TRUE(rig.screen().scrollHeld());
  rig.at(10, 44);
  rig.console.printLine("12:00:00");
  // If locate had kept the held scroll, the first character of the time would have carried it out
  // and moved the "x" to row 23.
  EXPECT_EQ(rig.row(24), repeat(' ', 79) + "x") << "nothing scrolled";
  EXPECT_EQ(rig.row(10), repeat(' ', 43) + "12:00:00");
  EXPECT_EQ(rig.screen().row(), 11);
}

TEST(Columns, A40ColumnScreenWrapsAtColumn40) {
  ConsoleRig rig(40);
  rig.at(2, 1);
  // One character more than the row holds; on 80 columns all 41 would have stayed on row 2.
  rig.console.printLine(repeat('x', 41));
  EXPECT_EQ(rig.row(2), repeat('x', 40));
  EXPECT_EQ(rig.row(3), "x");
  EXPECT_EQ(rig.screen().row(), 4);
}

TEST(TimeOfDay, HoursMinutesSecondsWithTheFractionDropped) {
  using namespace std::chrono;
  struct Case {
    nanoseconds since;
    const char* text;
  };
  // Rounding would turn the last nanosecond before midnight into 24:00:00; dropping the fraction
  // keeps it at 23:59:59.
  const Case cases[] = {
      {nanoseconds(0), "00:00:00"},
      {hours(9) + minutes(5) + seconds(7), "09:05:07"},
      {hours(9) + minutes(5) + seconds(7) + milliseconds(999), "09:05:07"},
      {hours(23) + minutes(59) + seconds(59) + nanoseconds(999'999'999), "23:59:59"},
      {hours(12) + minutes(34) + seconds(56), "12:34:56"},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.clock.now = c.since;
    EXPECT_EQ(rig.console.timeOfDay(), c.text);
  }
}

TEST(Beep, QueuesOneToneAndTheEndWaitsForIt) {
  ConsoleRig rig;
  rig.console.beep();
  // Printing after the beep must not wait for the tone either; only waitForTone does.
  rig.console.printLine("KRAJ");
  EXPECT_EQ(rig.tone.queued, 1);
  EXPECT_EQ(rig.tone.waited, 0) << "beep returns at once";
  rig.console.waitForTone();
  EXPECT_EQ(rig.tone.waited, 1);
}

}  // namespace
}  // namespace gk
