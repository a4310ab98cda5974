// Point lists converted in parallel against the sequential conversion: the
// same bytes, and on a failure the same code, location and line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/locations.hpp"
#include "driver/points.hpp"
#include "geodesy/locations.hpp"
#include "textio/number_text.hpp"

namespace gk {
namespace {

const BesselSetup& setup() {
  static const BesselSetup s = makeBesselEllipsoid();
  return s;
}

struct Listed {
  PointsOutcome outcome;
  std::string output;
};

std::string temporaryFile(const std::string& contents) {
  char name[] = "/tmp/gkdxf-points-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
  }
  return name;
}

// The tool opens its files as bytes; so do the tests (Windows would otherwise
// turn each LF written into CR LF).
#ifndef O_BINARY
#define O_BINARY 0
#endif

// Where the converter reads the list from: a plain file, which the parallel
// run reads by place, from its start or from where the descriptor was left;
// or a pipe, which every run reads in order.
enum class Source { file, pipe };

int makePipe(int fds[2]) {
#ifdef _WIN32
  return ::_pipe(fds, 1 << 16, O_BINARY);
#else
  // A writer whose reader stopped early fails instead of ending the tests.
  std::signal(SIGPIPE, SIG_IGN);
  return ::pipe(fds);
#endif
}

std::string readWhole(const std::string& path) {
  std::ifstream read(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(read), {});
}

// Converts `list`; the output goes to a file, or to `outputPath` when given
// (such as /dev/full). From a file, reading starts `skip` bytes in.
Listed convert(const std::string& list, const ParallelPlan& plan, const char* outputPath = nullptr,
               Source source = Source::file, std::size_t skip = 0) {
  const std::string out = outputPath ? outputPath : temporaryFile("");
  const int outFd = ::open(out.c_str(), O_WRONLY | O_TRUNC | O_BINARY);
  Listed r;
  if (source == Source::file) {
    const std::string in = temporaryFile(list);
    const int inFd = ::open(in.c_str(), O_RDONLY | O_BINARY);
    EXPECT_EQ(::lseek(inFd, static_cast<off_t>(skip), SEEK_SET), static_cast<off_t>(skip));
    r.outcome = convertPointList(inFd, outFd, setup(), plan);
    ::close(inFd);
    ::unlink(in.c_str());
  } else {
    int fds[2];
    EXPECT_EQ(makePipe(fds), 0);
    std::thread writer([&list, fd = fds[1]] {
      std::size_t done = 0;
      while (done < list.size()) {
        const auto n = ::write(fd, list.data() + done, list.size() - done);
        if (n <= 0) break;  // the reader has stopped
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    r.outcome = convertPointList(fds[0], outFd, setup(), plan);
    ::close(fds[0]);
    writer.join();
  }
  ::close(outFd);
  if (!outputPath) {
    r.output = readWhole(out);
    ::unlink(out.c_str());
  }
  return r;
}

std::string describe(const PointsOutcome& o) {
  std::string s = "line " + std::to_string(o.lineNumber);
  if (o.failure)
    s += ": error " + std::to_string(o.failure->code()) + " at " +
         std::to_string(o.failure->location());
  return s;
}

ConversionPool& pool() {
  static ConversionPool p(7);
  return p;
}

// Batches of one line each (a chunk of a file ends at the first LF from its
// planned last byte on), of a few lines cut anywhere, of chunks near the
// reader's probe of a seam, and the default; on one thread (the reader
// converts every batch itself) too.
std::vector<PipelineShape> shapes() {
  return {PipelineShape{8, 3, 29, 1},
          PipelineShape{3, 3, 1000, 1},
          PipelineShape{5, 4, 4096, 100},
          PipelineShape{6, 0, 4096, 4097},
          PipelineShape{15},
          PipelineShape{1, 2, 4096, 300},
          PipelineShape{1}};
}

std::string shapeName(const PipelineShape& shape) {
  return "batches of " + std::to_string(shape.batchText) + " bytes, " +
         std::to_string(shape.batchesInFlight) + " in flight";
}

void expectEveryShapeSame(const std::string& list, const Listed& sequential,
                          const char* outputPath = nullptr) {
  for (const Source source : {Source::file, Source::pipe}) {
    SCOPED_TRACE(source == Source::file ? "from a file" : "from a pipe");
    for (const PipelineShape& shape : shapes()) {
      SCOPED_TRACE(shapeName(shape));
      const Listed parallel = convert(list, ParallelPlan{&pool(), shape}, outputPath, source);
      EXPECT_EQ(describe(parallel.outcome), describe(sequential.outcome));
      EXPECT_TRUE(parallel.output == sequential.output) << "the outputs differ";
    }
  }
}

// `lines` lines of points in every form the list takes: blanks, tabs or
// commas between the numbers, CR LF ends, lines without a field or with one,
// eastings of 0 that pass through, zones 4 to 7, a last line without a LF.
// Line `failAt` (1-based) is replaced by `failing`.
std::string generatedList(int lines, int failAt = 0, const std::string& failing = "") {
  std::mt19937 random(99);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* separators[] = {" ", "\t", ",", " , ", "   "};
  std::string list;
  for (int k = 1; k <= lines; ++k) {
    std::string line;
    const int kind = pick(20);
    if (k == failAt) {
      line = failing;
    } else if (kind == 0) {
      line = "";
    } else if (kind == 1) {
      line = "  \t ";
    } else if (kind == 2) {
      line = "0 5000000.5";
    } else {
      const int zone = kind < 5 ? 4 : (kind < 12 ? 5 : (kind < 18 ? 6 : 7));
      line = std::to_string(zone) + std::to_string(400000 + pick(200000)) + "." +
             std::to_string(pick(1000));
      if (kind != 3) line += separators[pick(5)] + std::to_string(4900000 + pick(300000)) + ".25";
    }
    list += line + (pick(4) ? "\n" : "\r\n");
  }
  list += "5500000 5000000";  // no LF after the last line
  return list;
}

TEST(ParallelPoints, AListConvertsToTheSequentialBytes) {
  // Over a megabyte, so that lines are cut by the ends of the reader's blocks.
  const std::string list = generatedList(70000);
  const Listed sequential = convert(list, ParallelPlan{});
  ASSERT_FALSE(sequential.outcome.failure.has_value()) << describe(sequential.outcome);
  EXPECT_EQ(sequential.outcome.lineNumber, 70001u);
  expectEveryShapeSame(list, sequential);
}

// What a list's lines give by the definition of their fields: each field runs
// from the first character that is not a separator (blank, TAB, comma, CR) to
// the next separator, and its number is parseNumber's of that text alone.
std::string expectedByTheFields(const std::vector<std::string>& lines) {
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
  SourceZoneDecoder decoder;
  std::string out;
  for (const std::string& line : lines) {
    double values[2] = {0, 0};
    int fields = 0;
    std::size_t i = 0;
    while (fields < 2) {
      while (i < line.size() && separator(line[i])) ++i;
      if (i == line.size()) break;
      std::size_t end = i;
      while (end < line.size() && !separator(line[end])) ++end;
      values[fields++] =
          static_cast<double>(parseNumber(std::string_view(line).substr(i, end - i)).value);
      i = end;
    }
    if (fields == 0) continue;
    const GridPoint q = transformGridPoint(setup(), decoder, GridPoint{values[0], values[1]});
    out += std::string(formatNumber(q.easting, 0).view()) +
           std::string(formatNumber(q.northing, 0).view()) + "\n";
  }
  return out;
}

TEST(ParallelPoints, FieldsEndAtTheirSeparatorWhateverFollowsTheirNumber) {
  // Fields whose number ends before the field does, or that hold no number,
  // or whose number's text stops where a separator or the line ends.
  const std::vector<std::string> lines = {"5500000 5000000",
                                          "5500000.25abc 5000000",
                                          "5500000 5000000xyz",
                                          "5500000x,5000000",
                                          "55e5 5e6",
                                          "55E5,50D5",
                                          "5500000e 5000000",
                                          "5500000e+ 5000000",
                                          "5500000 5000000e-",
                                          "5500000.5.5 5000000",
                                          "&H1F 5000000",
                                          "5500000,&B101",
                                          "5500000 &Hzz",
                                          "- 5000000",
                                          "5500000\t+",
                                          "+5500000\t-5000000",
                                          "5500000 5000000 6000000",
                                          "abc",
                                          ",,5500000,,5000000,,",
                                          "5500000\r",
                                          "5500000.123456789012345678901 5000000",
                                          "6600000 5000000.1e1x",
                                          "7700000,.5e7",
                                          "5500000   5000000.\r"};
  std::string list;
  for (const std::string& line : lines) list += line + "\n";
  const Listed sequential = convert(list, ParallelPlan{});
  ASSERT_FALSE(sequential.outcome.failure.has_value()) << describe(sequential.outcome);
  EXPECT_EQ(sequential.output, expectedByTheFields(lines));
  expectEveryShapeSame(list, sequential);
}

// The lines of a list as the tool splits them: each ends at a LF (not
// included), and what follows the last LF is one more line when it is not
// empty.
std::vector<std::string> linesOf(std::string_view list) {
  std::vector<std::string> lines;
  while (!list.empty()) {
    const std::size_t lf = list.find('\n');
    lines.emplace_back(list.substr(0, lf));
    list.remove_prefix(lf == std::string_view::npos ? list.size() : lf + 1);
  }
  return lines;
}

TEST(ParallelPoints, PlainLinesAndTheirNearFormsReadAsTheirFields) {
  // Lines at the edges of the common form (two plain decimals): eastings and
  // northings of every length of digits, leading zeros making the runs long,
  // signs, every separator before, between and after them, and what keeps a
  // field going or ends a line after its number.
  std::mt19937 random(5);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto number = [&](const std::string& whole) {
    std::string text = pick(6) == 0 ? (pick(2) ? "+" : "-") : "";
    text += std::string(static_cast<std::size_t>(pick(3) == 0 ? pick(12) : 0), '0') + whole;
    const int fraction = pick(4) == 0 ? -1 : pick(14);  // -1: no point
    if (fraction >= 0) text += '.';
    for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + pick(10));
    return text;
  };
  const char* separators[] = {" ", "\t", ",", " , ", "\r", "  "};
  const char* before[] = {"", "", "", " ", "\t", ",", "\r"};
  const char* after[] = {"",  "",  "",   "",  "\r", " ", " 7",   "\t\r",
                         ",", "x", "e1", "E", ".5", "5", "\r\r", " , 1"};
  std::vector<std::string> lines;
  for (int k = 0; k < 20000; ++k) {
    std::string easting =
        number(std::to_string(5 + pick(3)) + std::to_string(400000 + pick(200000)));
    if (easting[0] == '-') easting[0] = '+';  // no zone below 5
    std::string line = before[pick(7)] + easting;
    line += separators[pick(6)] + number(std::to_string(4900000 + pick(300000)));
    line += after[pick(16)];
    lines.push_back(line);
  }
  std::string list;
  for (const std::string& line : lines) list += line + (pick(3) ? "\n" : "\r\n");
  const std::string expected = expectedByTheFields(linesOf(list));
  const Listed sequential = convert(list, ParallelPlan{});
  ASSERT_FALSE(sequential.outcome.failure.has_value()) << describe(sequential.outcome);
  ASSERT_EQ(sequential.output, expected);
  expectEveryShapeSame(list, sequential);
}

TEST(ParallelPoints, ChunkSeamsFallBetweenLinesWhateverTheirEnds) {
  // A list of short and long lines in each way its lines may end (a lone CR
  // ends none: it separates fields), with and without a line end after its
  // last line, cut into chunks of every size from one byte to past a line.
  struct Case {
    const char* name;
    const char* end;
    bool lastEnded;
  };
  const std::vector<Case> cases = {{"LF", "\n", true},
                                   {"CR LF", "\r\n", true},
                                   {"CR", "\r", true},
                                   {"LF, last unended", "\n", false},
                                   {"CR LF, last unended", "\r\n", false}};
  const std::vector<std::string> texts = {"5500000 5000000",
                                          "6600000,5100000.5",
                                          "",
                                          "7700000.25\t5200000",
                                          "  5512345.5  ",
                                          "0 4900000",
                                          std::string(300, ' ') + "5400000 5300000",
                                          "x",
                                          "4500000 5000000"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string list;
    for (int round = 0; round < 3; ++round)
      for (const std::string& t : texts) list += t + c.end;
    if (!c.lastEnded) list += "5600000 5050000";
    const std::string expected = expectedByTheFields(linesOf(list));
    ASSERT_FALSE(expected.empty());
    const Listed sequential = convert(list, ParallelPlan{});
    ASSERT_EQ(sequential.output, expected);
    for (std::size_t chunk : {1, 2, 3, 5, 8, 13, 17, 24, 31, 64, 301, 350, 1000}) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes");
      const Listed parallel = convert(list, ParallelPlan{&pool(), PipelineShape{4, 3, 64, chunk}});
      EXPECT_EQ(describe(parallel.outcome), describe(sequential.outcome));
      EXPECT_EQ(parallel.output, expected);
    }
  }
}

TEST(ParallelPoints, ALastLineWithoutItsEndLongerThanAChunk) {
  // No LF after the planned end of the last chunks: the rest is read in order.
  const std::string list = generatedList(500) + "\n" + std::string(20000, ',') + "5500000,5000000";
  const Listed sequential = convert(list, ParallelPlan{});
  ASSERT_FALSE(sequential.outcome.failure.has_value()) << describe(sequential.outcome);
  EXPECT_EQ(sequential.outcome.lineNumber, 502u);
  EXPECT_EQ(sequential.output, expectedByTheFields(linesOf(list)));
  expectEveryShapeSame(list, sequential);
}

TEST(ParallelPoints, ADescriptorPartWayThroughItsFileReadsOnFromThere) {
  // A list whose descriptor has been read into (a script that read its
  // first lines itself) converts the rest, as from a file of the rest.
  const std::string list = generatedList(20000);
  const std::size_t skip = list.find('\n', 1000) + 1;
  const Listed rest = convert(list.substr(skip), ParallelPlan{});
  ASSERT_FALSE(rest.outcome.failure.has_value()) << describe(rest.outcome);
  const Listed sequential = convert(list, ParallelPlan{}, nullptr, Source::file, skip);
  EXPECT_EQ(describe(sequential.outcome), describe(rest.outcome));
  EXPECT_TRUE(sequential.output == rest.output) << "the outputs differ";
  for (const PipelineShape& shape : shapes()) {
    SCOPED_TRACE(shapeName(shape));
    const Listed parallel =
        convert(list, ParallelPlan{&pool(), shape}, nullptr, Source::file, skip);
    EXPECT_EQ(describe(parallel.outcome), describe(rest.outcome));
    EXPECT_TRUE(parallel.output == rest.output) << "the outputs differ";
  }
}

TEST(ParallelPoints, LinesLongerThanTheReadersBlockAndBatchesStayWhole) {
  // A line of over three of the reader's blocks (blanks, then the point), and
  // lines around it that are larger than a batch's text.
  const std::string list = generatedList(3000) + "\n" + std::string(3500000, ' ') +
                           "5500000 5000000\n" + std::string(100000, ',') + "6600000,5100000\n" +
                           generatedList(2000);
  const Listed sequential = convert(list, ParallelPlan{});
  ASSERT_FALSE(sequential.outcome.failure.has_value()) << describe(sequential.outcome);
  EXPECT_EQ(sequential.outcome.lineNumber, 5004u);
  EXPECT_NE(sequential.output.find(" 2382077.186421631  5000094.269625946 "), std::string::npos);
  expectEveryShapeSame(list, sequential);
}

TEST(ParallelPoints, AFailureKeepsThePointsBeforeItAndNamesItsLine) {
  struct Case {
    const char* name;
    std::string failing;
    int code;
    Location location;
  };
  const std::vector<Case> cases = {
      {"absurd easting", "1e300 5000000", code::overflow, geoloc::inverseLatitude},
      {"easting too large for a double", "1000E306 5000000", code::overflow, loc::pointEasting},
      {"northing too large for a double", "5500000,1000E306", code::overflow, loc::pointNorthing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = generatedList(60000, 50000, c.failing);
    const Listed sequential = convert(list, ParallelPlan{});
    ASSERT_TRUE(sequential.outcome.failure.has_value());
    EXPECT_EQ(sequential.outcome.failure->code(), c.code);
    EXPECT_EQ(sequential.outcome.failure->location(), c.location);
    EXPECT_EQ(sequential.outcome.lineNumber, 50000u);
    expectEveryShapeSame(list, sequential);
  }
}

TEST(ParallelPoints, ABadLineAnywhereInAChunkFailsAsInTheSequentialRun) {
  // Lines of about 25 bytes in chunks of about 100: the bad line first, in
  // the middle or last in its chunk, or the list's last line without a LF.
  const std::string bad = "5500000,1000E306";
  for (int failAt = 300; failAt <= 305; ++failAt) {
    SCOPED_TRACE("bad line " + std::to_string(failAt));
    const std::string list = generatedList(400, failAt, bad);
    const Listed sequential = convert(list, ParallelPlan{});
    ASSERT_TRUE(sequential.outcome.failure.has_value());
    EXPECT_EQ(sequential.outcome.failure->location(), loc::pointNorthing);
    EXPECT_EQ(sequential.outcome.lineNumber, static_cast<std::uint64_t>(failAt));
    expectEveryShapeSame(list, sequential);
  }
  const std::string lastBad = generatedList(400) + "\n" + bad;
  const Listed sequential = convert(lastBad, ParallelPlan{});
  ASSERT_TRUE(sequential.outcome.failure.has_value());
  EXPECT_EQ(sequential.outcome.lineNumber, 402u);
  expectEveryShapeSame(lastBad, sequential);
}

TEST(ParallelPoints, AFullOutputFailsOnTheSameLine) {
  const std::string list = generatedList(90000);
  const Listed sequential = convert(list, ParallelPlan{}, "/dev/full");
  ASSERT_TRUE(sequential.outcome.failure.has_value());
  EXPECT_EQ(sequential.outcome.failure->code(), code::diskFull);
  EXPECT_EQ(sequential.outcome.failure->location(), loc::pointWrite);
  expectEveryShapeSame(list, sequential, "/dev/full");
}

}  // namespace
}  // namespace gk
