// The seams of a coordinate section: where the scan is found to read a line
// whatever it read before, and a drawing cut there converts as a whole.

#include "driver/dxf_seams.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/batch.hpp"
#include "stream_cases.hpp"
#include "textio/fake_host_files.hpp"

namespace gk {
namespace {

TEST(DxfSeams, ASeamIsALineStartThatEveryKindOfReadComesTo) {
  const std::string x300(300, 'x');
  struct Case {
    const char* what;
    std::string data;
    std::size_t from;
    std::size_t seam;
  };
  const Case cases[] = {
      // From "B": read as a line, an easting, a middle line or a northing, the
      // scan reads "E" as a line in every case.
      {"plain lines", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK\r\n", 3, 12},
      // The pair begun before: its lines are not a seam, the line after it is.
      {"inside a pair", " 10\r\n1\r\n 20\r\n2\r\n  0\r\nX\r\n  0\r\nY\r\n  0\r\nZ\r\n", 5, 16},
      // A comma ends a field inside its line: as a line, "1,2" is followed by
      // " 11" read as a pair code; as an easting, " 11" is the northing; the
      // four meet only after the pair.
      {"a comma shifts the reads",
       " 10\r\n1,2\r\n 11\r\n3\r\n  0\r\nX\r\n  0\r\nY\r\n  0\r\nZ\r\n  0\r\nW\r\n", 5, 26},
      {"after a line longer than 255 bytes", x300 + "\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\n", 0,
       x300.size() + 11},
      // A CR after a LF is data, and a LF after a line end is skipped with it:
      // neither ends a read for certain.
      {"LF CR and CR LF LF are no starts", "A\n\r\nB\r\n\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\n", 0,
       20},
      {"no CR at all", "A\nB\nC\nD\nE\nF\nG\n", 0, seams::none},
      {"the data ends first", "A\r\nB\r\nC\r\n", 3, seams::none},
  };
  for (const Case& c : cases) EXPECT_EQ(seams::find(c.data, true, c.from), c.seam) << c.what;
}

struct Result {
  std::optional<RuntimeError> failure;
  std::string output;
};

Result convert(const std::string& input) {
  static const BesselSetup setup = makeBesselEllipsoid();
  test::FakeHostFiles host;
  host.addFile("in.dxf", input);
  NoClock clock;
  const ConversionOutcome outcome = convertDrawing(host, DeviceSet{}, setup, "in.dxf", "out.dxf",
                                                   clock, BatchBuffers{}, nullptr, ParallelPlan{});
  return Result{outcome.failure, host.exists("out.dxf") ? host.contents("out.dxf") : ""};
}

std::string describe(const std::optional<RuntimeError>& f) {
  if (!f) return "converted";
  return "error " + std::to_string(f->code()) + " at " + std::to_string(f->location());
}

// Lines of a coordinate section with every kind of line end and field.
std::string randomSection(std::mt19937& random, int lines) {
  static const char* const texts[] = {" 10",     " 11",     " 20",   "  0",    "LINE",
                                      "5500000", "6500000", "0",     "1,2",    "1 2",
                                      " 3",      "",        "5e400", "1 , 2 ", "5500000,"};
  static const char* const ends[] = {"\r\n", "\r\n", "\r\n",   "\r\n", "\r\n",  "\r\n",
                                     "\r",   "\n",   "\r\n\n", "\n\r", "\r\r\n"};
  std::string s;
  for (int i = 0; i < lines; ++i) {
    if (random() % 40 == 0)
      s += std::string(200 + random() % 120, 'x');
    else
      s += texts[random() % std::size(texts)];
    s += ends[random() % std::size(ends)];
  }
  return s;
}

// The output with every number the conversion wrote as "#": the part after a
// seam starts without the meridian the part before remembered, so a pair of
// another zone converts differently there; the lines must be the same.
std::string withoutNumbers(const std::string& output) {
  std::string r;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find("\r\n", at);
    end = end == std::string::npos ? output.size() : end + 2;
    const std::string line = output.substr(at, end - at);
    const bool number = line.size() >= 4 && (line[0] == ' ' || line[0] == '-') &&
                        line[line.size() - 3] == ' ' &&
                        line.find_first_not_of("0123456789.E+- \r\n", 1) == std::string::npos;
    r += number ? "#\r\n" : line;
    at = end;
  }
  return r;
}

TEST(DxfSeams, ADrawingCutAtASeamConvertsAsTheWhole) {
  // The part before a seam converts to the start of the whole's output, and
  // the part after it, read from a line of its own, to the rest; the whole
  // ends as the part that fails (or the last) ends.
  const std::string& head = stream_cases::head;
  const std::string headOut = convert(head).output;
  std::mt19937 random(2026);
  int seamsFound = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string section = randomSection(random, 20 + round % 60);
    const std::size_t from = random() % section.size();
    const std::size_t seam = seams::find(section, true, from);
    if (seam == seams::none) continue;
    ++seamsFound;
    ASSERT_GE(seam, from);
    ASSERT_LT(seam, section.size());
    const Result whole = convert(head + section);
    const Result before = convert(head + section.substr(0, seam));
    if (before.failure) {
      EXPECT_EQ(describe(whole.failure), describe(before.failure));
      EXPECT_EQ(whole.output, before.output);
      continue;
    }
    const Result after = convert(head + section.substr(seam));
    ASSERT_EQ(after.output.substr(0, headOut.size()), headOut);
    EXPECT_EQ(describe(whole.failure), describe(after.failure));
    EXPECT_EQ(withoutNumbers(whole.output),
              withoutNumbers(before.output + after.output.substr(headOut.size())));
    EXPECT_EQ(whole.output.substr(0, before.output.size()), before.output);
  }
  EXPECT_GT(seamsFound, 150);
}

}  // namespace
}  // namespace gk
