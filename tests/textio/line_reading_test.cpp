// Line reading from real files: line ends, the end-of-data mark, the 255-byte
// limit and its piece flags, each with several block sizes (the results must
// not depend on them).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/file_table.hpp"
#include "textio/native_host_files.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

constexpr std::size_t blockSizes[] = {128, 1, 7, 1 << 16};

struct Piece {
  std::string text;
  bool continues = false;
  bool continuation = false;
  friend bool operator==(const Piece&, const Piece&) = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
  os << '"';
  for (char c : p.text) {
    if (c == '\r')
      os << "<CR>";
    else if (c == '\n')
      os << "<LF>";
    else
      os << c;
  }
  return os << '"' << (p.continues ? " continues" : "") << (p.continuation ? " continuation" : "");
}

// Reads every piece while the end test is false, then checks the end state:
// the end test stays true and every further read fails 62.
std::vector<Piece> readAll(const TempDir& dir, std::string_view bytes, std::size_t block) {
  dir.write("in.dxf", bytes);
  NativeHostFiles host;
  FileTable files(host, {}, FileTableConfig{block, 1});
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  std::vector<Piece> pieces;
  while (!files.atEndOfFile(2, here)) {
    const FileTable::Line line = files.readLine(2, here);
    pieces.push_back({std::string(line.text), line.continues, line.continuation});
    if (pieces.size() > 100) break;
  }
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(codeOf([&] { files.readLine(2, here); }), code::inputPastEnd);
    EXPECT_TRUE(files.atEndOfFile(2, here));
  }
  return pieces;
}

std::vector<Piece> whole(std::initializer_list<std::string> lines) {
  std::vector<Piece> pieces;
  for (const auto& l : lines) pieces.push_back({l});
  return pieces;
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<Piece> pieces;
};

TEST(FileTableLines, LineEndsAndTheEndOfDataMark) {
  const std::string x126(126, 'x'), x127(127, 'x');
  std::string ab32;
  for (int i = 0; i < 32; ++i) ab32 += "ab\r\n";
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"last line without a line end", "A\r\nlast", whole({"A", "last"})},
      {"Ctrl-Z in the middle ends the data",
       std::string("A\r\nB\x1a"
                   "C\r\nD\r\n"),
       whole({"A", "B"})},
      {"Ctrl-Z first",
       std::string("\x1a"
                   "A\r\n"),
       {}},
      {"CR LF LF LF is one line end", "A\r\n\n\nB", whole({"A", "B"})},
      {"CR LF CR LF gives an empty line", "A\r\n\r\nB", whole({"A", "", "B"})},
      {"a lone CR ends a line", "A\rB\r", whole({"A", "B"})},
      {"a lone LF is data", "A\nB\r\n", whole({"A\nB"})},
      {"LF CR is data", "A\n\rB\r\n", whole({"A\n\rB"})},
      {"leading line end", "\r\nA", whole({"", "A"})},
      {"128 bytes ending in CR LF", x126 + "\r\n", whole({x126})},
      {"32 lines filling one block", ab32, std::vector<Piece>(32, Piece{"ab"})},
      {"CR ends one block, LF starts the next", x127 + "\r\nB", whole({x127, "B"})},
      {"LF ends one block, CR starts the next", x127 + "\n\rB\r\n", whole({x127 + "\n\rB"})},
  };
  TempDir dir;
  for (const LineCase& c : cases)
    for (std::size_t block : blockSizes)
      EXPECT_EQ(readAll(dir, c.bytes, block), c.pieces) << c.what << ", block " << block;
}

TEST(FileTableLines, LongLinesComeInFlaggedPieces) {
  const std::string a255(255, 'a'), b45(45, 'b'), c90(90, 'c');
  const LineCase cases[] = {
      {"300 bytes", a255 + b45 + "\r\nB", {{a255, true, false}, {b45, false, true}, {"B"}}},
      {"exactly 255 bytes", a255 + "\r\nB", {{a255, true, false}, {"", false, true}, {"B"}}},
      {"255 bytes at the end without a line end", a255, {{a255}}},
      {"256 bytes at the end without a line end",
       a255 + "z",
       {{a255, true, false}, {"z", false, true}}},
      {"600 bytes",
       a255 + a255 + c90 + "\r\n",
       {{a255, true, false}, {a255, true, true}, {c90, false, true}}},
      {"255 bytes then Ctrl-Z",
       a255 + "\x1a"
              "more",
       {{a255}}},
      // With 128-byte blocks the Ctrl-Z starts the third block, right after
      // the cut has used the second one up.
      {"Ctrl-Z after a cut that used up the buffer",
       "\r" + a255 +
           "\x1a"
           "tail",
       {{""}, {a255}}},
  };
  TempDir dir;
  for (const LineCase& c : cases)
    for (std::size_t block : blockSizes)
      EXPECT_EQ(readAll(dir, c.bytes, block), c.pieces) << c.what << ", block " << block;
}

TEST(FileTableLines, AFieldReadAfterACutLineEndsTheContinuation) {
  // Only the read right after the cut continues the piece.
  TempDir dir;
  dir.write("in.dxf", std::string(260, '7') + "\r\nnext\r\n");
  NativeHostFiles host;
  FileTable files(host);
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  EXPECT_TRUE(files.readLine(2, here).continues);
  FileRecord& r = files.inputRecord(2, here);
  EXPECT_EQ(r.readByte(here), '7');
  r.unreadByte();
  EXPECT_TRUE(files.readLine(2, here).continuation) << "a byte stepped back is not consumed";
  const FileTable::Line next = files.readLine(2, here);
  EXPECT_EQ(next.text, "next");
  EXPECT_FALSE(next.continuation);
}

TEST(FileTableLines, ProgressCountsDeliveredBytesAgainstTheSizeAtOpen) {
  TempDir dir;
  dir.write("in.dxf", std::string(300, 'p') +
                          "\r\nq\x1a"
                          "tail");
  NativeHostFiles host;
  FileTable files(host);
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  const FileRecord* r = files.find(2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size(), 308u);
  EXPECT_EQ(r->bytesConsumed(), 0u);
  EXPECT_EQ(r->position(), 128u) << "the first block is read at open";
  files.readLine(2, here);
  EXPECT_EQ(r->bytesConsumed(), 255u);
  files.readLine(2, here);
  EXPECT_EQ(r->bytesConsumed(), 302u);
  files.readLine(2, here);
  EXPECT_EQ(r->bytesConsumed(), 303u) << "the mark is never consumed";
  EXPECT_TRUE(files.atEndOfFile(2, here));
}

}  // namespace
}  // namespace gk::test
