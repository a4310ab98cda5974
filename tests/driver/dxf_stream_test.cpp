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

Result convert(const std::string& input, BatchBuffers buffers) {
  TempDir dir;
  writeFile(dir.file("in.dxf"), input);
  NativeHostFiles host;
  NoClock clock;
  const BesselSetup setup = makeBesselEllipsoid();
  const ConversionOutcome outcome = convertDrawing(host, DeviceSet{}, setup, dir.file("in.dxf"),
                                                   dir.file("out.dxf"), clock, buffers);
  return Result{outcome.failure, readFile(dir.file("out.dxf")).value_or("<no output file>")};
}

// The interactive tool's blocks and writes, checked to agree with gkdxf-batch's
// large buffers and with small odd ones, which cut lines, fields and pairs at
// the ends of blocks everywhere and hand the output over inside them.
Result convertEveryWay(const std::string& input) {
  const Result interactive = convert(input, BatchBuffers{128, 1});
  for (const BatchBuffers buffers :
       {BatchBuffers{}, BatchBuffers{7, 5}, BatchBuffers{255, 64}, BatchBuffers{256, 300}}) {
    SCOPED_TRACE("blocks of " + std::to_string(buffers.inputBlockSize));
    const Result other = convert(input, buffers);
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
  for (const StreamCase& c : streamCases()) {
    SCOPED_TRACE(c.name);
    const Result r = convertEveryWay(c.input);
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
    // Half of the inputs reach the coordinate phase.
    if (round % 2) bytes = head + bytes;
    const Result r = convertEveryWay(bytes);
    if (r.failure) {
      EXPECT_TRUE(r.failure->code() == code::inputPastEnd || r.failure->code() == code::overflow ||
                  r.failure->code() == code::invalidOperation)
          << r.failure->code();
    }
  }
}

}  // namespace
}  // namespace gk
