// readLine and atEndOfFile over arbitrary bytes and block sizes.
//
// The first byte chooses a small block size and how often the end test is
// made between reads; the rest is the file. The lines are compared with a
// reference splitter written from the rules (a CR ends a line and the LFs
// after it are skipped, a CR right after a LF is data, a lone LF is data, the
// byte 26 ends the data, at most 255 bytes per read), and the same file is
// read with the interactive tool's 128-byte blocks and with one block larger
// than the file (as gkdxf-batch's 1 MiB blocks are for most drawings): every block size gives the
// same lines, flags and end answers, and the read after the last line fails with 62.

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
  // gkdxf-batch's 1 MiB blocks hold a whole drawing of this size at once.
  check(readAll(file, file.size() + 1 + control, endTestEvery) == interactive,
        "a block larger than the file reads the same");
  return 0;
}
