// Line reading from real files: line ends, the end-of-data mark, the 255-byte
// limit and its piece flags, each with several block sizes (the results must
// not depend on them).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "textio/file_table.hpp"
#include "textio/native_host_files.hpp"
#include "textio_support.hpp"

namespace gk::test {
namespace {

// Writes chosen bytes to a file, reads them back through a FileTable and compares the pieces and
// their flags with what is expected. The tables run each case through readAll once per size listed
// here, so that line ends, marks and cuts fall on block borders as well as inside blocks. Later
// tests go below readLine: to the record's byte reads and counters, to the PlainLines scan, which
// is mixed with readLine and compared against readLine alone, and to the CR count of
// scan::prefixWithCrs. Random data come from fixed seeds.
constexpr std::size_t blockSizes[] = {128, 1, 7, 1 << 16};

// One result of readLine with its text copied, so that it can be kept while reading goes on. Both
// flags default to false, so {"B"} in a table stands for a whole line; the comparison covers the
// flags too.
struct Piece {
  std::string text;
  bool continues = false;
  bool continuation = false;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// Lets a failed comparison print the pieces with CR and LF made visible.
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
    // Ends the loop if the end test never turns true; no table expects more than 32 pieces, so the
    // comparison then fails instead of the test hanging.
    if (pieces.size() > 100) break;
  }
  // Twice, because a read that fails at the end must not change the state the next call sees.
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
  // The lengths place the line end on the border of a 128-byte block: 126 + CR LF fills it
  // exactly, while 127 + CR fills it and leaves the LF to the next block. The 32 lines of 4 bytes
  // below also make 128.
  const std::string x126(126, 'x'), x127(127, 'x');
  std::string ab32;
  for (int i = 0; i < 32; ++i) ab32 += "ab\r\n";
  // A CR ends the line and takes the LFs right after it along, while an LF without a CR before it
  // is data, and so is a CR right after such an LF. The literals are split after \x1a because a
  // following "A" or "C" would be read as another hex digit.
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
  // The cut comes after 255 bytes, before the line end is looked at, so a line of exactly 255
  // bytes is followed by an empty continuation. If the data end there, by the file's end or by
  // Ctrl-Z, nothing follows and the piece is not flagged. 600 bytes give 255 + 255 + 90, the
  // middle piece with both flags.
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
  // The cut leaves 260 - 255 = 5 sevens for the continuation.
  dir.write("in.dxf", std::string(260, '7') + "\r\nnext\r\n");
  NativeHostFiles host;
  FileTable files(host);
  files.openFile("I", 2, 128, dir.path("in.dxf"), here);
  EXPECT_TRUE(files.readLine(2, here).continues);
  FileRecord& r = files.inputRecord(2, here);
  EXPECT_EQ(r.readByte(here), '7');
  // Stepping back restores the place right after the cut, so the next readLine still counts as the
  // read that follows it.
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
  // 300 + 2 for CR LF + 1 for "q" + 1 for the mark + 4 for "tail". The size includes what lies
  // behind the mark, so progress stops at 303 of 308 here.
  EXPECT_EQ(r->size(), 308u);
  EXPECT_EQ(r->bytesConsumed(), 0u);
  // position() counts the bytes fetched from the host, bytesConsumed() those handed to the caller,
  // so the first runs ahead by what is still buffered.
  EXPECT_EQ(r->position(), 128u) << "the first block is read at open";
  files.readLine(2, here);
  EXPECT_EQ(r->bytesConsumed(), 255u);
  files.readLine(2, here);
  // The second piece has 45 bytes and its line end 2: 255 + 47 = 302.
  EXPECT_EQ(r->bytesConsumed(), 302u);
  files.readLine(2, here);
  EXPECT_EQ(r->bytesConsumed(), 303u) << "the mark is never consumed";
  EXPECT_TRUE(files.atEndOfFile(2, here));
}

// Lines of every kind the rules meet, around the plain ones (at most 254
// bytes without CR or LF, ended by CR LF alone): lone CRs, CR LF LF, LFs and
// LF CR inside, 254 to 256 bytes, and sometimes a Ctrl-Z at the end.
std::string mixedLines(std::mt19937& random, int lines) {
  // Gives a number from 0 to n - 1; the arguments below must match the lengths of the two arrays.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const int lengths[] = {0, 1, 3, 8, 15, 16, 17, 63, 64, 65, 253, 254, 255, 256, 300};
  std::string bytes;
  for (int k = 0; k < lines; ++k) {
    std::string text(static_cast<std::size_t>(lengths[pick(15)]),
                     static_cast<char>('a' + pick(26)));
    if (!text.empty() && pick(8) == 0)
      text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] = '\n';
    if (pick(20) == 0) text += "\n\r";
    // Four of the seven entries are the plain CR LF, so most picks end a line that way. The lone
    // LF ends nothing: the text of the next round joins the same line, which also makes longer
    // lines than `lengths` lists.
    static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\r\n\n", "\n"};
    bytes += text + ends[pick(7)];
  }
  if (pick(3) == 0)
    bytes +=
        "\x1a"
        "after the mark\r\n";
  return bytes;
}

TEST(FileTableLines, TheBlockScanReadsPlainLinesAsReadLineDoes) {
  std::mt19937 random(4242);
  TempDir dir;
  NativeHostFiles host;
  for (int round = 0; round < 30; ++round) {
    const std::string bytes = mixedLines(random, 400);
    dir.write("in.dxf", bytes);
    for (const std::size_t block :
         {std::size_t{128}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 16}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(block));
      // What readLine alone delivers; the mixed reading below must give the same pieces in the
      // same order. The inner scope closes this table before the second one opens the file.
      std::vector<Piece> reference;
      {
        FileTable files(host, {}, FileTableConfig{block, 1});
        files.openFile("I", 2, 128, dir.path("in.dxf"), here);
        while (!files.atEndOfFile(2, here)) {
          const FileTable::Line line = files.readLine(2, here);
          reference.push_back({std::string(line.text), line.continues, line.continuation});
        }
      }
      FileTable files(host, {}, FileTableConfig{block, 1});
      files.openFile("I", 2, 128, dir.path("in.dxf"), here);
      FileRecord& r = files.inputRecord(2, here);
      std::vector<Piece> pieces;
      std::size_t scanned = 0;
      // The bound on the pieces stops a scan that delivers too many; the comparison at the end
      // then fails.
      while (!files.atEndOfFile(2, here) && pieces.size() <= reference.size()) {
        // The scan may use only what is already buffered, so this must be unchanged after it; only
        // the end test and readLine fetch blocks.
        const std::uint64_t position = r.position();
        {
          // A few lines, and now and then one more looked at but not
          // committed: the read below reads that one again.
          PlainLines lines(r);
          std::string_view text;
          // From 0 to 5 steps; with 0 the round goes nearly straight to readLine, so the two ways
          // of reading alternate irregularly.
          for (int budget = static_cast<int>(random() % 6); budget > 0; --budget) {
            // Lines a run at a time (all of it, or its first lines), or one by one.
            PlainLines::Run run;
            // A run is a stretch of whole plain lines in at most 64 bytes, with one bit in
            // `starts` for the first byte of each line.
            if (random() % 2 && lines.peekRun(run)) {
              ASSERT_GT(run.lines, 0u);
              ASSERT_LE(run.size, 64u);
              // One bit per line also means that the bit search below never gets 0, for which its
              // result is undefined.
              ASSERT_EQ(static_cast<unsigned>(__builtin_popcountll(run.starts)), run.lines);
              std::uint64_t starts = run.starts;
              // Takes 1 to all lines of the run. If it takes all, `k` never reaches `take` and
              // `bytes` stays the full size of the run.
              unsigned take = 1 + static_cast<unsigned>(random() % run.lines);
              std::size_t bytes = run.size;
              for (unsigned k = 0; k < run.lines; ++k) {
                const std::size_t at = static_cast<std::size_t>(__builtin_ctzll(starts));
                starts &= starts - 1;
                // A line reaches to the next start, or to the end of the run for the last one,
                // less 2 for CR LF. With "ab\r\ncd\r\n" the starts are 0 and 4 and the size is 8:
                // 4 - 0 - 2 = 2 gives "ab", 8 - 4 - 2 = 2 gives "cd".
                const std::size_t next =
                    starts ? static_cast<std::size_t>(__builtin_ctzll(starts)) : run.size;
                if (k == take) {
                  bytes = at;
                  break;
                }
                pieces.push_back({std::string(run.text + at, next - at - 2)});
                ++scanned;
              }
              // Looking at a run moves nothing; the skip passes the lines taken, and the commit
              // makes the record count them as consumed.
              lines.skip(bytes);
              lines.commit();
              continue;
            }
            // No whole plain line comes next in the buffer; the readLine below takes over,
            // whatever the line holds.
            if (!lines.next(text)) break;
            pieces.push_back({std::string(text)});
            ++scanned;
            lines.commit();
          }
          if (random() % 2) lines.next(text);
        }
        EXPECT_EQ(r.position(), position) << "the scan asked the host for a block";
        // The scan may have taken the last line, and a readLine after that would fail with 62.
        if (files.atEndOfFile(2, here)) break;
        const FileTable::Line line = files.readLine(2, here);
        pieces.push_back({std::string(line.text), line.continues, line.continuation});
      }
      EXPECT_EQ(pieces, reference);
      // Without a mark, find gives npos and substr takes all the bytes; with one, reading must
      // stop just before it.
      EXPECT_EQ(r.bytesConsumed(), bytes.substr(0, bytes.find('\x1a')).size());
      // Small blocks hold few whole lines; a large one holds all of them.
      if (block == std::size_t{1} << 16) {
        EXPECT_GT(scanned, reference.size() / 8) << "the scan read too few lines";
      } else if (block >= 64) {
        EXPECT_GT(scanned, 0u) << "the scan read no line";
      }
    }
  }
}

TEST(FileTableLines, ACrPrefixHoldsAtMostTheCrsAskedFor) {
  // Dense and sparse CRs, lengths around the steps and the 255-round sums.
  std::mt19937 random(4242);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = random() % 20000;
    const unsigned density = 1 + random() % 64;
    // The slack behind the data is filled with CRs, so counting past `n` would show up as a wrong
    // sum.
    std::string bytes(n + inputBufferSlack, '\r');  // the slack is never counted
    for (std::size_t i = 0; i < n; ++i)
      bytes[i] = random() % density == 0 ? '\r' : static_cast<char>('a' + random() % 20);
    auto crsIn = [&](std::size_t to) {
      return static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + to, '\r'));
    };
    const std::size_t all = crsIn(n);
    // From a limit that allows no CR at all to one that no data can exceed; for `all` and `all +
    // 1` the prefix has to be the whole input.
    for (const std::size_t limit : {std::size_t{0}, all / 3, all - all / 5, all, all + 1}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", limit " + std::to_string(limit));
      const scan::CrPrefix p = scan::prefixWithCrs(bytes.data(), n, limit);
      ASSERT_LE(p.bytes, n);
      // The prefix grows in steps of 4096 bytes: for 10000 bytes it can end at 0, 4096, 8192 or
      // 10000. With limit 0 and a CR among the first 4096 bytes it is empty.
      EXPECT_TRUE(p.bytes % 4096 == 0 || p.bytes == n);
      EXPECT_EQ(p.crs, crsIn(p.bytes));
      EXPECT_LE(p.crs, limit);
      // The next step would hold too many.
      if (p.bytes < n) {
        // Without this check a prefix that is always empty would pass.
        EXPECT_GT(crsIn(std::min(n, p.bytes + 4096)), limit);
      }
    }
  }
}

}  // namespace
}  // namespace gk::test
