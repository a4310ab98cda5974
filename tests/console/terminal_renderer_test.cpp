// The bytes sent to the terminal for the screen model.
#include "console/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include "console/cp437.hpp"

namespace gk {
namespace {

// The text starts empty on each call, so a result holds the bytes of one frame. The renderer keeps
// what it sent before, which makes the order of calls matter.
std::string render(TerminalRenderer& r, const Screen& s) {
  std::string out;
  r.render(s, out);
  return out;
}

std::size_t count(const std::string& s, std::string_view part) {
  std::size_t n = 0;
  // The search resumes one character further on, so overlapping matches count: 79 blanks are found
  // twice in a run of 80.
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

class Renderer : public ::testing::Test {
 protected:
  Screen screen;
  TerminalRenderer renderer{80, 25, 80};
};

TEST_F(Renderer, TheFirstFrameClearsTheTerminalAndDrawsEveryRow) {
  screen.moveTo(1, 1);
  screen.write("TITLE");
  screen.moveTo(11, 1);
  const std::string out = render(renderer, screen);
  EXPECT_EQ(out.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
  EXPECT_NE(out.find("\x1b[0;37;40m"), std::string::npos) << "light grey on black";
  // The first frame sends a row in full width: 5 letters and 75 blanks.
  EXPECT_NE(out.find("\x1b[1;1HTITLE" + std::string(75, ' ')), std::string::npos);
  for (int r = 1; r <= 25; ++r)
    EXPECT_NE(out.find("\x1b[" + std::to_string(r) + ";1H"), std::string::npos) << r;
  // The last 11 bytes are the four of the reset and the seven of the cursor position.
  EXPECT_EQ(out.substr(out.size() - 11), "\x1b[0m\x1b[11;1H") << "reset, then the cursor";
  EXPECT_EQ(render(renderer, screen), "") << "nothing changed, nothing sent";
}

// The clock is rewritten before every line read; only a changed text reaches
// the terminal, and only its changed characters.
TEST_F(Renderer, TheClockIsSentOnlyWhenItsTextChanges) {
  // Uses up the full first frame, so that the results below hold differences only.
  render(renderer, screen);
  const auto showClock = [&](std::string_view text) {
    screen.moveTo(10, 44);
    screen.write(text);
    // The line end leaves the cursor at row 11, column 1, which is why the expected texts finish
    // there and why repeating the same time changes nothing at all.
    screen.endLine();
    return render(renderer, screen);
  };
  EXPECT_EQ(showClock("09:05:07"), "\x1b[0;37;40m\x1b[10;44H09:05:07\x1b[0m\x1b[11;1H");
  EXPECT_EQ(showClock("09:05:07"), "");
  EXPECT_EQ(showClock("09:05:07"), "");
  EXPECT_EQ(showClock("09:05:08"), "\x1b[0;37;40m\x1b[10;51H8\x1b[0m\x1b[11;1H");
  // The digits in columns 48 and 51 differ. The two equal characters between them are sent too,
  // instead of a second cursor position.
  EXPECT_EQ(showClock("09:06:00"), "\x1b[0;37;40m\x1b[10;48H6:00\x1b[0m\x1b[11;1H")
      << "a short unchanged gap is sent along";
}

TEST_F(Renderer, FarApartChangesAreSentAsSeparateRuns) {
  render(renderer, screen);
  screen.moveTo(3, 1);
  screen.write("a");
  screen.moveTo(3, 70);
  screen.write("b");
  // Puts the cursor at a known place, the last position in the expected bytes.
  screen.moveTo(3, 1);
  EXPECT_EQ(render(renderer, screen), "\x1b[0;37;40m\x1b[3;1Ha\x1b[3;70Hb\x1b[0m\x1b[3;1H");
}

TEST_F(Renderer, ACursorMoveAloneSendsOnlyTheCursor) {
  render(renderer, screen);
  screen.moveTo(6, 30);
  // No cell changed, so no colour is set and no reset is needed.
  EXPECT_EQ(render(renderer, screen), "\x1b[6;30H");
}

TEST_F(Renderer, GlyphsAreSentAsUtf8) {
  render(renderer, screen);
  screen.moveTo(4, 1);
  screen.write(
      "16\xF8"
      "30' \x01\xB3\xFF");
  screen.write(Glyph{'?', U'\u017E'});
  screen.write(Glyph{'?', U'\u4E2D'});  // wide
  screen.write(Glyph{'?', U'\u0301'});  // combining
  screen.write(Glyph{'?', escapedByte(0xE9)});
  screen.write(Glyph{'?', U'\u0085'});  // a C1 control
  const std::string out = render(renderer, screen);
  EXPECT_NE(out.find("16\u00B030' \u263A\u2502\u00A0\u017E????"), std::string::npos) << out;
  EXPECT_EQ(out.find("\xC2\x85"), std::string::npos);
}

TEST_F(Renderer, ASmallerTerminalGetsWhatFitsAndAllOfItWhenLargeAgain) {
  screen.moveTo(25, 75);
  screen.write("corner");
  render(renderer, screen);
  // A new size makes the next frame a full redraw, because what the terminal still shows is no
  // longer known.
  renderer.resize(24, 79);
  const std::string small = render(renderer, screen);
  EXPECT_EQ(small.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
  EXPECT_EQ(small.find("\x1b[25;"), std::string::npos);
  // One run of 79 blanks for each of the 24 rows; a run of 80 would spill over the terminal's
  // edge.
  EXPECT_EQ(count(small, std::string(79, ' ')), 24u);
  EXPECT_EQ(small.find(std::string(80, ' ')), std::string::npos);
  // The model's cursor is at row 25, column 80, outside this terminal, and is moved to its last
  // row and column.
  EXPECT_EQ(small.substr(small.size() - 8), "\x1b[24;79H") << "the cursor kept inside";
  screen.moveTo(25, 1);
  screen.write("x");  // a change on a row the terminal lacks
  EXPECT_EQ(render(renderer, screen).find('x'), std::string::npos);
  renderer.resize(30, 100);
  const std::string large = render(renderer, screen);
  // The "x" written while row 25 was out of view must not be lost: it fills column 1, 73 blanks
  // lead up to column 74, and "corner" starts in column 75.
  EXPECT_NE(large.find("\x1b[25;1Hx" + std::string(73, ' ') + "corner"), std::string::npos);
}

}  // namespace
}  // namespace gk
