// The Windows console's pieces that need no console: key events to keys and
// the cells a show writes.

#include "console/win32_console.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace gk {
namespace {

using Kind = Key::Kind;

std::vector<Key> decodeAll(const std::vector<ConsoleKeyEvent>& events) {
  // One decoder serves the whole sequence, because a character beyond the first plane comes in two
  // events and the first half has to be remembered. Each case gets a new decoder, so a half left
  // over can't reach the next case.
  ConsoleKeyDecoder decoder;
  std::deque<Key> keys;
  // An event may add no key (a release), one key, or several (a repeat count of 3 adds three),
  // which is why decode appends to a queue and does not return a key.
  for (const ConsoleKeyEvent& e : events) decoder.decode(e, keys);
  return {keys.begin(), keys.end()};
}

// A unit of 0 is an event without a character, as for arrows, function keys and Shift.
ConsoleKeyEvent down(std::uint16_t vk, char16_t unit = 0, std::uint16_t repeat = 1) {
  return ConsoleKeyEvent{true, vk, unit, repeat};
}
ConsoleKeyEvent up(std::uint16_t vk, char16_t unit = 0) {
  return ConsoleKeyEvent{false, vk, unit, 1};
}

TEST(ConsoleKeys, EventsBecomeTheKeysOfTheLineEditor) {
  const struct {
    const char* what;
    // Releases give no keys, with one exception: the release of Alt carries the character typed as
    // a number on the keypad. In that row the keypad digit itself has already come out as
    // Kind::other when it was pressed.
    std::vector<ConsoleKeyEvent> events;
    // Shift, Alt and the lock keys pressed alone give nothing, while Up and F1, which have no
    // character either, give Kind::other. For the two halves, 0xD83D - 0xD800 = 0x3D and 0xDE00 -
    // 0xDC00 = 0x200, so the key is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    std::vector<Key> keys;
  } cases[] = {
      {"Enter", {down(VK_RETURN, u'\r')}, {Key::of(Kind::enter)}},
      {"Backspace", {down(VK_BACK, u'\b')}, {Key::of(Kind::backspace)}},
      {"Left arrow", {down(VK_LEFT)}, {Key::of(Kind::left)}},
      {"Esc", {down(VK_ESCAPE, u'\x1b')}, {Key::of(Kind::escape)}},
      {"Ctrl+Break", {down(VK_CANCEL, u'\x03')}, {Key::of(Kind::interrupt)}},
      {"Ctrl+C reaching the input", {down('C', u'\x03')}, {Key::of(Kind::interrupt)}},
      {"a letter", {down('A', u'a')}, {Key::of(U'a')}},
      {"Shift, then a capital",
       {down(VK_SHIFT), down('A', u'A'), up('A', u'A'), up(VK_SHIFT)},
       {Key::of(U'A')}},
      {"the degree sign", {down(VK_OEM_3, u'\u00B0')}, {Key::of(U'\u00B0')}},
      {"a letter outside code page 437", {down('Z', u'\u017E')}, {Key::of(U'\u017E')}},
      {"a character beyond the first plane, in two halves",
       {down(0, u'\xD83D'), down(0, u'\xDE00')},
       {Key::of(U'\U0001F600')}},
      {"a low half alone", {down(0, u'\xDE00')}, {}},
      {"a key held down", {down('x', u'x', 3)}, {Key::of(U'x'), Key::of(U'x'), Key::of(U'x')}},
      {"Backspace held down",
       {down(VK_BACK, u'\b', 2)},
       {Key::of(Kind::backspace), Key::of(Kind::backspace)}},
      {"a tab", {down(VK_TAB, u'\t')}, {Key::of(U'\t')}},
      {"the lock keys and Alt alone", {down(VK_CAPITAL), down(VK_NUMLOCK), down(VK_MENU)}, {}},
      {"an arrow other than Left", {down(VK_UP)}, {Key::of(Kind::other)}},
      {"a function key", {down(VK_F1)}, {Key::of(Kind::other)}},
      {"Alt+0176 on the keypad",
       {down(VK_MENU), down(VK_NUMPAD1), up(VK_NUMPAD1), up(VK_MENU, u'\u00B0')},
       {Key::of(Kind::other), Key::of(U'\u00B0')}},
      {"releases", {up('A', u'a'), up(VK_RETURN, u'\r')}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeAll(c.events), c.keys) << c.what;
}

TEST(ConsoleCells, GlyphsShowAsTheirUnicodeCharacters) {
  EXPECT_EQ(consoleCharacterOf(Glyph::of('A')), u'A');
  // A glyph made from a byte is shown through code page 437, where 0xF8 is the degree sign;
  // passing the byte on as a UTF-16 unit would give U+00F8 instead.
  EXPECT_EQ(consoleCharacterOf(Glyph::of(0xF8)), u'\u00B0');
  EXPECT_EQ(consoleCharacterOf(Glyph::of(0xC9)), u'\u2554');
  EXPECT_EQ(consoleCharacterOf(Glyph::of(0x01)), u'\u263A');
  EXPECT_EQ(consoleCharacterOf(Glyph{'?', U'\u017E'}), u'\u017E');
  // A cell takes one UTF-16 unit of single width. A character that does not meet this falls back
  // to the glyph's byte, here "?", so the columns to its right stay in place.
  EXPECT_EQ(consoleCharacterOf(Glyph{'?', U'\u4E2D'}), u'?') << "two cells wide";
  EXPECT_EQ(consoleCharacterOf(Glyph{'?', U'\U0001F600'}), u'?') << "beyond the first plane";
}

TEST(ConsolePainter, TheFirstShowCoversAllAndLaterOnesOnlyTheChanges) {
  Screen screen;
  ConsolePainter painter(defaultColumns);
  // Nothing has been shown yet, so even a blank screen differs in every cell and the region is the
  // full 25 by 80.
  ConsolePainter::Region r = painter.update(screen, screenRows, defaultColumns);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 25);
  EXPECT_EQ(r.right, 80);
  EXPECT_TRUE(painter.update(screen, screenRows, defaultColumns).empty()) << "nothing changed";

  screen.moveTo(10, 44);
  screen.write("09:05:07");
  screen.moveTo(6, 1);
  screen.write("Upisi");
  // The region is one rectangle around all changes: the time fills columns 44 to 51 of row 10 and
  // "Upisi" columns 1 to 5 of row 6, so it spans rows 6 to 10 and columns 1 to 51, unchanged cells
  // included.
  r = painter.update(screen, screenRows, defaultColumns);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.bottom, 10);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 51);
  EXPECT_EQ(painter.shown(10, 44), u'0');
  EXPECT_EQ(painter.shown(6, 5), u'i');

  screen.moveTo(10, 44);
  screen.write("09:05:07");  // the same text again: the row's version moves, no cell changes
  EXPECT_TRUE(painter.update(screen, screenRows, defaultColumns).empty());
  screen.moveTo(10, 51);
  // Column 51 holds the last digit of 09:05:07, so 7 becomes 8 and the region shrinks to that
  // single cell.
  screen.write("8");
  r = painter.update(screen, screenRows, defaultColumns);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 10);
  EXPECT_EQ(r.left, 51);
  EXPECT_EQ(r.right, 51);
}

TEST(ConsolePainter, ASmallWindowGetsWhatFitsAndAllOnceInvalidated) {
  Screen screen;
  screen.moveTo(25, 80);
  screen.write(Glyph::of('Z'));
  ConsolePainter painter(defaultColumns);
  // The window has 20 rows and 60 columns, so the region stops there and the "Z" in the corner is
  // not part of it.
  ConsolePainter::Region r = painter.update(screen, 20, 60);
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(r.right, 60);
  // Forgets what was shown, so the next update covers the whole window again, including cells that
  // have not changed since the last one.
  painter.invalidate();
  r = painter.update(screen, screenRows, defaultColumns);
  EXPECT_EQ(r.bottom, 25);
  EXPECT_EQ(r.right, 80);
  EXPECT_EQ(painter.shown(25, 80), u'Z');
}

}  // namespace
}  // namespace gk
