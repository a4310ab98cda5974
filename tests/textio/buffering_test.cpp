// Large input blocks and a large output buffer (the batch tool's choice) give
// the same bytes as 128-byte blocks written through.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host_files.hpp"
#include "textio/file_table.hpp"
#include "textio/native_host_files.hpp"
#include "textio/number_field.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// A small stream: lines copied back whole (pieces joined), and after a line
// " 10" two numbers read as fields and written back, around a middle line.
void copyDrawing(FileTable& files) {
  // A long line comes back from readLine in pieces: continues is set while more of it follows, so
  // the pieces are written side by side and the line end goes out only after the last one.
  while (!files.atEndOfFile(2, here)) {
    const FileTable::Line line = files.readLine(2, here);
    files.writeText(3, line.text, here);
    if (line.continues) continue;
    files.writeLineEnd(3, here);
    // The last piece of a long line could itself read " 10"; testing continuation keeps it from
    // being taken for the line that announces two number fields.
    if (line.continuation || line.text != " 10") continue;
    const double x = readNumberField(files, 2, here);
    // The middle line is kept in a string of its own, because file 2 is read once more before the
    // text is written.
    const std::string middle(files.readLine(2, here).text);
    const double y = readNumberField(files, 2, here);
    writeNumber(files, 3, x, here);
    files.writeLineEnd(3, here);
    files.writeText(3, middle, here);
    files.writeLineEnd(3, here);
    writeNumber(files, 3, y, here);
    files.writeLineEnd(3, here);
  }
  files.flush(here);
}

// One run of the copy under the given config, returned as the bytes of the output file. Each call
// overwrites in.dxf and out.dxf in the same directory, so results are compared as strings and not
// as files.
std::string copied(const TempDir& dir, std::string_view input, FileTableConfig config) {
  dir.write("in.dxf", input);
  NativeHostFiles host;
  FileTable files(host, {}, config);
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  files.openFile("O", 3, 128, dir.path("out.dxf"), here);
  copyDrawing(files);
  files.closeAll();
  return dir.read("out.dxf");
}

TEST(FileTableBuffering, LargeBlocksAndBufferGiveTheSameBytes) {
  // Each turn adds 35 bytes, so with its head and tail this text has 14033 bytes: about 110 blocks
  // of 128 bytes, but less than a single large block.
  std::string pairs = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  for (int i = 0; i < 400; ++i)
    pairs += " 10\r\n" + std::to_string(5400000 + i) + ".125 \r\n 20\r\n" +
             std::to_string(5000000 - i) + ".5\r\n";
  pairs += "0\r\nEOF\r\n";
  // Besides the regular pairs, the inputs hold text after a number, lines longer than one block,
  // bare CR and bare LF line ends, a last line without an end, and bytes behind a Ctrl-Z.
  const std::string inputs[] = {
      pairs,
      " 10\r\n1.5 x\r\n 20\r\n2,3\r\n" + std::string(700, 'L') + "\r\nshort\rend",
      "A\r\n\n\nB\rC\nD\n\r\r\n" + std::string(255, 'e') + "\r\n" +
          " 10\r\n7\n\r\n 20\r\n8\x1a"
          "gone",
  };
  const FileTableConfig large{std::size_t{1} << 20, std::size_t{1} << 20};
  // Blocks of 5 bytes put block boundaries inside fields: in the first input the number
  // 5400000.125 is cut after 54000 and again after 5400000.12. The output buffer of 3 bytes is
  // smaller than most of the texts written.
  const FileTableConfig odd{5, 3};
  TempDir dir;
  for (const std::string& input : inputs) {
    const std::string reference = copied(dir, input, FileTableConfig{});
    EXPECT_EQ(copied(dir, input, large), reference);
    EXPECT_EQ(copied(dir, input, odd), reference);
  }
  // Equal outputs could still all be wrong, so one is spelled out. The field 1.5 ends at the
  // blank, and the rest of its line, "x", becomes the middle line; the second field then takes "
  // 20", and "2,3" is copied as an ordinary line. The bare CR after "short" comes out as CR LF,
  // and "end" gains a line end.
  EXPECT_EQ(copied(dir, inputs[1], large), " 10\r\n 1.5 \r\nx\r\n 20 \r\n2,3\r\n" +
                                               std::string(700, 'L') + "\r\nshort\r\nend\r\n");
}

TEST(FileTableBuffering, ABufferedOutputWritesInFewRequests) {
  FakeHostFiles host;
  FileTable files(host, {}, FileTableConfig{128, 16});
  files.openFile("O", 3, 128, "out.dxf", here);
  host.requests.clear();
  for (int i = 0; i < 10; ++i) {
    files.writeText(3, "abc", here);
    files.writeLineEnd(3, here);
  }
  files.writeText(3, std::string(40, 'z'), here);  // larger than the buffer: straight through
  files.flush(here);
  // A line takes 5 bytes, so three lines fill 15 of the 16. The next "abc" would make 18, and the
  // 15 are written first. Ten lines give 15 + 15 + 15 with 5 left over, which must go out before
  // the 40 bytes that bypass the buffer, or the order of the text would change.
  EXPECT_EQ(host.requests,
            (std::vector<std::string>{"write 15", "write 15", "write 15", "write 5", "write 40"}));
  EXPECT_EQ(host.contents("out.dxf"), [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "abc\r\n";
    return s + std::string(40, 'z');
  }());
}

// The writes of a text, one writeText per line and a writeLineEnd after each,
// or the whole text held at once when holdWhole takes it.
struct Written {
  std::vector<std::string> requests;
  std::string contents;
  std::uint64_t column;
};

// With whole set, the text is offered to holdWhole in one piece; when that refuses, the same text
// goes out by single writes, so both settings must leave the same trace whatever the buffer size.
Written writeLines(const std::vector<std::string>& lines, std::size_t buffer, bool whole) {
  FakeHostFiles host;
  FileTable files(host, {}, FileTableConfig{128, buffer});
  files.openFile("O", 3, 128, "out.dxf", here);
  files.writeText(3, "head", here);  // the buffer does not start empty
  host.requests.clear();
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  text += "open";
  // The last argument is the offset at which the open last line starts, here that of "open", 4
  // bytes before the end. The column compared later depends on it; a text without a line end
  // passes npos.
  if (!whole || !files.holdWhole(3, text, text.size() - 4)) {
    for (const std::string& l : lines) {
      files.writeText(3, l, here);
      files.writeLineEnd(3, here);
    }
    files.writeText(3, "open", here);
  }
  const std::uint64_t column = files.find(3)->column();
  files.flush(here);
  return Written{host.requests, host.contents("out.dxf"), column};
}

TEST(FileTableBuffering, AWholeTextIsHeldExactlyWhenItsWritesWouldOnlyBeHeld) {
  const std::vector<std::string> lines = {"abc", "", std::string(20, 'x'), "de"};
  // head 4 + 3+2 + 0+2 + 20+2 + 2+2 + open 4 = 41 bytes.
  for (const std::size_t buffer : {std::size_t{1}, std::size_t{16}, std::size_t{40},
                                   std::size_t{41}, std::size_t{42}, std::size_t{4096}}) {
    SCOPED_TRACE("buffer " + std::to_string(buffer));
    const Written byWrites = writeLines(lines, buffer, false);
    const Written held = writeLines(lines, buffer, true);
    EXPECT_EQ(held.requests, byWrites.requests) << "the host sees other writes";
    EXPECT_EQ(held.contents, byWrites.contents);
    EXPECT_EQ(held.column, byWrites.column);
  }
}

TEST(FileTableBuffering, TheRoomLeftIsWhatTheBufferHoldsBelowItsCapacity) {
  FakeHostFiles host;
  FileTable files(host, {}, FileTableConfig{128, 10});
  files.openFile("O", 3, 128, "out.dxf", here);
  files.openFile("I", 2, 128, "NULL:", here);
  // The room stops one byte short of the capacity: 10 - 1 = 9 when empty, and 10 - 1 - 6 = 3 after
  // the six digits below.
  EXPECT_EQ(files.heldRoom(3), 9u);
  EXPECT_EQ(files.heldRoom(2), 0u) << "a device holds nothing";
  EXPECT_EQ(files.heldRoom(4), 0u) << "nothing is open under 4";
  // Even an empty text is refused when no file is open under the number.
  EXPECT_FALSE(files.holdWhole(4, "", std::string_view::npos));
  files.writeText(3, "123456", here);
  EXPECT_EQ(files.heldRoom(3), 3u);
  EXPECT_FALSE(files.holdWhole(3, "abcd", std::string_view::npos));
  EXPECT_TRUE(files.holdWhole(3, "abc", std::string_view::npos));
  EXPECT_EQ(files.heldRoom(3), 0u);
  files.writeText(3, "z", here);  // fills the buffer exactly: still held
  EXPECT_EQ(files.heldRoom(3), 0u) << "a full buffer has no room";
  EXPECT_FALSE(files.holdWhole(3, "q", std::string_view::npos));
  EXPECT_TRUE(host.requests.back().starts_with("create")) << "nothing was written yet";
  files.flush(here);
  EXPECT_EQ(host.contents("out.dxf"), "123456abcz");

  FakeHostFiles through;
  FileTable unbuffered(through);
  unbuffered.openFile("O", 3, 128, "out.dxf", here);
  EXPECT_EQ(unbuffered.heldRoom(3), 0u);
  // A refusal must leave the output untouched, since the caller then writes the same text itself.
  EXPECT_FALSE(unbuffered.holdWhole(3, "x", std::string_view::npos));
  EXPECT_EQ(through.contents("out.dxf"), "");
}

}  // namespace
}  // namespace gk::test
