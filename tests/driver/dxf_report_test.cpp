// The conversion report: its counts, extents and warnings on small drawings,
// the same for the sequential stream and the parallel one in every shape of
// batches (also when the drawing fails), and an output byte for byte the one
// of the run without a report.

#include "driver/dxf_report.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/batch.hpp"
#include "driver/parallel_pool.hpp"
#include "stream_cases.hpp"
#include "textio/fake_host_files.hpp"

namespace gk {
namespace {

using stream_cases::head;

const BesselSetup& setup() {
  static const BesselSetup s = makeBesselEllipsoid();
  return s;
}

ConversionPool& pool() {
  static ConversionPool p(5);
  return p;
}

struct Converted {
  std::optional<RuntimeError> failure;
  std::string output;
  DrawingReport report;
};

Converted convert(const std::string& input, const ParallelPlan& plan, bool report,
                  BatchBuffers buffers = {}, std::size_t space = ~std::size_t{0},
                  StreamModes modes = {}) {
  test::FakeHostFiles host;
  host.addFile("in.dxf", input);
  host.spaceLeft = space;
  NoClock clock;
  Converted r;
  const ConversionOutcome outcome =
      convertDrawing(host, DeviceSet{}, setup(), "in.dxf", "out.dxf", clock, buffers, nullptr, plan,
                     report ? &r.report : nullptr, modes);
  r.failure = outcome.failure;
  r.output = host.exists("out.dxf") ? host.contents("out.dxf") : "<none>";
  return r;
}

// The whole report as its JSON text, for comparisons.
std::string json(const DrawingReport& r) {
  return reportJson({ReportedDrawing{"in.dxf", "out.dxf", !r.failure, false, r}});
}

const std::vector<PipelineShape>& shapes() {
  static const std::vector<PipelineShape> s = {
      PipelineShape{6, 2, 1, 1},          // one piece a batch
      PipelineShape{6, 0, 3, 64 * 1024},  // three pieces a batch
      PipelineShape{6, 5, 4096, 16},      // 16 text bytes a batch
      PipelineShape{6},                   // the default batches
  };
  return s;
}

std::string pair(const char* code, const char* e, const char* n, const char* middle = nullptr) {
  const std::string m = middle ? middle : (std::string(code) == " 10" ? " 20" : " 21");
  return std::string(code) + "\r\n" + e + "\r\n" + m + "\r\n" + n + "\r\n";
}

std::string entity(const char* name) {
  return std::string("  0\r\n") + name + "\r\n";
}
const std::string endsec = "  0\r\nENDSEC\r\n";

struct WarningExpected {
  WarningKind kind;
  std::uint64_t count;
  std::vector<std::uint64_t> lines;
  std::map<std::string, std::uint64_t> entities;
};

struct ReportCase {
  const char* name;
  std::string input;
  std::uint64_t lines, zone5, zone6, zone7, other, meridianZero, passed;
  std::vector<WarningExpected> warnings;
};

std::vector<ReportCase> reportCases() {
  using W = WarningKind;
  return {
      {"zones 5, 6 and 7, nothing to warn of",
       head + entity("LINE") + pair(" 10", "5500000", "5000000") +
           pair(" 11", "6400000", "5000000") + entity("POINT") + pair(" 10", "7400000", "4900000") +
           endsec,
       22,
       1,
       1,
       1,
       0,
       0,
       0,
       {}},
      {"zone 0 before any zone 5: meridian 0; zone 4 after it",
       head + entity("POINT") + pair(" 10", "250", "100") + entity("POINT") +
           pair(" 10", "5500000", "5000000") + entity("POINT") + pair(" 10", "4500000", "100") +
           endsec,
       24,
       1,
       0,
       0,
       2,
       1,
       0,
       {{W::otherZone, 2, {7, 19}, {}}, {W::meridianZero, 1, {7}, {}}}},
      {"an easting of 0 passes through and counts as no zone",
       head + entity("POINT") + pair(" 10", "0", "5000000") + endsec,
       12,
       0,
       0,
       0,
       0,
       0,
       1,
       {}},
      {"no pair at all",
       head + entity("POINT") + endsec,
       8,
       0,
       0,
       0,
       0,
       0,
       0,
       {{W::noPairs, 1, {}, {}}}},
      {"corners and definition points under 12-16 are left as they are",
       head + entity("SOLID") + pair(" 10", "5500000", "5000000") + " 12\r\n5500001\r\n" +
           " 22\r\n5000001\r\n 13\r\n1\r\n 23\r\n2\r\n" + entity("DIMENSION") +
           " 13\r\n1\r\n 23\r\n1\r\n 14\r\n1\r\n 24\r\n1\r\n 16\r\n1\r\n 26\r\n1\r\n" +
           entity("3DFACE") + " 12\r\n1\r\n" + endsec,
       38,
       1,
       0,
       0,
       0,
       0,
       0,
       {{W::unconvertedPoints,
         6,
         {11, 15, 21, 25, 29, 35},
         {{"DIMENSION", 3}, {"SOLID", 2}, {"3DFACE", 1}}}}},
      {"vectors under 11, 12, 13 and 16: only the converted 11 warns",
       head + entity("ELLIPSE") + pair(" 10", "5500000", "5000000") +
           pair(" 11", "5500000", "0.5") + entity("MTEXT") + pair(" 11", "0", "1") +
           entity("SPLINE") + " 12\r\n1\r\n 13\r\n1\r\n" + entity("VIEWPORT") + " 16\r\n0\r\n" +
           endsec,
       32,
       2,
       0,
       0,
       0,
       0,
       1,
       {{W::vectorsConverted, 1, {11}, {{"ELLIPSE", 1}}}}},
      {"a HATCH's elliptic edge has a vector under 11, its line edge a point",
       head + entity("HATCH") + " 72\r\n1\r\n" + pair(" 10", "5500000", "5000000") +
           pair(" 11", "5500001", "5000000") + " 72\r\n3\r\n" + pair(" 10", "5500000", "5000000") +
           pair(" 11", "5500002", "3") + endsec,
       28,
       4,
       0,
       0,
       0,
       0,
       0,
       {{W::vectorsConverted, 1, {23}, {{"HATCH", 1}}}}},
      {"group codes read as numbers, names without blanks around them",
       head + "0\r\nSOLID  \r\n   12\r\n1\r\n" + entity("LINE") +
           pair(" 10", "5500000", "5000000") + endsec,
       16,
       1,
       0,
       0,
       0,
       0,
       0,
       {{W::unconvertedPoints, 1, {7}, {{"SOLID", 1}}}}},
      {"pairs after the ENTITIES section's ENDSEC are outside it",
       head + entity("POINT") + pair(" 10", "5500000", "5000000") + endsec + entity("SECTION") +
           "  2\r\nOBJECTS\r\n" + entity("LAYOUT") + pair(" 10", "5500000", "12") + " 12\r\n1\r\n" +
           endsec,
       26,
       2,
       0,
       0,
       0,
       0,
       0,
       {{W::outsideEntities, 1, {19}, {}}}},
      {"a code 0 without a name and codes that are no numbers",
       head + "  0\r\n\r\n 12\r\n1\r\nX1\r\nSOLID\r\n 12\r\n1\r\n" + endsec,
       14,
       0,
       0,
       0,
       0,
       0,
       0,
       {{W::noPairs, 1, {}, {}}}},
      {"more than ten lines kept as the first ten",
       head + entity("POINT") + stream_cases::repeated(pair(" 10", "100", "1"), 12) + endsec,
       56,
       0,
       0,
       0,
       12,
       12,
       0,
       {{W::otherZone, 12, {7, 11, 15, 19, 23, 27, 31, 35, 39, 43}, {}},
        {W::meridianZero, 12, {7, 11, 15, 19, 23, 27, 31, 35, 39, 43}, {}}}},
      {"LF line ends: the drawing fails with 62",
       "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n 10\n5500000\n 20\n5000000\n",
       1,
       0,
       0,
       0,
       0,
       0,
       0,
       {{W::noPairs, 1, {}, {}}, {W::lfLineEnds, 1, {}, {}}}},
  };
}

// The look-up of a short code line gives what reading its digits gives, on a
// miss and on the hit after it, with the line's end and whether the report
// looks at it; longer lines are read as they are.
TEST(ConversionReport, CodeWordsReadShortCodesAsTheirDigits) {
  CodeWords words;
  const std::string alphabet = std::string(" \t0127849A-") + '\0';
  std::vector<std::string> lines = {"",
                                    "0",
                                    "72",
                                    "  0 ",
                                    "   0",
                                    " 11\t",
                                    "0000011",
                                    "1000000",
                                    "999999",
                                    "  72  ",
                                    "     18",
                                    "\t\t\t10",
                                    "12345678",
                                    "  1 2",
                                    std::string(4, '\0'),
                                    std::string(13, '\0') + "00000"};
  for (char a : alphabet)
    for (char b : alphabet)
      for (char c : alphabet) {
        lines.push_back({a});
        lines.push_back({a, b});
        lines.push_back({a, b, c});
      }
  for (const std::string& line : lines) {
    SCOPED_TRACE("\"" + line + "\"");
    // The line, its CR LF and the next line, with room after it.
    const std::string text = line + "\r\n 20\r\n" + std::string(32, '\0');
    const int want = groupCodeOf(line);
    for (int look = 0; look < 2; ++look) {
      const CodeWords::Code got = words.of(text.data());
      EXPECT_EQ(got.code, want);
      EXPECT_EQ(got.end, text.data() + line.size());
      EXPECT_EQ(got.lookedAt, want == 0 || want == 72 || (want >= 11 && want <= 18));
    }
  }
}

// fuzz_dxf_stream: a code line that begins with four NULs (here after a
// line ended by a CR alone) is no code; the parallel stream took it for a
// code 0 once, the look-up's free slots holding the word of four NULs, and
// counted a line more.
TEST(ConversionReport, ALineOfNulsIsNoCodeOnEveryShape) {
  const std::string d = head + "  0\r\nLINE\r\n  8\r\n0\r" + std::string(8, '\0') +
                        "00000\r\n 20\r\n5000000\r\n 30\r\n0\r\n" + std::string(4, '\0') +
                        "\r\nPOINT\r\n 11\r\n6500000.25\r\n 21\r\n5000000\r\n";
  const Converted sequential = convert(d, ParallelPlan{}, true);
  EXPECT_EQ(sequential.report.lines, 19u);
  for (const PipelineShape& shape : shapes()) {
    const Converted parallel = convert(d, ParallelPlan{&pool(), shape}, true);
    EXPECT_EQ(json(parallel.report), json(sequential.report));
  }
}

TEST(ConversionReport, CountsExtentsAndWarningsOfSmallDrawings) {
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    const Converted run = convert(c.input, ParallelPlan{}, true);
    const DrawingReport& r = run.report;
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.zone5, c.zone5);
    EXPECT_EQ(r.zone6, c.zone6);
    EXPECT_EQ(r.zone7, c.zone7);
    EXPECT_EQ(r.otherZone, c.other);
    EXPECT_EQ(r.meridianZero, c.meridianZero);
    EXPECT_EQ(r.passedThrough, c.passed);
    EXPECT_EQ(r.converted, c.zone5 + c.zone6 + c.zone7 + c.other);
    EXPECT_EQ(r.warningCount(), c.warnings.size());
    for (const WarningExpected& w : c.warnings) {
      SCOPED_TRACE(std::string(warningName(w.kind)));
      EXPECT_EQ(r.warning(w.kind).count, w.count);
      EXPECT_EQ(r.warning(w.kind).lines, w.lines);
      EXPECT_EQ(r.warning(w.kind).entities, w.entities);
    }
    // The same report on every shape of batches, the same output as without.
    const Converted plain = convert(c.input, ParallelPlan{}, false);
    EXPECT_TRUE(run.output == plain.output);
    for (const PipelineShape& s : shapes()) {
      const Converted parallel = convert(c.input, ParallelPlan{&pool(), s}, true);
      EXPECT_EQ(json(parallel.report), json(r));
      EXPECT_TRUE(parallel.output == plain.output);
    }
  }
}

// With --entities the points under 12-18 are converted, the vectors under 11
// and the pairs after the section are not: none of the three warnings of the
// rule's damage is left, on every shape of batches.
TEST(ConversionReport, EntitiesLeaveNoneOfTheRulesDamageToWarnOf) {
  const std::string input = head + entity("SOLID") + pair(" 10", "5500000", "5000000") +
                            pair(" 12", "5500001", "5000001", " 22") + entity("ELLIPSE") +
                            pair(" 10", "5500000", "5000000") + pair(" 11", "5500000", "0.5") +
                            endsec + entity("SECTION") + "  2\r\nOBJECTS\r\n" + entity("LAYOUT") +
                            pair(" 10", "5500000", "12") + endsec;
  const std::size_t none = ~std::size_t{0};
  const Converted rule = convert(input, ParallelPlan{}, true);
  EXPECT_EQ(rule.report.zone5, 4u);
  EXPECT_EQ(rule.report.warning(WarningKind::unconvertedPoints).count, 1u);
  EXPECT_EQ(rule.report.warning(WarningKind::vectorsConverted).count, 1u);
  EXPECT_EQ(rule.report.warning(WarningKind::outsideEntities).count, 1u);
  const Converted entities =
      convert(input, ParallelPlan{}, true, {}, none, StreamModes{false, true});
  EXPECT_EQ(entities.report.zone5, 3u);
  EXPECT_EQ(entities.report.lines, rule.report.lines);
  EXPECT_EQ(entities.report.warningCount(), 0u);
  // And on every small drawing of the report's cases.
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    const Converted run =
        convert(c.input, ParallelPlan{}, true, {}, none, StreamModes{false, true});
    for (const WarningKind k : {WarningKind::unconvertedPoints, WarningKind::vectorsConverted,
                                WarningKind::outsideEntities})
      EXPECT_EQ(run.report.warning(k).count, 0u) << warningName(k);
    const Converted plain =
        convert(c.input, ParallelPlan{}, false, {}, none, StreamModes{false, true});
    EXPECT_TRUE(run.output == plain.output);
    for (const PipelineShape& s : shapes()) {
      const Converted parallel =
          convert(c.input, ParallelPlan{&pool(), s}, true, {}, none, StreamModes{false, true});
      EXPECT_EQ(json(parallel.report), json(run.report));
      EXPECT_TRUE(parallel.output == plain.output);
    }
  }
}

// Batches cut anywhere in the section: between a code and its value, inside
// an entity whose name an earlier batch read, between a HATCH's edge type and
// its 11, right after the ENDSEC. A random drawing of the entities and lines
// that matter to the report, in batches of every small size: every report is
// the sequential one.
TEST(ConversionReport, BatchesCutAnywhereReportTheSame) {
  std::mt19937 random(4242);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* const names[] = {"SOLID", "ELLIPSE", "HATCH",   "DIMENSION", "LINE",
                               "MTEXT", "",        " SOLID ", "TRACE\t",   "\x01HATCH"};
  const char* const codes[] = {" 10", " 11", " 12", " 13", " 16", " 72", "  8", "11", "  0"};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string d = head;
    for (int k = 0; k < 120; ++k) {
      switch (pick(10)) {
        case 0:
          d += std::string(300, 'n') + "\r\n";  // a long line where a code or a name may stand
          break;
        case 1:
          d += "  0\r\n" + std::string(names[pick(10)]) + "\n";  // a LF inside the line
          break;
        case 2:
          d += " 72\r\n" + std::string(pick(2) ? "3" : "1") + "\r\n";
          break;
        case 3:
          if (pick(6) == 0) d += endsec;
          break;
        default:
          d += "  0\r\n" + std::string(names[pick(10)]) + "\r\n";
          break;
      }
      for (int c = pick(4); c > 0; --c) {
        const std::string code = codes[pick(9)];
        const int zone = pick(5);
        d += code + "\r\n" + (zone == 0 ? "250" : std::to_string(4 + zone) + "500000") + "\r\n";
        if (pick(8) != 0) d += " 2" + code.substr(code.size() - 1) + "\r\n5000000\r\n";  // else odd
      }
    }
    const Converted sequential = convert(d, ParallelPlan{}, true);
    for (std::size_t pieces = 1; pieces <= 7; ++pieces) {
      const Converted parallel =
          convert(d, ParallelPlan{&pool(), PipelineShape{6, 3, pieces, 64 * 1024}}, true);
      EXPECT_EQ(json(parallel.report), json(sequential.report)) << pieces << " pieces a batch";
      EXPECT_TRUE(parallel.output == sequential.output);
    }
    const Converted bytes = convert(d, ParallelPlan{&pool(), PipelineShape{6, 3, 4096, 40}}, true);
    EXPECT_EQ(json(bytes.report), json(sequential.report)) << "40 text bytes a batch";
  }
}

TEST(ConversionReport, TheExtentsAreThoseOfTheConvertedPairs) {
  const std::string input = head + entity("POINT") + pair(" 10", "5500000", "5000000") +
                            entity("POINT") + pair(" 10", "0", "1") + entity("POINT") +
                            pair(" 10", "5600000", "5100000") + endsec;
  const Converted run = convert(input, ParallelPlan{}, true);
  const DrawingReport& r = run.report;
  ASSERT_TRUE(r.input.any);
  EXPECT_EQ(r.input.minEasting, 5500000);
  EXPECT_EQ(r.input.minNorthing, 5000000);
  EXPECT_EQ(r.input.maxEasting, 5600000);
  EXPECT_EQ(r.input.maxNorthing, 5100000);
  // The output extent holds the numbers written: the first pair's are known.
  ASSERT_TRUE(r.output.any);
  EXPECT_EQ(r.output.minEasting, 2382077.186421631);
  EXPECT_EQ(r.output.minNorthing, 5000094.269625946);
  EXPECT_GT(r.output.maxEasting, r.output.minEasting);
  EXPECT_GT(r.output.maxNorthing, r.output.minNorthing);
  EXPECT_FALSE(convert(head + endsec, ParallelPlan{}, true).report.input.any);
}

// Every fixture of the stream, converting or failing, with the interactive
// tool's buffers and small odd ones: the report of
// every shape of batches is the sequential one, and the output and failure are
// those of the run without a report.
TEST(ConversionReport, EveryFixtureReportsTheSameOnEveryShape) {
  const BatchBuffers buffers[] = {BatchBuffers{}, BatchBuffers{128, 1}, BatchBuffers{7, 5}};
  std::vector<stream_cases::StreamCase> cases = stream_cases::streamCases();
  for (auto& c : stream_cases::modeCases()) cases.push_back(std::move(c));
  const std::size_t none = ~std::size_t{0};
  for (const stream_cases::StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const BatchBuffers& b : buffers) {
      SCOPED_TRACE("blocks of " + std::to_string(b.inputBlockSize));
      const Converted plain = convert(c.input, ParallelPlan{}, false, b, none, c.modes);
      const Converted sequential = convert(c.input, ParallelPlan{}, true, b, none, c.modes);
      EXPECT_TRUE(sequential.output == plain.output);
      ASSERT_EQ(sequential.failure.has_value(), plain.failure.has_value());
      if (plain.failure) {
        EXPECT_EQ(sequential.failure->code(), plain.failure->code());
        EXPECT_EQ(sequential.failure->location(), plain.failure->location());
      }
      for (const PipelineShape& s : shapes()) {
        const Converted parallel =
            convert(c.input, ParallelPlan{&pool(), s}, true, b, none, c.modes);
        EXPECT_TRUE(parallel.output == plain.output);
        EXPECT_EQ(json(parallel.report), json(sequential.report));
      }
    }
  }
}

// An entity named at the end of one input block whose points come in the
// next: the sequential stream names the entity read, whichever line the block
// ends at (the name's text is gone once the block is read again).
TEST(ConversionReport, ANameReadBeforeTheNextBlockNamesItsPoints) {
  const std::string drawing =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n 10\r\n5500000\r\n 20\r\n"
      "5000000\r\n  0\r\nSOLID\r\n  8\r\nA\r\n 12\r\n1\r\n 22\r\n2\r\n 13\r\n3\r\n 23\r\n4\r\n"
      "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  for (std::size_t block = 8; block <= drawing.size(); ++block) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    const Converted c = convert(drawing, ParallelPlan{}, true, BatchBuffers{block, 64});
    ASSERT_FALSE(c.failure.has_value());
    const ReportWarning& w = c.report.warning(WarningKind::unconvertedPoints);
    EXPECT_EQ(w.count, 2u);
    EXPECT_EQ(w.entities, (std::map<std::string, std::uint64_t>{{"SOLID", 2}}));
  }
}

// A pair that fails in a drawing of many: the lines read and the pairs
// counted stop where the sequential stream stopped, however far the parallel
// reader read on.
TEST(ConversionReport, AFailedPairEndsTheCountsWhereTheSequentialRunStopped) {
  const std::string many = stream_cases::repeated(
      entity("SOLID") + pair(" 10", "5500000", "5000000") + " 12\r\n1\r\n 22\r\n1\r\n", 300);
  const std::string cases[] = {
      head + many + pair(" 10", "1e300", "5000000") + many,     // the conversion fails
      head + many + pair(" 10", "1000E306", "5000000") + many,  // the easting's number
      head + many + pair(" 10", "5500000", "1000E306") + many,  // the northing's number
  };
  for (const std::string& input : cases) {
    const Converted sequential = convert(input, ParallelPlan{}, true);
    ASSERT_TRUE(sequential.failure.has_value());
    EXPECT_EQ(sequential.report.zone5, 300u);
    EXPECT_EQ(sequential.report.warning(WarningKind::unconvertedPoints).count, 300u);
    for (const PipelineShape& s : shapes()) {
      const Converted parallel = convert(input, ParallelPlan{&pool(), s}, true);
      EXPECT_EQ(json(parallel.report), json(sequential.report));
    }
  }
}

// A disk that fills anywhere in the drawing: the parallel reader has read on
// past the failed write, yet every count is the sequential run's (the lines
// are those up to the last pair written).
TEST(ConversionReport, AFailedWriteReportsTheSameOnEveryShape) {
  const std::string input =
      head +
      stream_cases::repeated(entity("SOLID") + pair(" 10", "5500000", "5000000") +
                                 " 12\r\n1\r\n 22\r\n1\r\n" + entity("ELLIPSE") +
                                 pair(" 11", "4500000", "1"),
                             60) +
      endsec;
  const BatchBuffers buffers[] = {BatchBuffers{}, BatchBuffers{128, 1}, BatchBuffers{7, 5}};
  for (const BatchBuffers& b : buffers) {
    for (std::size_t space = 0; space < input.size() + 200; space += 211) {
      SCOPED_TRACE("space " + std::to_string(space));
      const Converted sequential = convert(input, ParallelPlan{}, true, b, space);
      for (const PipelineShape& s : shapes()) {
        const Converted parallel = convert(input, ParallelPlan{&pool(), s}, true, b, space);
        EXPECT_TRUE(parallel.output == sequential.output);
        EXPECT_EQ(json(parallel.report), json(sequential.report));
      }
    }
  }
}

TEST(ConversionReport, TheJsonDocument) {
  DrawingReport r;
  r.lines = 12;
  r.converted = r.zone5 = 1;
  r.input.add(GridPoint{5500000, 5000000});
  r.output.add(GridPoint{2382077.186421631, 5000094.269625946});
  r.warning(WarningKind::unconvertedPoints).add(9, "SOLID");
  DrawingReport failed;
  failed.failure.emplace(code::inputPastEnd, loc::copyRead);
  failed.warning(WarningKind::noPairs).add(0);
  const std::string text = reportJson({ReportedDrawing{"a \"b\".dxf", "out\\a.dxf", true, false, r},
                                       ReportedDrawing{"c.dxf", "d.dxf", false, false, failed}});
  EXPECT_EQ(
      text,
      "{\"version\": 1, \"drawings\": [\n"
      "  {\"input\": \"a \\\"b\\\".dxf\", \"output\": \"out\\\\a.dxf\", \"status\": "
      "\"converted\", \"error\": null, \"lines\": 12, \"pairs\": {\"converted\": 1, "
      "\"zone5\": 1, \"zone6\": 0, \"zone7\": 0, \"otherZone\": 0, \"meridianZero\": 0, "
      "\"passedThrough\": 0}, \"extent\": {\"input\": [5500000, 5000000, 5500000, 5000000], "
      "\"output\": [2382077.186421631, 5000094.269625946, 2382077.186421631, "
      "5000094.269625946]}, \"warnings\": [{\"kind\": \"unconvertedPoints\", \"count\": 1, "
      "\"lines\": [9], \"entities\": {\"SOLID\": 1}}]},\n"
      "  {\"input\": \"c.dxf\", \"output\": \"d.dxf\", \"status\": \"failed\", \"error\": "
      "{\"code\": 62, \"location\": 900, \"meaning\": \"input ended before \\\"ENTITIES\\\"\"}, "
      "\"lines\": 0, \"pairs\": {\"converted\": 0, \"zone5\": 0, \"zone6\": 0, \"zone7\": 0, "
      "\"otherZone\": 0, \"meridianZero\": 0, \"passedThrough\": 0}, \"extent\": {\"input\": "
      "null, \"output\": null}, \"warnings\": [{\"kind\": \"noPairs\", \"count\": 1, "
      "\"lines\": [], \"entities\": {}}]}\n"
      "], \"totals\": {\"drawings\": 2, \"converted\": 1, \"failed\": 1, \"pairs\": 1, "
      "\"warnings\": 2}}\n");
}

// The section followed over runs of plain lines (plainRun, a run of at most
// 64 bytes read with the bytes after it, as the input's buffer holds them)
// notes the same points, entities and pairs as line() line by line: random
// lines of codes in every form, names, edge types and ENDSEC, cut into runs
// anywhere.
TEST(ConversionReport, PlainRunsFollowTheSectionAsLineByLine) {
  // Codes 0 and 72 and the names and edge types that matter, more often.
  const std::vector<std::string> codes = {"  0",  " 0",  "0",    "000", "  0", "  0",  "  8",
                                          " 12",  " 13", "12",   "013", " 18", " 19",  " 11",
                                          " 10",  " 72", "072",  "72",  " 72", " 72",  "\t0 ",
                                          "  0 ", "100", "1001", "abc", "",    " 1 2", "  1"};
  const std::vector<std::string> values = {
      "SOLID",  "HATCH", "HATCH", "HATCH",  "3", "3", " 3 ",       "ENDSEC",  "",
      "VERTEX", "TRACE", "x",     " SOLID", "1", "1", "DIMENSION", "SOLID\t", "\x01HATCH"};
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    // Mostly code and value in turn, now and then a line out of turn.
    std::vector<std::string> lines;
    const int count = 4 + static_cast<int>(random() % 120);
    for (int k = 0; k < count; ++k) {
      const bool code = (k % 2 == 0) != (random() % 23 == 0);
      const auto& from = code ? codes : values;
      std::string line = from[random() % from.size()];
      if (!code && line == "ENDSEC" && random() % 4 != 0) line = "SOLID";
      lines.push_back(line);
    }
    ReportBuilder byLine, byRun;
    byLine.enterCoordinates();
    byRun.enterCoordinates();
    std::vector<std::pair<std::uint64_t, std::string>> lineNotes, runNotes;
    auto noted = [](std::vector<std::pair<std::uint64_t, std::string>>& notes, ReportBuilder& r) {
      return [&notes, &r](const PointNote& n) {
        notes.emplace_back(n.line, r.entityName(n.entity));
        r.countPoint(n);
      };
    };
    std::size_t k = 0;
    while (k < lines.size()) {
      // A run of lines of at most 64 bytes with their CR LF, or a pair's code.
      if (random() % 5 == 0) {
        const char* code = random() % 2 ? " 11" : " 10";
        const PairNote a = byLine.pairCode(code);
        const PairNote b = byRun.pairCode(code);
        EXPECT_EQ(a.line, b.line);
        EXPECT_EQ(byLine.entityName(a.entity), byRun.entityName(b.entity));
        EXPECT_EQ(a.outside, b.outside);
        EXPECT_EQ(a.vector, b.vector);
        continue;
      }
      std::string run;
      unsigned n = 0;
      const std::size_t most = 1 + random() % 12;
      while (k < lines.size() && n < most && run.size() + lines[k].size() + 2 <= 64) {
        run += lines[k] + "\r\n";
        byLine.line(lines[k]);
        if (byLine.pointSeen()) noted(lineNotes, byLine)(byLine.pointNote());
        ++k;
        ++n;
      }
      std::vector<char> buffer(run.begin(), run.end());
      buffer.resize(run.size() + 64, '\r');  // bytes after the run that are read, not followed
      byRun.plainRun(std::string_view(buffer.data(), run.size()), n, noted(runNotes, byRun));
      // The buffer is gone after the run, as the input's buffer after a read.
      byRun.nameRead();
      ASSERT_EQ(byRun.lines(), byLine.lines());
    }
    EXPECT_EQ(runNotes, lineNotes) << "round " << round;
    EXPECT_EQ(json(byRun.finish(std::nullopt)), json(byLine.finish(std::nullopt)));
  }
}

// An entity name's key is its first seven bytes and its length, whatever
// its length and bytes.
TEST(ConversionReport, NameKeysAreTheFirstSevenBytesAndTheLength) {
  std::mt19937 random(7);
  for (std::size_t n = 0; n <= 300; n += n < 12 ? 1 : 97) {
    for (int round = 0; round < 50; ++round) {
      std::string name(n, ' ');
      for (char& c : name) c = static_cast<char>(random() % 256);
      std::uint64_t expected = std::uint64_t{std::min<std::size_t>(n, 255)} << 56;
      for (std::size_t i = 0; i < std::min<std::size_t>(n, 7); ++i)
        expected |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
      EXPECT_EQ(nameKey(name), expected) << n;
    }
  }
}

// Extents whose numbers are too long for fixed digits in the report's buffer
// (a northing of 1E-300 read from a drawing) are written with an exponent,
// every other one without: the document stays JSON whatever the drawing holds.
TEST(ConversionReport, ExtentNumbersOfAnySizeAreJsonNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {-1e-300, "-1e-300"},
      {1e-300, "1e-300"},
      {5e-324, "5e-324"},
      {0.000001, "0.000001"},
      {-5, "-5"},
      {1.2345678901234567e-30, "0.0000000000000000000000000000012345678901234567"},
      {5e15, "5000000000000000"},
      {1e16, "1e+16"},
  };
  for (const Case& c : cases) {
    DrawingReport r;
    r.input.add(GridPoint{c.value, c.value});
    r.output.add(GridPoint{c.value, c.value});
    const std::string text = json(r);
    const std::string expected =
        std::string("[") + c.text + ", " + c.text + ", " + c.text + ", " + c.text + "]";
    EXPECT_NE(text.find("\"input\": " + expected + ", \"output\": " + expected + "}"),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace gk
