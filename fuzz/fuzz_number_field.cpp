// readNumberField over arbitrary bytes, mixed with line reads as the stream
// mixes them (field, line, field).
//
// The first byte chooses a small block size, the second the order of field and
// line reads (its bits, repeated); the rest is the file. Each read is compared
// with a reference reader written from the rules (blanks skipped, the field
// ends at a comma, blank, CR, LF, the end or 255 bytes, and what follows is
// consumed by the way it ended), whose field text goes through parseNumber and
// a store to double. The same reads are made with 128-byte blocks, the small
// block and one block larger than the file: all give the same values (bit for
// bit), the same lines and the same failure (62 at the end, 6 for a value
// beyond the double range).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory_host.hpp"
#include "numeric/extended.hpp"
#include "reference_reader.hpp"
#include "textio/file_table.hpp"
#include "textio/number_field.hpp"

namespace {

using namespace gk;
using gk::fuzz::bitsOf;
using gk::fuzz::check;

struct Step {
  bool line;
  std::string text;        // a line's bytes
  std::uint64_t bits = 0;  // a field's double
  std::uint16_t code = 0;  // the failure, 0 when none
  bool operator==(const Step&) const = default;
};

std::vector<Step> readAll(const std::string& file, std::size_t block, std::uint8_t pattern) {
  fuzz::MemoryHost host;
  host.put("in.dxf", file);
  std::vector<Step> steps;
  {
    FileTable files(host, {}, FileTableConfig{block, 1});
    files.openFile("I", 2, 128, "in.dxf", 1);
    for (std::size_t n = 0;; ++n) {
      check(n <= file.size() + 1, "every read consumes a byte");
      const bool line = (pattern >> (n % 8)) & 1u;
      Step s{line, {}};
      clearArithmeticStatus();
      try {
        if (line)
          s.text = std::string(files.readLine(2, 3).text);
        else
          s.bits = bitsOf(readNumberField(files, 2, 4));
      } catch (const RuntimeError& e) {
        check(e.location() == (line ? 3u : 4u), "a read fails with its own location");
        s.code = e.code();
      }
      steps.push_back(s);
      if (s.code != 0) break;
    }
  }
  check(host.openHandles() == 0, "every file is closed");
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const std::uint8_t pattern = in.byte();
  const std::string file = in.rest();

  const std::vector<Step> got = readAll(file, 128, pattern);
  fuzz::ReferenceReader ref(file);
  for (std::size_t n = 0; n < got.size(); ++n) {
    const bool line = (pattern >> (n % 8)) & 1u;
    clearArithmeticStatus();
    if (line) {
      const fuzz::ReferenceReader::Line want = ref.line();
      check(got[n].code == want.code, "a line read fails as the rules say");
      check(got[n].text == want.text, "a line after fields holds the bytes the rules give");
    } else {
      const fuzz::ReferenceReader::Field want = ref.field(7);
      check(got[n].code == want.code, "a field read fails as the rules say");
      check(want.code != 0 || got[n].bits == bitsOf(want.value),
            "a field reads the value of its text");
    }
  }
  check(got.back().code == code::inputPastEnd || got.back().code == code::overflow,
        "reading ends with 62 or 6");
  check(readAll(file, fuzz::chosenBlockSize(control), pattern) == got,
        "a small block size reads the same");
  check(readAll(file, file.size() + 1 + control, pattern) == got,
        "a block larger than the file reads the same");
  return 0;
}
