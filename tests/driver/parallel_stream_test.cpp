// The parallel stream against the sequential one: for every drawing the same
// bytes, the same failure code and the same location, whatever the threads and
// however small the batches (a failure then lands inside a batch, after
// batches still being converted, or right at a batch's edge).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/batch.hpp"
#include "driver/locations.hpp"
#include "geodesy/locations.hpp"
#include "stream_cases.hpp"
#include "textio/fake_host_files.hpp"

namespace gk {
namespace {

struct Result {
  std::optional<RuntimeError> failure;
  std::string output;
  std::size_t shortReadEnd = 0;  // where the input's reads came short first
};

std::string describe(const Result& r) {
  if (!r.failure) return "converted";
  return "error " + std::to_string(r.failure->code()) + " at " +
         std::to_string(r.failure->location());
}

const BesselSetup& setup() {
  static const BesselSetup s = makeBesselEllipsoid();
  return s;
}

// How the in-memory host reads the input.
struct Reads {
  bool placed = false;                          // by place too, as a plain file is read
  std::size_t readable = ~std::size_t{0};       // the bytes its reads reach (a file cut after open)
  std::uint16_t placedFault = 0;                // reads by place refused with this code
  std::size_t placedGranted = 0;                // after this many
  std::size_t readableLater = ~std::size_t{0};  // or then cut to this many bytes
};

// One drawing through convertDrawing with the batch tool's buffers (or the
// given ones) on an in-memory host whose disk takes `space` bytes.
Result convert(const std::string& input, const ParallelPlan& plan, BatchBuffers buffers = {},
               std::size_t space = ~std::size_t{0}, StreamModes modes = {}, Reads reads = {}) {
  test::FakeHostFiles host;
  host.addFile("in.dxf", input);
  host.spaceLeft = space;
  host.placedReads = reads.placed;
  host.readable = reads.readable;
  host.placedReadFault = reads.placedFault;
  host.placedReadsGranted = reads.placedGranted;
  host.readableLater = reads.readableLater;
  NoClock clock;
  const ConversionOutcome outcome = convertDrawing(host, DeviceSet{}, setup(), "in.dxf", "out.dxf",
                                                   clock, buffers, nullptr, plan, nullptr, modes);
  return Result{outcome.failure, host.exists("out.dxf") ? host.contents("out.dxf") : "<none>",
                host.shortReadEnd};
}

void expectSame(const Result& sequential, const Result& parallel) {
  EXPECT_EQ(describe(parallel), describe(sequential));
  EXPECT_EQ(parallel.output.size(), sequential.output.size());
  EXPECT_TRUE(parallel.output == sequential.output) << "the outputs differ";
}

// The pools the cases run on: shared by all tests, as a run's drawings share
// one. A pool without threads leaves each conversion to its own thread.
ConversionPool& bigPool() {
  static ConversionPool pool(7);
  return pool;
}
ConversionPool& emptyPool() {
  static ConversionPool pool(0);
  return pool;
}

struct Shape {
  const char* name;
  ConversionPool* pool;
  PipelineShape shape;
};

std::vector<Shape> shapes() {
  return {
      {"8 threads, one piece a batch, 2 in flight", &bigPool(), PipelineShape{8, 2, 1, 1}},
      {"8 threads, 3 pieces a batch", &bigPool(), PipelineShape{8, 0, 3, 64 * 1024}},
      {"8 threads, 16 text bytes a batch", &bigPool(), PipelineShape{8, 5, 4096, 16}},
      {"2 threads, 7 pieces a batch, 3 in flight", &bigPool(), PipelineShape{2, 3, 7, 64 * 1024}},
      {"8 threads, default batches", &bigPool(), PipelineShape{8}},
      {"a pool without threads, 2 pieces a batch", &emptyPool(), PipelineShape{8, 2, 2, 1 << 16}},
  };
}

// For the large drawings: batches small enough that a failure lands inside
// one with many batches before it in flight, large enough to stay quick.
std::vector<Shape> largeShapes() {
  return {
      {"8 threads, 61 pieces a batch, 3 in flight", &bigPool(), PipelineShape{8, 3, 61, 1 << 16}},
      {"8 threads, 1000 text bytes a batch", &bigPool(), PipelineShape{8, 0, 4096, 1000}},
      {"2 threads, 397 pieces a batch", &bigPool(), PipelineShape{2, 0, 397, 1 << 16}},
      {"8 threads, default batches", &bigPool(), PipelineShape{8}},
      {"a pool without threads, 200 pieces a batch", &emptyPool(),
       PipelineShape{8, 3, 200, 1 << 16}},
  };
}

void expectEveryShapeSame(const std::string& input, BatchBuffers buffers = {},
                          std::size_t space = ~std::size_t{0}) {
  const Result sequential = convert(input, ParallelPlan{}, buffers, space);
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    expectSame(sequential, convert(input, ParallelPlan{s.pool, s.shape}, buffers, space));
  }
}

TEST(ParallelStream, EveryFixtureGivesTheSequentialBytesCodeAndLocation) {
  // gkdxf-batch's buffers; the interactive tool's, whose writes go to the
  // host one by one; and small odd ones that cut lines and pairs at the ends of
  // blocks and hand the output over inside batches.
  const BatchBuffers buffers[] = {BatchBuffers{}, BatchBuffers{128, 1}, BatchBuffers{7, 5}};
  std::vector<stream_cases::StreamCase> cases = stream_cases::streamCases();
  for (auto& c : stream_cases::modeCases()) cases.push_back(std::move(c));
  for (const stream_cases::StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const BatchBuffers& b : buffers) {
      SCOPED_TRACE("blocks of " + std::to_string(b.inputBlockSize));
      for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const Result r =
            convert(c.input, ParallelPlan{s.pool, s.shape}, b, ~std::size_t{0}, c.modes);
        EXPECT_TRUE(r.output == c.output) << "the output is not the expected one";
        if (c.code == 0) {
          EXPECT_FALSE(r.failure.has_value()) << describe(r);
        } else {
          ASSERT_TRUE(r.failure.has_value());
          EXPECT_EQ(r.failure->code(), c.code);
          EXPECT_EQ(r.failure->location(), c.location);
        }
      }
    }
  }
}

// A drawing with every kind of line the stream meets, `pairs` coordinate pairs
// long: zones 4 to 7 (a zone-4 pair takes the meridian of the last zone 5, 6
// or 7 pair before it), pairs with easting 0 that pass through and leave the
// meridian alone, 3D points, look-alikes of the literals, long lines, a long
// middle line, LF-only and lone-CR line ends. `at` replaces the easting text
// of pair number `failAt` (counted from 0).
std::string generatedDrawing(int pairs, int failAt = -1, const std::string& at = "") {
  std::mt19937 random(20240601);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string d = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n 10\r\n5500000.0\r\n 20\r\n5000000.0\r\n";
  d += "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (int k = 0; k < pairs; ++k) {
    switch (pick(8)) {
      case 0:
        d += "  0\r\nTEXT\r\n  1\r\n10\r\n  1\r\n 10 \r\n  1\r\n  11\r\n";
        break;
      case 1:
        d += "  0\r\nPOLYLINE\r\n" + std::string(260 + pick(300), 'p') + "\r\n";
        break;
      case 2:
        d += "  8\nLAYER\rX\r\n";
        break;
      default:
        d += "  0\r\nPOINT\r\n";
        break;
    }
    d += pick(2) ? " 10\r\n" : " 11\r\n";
    const int zone = pick(10);
    std::string easting;
    if (k == failAt) {
      easting = at;
    } else if (zone == 0) {
      easting = pick(2) ? "0.0" : "-0";
    } else {
      const int z = zone == 1 ? 4 : (zone == 2 ? 7 : (zone < 6 ? 5 : 6));
      easting = std::to_string(z) + std::to_string(400000 + pick(200000)) + "." +
                std::to_string(pick(1000));
    }
    d += easting + (pick(9) ? "\r\n" : "  \r\n");
    d += pick(50) ? " 20\r\n" : std::string(400, 'm') + "\r\n";
    d += std::to_string(4900000 + pick(300000)) + "." + std::to_string(pick(1000)) + "\r\n";
    if (pick(3) == 0) d += " 30\r\n" + std::to_string(pick(900)) + ".5\r\n";
  }
  d += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  return d;
}

TEST(ParallelStream, AGeneratedDrawingConvertsToTheSameBytes) {
  const std::string drawing = generatedDrawing(20000);
  const Result sequential = convert(drawing, ParallelPlan{});
  ASSERT_FALSE(sequential.failure.has_value()) << describe(sequential);
  for (const Shape& s : largeShapes()) {
    SCOPED_TRACE(s.name);
    expectSame(sequential, convert(drawing, ParallelPlan{s.pool, s.shape}));
  }
}

// The generated drawing with some of its lines ended by LF alone, CR alone or
// nothing in a row, SOLIDs among its entities: under --lf, --entities and
// both, converting and failing late, every shape gives the sequential bytes.
TEST(ParallelStream, LfAndEntitiesGiveTheSequentialBytesOnEveryShape) {
  auto mixed = [](const std::string& d) {
    std::mt19937 random(99);
    std::string out;
    std::size_t at = 0;
    for (std::size_t end; (end = d.find("\r\n", at)) != std::string::npos; at = end + 2) {
      std::string line = d.substr(at, end - at);
      if (line == "  0" && random() % 4 == 0)
        line += "\r\nSOLID\r\n 12\r\n5500000\r\n 22\r\n1\r\n  0";
      const unsigned k = random() % 6;
      out += line + (k == 0 ? "\n" : k == 1 ? "\r" : "\r\n");
    }
    return out + d.substr(at);
  };
  const std::string whole = mixed(generatedDrawing(6000));
  const std::string failing = mixed(generatedDrawing(6000, 5000, "1e300"));
  for (const StreamModes modes :
       {StreamModes{true, false}, StreamModes{false, true}, StreamModes{true, true}}) {
    SCOPED_TRACE(std::string(modes.lf ? "--lf " : "") + (modes.entities ? "--entities" : ""));
    for (const std::string* drawing : {&whole, &failing}) {
      const Result sequential = convert(*drawing, ParallelPlan{}, {}, ~std::size_t{0}, modes);
      for (const Shape& s : largeShapes()) {
        SCOPED_TRACE(s.name);
        expectSame(sequential,
                   convert(*drawing, ParallelPlan{s.pool, s.shape}, {}, ~std::size_t{0}, modes));
      }
    }
  }
}

TEST(ParallelStream, AFailureLateInALargeDrawingKeepsExactlyTheSequentialOutput) {
  struct Late {
    const char* name;
    std::string drawing;
    int code;
    Location location;
  };
  const std::string whole = generatedDrawing(52000);
  // Cut inside the last pair: after its easting line.
  const std::size_t lastPair = whole.rfind(" 1");
  const std::size_t cut = whole.find("\r\n", whole.find("\r\n", lastPair) + 2) + 2;
  const std::vector<Late> cases = {
      {"absurd easting at pair 50 000", generatedDrawing(52000, 50000, "1e300"), code::overflow,
       geoloc::inverseLatitude},
      {"easting too large for a double at pair 50 000", generatedDrawing(52000, 50000, "1000E306"),
       code::overflow, loc::eastingRead},
      {"the input ends inside the last pair", whole.substr(0, cut), code::inputPastEnd,
       loc::middleRead},
  };
  for (const Late& c : cases) {
    SCOPED_TRACE(c.name);
    const Result sequential = convert(c.drawing, ParallelPlan{});
    ASSERT_TRUE(sequential.failure.has_value());
    EXPECT_EQ(sequential.failure->code(), c.code);
    EXPECT_EQ(sequential.failure->location(), c.location);
    // The output ends with the pair's code line: nothing after the failure.
    EXPECT_TRUE(sequential.output.ends_with(" 10\r\n") || sequential.output.ends_with(" 11\r\n"));
    for (const Shape& s : largeShapes()) {
      SCOPED_TRACE(s.name);
      expectSame(sequential, convert(c.drawing, ParallelPlan{s.pool, s.shape}));
    }
  }
}

TEST(ParallelStream, TheRememberedMeridianCrossesBatchesWithoutAZone5To7Pair) {
  // Pairs of zone 4 take the meridian of the last zone 5, 6 or 7 pair before
  // them, however many batches back (0 before any): runs of zone-4 pairs and of
  // pairs that pass through fill whole batches here, with the meridian set far
  // before them, and the first pairs of a drawing have none.
  const std::string zone4 = " 10\r\n4512345.5\r\n 20\r\n5012345.5\r\n";
  const std::string zone5 = " 10\r\n5400000\r\n 20\r\n4950000\r\n";
  const std::string zone6 = " 11\r\n6600000\r\n 21\r\n5100000\r\n";
  const std::string zero = " 10\r\n0\r\n 20\r\n1\r\n";
  const std::string drawing = stream_cases::head + stream_cases::repeated(zone4, 30) + zone6 +
                              stream_cases::repeated(zone4 + zero, 150) + zone5 +
                              stream_cases::repeated(zero, 80) + stream_cases::repeated(zone4, 50);
  const Result sequential = convert(drawing, ParallelPlan{});
  ASSERT_FALSE(sequential.failure.has_value()) << describe(sequential);
  // The meridian matters: the same zone-4 pair comes out three ways.
  std::vector<std::string> firsts;
  for (const std::size_t at :
       {drawing.find(zone4), drawing.find(zone6 + zone4) + zone6.size(), drawing.rfind(zone4)}) {
    const std::size_t pairs = std::count(drawing.begin(), drawing.begin() + at, '\n') / 4;
    std::size_t line = 0, pos = 0;
    while (line < pairs * 4 + 1) pos = sequential.output.find('\n', pos) + 1, ++line;
    firsts.push_back(sequential.output.substr(pos, sequential.output.find('\n', pos) - pos));
  }
  EXPECT_NE(firsts[0], firsts[1]);
  EXPECT_NE(firsts[1], firsts[2]);
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    expectSame(sequential, convert(drawing, ParallelPlan{s.pool, s.shape}));
  }
}

TEST(ParallelStream, AFullDiskStopsAtTheSameByteWithTheSameCode) {
  const std::string drawing = generatedDrawing(3000);
  const std::size_t whole = convert(drawing, ParallelPlan{}).output.size();
  // With the interactive tool's unbuffered writes and with a small buffer, the
  // disk fills up inside a pair's lines, inside a copied line, near the end.
  for (const BatchBuffers buffers : {BatchBuffers{128, 1}, BatchBuffers{4096, 37}}) {
    for (const std::size_t space : {whole / 3, whole / 2 + 11, whole - 5}) {
      SCOPED_TRACE("space " + std::to_string(space) + ", buffer " +
                   std::to_string(buffers.outputBufferSize));
      const Result sequential = convert(drawing, ParallelPlan{}, buffers, space);
      ASSERT_TRUE(sequential.failure.has_value());
      EXPECT_EQ(sequential.failure->code(), code::diskFull);
      EXPECT_EQ(sequential.output.size(), space);
      for (const Shape& s : largeShapes()) {
        SCOPED_TRACE(s.name);
        expectSame(sequential, convert(drawing, ParallelPlan{s.pool, s.shape}, buffers, space));
      }
    }
  }
}

// The requests of one kind ("read", "write") a conversion made of the host, in order.
std::vector<std::string> requestsOf(const std::string& input, const ParallelPlan& plan,
                                    BatchBuffers buffers, const std::string& kind) {
  test::FakeHostFiles host;
  host.addFile("in.dxf", input);
  NoClock clock;
  convertDrawing(host, DeviceSet{}, setup(), "in.dxf", "out.dxf", clock, buffers, nullptr, plan);
  std::vector<std::string> of;
  for (const std::string& r : host.requests)
    if (r.starts_with(kind + " ")) of.push_back(r);
  return of;
}

TEST(ParallelStream, TheHostSeesTheSequentialReadsAndWrites) {
  // Batches are held in the output buffer whole where they fit; where it is
  // handed over, the writes are those of the sequential run, one by one: so
  // the host is given the same blocks, and a failing write fails at the same
  // byte and place.
  const std::string drawing = generatedDrawing(3000);
  for (const BatchBuffers buffers : {BatchBuffers{128, 1}, BatchBuffers{4096, 1000},
                                     BatchBuffers{1 << 16, 1 << 14}, BatchBuffers{}}) {
    SCOPED_TRACE("buffer " + std::to_string(buffers.outputBufferSize));
    const auto writes = requestsOf(drawing, ParallelPlan{}, buffers, "write");
    const auto reads = requestsOf(drawing, ParallelPlan{}, buffers, "read");
    ASSERT_GT(writes.size(), 0u);
    for (const Shape& s : largeShapes()) {
      SCOPED_TRACE(s.name);
      EXPECT_TRUE(requestsOf(drawing, ParallelPlan{s.pool, s.shape}, buffers, "write") == writes);
      EXPECT_TRUE(requestsOf(drawing, ParallelPlan{s.pool, s.shape}, buffers, "read") == reads);
    }
  }
}

TEST(ParallelStream, BinaryInputEndsAsTheSequentialRunEnds) {
  std::mt19937 random(777);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bytes(3000 + round * 131, '\0');
    // Bytes other than the end-of-data mark, which ends the input.
    for (char& b : bytes) b = static_cast<char>(1 + random() % 255);
    for (char& b : bytes)
      if (b == 26) b = 27;
    // Some pair lines and line ends, so that pairs are read and converted.
    for (std::size_t i = 0; i + 5 < bytes.size(); i += 40 + random() % 60)
      bytes.replace(i, 5, round % 3 ? " 10\r\n" : "\r\n11\r");
    if (round % 2) bytes = stream_cases::head + bytes;
    expectEveryShapeSame(bytes);
  }
}

TEST(ParallelStream, ChunksReadApartMeetTheOddBytesAtTheirEdges) {
  // Batches of a few hundred bytes: the coordinate section is taken in chunks
  // up to seams and read by the converting threads. Each odd piece, put at
  // every few bytes of the section, lands right before, on and after the
  // edges of chunks.
  const std::string section = stream_cases::repeated(
      stream_cases::pair5 + "  0\r\nLINE\r\n 11\r\n6500000,5\r\n 21\r\n5000000\r\n", 40);
  struct Odd {
    const char* name;
    std::string bytes;
  };
  const Odd odds[] = {
      {"a Ctrl-Z", "\x1a"},
      {"a line cut at 255 bytes", std::string(300, 'y') + "\r\n"},
      {"a lone CR", "\r"},
      {"a LF after a line end", "\n"},
      {"a pair code line", " 10\r\n"},
      {"a pair that fails", " 10\r\n5e400\r\n 20\r\n5000000\r\n"},
  };
  const Shape chunked[] = {
      {"8 threads, 1000 text bytes a batch", &bigPool(), PipelineShape{8, 0, 4096, 1000}},
      {"2 threads, 700 text bytes a batch, 3 in flight", &bigPool(),
       PipelineShape{2, 3, 4096, 700}},
  };
  for (const Odd& odd : odds) {
    SCOPED_TRACE(odd.name);
    for (std::size_t at = 0; at < 1200; at += 7) {
      SCOPED_TRACE("at byte " + std::to_string(at));
      std::string drawing = stream_cases::head + section;
      drawing.insert(stream_cases::head.size() + at, odd.bytes);
      const Result sequential = convert(drawing, ParallelPlan{});
      for (const Shape& s : chunked) {
        SCOPED_TRACE(s.name);
        // The chunks copied out of the reader's blocks, and read by place by
        // the converting threads (the reader then reads only a small block
        // at each chunk's end).
        for (const bool placed : {false, true}) {
          SCOPED_TRACE(placed ? "read by place" : "copied");
          expectSame(sequential, convert(drawing, ParallelPlan{s.pool, s.shape}, {},
                                         ~std::size_t{0}, {}, Reads{placed}));
        }
      }
    }
  }
}

// Chunks read by place: the shapes whose batches make many of them.
std::vector<Shape> placedShapes() {
  return {
      {"8 threads, 1000 text bytes a batch", &bigPool(), PipelineShape{8, 0, 4096, 1000}},
      {"3 threads, 2000 text bytes a batch, 2 in flight", &bigPool(),
       PipelineShape{3, 2, 4096, 2000}},
      {"8 threads, default batches", &bigPool(), PipelineShape{8}},
      {"a pool without threads, 1500 text bytes a batch", &emptyPool(),
       PipelineShape{8, 3, 4096, 1500}},
  };
}

TEST(ParallelStream, ChunksReadByPlaceEndWhereTheSequentialReadsEnd) {
  // The data ends where the file ends, where it was cut after it was opened
  // (its reads come short: the input changed), at a Ctrl-Z, in the middle of a
  // pair or of a line, near a chunk's planned end or far from it; a line of
  // 40 000 bytes has no seam, so blocks are read through it as ever.
  std::string drawing = generatedDrawing(1500);
  const std::size_t section = drawing.find("ENTITIES") + 10;
  drawing.insert(drawing.find("  0\r\nPOINT\r\n", section + 30000),
                 std::string(40000, 'h') + "\r\n");
  struct Ending {
    std::string name;
    std::string drawing;
    Reads reads;
  };
  std::vector<Ending> endings;
  endings.push_back({"the whole drawing", drawing, {}});
  std::mt19937 random(31);
  for (int k = 0; k < 40; ++k) {
    const std::size_t at = section + random() % (drawing.size() - section);
    endings.push_back({"the file ends at " + std::to_string(at), drawing.substr(0, at), {}});
    endings.push_back({"cut at " + std::to_string(at) + " after open", drawing, Reads{false, at}});
    std::string marked = drawing;
    marked[at] = '\x1a';
    endings.push_back({"a Ctrl-Z at " + std::to_string(at), marked, {}});
  }
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const Result sequential = convert(e.drawing, ParallelPlan{}, {}, ~std::size_t{0}, {}, e.reads);
    Reads placed = e.reads;
    placed.placed = true;
    for (const Shape& s : placedShapes()) {
      SCOPED_TRACE(s.name);
      expectSame(sequential, convert(e.drawing, ParallelPlan{s.pool, s.shape}, {}, ~std::size_t{0},
                                     {}, placed));
    }
  }
}

TEST(ParallelStream, AFileCutWhileItsChunksAreReadByPlaceEndsAsACutFileEnds) {
  // The file is cut after the reader's small block at the first chunk's end
  // was read: the converting thread's read of the chunk, or the reader's next
  // block, comes short. The run ends as the sequential run over a file cut
  // where its reads came short: at the cut (a chunk read after it), or after
  // the small block read before it, whichever ended the data first.
  const std::string drawing = generatedDrawing(1000);
  const std::size_t section = drawing.find("ENTITIES") + 10;
  for (std::size_t at = section + 20; at < 4096; at += 37) {
    SCOPED_TRACE("cut at " + std::to_string(at));
    const Result cut = convert(drawing, ParallelPlan{}, {}, ~std::size_t{0}, {}, Reads{false, at});
    ASSERT_TRUE(cut.failure.has_value());
    for (const Shape& s : placedShapes()) {
      SCOPED_TRACE(s.name);
      const Result r = convert(drawing, ParallelPlan{s.pool, s.shape}, {}, ~std::size_t{0}, {},
                               Reads{true, ~std::size_t{0}, 0, 1, at});
      ASSERT_TRUE(r.failure.has_value());
      if (r.output == cut.output) {
        EXPECT_EQ(describe(r), describe(cut));
      } else {
        SCOPED_TRACE("the data ended at " + std::to_string(r.shortReadEnd));
        expectSame(
            convert(drawing, ParallelPlan{}, {}, ~std::size_t{0}, {}, Reads{false, r.shortReadEnd}),
            r);
      }
    }
  }
}

TEST(ParallelStream, AChunkWhoseReadByPlaceIsRefusedFailsAtThatReadWithEverythingBeforeWritten) {
  // The reader's small block at the first chunk's end is read, the chunk
  // itself is refused: the run fails with the host's code at the read that
  // needed those bytes, the lines before them written as the sequential run
  // writes them, nothing after.
  const std::string drawing = generatedDrawing(3000);
  const Result whole = convert(drawing, ParallelPlan{});
  ASSERT_FALSE(whole.failure.has_value());
  for (const Shape& s : placedShapes()) {
    SCOPED_TRACE(s.name);
    const Result r = convert(drawing, ParallelPlan{s.pool, s.shape}, {}, ~std::size_t{0}, {},
                             Reads{true, ~std::size_t{0}, code::mediumFailure, 1});
    ASSERT_TRUE(r.failure.has_value());
    EXPECT_EQ(r.failure->code(), code::mediumFailure);
    EXPECT_EQ(r.failure->location(), loc::convertEndTest);
    EXPECT_GT(r.output.size(), drawing.find("ENTITIES"));
    EXPECT_LT(r.output.size(), whole.output.size());
    EXPECT_TRUE(whole.output.starts_with(r.output)) << "not the start of the whole output";
    EXPECT_TRUE(r.output.ends_with("\r\n"));
  }
}

// Stops the run at its n-th clock display, as a signal stops gkdxf-batch.
struct Interrupt {};
class InterruptingClock final : public ClockDisplay {
 public:
  explicit InterruptingClock(int at) : left_(at) {}
  void showClock() override {
    if (--left_ == 0) throw Interrupt{};
  }

 private:
  int left_;
};

TEST(ParallelStream, AnInterruptKeepsEverythingBeforeItAndPassesThrough) {
  const std::string drawing = generatedDrawing(2000);
  for (const int at : {1, 5, 777, 5001}) {
    SCOPED_TRACE("interrupted at clock " + std::to_string(at));
    std::vector<std::string> outputs;
    std::vector<ParallelPlan> plans = {ParallelPlan{}};
    for (const Shape& s : largeShapes()) plans.push_back(ParallelPlan{s.pool, s.shape});
    for (const ParallelPlan& plan : plans) {
      test::FakeHostFiles host;
      host.addFile("in.dxf", drawing);
      InterruptingClock clock(at);
      EXPECT_THROW(convertDrawing(host, DeviceSet{}, setup(), "in.dxf", "out.dxf", clock,
                                  BatchBuffers{}, nullptr, plan),
                   Interrupt);
      outputs.push_back(host.contents("out.dxf"));
    }
    EXPECT_FALSE(outputs.front().empty() && at > 1);
    for (std::size_t i = 1; i < outputs.size(); ++i)
      EXPECT_TRUE(outputs[i] == outputs.front()) << largeShapes()[i - 1].name;
  }
}

TEST(ParallelStream, AFailedPairLeavesNoFaultBehindForTheNextDrawing) {
  // One pool thread converts every pair here: the pair that fails with an
  // overflow must not leave its fault pending for the pairs converted after
  // it on that thread, in the same drawing or the next one.
  ConversionPool one(1);
  const ParallelPlan plan{&one, PipelineShape{2, 2, 5, 1 << 16}};
  const std::string bad = generatedDrawing(300, 150, "1e300");
  const std::string good = generatedDrawing(300);
  for (int round = 0; round < 3; ++round) {
    expectSame(convert(bad, ParallelPlan{}), convert(bad, plan));
    expectSame(convert(good, ParallelPlan{}), convert(good, plan));
  }
}

TEST(ParallelStream, DrawingsSharingAPoolEachGetTheirOwnOutput) {
  // Several drawings at once on one pool, each on its own thread, as -j runs
  // them: every one is converted with its own decoder and order.
  std::vector<std::string> drawings;
  for (int k = 0; k < 5; ++k)
    drawings.push_back(k == 3 ? generatedDrawing(4000, 2500, "1e300")
                              : generatedDrawing(3000 + 500 * k));
  std::vector<Result> sequential;
  for (const std::string& d : drawings) sequential.push_back(convert(d, ParallelPlan{}));
  ConversionPool pool(3);
  std::vector<Result> parallel(drawings.size());
  std::vector<std::thread> jobs;
  for (std::size_t k = 0; k < drawings.size(); ++k)
    jobs.emplace_back([&, k] {
      parallel[k] = convert(drawings[k], ParallelPlan{&pool, PipelineShape{4, 4, 64, 1 << 12}});
    });
  for (std::thread& t : jobs) t.join();
  for (std::size_t k = 0; k < drawings.size(); ++k) {
    SCOPED_TRACE("drawing " + std::to_string(k));
    expectSame(sequential[k], parallel[k]);
  }
}

TEST(ParallelStream, ThreadsThatJoinAsHelpersChangeNothing) {
  // A pool without threads of its own, as when every thread reads a drawing:
  // job threads that run out of drawings help the others until none is left.
  ConversionPool pool(0);
  const std::string drawing = generatedDrawing(6000, 5000, "1e300");
  const Result sequential = convert(drawing, ParallelPlan{});
  std::atomic<bool> done{false};
  std::vector<std::thread> helpers;
  for (int k = 0; k < 3; ++k)
    helpers.emplace_back([&] {
      while (!done) pool.helpUntilIdle();
    });
  for (int round = 0; round < 3; ++round)
    expectSame(sequential, convert(drawing, ParallelPlan{&pool, PipelineShape{4, 8, 50, 1 << 16}}));
  done = true;
  for (std::thread& t : helpers) t.join();
}

}  // namespace
}  // namespace gk
