// Prompted line input, its editing keys, the items taken from the line, the
// interrupt request, and the console as the "SCRN:" and "KYBD:" devices.
#include <gtest/gtest.h>

#include "console/cp437.hpp"
#include "console_fakes.hpp"

namespace gk {
namespace {

using testing::ConsoleRig;
using Kind = Key::Kind;

std::string repeat(char c, std::size_t n) {
  // The count goes first in the constructor; with the two swapped, both arguments would still
  // convert silently and give a wrong length.
  return std::string(n, c);
}

// Google Test builds a new fixture for each test, so keys, cursor and tone counts start afresh.
// Tests that loop over cases make a rig of their own in the loop for the same reason.
class InputLine : public ::testing::Test {
 protected:
  // The interrupt request lives outside the rig and would outlast it. Cleared here, even after a
  // failed assertion, it cannot end the next test at its first key wait.
  void TearDown() override { clearInterruptRequest(); }
  ConsoleRig rig;
};

TEST_F(InputLine, ShowsThePromptAndTheTypedTextThenEndsTheLine) {
  rig.at(6, 1);
  // The whole script has to be queued before inputLine, which takes its keys during the call. A
  // script that runs dry delivers endOfInput, and that ends in InterruptRequested instead of a
  // returned line.
  rig.keys.type("ulaz.dxf").press(Kind::enter);
  InputItems items = rig.console.inputLine("Upisi DXF datoteku za ulaz ");
  EXPECT_EQ(rig.row(6), "Upisi DXF datoteku za ulaz ? ulaz.dxf");
  EXPECT_EQ(rig.screen().row(), 7);
  EXPECT_EQ(rig.screen().column(), 1);
  EXPECT_EQ(items.line(), "ulaz.dxf");
  EXPECT_EQ(nextString(items), "ulaz.dxf");
}

TEST_F(InputLine, AnEmptyPromptShowsOnlyTheQuestionMark) {
  rig.at(9, 1);
  rig.keys.press(Kind::enter);
  InputItems items = rig.console.inputLine("");
  // row() drops trailing blanks, so the blank after the question mark can be seen only in the
  // untrimmed row text.
  EXPECT_EQ(rig.screen().rowText(9).substr(0, 3), "?  ");
  EXPECT_EQ(rig.row(9), "?");
  // Taking items from an empty line is no error: a string item comes out empty and a number as 0,
  // however often one asks.
  EXPECT_EQ(nextString(items), "");
  EXPECT_EQ(nextNumber(items), 0);
  EXPECT_EQ(rig.screen().row(), 10);
}

TEST_F(InputLine, ThePromptIsNotMovedToTheNextRow) {
  // Columns 70 to 80 have room for 11 characters, so the twelfth, "b", goes to row 4. printLine
  // would have moved a text of this length to row 4 as a whole.
  rig.at(3, 70);
  rig.keys.press(Kind::enter);
  rig.console.inputLine("0123456789ab");
  EXPECT_EQ(rig.row(3), repeat(' ', 69) + "0123456789a");
  EXPECT_EQ(rig.row(4), "b?");
}

TEST_F(InputLine, BackspaceAndLeftRemoveTheLastCharacter) {
  // Left is an erasing key here, not a cursor movement, so both keys must leave the same line and
  // the same row.
  for (const Kind erase : {Kind::backspace, Kind::left}) {
    ConsoleRig r;
    r.at(2, 1);
    r.keys.type("abc").press(erase).press(Kind::enter);
    InputItems items = r.console.inputLine("P");
    EXPECT_EQ(items.line(), "ab");
    EXPECT_EQ(r.row(2), "P? ab");
  }
}

TEST_F(InputLine, BackspaceOnAnEmptyLineDoesNothing) {
  rig.at(2, 1);
  // More erasing than there is text must stop at the start of the typed part, or the "? " and the
  // prompt would be eaten.
  rig.keys.press(Kind::backspace, 3).type("x").press(Kind::enter);
  InputItems items = rig.console.inputLine("P");
  EXPECT_EQ(items.line(), "x");
  EXPECT_EQ(rig.row(2), "P? x");
}

// The prompt ends in column 79, so the first character typed lands in column 80
// and the second on the next row.
TEST_F(InputLine, BackspaceErasesAcrossARowBoundary) {
  rig.at(5, 1);
  rig.keys.type("ab").press(Kind::backspace);
  rig.keys.beforeEachKey = [this] {
    // The hook runs before a key is taken from the queue. Of a, b, Backspace, Backspace, Enter,
    // two are left when the second Backspace is awaited, so the first one has already taken "b"
    // off row 6.
    if (rig.keys.keys.size() == 2) {  // before the second Backspace
      EXPECT_EQ(rig.screen().row(), 6);
      EXPECT_EQ(rig.screen().column(), 1);
      EXPECT_EQ(rig.row(6), "");
      EXPECT_EQ(rig.screen().at(5, 80).code, 'a');
    }
  };
  rig.keys.press(Kind::backspace).press(Kind::enter);
  InputItems items = rig.console.inputLine(repeat('p', 77));
  EXPECT_EQ(items.line(), "");
  EXPECT_EQ(rig.row(5), repeat('p', 77) + "?");
  EXPECT_EQ(rig.screen().row(), 6) << "Enter after the erase at row 5, column 80";
}

// A character echoed into the last column of row 24 holds the scroll; erasing
// it scrolls nothing.
TEST_F(InputLine, BackspaceOfACharacterHeldInTheLastColumnOfRow24) {
  // The text on row 23 is a marker: one scroll carries it to row 22, two to row 21.
  rig.at(23, 1);
  rig.console.writeText("above");
  rig.at(24, 1);
  // Shows that the hook's branch was really reached; if the key count never matched, its
  // expectations would be skipped and the test would pass without them.
  bool checked = false;
  rig.keys.type("x").press(Kind::backspace).type("y");
  rig.keys.beforeEachKey = [&] {
    if (rig.keys.keys.size() == 2) {  // after the Backspace, before "y"
      EXPECT_EQ(rig.row(23), "above");
      EXPECT_EQ(rig.row(24), repeat('p', 77) + "?");
      EXPECT_EQ(rig.screen().column(), 80);
      checked = true;
    }
  };
  rig.keys.press(Kind::enter);
  InputItems items = rig.console.inputLine(repeat('p', 77));
  EXPECT_TRUE(checked);
  EXPECT_EQ(items.line(), "y");
  // The "y" lands in column 80 and holds the scroll again. Enter carries out that held scroll and
  // adds none of its own, so the marker moves up by one row.
  EXPECT_EQ(rig.row(22), "above");
  EXPECT_EQ(rig.row(23), repeat('p', 77) + "? y") << "one scroll for the Enter";
}

TEST_F(InputLine, EscRemovesTheWholeLineAndNewTextFollows) {
  rig.at(2, 1);
  // The second Esc meets a line that is already empty and must leave the prompt alone.
  rig.keys.type("wrong name").press(Kind::escape).press(Kind::escape).type("ok").press(Kind::enter);
  InputItems items = rig.console.inputLine("P");
  EXPECT_EQ(items.line(), "ok");
  EXPECT_EQ(rig.row(2), "P? ok");
}

TEST_F(InputLine, KeepsAtMost255CharactersAndDropsTheRestWithoutEcho) {
  // The limit itself, one character over it, and far over it.
  for (const std::size_t typed : {255u, 256u, 300u}) {
    ConsoleRig r;
    r.at(1, 1);
    r.keys.type(repeat('k', typed)).press(Kind::enter);
    // "P? " and 255 characters end at row 4, column 18.
    InputItems items = r.console.inputLine("P");
    EXPECT_EQ(items.line(), repeat('k', 255)) << typed;
    // 3 + 255 = 258 characters are three rows of 80 and 18 more. An echo of a dropped character
    // would make this row longer.
    EXPECT_EQ(r.row(4), repeat('k', 18)) << typed;
    EXPECT_EQ(r.screen().row(), 5);
  }
}

TEST_F(InputLine, AFullLineStillTakesBackspaceAndEnter) {
  rig.at(1, 1);
  // The 256th k is dropped, Backspace cuts the line from 255 to 254, the first z fills it again
  // and the second z is dropped.
  rig.keys.type(repeat('k', 256)).press(Kind::backspace).type("zz").press(Kind::enter);
  InputItems items = rig.console.inputLine("P");
  EXPECT_EQ(items.line(), repeat('k', 254) + "z");
}

TEST_F(InputLine, KeysWithoutACharacterAreIgnored) {
  rig.at(2, 1);
  rig.keys.type("a").press(Kind::other).type("b").press(Kind::enter);
  EXPECT_EQ(rig.console.inputLine("P").line(), "ab");
  EXPECT_EQ(rig.row(2), "P? ab");
}

// Typed characters code page 437 has are shown with its glyphs; the others keep
// their own; the line reaches the program in UTF-8 as typed.
TEST_F(InputLine, TypedCharactersOutsideCodePage437ReachTheProgramAsTyped) {
  rig.at(6, 1);
  // With an empty prompt the text starts in column 3, which puts the z with caron in column 7, the
  // e acute in column 13 and the degree sign in column 14.
  rig.keys.type("crte").character(U'\u017E').type(".dxf ").character(U'\u00E9');
  rig.keys.character(U'\u00B0').press(Kind::enter);
  InputItems items = rig.console.inputLine("");
  EXPECT_EQ(nextString(items), "crte\u017E.dxf \u00E9\u00B0");
  // The length counts bytes, not columns: 14 columns with three two-byte characters make 17 bytes,
  // and one blank after them makes 18.
  EXPECT_EQ(rig.screen().rowUtf8(6).substr(0, 18), "? crte\u017E.dxf \u00E9\u00B0 ");
  EXPECT_EQ(rig.screen().at(6, 7).foreign, U'\u017E');
  EXPECT_EQ(rig.screen().at(6, 13).code, 0x82) << "e acute is a code page 437 glyph";
  EXPECT_EQ(rig.screen().at(6, 14).code, 0xF8);
}

TEST_F(InputLine, AByteThatWasNotUtf8ReachesTheProgramUnchanged) {
  // escapedByte carries a raw byte through the key as a character. The line must give back the
  // single byte E9, not a UTF-8 encoding of it.
  rig.keys.type("a").character(escapedByte(0xE9)).press(Kind::enter);
  EXPECT_EQ(rig.console.inputLine("").line(), "a\xE9");
}

// Typed control codes go into the line and are echoed by printing them.
TEST_F(InputLine, TypedControlCodesActWhenEchoed) {
  rig.at(2, 1);
  rig.keys.type("a\tb\a").press(Kind::enter);
  InputItems items = rig.console.inputLine("P");
  EXPECT_EQ(items.line(), "a\tb\a");
  // "P? a" fills columns 1 to 4, the tab goes on to the stop in column 9, and "b" lands there. The
  // line itself keeps the tab as one character.
  EXPECT_EQ(rig.row(2), "P? a    b");
  EXPECT_EQ(rig.tone.queued, 1);
  EXPECT_EQ(nextString(items), "a\tb\a");
}

TEST_F(InputLine, TheInterruptRequestEndsTheRunAtTheNextKeyWait) {
  rig.keys.type("abc").press(Kind::enter);
  rig.keys.beforeEachKey = [this] {
    // The request is raised inside the second nextKey call, which still returns "b". inputLine has
    // to notice it before it asks for a third key.
    if (rig.keys.waits == 2) requestInterrupt();  // pressed while the 2nd key is awaited
  };
  EXPECT_THROW(rig.console.inputLine("P"), InterruptRequested);
  EXPECT_EQ(rig.keys.waits, 2) << "not one key more is taken";
}

TEST_F(InputLine, TheInterruptKeyAndALostKeyboardEndTheRun) {
  for (const Kind end : {Kind::interrupt, Kind::endOfInput}) {
    ConsoleRig r;
    r.keys.type("ab").press(end).type("cd").press(Kind::enter);
    EXPECT_THROW(r.console.inputLine("P"), InterruptRequested);
    // "a", "b" and the ending key are taken; "c", "d" and Enter stay in the queue.
    EXPECT_EQ(r.keys.keys.size(), 3u);
  }
}

TEST_F(InputLine, PrintLineIsACheckPointAndPrintsNothingWhenInterrupted) {
  rig.at(10, 44);
  requestInterrupt();
  // The check comes before the writing, so neither the text nor the line end reaches the screen.
  EXPECT_THROW(rig.console.printLine("12:00:00"), InterruptRequested);
  EXPECT_EQ(rig.row(10), "");
  EXPECT_EQ(rig.screen().row(), 10);
  // The fatal report's writing is no check point.
  rig.console.endLine();
  rig.console.writeText("Error 62");
  EXPECT_EQ(rig.row(11), "Error 62");
}

TEST(Items, StringItems) {
  struct Case {
    std::string line;
    std::vector<std::string> items;  // taken one after the other
  };
  // Blanks, tabs and line feeds before an item are skipped, while those after an unquoted item
  // belong to it. Quotes protect a comma, an unclosed quote runs to the end of the line, and after
  // a closing quote the next item may follow without a comma.
  const Case cases[] = {
      {"  \"crtez 1.dxf\"  rest", {"crtez 1.dxf", "rest"}},
      {"  \"crtez, 1.dxf\" , next", {"crtez, 1.dxf", "next"}},
      {"  \"no closing quote, at all", {"no closing quote, at all", ""}},
      {"name.dxf,other.dxf", {"name.dxf", "other.dxf", ""}},
      {" \t\nname.dxf  ", {"name.dxf  "}},
      {"a b ,c", {"a b ", "c"}},
      {",second", {"", "second"}},
      {"", {"", ""}},
      {"\"\"x", {"", "x"}},
  };
  for (const Case& c : cases) {
    InputItems items(c.line);
    // The items object remembers its place in the line, so the expected values must be taken in
    // order; values listed past the end check that an exhausted line gives empty strings.
    for (const std::string& expected : c.items) EXPECT_EQ(nextString(items), expected) << c.line;
  }
}

TEST(Items, NumericItems) {
  struct Case {
    std::string line;
    std::vector<Ext> numbers;
  };
  // An item that is missing, empty or not a number counts as 0: "1,,2" gives 1, 0, 2.
  const Case cases[] = {
      {"", {0}},           {"abc", {0, 0}}, {"  12.5 , 3", {12.5L, 3}}, {"-7,\t8e2", {-7, 800}},
      {"1,,2", {1, 0, 2}},
  };
  for (const Case& c : cases) {
    InputItems items(c.line);
    // Exact comparison is sound because these values, 12.5 included, have exact binary forms.
    for (const Ext expected : c.numbers) EXPECT_EQ(nextNumber(items), expected) << c.line;
  }
}

TEST(Items, StringAndNumberItemsMix) {
  InputItems items("  42 , name, 7");
  // The number takes its trailing blank and comma with it; otherwise the string item after it
  // would come out empty.
  EXPECT_EQ(nextNumber(items), 42);
  EXPECT_EQ(nextString(items), "name");
  EXPECT_EQ(nextNumber(items), 7);
  EXPECT_EQ(nextString(items), "");
}

TEST(Items, ANumberTooLargeForADoubleFailsWhenStored) {
  InputItems items("99999e306");
  // 99999e306 is about 1e311, while a double ends near 1.8e308. The reading stands outside the try
  // block, so the expected error can come only from store.
  const Ext value = nextNumber(items);
  // Whatever reading the number left in the arithmetic status must not influence store.
  clearArithmeticStatus();
  try {
    store(value, 812);
    FAIL() << "a number beyond the double range is stored";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), code::overflow);
    EXPECT_EQ(e.location(), 812u);
  }
}

TEST(Devices, TheScreenDeviceWritesAtTheCursorWithTheConsolesLineEnd) {
  ConsoleRig rig;
  rig.at(3, 79);
  // Calls through the device type reach the overloads that take a location, as a program writing
  // to the device would.
  ScreenDevice& scrn = rig.console;
  scrn.writeText("abc", 450);
  scrn.writeLineEnd(451);
  // Two characters fit from column 79 and the third wraps. Device output is not moved to the next
  // row as a whole, unlike printLine's.
  EXPECT_EQ(rig.row(3), repeat(' ', 78) + "ab");
  EXPECT_EQ(rig.row(4), "c");
  EXPECT_EQ(rig.screen().row(), 5);
}

TEST(Devices, TheKeyboardDeviceGivesTheKeysAsBytes) {
  ConsoleRig rig;
  rig.keys.type("A").press(Kind::other).character(U'\u00E9').character(U'\u017E');
  rig.keys.press(Kind::enter).press(Kind::backspace).press(Kind::escape).type("\x1A");
  rig.keys.press(Kind::endOfInput);
  KeyboardDevice& kybd = rig.console;
  // Kind::other yields no byte, so the read goes on to the next key. The e acute becomes its one
  // code page 437 byte; the z with caron has none and comes as its two UTF-8 bytes over two reads.
  // A typed 1A and the end of input both read as 26, where inputLine would throw for the latter.
  const unsigned char expected[] = {'A', 0x82, 0xC5, 0xBE, 13, 8, 27, 26, 26};
  for (const unsigned char b : expected) EXPECT_EQ(kybd.readKey(460), b);
  EXPECT_EQ(rig.row(1), "") << "no echo";
}

TEST(Devices, TheKeyboardDeviceIsACheckPoint) {
  ConsoleRig rig;
  rig.keys.type("A");
  requestInterrupt();
  EXPECT_THROW(rig.console.readKey(460), InterruptRequested);
  // This test has no fixture to clear the request. The "A" read next shows that the interrupted
  // call took no key from the queue.
  clearInterruptRequest();
  EXPECT_EQ(rig.console.readKey(460), 'A');
}

}  // namespace
}  // namespace gk
