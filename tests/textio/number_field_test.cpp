// Numeric fields: what a field is, what its reading consumes after it (on disk
// files and on devices), the failures, and writing a number.

#include "textio/number_field.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

#include "fake_host_files.hpp"
#include "numeric/extended.hpp"
#include "textio/file_table.hpp"
#include "textio/native_host_files.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// One row of the table below. The row passes only if the value, its sign and the remaining input
// all match, so an ending that takes one byte too many or too few shows up in rest.
struct FieldCase {
  const char* what;
  std::string bytes;
  double value;
  std::string rest;  // what the input still delivers after the field
};

TEST(NumberField, ConsumesWhatFollowsTheFieldByTheWayItEnded) {
  // With the leading 5 this makes 255 bytes, so in that row the field ends by its length and the
  // CR LF after it stays in the input.
  const std::string x254(254, 'x');
  const FieldCase cases[] = {
      {"a value line", "2382077.186421631\r\nNEXT", 2382077.186421631, "NEXT"},
      {"CR, then every LF", "  12.5\r\n\n\nX", 12.5, "X"},
      {"CR, no LF", "7\r\rX", 7, "\rX"},
      {"comma: the comma only", "12.5,7", 12.5, "7"},
      {"comma right after blanks", "12.5 ,7", 12.5, "7"},
      {"blank, then the rest is left", "1.5 x\r\n", 1.5, "x\r\n"},
      {"blanks and TABs, then a comma", "1.5 \t ,9", 1.5, "9"},
      {"blanks, then CR and its LFs", "1.5  \r\n\nX", 1.5, "X"},
      {"blank, then LF and one CR", "1.5 \n\rX", 1.5, "X"},
      {"LF, then one LF and every LF", "7\n\n\nX", 7, "X"},
      {"LF, then one CR and every LF", "7\n\r\nX", 7, "X"},
      {"LF, then one CR only", "7\n\r\rX", 7, "\rX"},
      {"LF alone", "7\nX", 7, "X"},
      {"a TAB first reads 0", "\t5\r\nX", 0, "X"},
      {"a TAB after the number is ignored", "5\t\r\nX", 5, "X"},
      {"a blanks-only line reads 0 and is consumed", "   \r\nX", 0, "X"},
      {"an empty line reads 0 and is consumed", "\r\nX", 0, "X"},
      {"a value at the end without a line end", "42", 42, ""},
      {"the end while consuming", "42 \t", 42, ""},
      {"255 bytes: nothing after is consumed", "5" + x254 + "\r\nX", 5, "\r\nX"},
      {"a value that is not a number reads 0", "abc\r\n", 0, ""},
      {"negative zero", "-0.0\r\n", -0.0, ""},
      {"Ctrl-Z ends a field",
       "3\x1a"
       "4",
       3, ""},
  };
  TempDir dir;
  for (const FieldCase& c : cases) {
    // The result must not depend on where a block ends. With blocks of 3 bytes the borders fall
    // inside numbers and between a CR and its LFs; with 65536 each text fits in one block.
    for (std::size_t block : {std::size_t{128}, std::size_t{3}, std::size_t{1} << 16}) {
      dir.write("in.dxf", c.bytes);
      NativeHostFiles host;
      FileTable files(host, {}, FileTableConfig{block, 1});
      files.openFile("I", 2, 128, dir.path("in.dxf"), here);
      const double value = readNumberField(files, 2, here);
      EXPECT_EQ(value, c.value) << c.what;
      // 0.0 and -0.0 compare equal, so only the sign bit tells the "-0.0" row from a plain zero.
      EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.what;
      // For the Ctrl-Z row this is empty although a 4 follows the mark: input stops at the mark.
      EXPECT_EQ(restOf(files.inputRecord(2, here)), c.rest) << c.what << ", block " << block;
    }
  }
}

TEST(NumberField, TheNextLineReadStartsAfterTheField) {
  FakeHostFiles host;
  // Lines and fields share one read position. The field 1.5 takes its blank but not the x, so the
  // next readLine gives "x" and not " 20".
  host.addFile("in.dxf", " 10\r\n1.5 x\r\n 20\r\n-7\r\n");
  FileTable files(host);
  files.openFile("I", 2, 128, "in.dxf", here);
  EXPECT_EQ(files.readLine(2, here).text, " 10");
  EXPECT_EQ(readNumberField(files, 2, here), 1.5);
  EXPECT_EQ(files.readLine(2, here).text, "x");
  EXPECT_EQ(files.readLine(2, here).text, " 20");
  EXPECT_EQ(readNumberField(files, 2, here), -7);
  // True only because reading -7 also consumed the CR LF after it.
  EXPECT_TRUE(files.atEndOfFile(2, here));
}

TEST(NumberField, AFieldEndingWithTheBlockBeforeACtrlZLeavesTheInputAtItsEnd) {
  for (std::size_t block : {std::size_t{128}, std::size_t{1}, std::size_t{1} << 16}) {
    FakeHostFiles host;
    // 126 blanks and "5," fill exactly 128 bytes, so with blocks of 128 the mark is the first byte
    // of the next block. The comma ends the field before the mark has been looked at, and the end
    // must still be found.
    host.addFile("in.dxf", std::string(126, ' ') +
                               "5,\x1a"
                               "rest");
    FileTable files(host, {}, FileTableConfig{block, 1});
    files.openFile("I", 2, 128, "in.dxf", here);
    EXPECT_EQ(readNumberField(files, 2, here), 5);
    EXPECT_TRUE(files.atEndOfFile(2, here)) << "block " << block;
    EXPECT_EQ(codeOf([&] { files.readLine(2, here); }), code::inputPastEnd);
  }
}

TEST(NumberField, Failures) {
  const struct {
    const char* what;
    std::string bytes;
    std::uint16_t code;
  } cases[] = {
      {"nothing left", "", code::inputPastEnd},
      {"only blanks left", "   ", code::inputPastEnd},
      {"blanks, then the mark",
       "  \x1a"
       "5",
       code::inputPastEnd},
      {"too large for a double", "1000E306\r\n", code::overflow},
  };
  for (const auto& c : cases) {
    FakeHostFiles host;
    host.addFile("in.dxf", c.bytes);
    FileTable files(host);
    files.openFile("I", 2, 128, "in.dxf", here);
    // Start from a clean status, so that the zero checked below shows that the failed read left
    // nothing pending.
    clearArithmeticStatus();
    EXPECT_EQ(codeOf([&] { readNumberField(files, 2, here); }), c.code) << c.what;
    EXPECT_EQ(pendingArithmeticCode(), 0) << c.what;
  }
}

// On a device the CR is taken but the LF behind it stays, where a disk file would lose both.
// Blanks and TABs before the line end are still skipped, as "7 \t\r\n" shows.
TEST(NumberField, OnADeviceNothingAfterALineEndIsConsumed) {
  const struct {
    const char* keys;
    double value;
    int next;
  } cases[] = {
      {"7\r\n", 7, '\n'}, {"7\n\n", 7, '\n'}, {"7 \t\r\n", 7, '\n'},
      {"7 x", 7, 'x'},    {"7,8", 7, '8'},
  };
  for (const auto& c : cases) {
    FakeHostFiles host;
    ScriptedKeyboard keys(c.keys);
    FileTable files(host, DeviceSet{nullptr, &keys});
    files.openFile("I", 2, 128, "KYBD:", here);
    EXPECT_EQ(readNumberField(files, 2, here), c.value) << c.keys;
    // Reads one raw byte from the same input, so a byte consumed too many would show here as a
    // different one.
    EXPECT_EQ(files.inputRecord(2, here).readByte(here), c.next) << c.keys;
  }
}

TEST(NumberField, WriteNumberWritesTheNumberTextWithoutALineEnd) {
  FakeHostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, "out.dxf", here);
  writeNumber(files, 3, 2382077.186421631, here);
  writeNumber(files, 3, -0.5, here);
  // A positive number starts with a blank and a negative one with its minus, and each ends with
  // one blank. The single blank between the two numbers therefore belongs to the first.
  EXPECT_EQ(host.contents("out.dxf"), " 2382077.186421631 -.5 ");
  EXPECT_EQ(codeOf([&] { writeNumber(files, 3, std::nan(""), here); }), code::overflow);
  EXPECT_EQ(host.contents("out.dxf"), " 2382077.186421631 -.5 ") << "nothing written for a NaN";
  // Number 2 was never opened in this table; only 3 was.
  EXPECT_EQ(codeOf([&] { writeNumber(files, 2, 1.0, here); }), code::fileNotOpen);
}

TEST(NumberField, APendingArithmeticFailureIsRaisedAfterTheNumberIsWritten) {
  FakeHostFiles host;
  FileTable files(host);
  files.openFile("O", 3, 128, "out.dxf", here);
  clearArithmeticStatus();
  // Sets the status flag directly, standing for an earlier division by zero that nobody has tested
  // yet.
  std::feraiseexcept(FE_DIVBYZERO);
  EXPECT_EQ(codeOf([&] { writeNumber(files, 3, 1.5, here); }), code::divisionByZero);
  // The text is already in the file when the failure arrives, so a caller that repeats the call
  // would write the number twice.
  EXPECT_EQ(host.contents("out.dxf"), " 1.5 ");
  // Raising the failure also clears it, so the next check does not report it again.
  EXPECT_EQ(pendingArithmeticCode(), 0);
}

}  // namespace
}  // namespace gk::test
