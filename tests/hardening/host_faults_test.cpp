// Whole conversions through a host that fails once, at many points: refused
// opens, reads and writes, short writes, a disk that fills up, an input that
// shrinks, grows or vanishes while it is read. Each run ends with the code of the
// fault at the place that met it, every host file closed, and an output that
// is exactly the bytes the host accepted: a prefix of the fault-free output.
// Both ways of writing are checked: the interactive tool's (128-byte blocks,
// each write handed over at once) and gkdxf-batch's (large buffers).

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/locations.hpp"
#include "hardening_support.hpp"

namespace gk::hardening {
namespace {

using Op = FaultyHost::Op;

struct Buffers {
  const char* name;
  BatchBuffers sizes;
};
const Buffers kBuffers[] = {{"interactive", interactiveBuffers()}, {"batch", BatchBuffers{}}};

class HostFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing_ = makeDrawing(400);  // about 42 KiB: over 300 blocks of 128 bytes
    writeFile(dir_.path("in.dxf"), drawing_);
    full_ = convertText(drawing_).output;
    ASSERT_GT(full_.size(), 50000u);
  }

  struct Run {
    std::optional<RuntimeError> failure;
    std::string output;
    std::size_t openAfter;
    std::uint64_t accepted;
    bool faultHappened;
  };

  Run run(FaultyHost::Fault fault, BatchBuffers buffers) {
    FaultyHost host(std::move(fault));
    NoClock clock;
    const ConversionOutcome o =
        convertDrawing(host, DeviceSet{}, makeBesselEllipsoid(), dir_.path("in.dxf"),
                       dir_.path("out.dxf"), clock, buffers);
    return Run{o.failure, readFile(dir_.path("out.dxf")).value_or(""), host.openHandles(),
               host.bytesAccepted(), host.faultHappened()};
  }

  // The output holds every byte the host took and nothing else.
  void expectKept(const Run& r) {
    EXPECT_EQ(r.openAfter, 0u) << "every host file is closed";
    EXPECT_EQ(r.output.size(), r.accepted) << "the output holds the bytes the host accepted";
    EXPECT_TRUE(isPrefix(r.output, full_)) << "the output is a prefix of the full conversion";
  }

  TempDir dir_;
  std::string drawing_;
  std::string full_;
};

TEST_F(HostFaults, ARefusedReadEndsWithItsCodeAndKeepsEveryLineWritten) {
  for (const Buffers& b : kBuffers) {
    for (const std::uint16_t c :
         {code::mediumFailure, code::otherHostFailure, code::driveNotReady}) {
      // The first read is the open's; later ones fall in the copy and the coordinate phase.
      for (const int nth : {1, 2, 3, 50, 200, 320}) {
        SCOPED_TRACE(std::string(b.name) + " read " + std::to_string(nth) + " code " +
                     std::to_string(c));
        std::filesystem::remove(dir_.path("out.dxf"));
        const Run r = run({Op::read, nth, c}, b.sizes);
        if (!r.faultHappened) continue;  // the large blocks read the drawing in one go
        ASSERT_TRUE(r.failure.has_value());
        EXPECT_EQ(r.failure->code(), c);
        if (nth == 1) {
          EXPECT_EQ(r.failure->location(), loc::inputOpen);
          EXPECT_FALSE(std::filesystem::exists(dir_.path("out.dxf")));
        } else {
          EXPECT_TRUE(endsAtLineEnd(r.output));
          EXPECT_GT(r.output.size(), 0u);
        }
        expectKept(r);
      }
    }
  }
}

TEST_F(HostFaults, ARefusedOrShortWriteEndsWithItsCodeAndKeepsTheAcceptedBytes) {
  struct Case {
    const char* what;
    std::uint16_t code;  // 0: the write stops short (a full disk): 61
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"disk full (short write)", 0, code::diskFull},
      {"disk full (refused)", code::diskFull, code::diskFull},
      {"input/output error", code::mediumFailure, code::mediumFailure},
      {"medium write-protected", code::writeProtected, code::writeProtected},
      {"device failure", code::deviceFailure, code::deviceFailure},
  };
  for (const Buffers& b : kBuffers) {
    for (const Case& c : cases) {
      for (const int nth : {1, 2, 37, 1000, 5000}) {
        for (const std::size_t accept : {std::size_t{0}, std::size_t{1}, std::size_t{4099}}) {
          SCOPED_TRACE(std::string(b.name) + " " + c.what + " write " + std::to_string(nth) +
                       " accepting " + std::to_string(accept));
          const Run r = run({Op::write, nth, c.code, accept}, b.sizes);
          if (!r.faultHappened) continue;  // fewer writes than that
          ASSERT_TRUE(r.failure.has_value());
          EXPECT_EQ(r.failure->code(), c.expected);
          expectKept(r);
        }
      }
    }
  }
}

TEST_F(HostFaults, ARefusedOpenGivesTheHostsCodeAndLeavesNothingOpen) {
  struct Case {
    Op op;
    std::uint16_t code;
    Location where;
  };
  const Case cases[] = {
      {Op::openRead, code::tooManyFiles, loc::inputOpen},
      {Op::openRead, code::outOfMemory, loc::inputOpen},
      {Op::openRead, code::accessDenied, loc::inputOpen},
      {Op::openRead, code::mediumFailure, loc::inputOpen},
      {Op::seekEnd, code::otherHostFailure, loc::inputOpen},
      {Op::create, code::tooManyFiles, loc::outputOpen},
      {Op::create, code::outOfMemory, loc::outputOpen},
      {Op::create, code::writeProtected, loc::outputOpen},
      {Op::create, code::pathNotFound, loc::outputOpen},
      {Op::openWrite, code::accessDenied, loc::outputOpen},
  };
  for (const Buffers& b : kBuffers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(b.name) + " code " + std::to_string(c.code));
      std::filesystem::remove(dir_.path("out.dxf"));
      if (c.op == Op::openWrite) writeFile(dir_.path("out.dxf"), "an older drawing\r\n");
      const Run r = run({c.op, 1, c.code}, b.sizes);
      ASSERT_TRUE(r.failure.has_value());
      EXPECT_EQ(r.failure->code(), c.code);
      EXPECT_EQ(r.failure->location(), c.where);
      EXPECT_EQ(r.openAfter, 0u) << "the input is closed again when the output cannot be opened";
      if (c.op == Op::openWrite)
        EXPECT_EQ(r.output, "an older drawing\r\n") << "a refused output is not touched";
      else
        EXPECT_FALSE(std::filesystem::exists(dir_.path("out.dxf")));
    }
  }
}

TEST_F(HostFaults, AnInputThatShrinksOrGrowsWhileReadFailsWith72) {
  // Right before a read the file is cut to a length inside what was read so
  // far, or lines are appended to it. The output holds what the stream made of
  // the data the reads found; a run that would have ended as a success for
  // that data fails with 72 instead, because the reads did not meet the
  // length found at open.
  const std::string appended = "  0\r\nPOINT\r\n 10\r\n5500000\r\n 20\r\n5000000\r\n";
  struct Case {
    const char* what;
    int nth;    // the read before which the file changes
    bool grow;  // appended to, else cut to 100 bytes
    BatchBuffers buffers;
  };
  const Case cases[] = {
      {"cut before read 2", 2, false, interactiveBuffers()},
      {"cut before read 9", 9, false, interactiveBuffers()},
      {"cut before read 120", 120, false, interactiveBuffers()},
      {"cut before read 300", 300, false, interactiveBuffers()},
      {"grown before read 2", 2, true, interactiveBuffers()},
      {"grown before read 300", 300, true, interactiveBuffers()},
      // The batch tool reads the whole drawing in the block read at open.
      {"grown before the batch tool's one read", 1, true, BatchBuffers{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyHost::Fault f{Op::read, c.nth, 0, 0, [&] {
                          if (c.grow)
                            writeFile(dir_.path("in.dxf"), drawing_ + appended);
                          else
                            ASSERT_EQ(::truncate(dir_.path("in.dxf").c_str(), 100), 0);
                        }};
    const Run r = run(std::move(f), c.buffers);
    ASSERT_TRUE(r.faultHappened);
    EXPECT_EQ(r.openAfter, 0u);
    const std::string found =
        c.grow ? drawing_ + appended
               : drawing_.substr(0, static_cast<std::size_t>(c.nth - 1) * c.buffers.inputBlockSize);
    const Converted expected = convertText(found);
    EXPECT_EQ(r.output, expected.output);
    ASSERT_TRUE(r.failure.has_value()) << "a changed drawing never ends as a success";
    if (expected.failure) {
      // The data found fails on its own first (cut inside a pair or before
      // "ENTITIES").
      EXPECT_EQ(r.failure->code(), expected.failure->code());
      EXPECT_EQ(r.failure->location(), expected.failure->location());
    } else {
      EXPECT_EQ(r.failure->code(), code::mediumFailure);
      EXPECT_EQ(r.failure->location(), loc::inputCheck);
      EXPECT_EQ(describeFailure(*r.failure),
                "error 72 (the drawing changed while it was read) at pgm-ctr: 835");
    }
    writeFile(dir_.path("in.dxf"), drawing_);
  }
}

TEST_F(HostFaults, AnInputRemovedWhileReadIsConvertedWhole) {
  // The open file stays readable after its name is gone.
  for (const Buffers& b : kBuffers) {
    SCOPED_TRACE(b.name);
    FaultyHost::Fault f{Op::read, 5, 0, 0,
                        [this] { ASSERT_EQ(::unlink(dir_.path("in.dxf").c_str()), 0); }};
    const Run r = run(std::move(f), b.sizes);
    EXPECT_FALSE(r.failure.has_value());
    EXPECT_EQ(r.output, full_);
    EXPECT_EQ(r.openAfter, 0u);
    writeFile(dir_.path("in.dxf"), drawing_);
  }
}

}  // namespace
}  // namespace gk::hardening
