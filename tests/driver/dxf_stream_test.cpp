// The whole stream through real files: what each drawing becomes, byte for
// byte, and how it ends. Every case runs with the interactive tool's 128-byte
// blocks and unbuffered writes, with gkdxf-batch's large buffers and with small
// odd ones, which must all give the same bytes on success and on every failure.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "driver/batch.hpp"
#include "driver/locations.hpp"
#include "geodesy/locations.hpp"
#include "stream_cases.hpp"
#include "textio/native_host_files.hpp"

namespace gk {
namespace {

class TempDir {
 public:
  // A new directory of its own, also when tests run at the same time.
  TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
      const std::filesystem::path p = base / ("gkdxf-stream-" + std::to_string(random()));
      std::error_code failed;
      if (std::filesystem::create_directory(p, failed)) path_ = p.string();
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
  std::optional<RuntimeError> failure;
  std::string output;
};

Result convert(const std::string& input, BatchBuffers buffers, StreamModes modes = {}) {
  TempDir dir;
  writeFile(dir.file("in.dxf"), input);
  NativeHostFiles host;
  NoClock clock;
  const BesselSetup setup = makeBesselEllipsoid();
  const ConversionOutcome outcome =
      convertDrawing(host, DeviceSet{}, setup, dir.file("in.dxf"), dir.file("out.dxf"), clock,
                     buffers, nullptr, ParallelPlan{}, nullptr, modes);
  return Result{outcome.failure, readFile(dir.file("out.dxf")).value_or("<no output file>")};
}

// The interactive tool's blocks and writes, checked to agree with gkdxf-batch's
// large buffers and with small odd ones, which cut lines, fields and pairs at
// the ends of blocks everywhere and hand the output over inside them.
Result convertEveryWay(const std::string& input, StreamModes modes = {}) {
  const Result interactive = convert(input, BatchBuffers{128, 1}, modes);
  for (const BatchBuffers buffers :
       {BatchBuffers{}, BatchBuffers{7, 5}, BatchBuffers{255, 64}, BatchBuffers{256, 300}}) {
    SCOPED_TRACE("blocks of " + std::to_string(buffers.inputBlockSize));
    const Result other = convert(input, buffers, modes);
    EXPECT_TRUE(interactive.output == other.output) << "the outputs differ";
    EXPECT_EQ(interactive.failure.has_value(), other.failure.has_value());
    if (interactive.failure && other.failure) {
      EXPECT_EQ(interactive.failure->code(), other.failure->code());
      EXPECT_EQ(interactive.failure->location(), other.failure->location());
    }
  }
  return interactive;
}

using stream_cases::head;
using stream_cases::StreamCase;
using stream_cases::streamCases;

TEST(DxfStream, DrawingsBecomeExactlyTheirConversion) {
  std::vector<StreamCase> cases = streamCases();
  for (StreamCase& c : stream_cases::modeCases()) cases.push_back(std::move(c));
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(std::string(c.modes.lf ? "--lf " : "") + (c.modes.entities ? "--entities" : ""));
    const Result r = convertEveryWay(c.input, c.modes);
    EXPECT_TRUE(r.output == c.output) << "the output is not the expected one";
    if (c.code == 0) {
      EXPECT_FALSE(r.failure.has_value())
          << "failed with " << r.failure->code() << " at " << r.failure->location();
    } else {
      ASSERT_TRUE(r.failure.has_value());
      EXPECT_EQ(r.failure->code(), c.code);
      EXPECT_EQ(r.failure->location(), c.location);
    }
  }
}

TEST(DxfStream, TheRememberedMeridianLivesAcrossTheWholeRun) {
  // A zone-4 pair takes the meridian of the last zone 5, 6 or 7 pair of the run
  // (0 before any), and a pass-through pair does not change it.
  const std::string pair4 = " 11\r\n4500000\r\n 21\r\n5000000\r\n";
  const std::string pair5 = " 10\r\n5500000\r\n 20\r\n5000000\r\n";
  const std::string zero = " 10\r\n-0\r\n 20\r\n1\r\n";
  const Result r = convertEveryWay(head + pair4 + pair5 + zero + pair4);
  ASSERT_FALSE(r.failure.has_value());
  std::istringstream lines(r.output.substr(head.size()));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got[1].substr(0, 12), " 1203135.693");  // meridian 0
  EXPECT_EQ(got[3].substr(0, 12), " 5133233.452");
  EXPECT_EQ(got[9], " 0 \r");
  EXPECT_EQ(got[13], " 2382077.186421631 \r");  // meridian 15, as the zone-5 pair
  EXPECT_EQ(got[15], " 5000094.269625946 \r");
}

TEST(DxfStream, BinaryInputEndsWithACodeAndKeepsItsPrefix) {
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(2000 + round * 97, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // Half of the inputs reach the coordinate phase; each round in one of the
    // four ways of reading.
    if (round % 2) bytes = head + bytes;
    const StreamModes modes{(round / 2) % 2 == 1, (round / 4) % 2 == 1};
    const Result r = convertEveryWay(bytes, modes);
    if (r.failure) {
      EXPECT_TRUE(r.failure->code() == code::inputPastEnd || r.failure->code() == code::overflow ||
                  r.failure->code() == code::invalidOperation)
          << r.failure->code();
    }
  }
}

// --entities converts a point of any code as the rule converts a " 10" pair:
// a drawing of entities against the same drawing with each point's code
// written " 10", which the rule converts. Outside the points, the two
// outputs are the drawing.
TEST(DxfStream, EntitiesGiveEveryPointTheRulesDigits) {
  std::mt19937 random(777);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto number = [&](int first) {
    return std::to_string(first) + std::to_string(100000 + pick(900000)) + "." +
           std::to_string(pick(1000));
  };
  struct Shape {
    const char* name;
    const char* codes;   // the point codes, in order
    const char* vector;  // a vector code, or ""
  };
  const Shape shapes[] = {{"SOLID", "10 11 12 13", ""},
                          {"3DFACE", "10 11 12 13", ""},
                          {"DIMENSION", "10 11 12 13 14 15 16", ""},
                          {"ELLIPSE", "10", "11"},
                          {"MTEXT", "10", "11"},
                          {"LINE", "10 11", ""},
                          {"ARC", "10", ""}};
  std::string entities = head, rule = head;
  std::vector<std::string> codes;  // of the points, in order
  for (int k = 0; k < 400; ++k) {
    const Shape& s = shapes[pick(7)];
    entities += "  0\r\n" + std::string(s.name) + "\r\n";
    rule += "  0\r\n" + std::string(s.name) + "\r\n";
    std::istringstream list(s.codes);
    for (std::string code; list >> code;) {
      // The code's text as a writer may give it.
      const std::string text = (pick(3) == 0 ? "" : pick(2) ? " " : "  ") + code;
      const std::string east = number(5 + pick(3)), north = number(5);
      const std::string second = std::to_string(std::stoi(code) + 10);
      entities += text + "\r\n" + east + "\r\n" + second + "\r\n" + north + "\r\n";
      rule += " 10\r\n" + east + "\r\n" + second + "\r\n" + north + "\r\n";
      codes.push_back(text);
      if (pick(4) == 0) {
        entities += " 30\r\n0.5\r\n";
        rule += " 30\r\n0.5\r\n";
      }
    }
    if (*s.vector) {
      // Without a blank, which the rule does not read as a pair's code.
      const std::string v =
          std::string(s.vector) + "\r\n12.5\r\n2" + std::string(s.vector).substr(1) + "\r\n-3\r\n";
      entities += v;
      rule += v;
    }
  }
  const Result byEntities = convertEveryWay(entities, StreamModes{false, true});
  const Result byRule = convertEveryWay(rule);
  ASSERT_FALSE(byEntities.failure.has_value());
  ASSERT_FALSE(byRule.failure.has_value());
  // The rule's output with each point's code written back as it was.
  std::string expected;
  std::size_t point = 0;
  std::istringstream lines(byRule.output);
  bool codeNext = true;
  for (std::string line; std::getline(lines, line);) {
    line.pop_back();  // the CR
    if (codeNext && line == " 10") line = codes[point++];
    expected += line + "\r\n";
    codeNext = !codeNext;
  }
  EXPECT_EQ(point, codes.size());
  EXPECT_TRUE(byEntities.output == expected) << "a point's digits differ from the rule's";
}

}  // namespace
}  // namespace gk
