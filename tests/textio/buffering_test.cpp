// Large input blocks and a large output buffer (the batch tool's choice) give
// the same bytes as 128-byte blocks written through.

#include <gtest/gtest.h>

#include <string>

#include "fake_host_files.hpp"
#include "textio/file_table.hpp"
#include "textio/number_field.hpp"
#include "textio/native_host_files.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// A small stream: lines copied back whole (pieces joined), and after a line
// " 10" two numbers read as fields and written back, around a middle line.
void copyDrawing(FileTable& files) {
  while (!files.atEndOfFile(2, here)) {
    const FileTable::Line line = files.readLine(2, here);
    files.writeText(3, line.text, here);
    if (line.continues) continue;
    files.writeLineEnd(3, here);
    if (line.continuation || line.text != " 10") continue;
    const double x = readNumberField(files, 2, here);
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
  std::string pairs = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  for (int i = 0; i < 400; ++i)
    pairs += " 10\r\n" + std::to_string(5400000 + i) + ".125 \r\n 20\r\n" +
             std::to_string(5000000 - i) + ".5\r\n";
  pairs += "0\r\nEOF\r\n";
  const std::string inputs[] = {
      pairs,
      " 10\r\n1.5 x\r\n 20\r\n2,3\r\n" + std::string(700, 'L') + "\r\nshort\rend",
      "A\r\n\n\nB\rC\nD\n\r\r\n" + std::string(255, 'e') + "\r\n" +
          " 10\r\n7\n\r\n 20\r\n8\x1a"
          "gone",
  };
  const FileTableConfig large{std::size_t{1} << 20, std::size_t{1} << 20};
  const FileTableConfig odd{5, 3};
  TempDir dir;
  for (const std::string& input : inputs) {
    const std::string reference = copied(dir, input, FileTableConfig{});
    EXPECT_EQ(copied(dir, input, large), reference);
    EXPECT_EQ(copied(dir, input, odd), reference);
  }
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
  EXPECT_EQ(host.requests,
            (std::vector<std::string>{"write 15", "write 15", "write 15", "write 5", "write 40"}));
  EXPECT_EQ(host.contents("out.dxf"), [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "abc\r\n";
    return s + std::string(40, 'z');
  }());
}

}  // namespace
}  // namespace gk::test
