// readLine and atEndOfFile over arbitrary bytes and block sizes.
//
// The first byte chooses a small block size and how often the end test is
// made between reads; the rest is the file. The lines are compared with a
// reference splitter written from the rules (a CR ends a line and the LFs
// after it are skipped, a CR right after a LF is data, a lone LF is data, the
// byte 26 ends the data, at most 255 bytes per read), and the same file is
// read with the interactive tool's 128-byte blocks and with one block larger
// than the file (as gkdxf-batch's 1 MiB blocks are for most drawings): every block size gives the
// same lines, flags and end answers, and the read after the last line fails with 62. The
// stream's block scan (PlainLines, in runs and line by line, with readLine for the other
// lines) reads the same lines without asking the host for a byte.

#include <cstdint>
#include <string>
#include <vector>

#include "memory_host.hpp"
#include "textio/file_table.hpp"

namespace {

using namespace gk;
using gk::fuzz::check;

struct Piece {
  std::string text;
  bool continues;
  bool continuation;
  bool endBefore;  // atEndOfFile before this read (when asked)
  bool operator==(const Piece&) const = default;
};

struct Reading {
  std::vector<Piece> pieces;
  std::uint16_t finalCode = 0;  // the code of the read after the last line
  bool operator==(const Reading&) const = default;
};

constexpr char cr = 13;
constexpr char lf = 10;

// The lines the rules give for the data before the first byte 26.
std::vector<Piece> referenceLines(const std::string& file) {
  const std::string data = file.substr(0, file.find(char(26)));
  std::vector<Piece> out;
  std::size_t i = 0;
  bool previousCut = false;
  while (i < data.size()) {
    std::string line;
    bool endedAtCr = false;
    while (i < data.size() && line.size() < maxLineLength) {
      const char c = data[i];
      if (c == cr && (line.empty() || line.back() != lf)) {
        endedAtCr = true;
        ++i;
        while (i < data.size() && data[i] == lf) ++i;
        break;
      }
      line += c;
      ++i;
    }
    const bool cut = !endedAtCr && line.size() == maxLineLength && i < data.size();
    out.push_back(Piece{line, cut, previousCut, false});
    previousCut = cut;
  }
  return out;
}

Reading readAll(const std::string& file, std::size_t block, unsigned endTestEvery) {
  fuzz::MemoryHost host;
  host.put("in.dxf", file);
  Reading r;
  {
    FileTable files(host, {}, FileTableConfig{block, 1});
    files.openFile("I", 2, 128, "in.dxf", 1);
    for (std::size_t n = 0;; ++n) {
      check(n <= file.size() + 1, "every read consumes a byte");
      bool endBefore = false;
      if (endTestEvery != 0 && n % endTestEvery == 0) {
        endBefore = files.atEndOfFile(2, 2);
        check(files.atEndOfFile(2, 2) == endBefore, "the end test does not change the answer");
      }
      try {
        const FileTable::Line line = files.readLine(2, 3);
        check(line.text.size() <= maxLineLength, "a read returns at most 255 bytes");
        check(!endBefore, "no line is read after the end test said the end");
        r.pieces.push_back(
            Piece{std::string(line.text), line.continues, line.continuation, endBefore});
      } catch (const RuntimeError& e) {
        check(e.location() == 3, "a read fails with its own location");
        r.finalCode = e.code();
        check(endTestEvery == 0 || n % endTestEvery != 0 || endBefore,
              "the end test says the end before the read that fails");
        break;
      }
    }
    check(files.atEndOfFile(2, 4), "after the failed read the input is at its end");
  }
  check(host.openHandles() == 0, "every file is closed");
  return r;
}

// The same file read as the stream reads it: the plain lines ahead taken by
// PlainLines, in runs (all of one, or its first lines) and one by one, and
// every other line by readLine. The lines are those readAll gives (the end
// test is made before each readLine only).
std::vector<Piece> readByBlockScan(const std::string& file, std::size_t block,
                                   std::uint8_t control) {
  fuzz::MemoryHost host;
  host.put("in.dxf", file);
  std::vector<Piece> pieces;
  FileTable files(host, {}, FileTableConfig{block, 1});
  files.openFile("I", 2, 128, "in.dxf", 1);
  FileRecord& r = files.inputRecord(2, 1);
  unsigned pick = control;
  while (!files.atEndOfFile(2, 2)) {
    check(pieces.size() <= file.size() + 1, "every read consumes a byte");
    const std::uint64_t position = r.position();
    PlainLines lines(r);
    for (;;) {
      pick = pick * 1103515245u + 12345u;
      PlainLines::Run run;
      if ((pick >> 16) & 1 && lines.peekRun(run)) {
        check(run.lines > 0 && run.size <= 64, "a run holds lines of the 64 bytes ahead");
        std::uint64_t starts = run.starts;
        const unsigned take = 1 + (pick >> 17) % run.lines;
        std::size_t bytes = run.size;
        for (unsigned k = 0; k < run.lines; ++k) {
          const auto at = static_cast<std::size_t>(__builtin_ctzll(starts));
          starts &= starts - 1;
          if (k == take) {
            bytes = at;
            break;
          }
          const std::size_t next =
              starts ? static_cast<std::size_t>(__builtin_ctzll(starts)) : run.size;
          check(next >= at + 2 && run.text[next - 2] == '\r' && run.text[next - 1] == '\n',
                "each line of a run ends in CR LF");
          pieces.push_back(Piece{std::string(run.text + at, next - at - 2), false, false, false});
        }
        lines.skip(bytes);
        lines.commit();
        continue;
      }
      std::string_view text;
      if (!lines.next(text)) break;
      pieces.push_back(Piece{std::string(text), false, false, false});
      lines.commit();
    }
    check(r.position() == position, "the block scan asks the host for nothing");
    if (files.atEndOfFile(2, 2)) break;
    const FileTable::Line line = files.readLine(2, 3);
    pieces.push_back(Piece{std::string(line.text), line.continues, line.continuation, false});
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const std::string file = in.rest();
  const std::size_t small = fuzz::chosenBlockSize(control);
  const unsigned endTestEvery = control >> 6;  // 0 (never), 1, 2 or 3

  const Reading reference{referenceLines(file), code::inputPastEnd};
  const Reading interactive = readAll(file, 128, endTestEvery);
  check(interactive.finalCode == code::inputPastEnd, "the read after the last line fails with 62");
  check(interactive.pieces.size() == reference.pieces.size(), "as many lines as the rules give");
  for (std::size_t k = 0; k < reference.pieces.size(); ++k) {
    const Piece& got = interactive.pieces[k];
    const Piece& want = reference.pieces[k];
    check(got.text == want.text, "each line holds the bytes the rules give");
    check(got.continues == want.continues, "a cut line is flagged as going on");
    check(got.continuation == want.continuation, "the rest of a cut line is flagged");
  }
  check(readAll(file, small, endTestEvery) == interactive, "a small block size reads the same");
  std::vector<Piece> lines = interactive.pieces;
  for (Piece& p : lines) p.endBefore = false;
  for (const std::size_t block : {std::size_t{128}, small, file.size() + 1 + control})
    check(readByBlockScan(file, block, control) == lines,
          "the block scan and readLine read the lines readLine reads");
  // gkdxf-batch's 1 MiB blocks hold a whole drawing of this size at once.
  check(readAll(file, file.size() + 1 + control, endTestEvery) == interactive,
        "a block larger than the file reads the same");
  return 0;
}
