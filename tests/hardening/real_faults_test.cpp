// The same faults made by the kernel itself, through the real host: a missing
// directory, a directory given as a file, a file the user may not write, a
// read-only medium, a full medium, a file-size limit, the open-file limit.
// Whatever needs a resource limit, a mount or another user runs in a child
// process; a host that does not allow mounts skips those cases.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "driver/locations.hpp"
#include "hardening_support.hpp"

namespace gk::hardening {
namespace {

class RealFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing_ = makeDrawing(300);
    writeFile(dir_.path("in.dxf"), drawing_);
    full_ = convertText(drawing_).output;
  }

  struct Run {
    std::uint16_t code = 0;  // 0: converted
    Location location = 0;
    std::size_t openAfter = 0;
  };

  Run convert(const std::string& in, const std::string& out,
              BatchBuffers b = interactiveBuffers()) {
    FaultyHost host;  // no fault: it only counts the open handles
    NoClock clock;
    const ConversionOutcome o =
        convertDrawing(host, DeviceSet{}, makeBesselEllipsoid(), in, out, clock, b);
    Run r;
    if (o.failure) {
      r.code = o.failure->code();
      r.location = o.failure->location();
    }
    r.openAfter = host.openHandles();
    return r;
  }

  // The same in a child: its code, location and open handles packed in the
  // exit status as an index into `expected` (0 when they match).
  static int packed(const Run& r, std::uint16_t code, Location where) {
    if (r.openAfter != 0) return 3;
    if (r.code != code) return 10 + (r.code % 100);
    if (where != 0 && r.location != where) return 2;
    return 0;
  }

  TempDir dir_;
  std::string drawing_;
  std::string full_;
};

TEST_F(RealFaults, MissingNamesAndDirectories) {
  const std::string missingDir = dir_.path("no/such/dir/out.dxf");
  struct Case {
    const char* what;
    std::string in, out;
    std::uint16_t code;
    Location where;
  };
  ASSERT_EQ(::mkdir(dir_.path("adir").c_str(), 0755), 0);
  const Case cases[] = {
      {"input missing", dir_.path("none.dxf"), dir_.path("o1.dxf"), code::fileNotFound,
       loc::inputOpen},
      {"input's directory missing", dir_.path("nodir/in.dxf"), dir_.path("o2.dxf"),
       code::pathNotFound, loc::inputOpen},
      {"input is a directory", dir_.path("adir"), dir_.path("o3.dxf"), code::accessDenied,
       loc::inputOpen},
      {"output's directory missing", dir_.path("in.dxf"), missingDir, code::pathNotFound,
       loc::outputOpen},
      {"output is a directory", dir_.path("in.dxf"), dir_.path("adir"), code::accessDenied,
       loc::outputOpen},
      {"output under a file", dir_.path("in.dxf"), dir_.path("in.dxf/out.dxf"), code::pathNotFound,
       loc::outputOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run r = convert(c.in, c.out);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.location, c.where);
    EXPECT_EQ(r.openAfter, 0u);
  }
  EXPECT_EQ(readFile(dir_.path("in.dxf")), drawing_) << "the input is never touched";
}

TEST_F(RealFaults, AnOutputTheUserMayNotWriteIsRefusedWith75AndNotTouched) {
  const std::string out = dir_.path("locked.dxf");
  writeFile(out, "kept\r\n");
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  // Root may write any file: the refusal is seen by an ordinary user.
  ASSERT_EQ(::chmod(dir_.root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir_.path("in.dxf").c_str(), 0644), 0);
  const int status = inChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
    return packed(convert(dir_.path("in.dxf"), out), code::accessDenied, loc::outputOpen);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(out), "kept\r\n");
}

TEST_F(RealFaults, AReadOnlyMediumGives70AndAFullOneKeepsWhatFitted) {
  if (!mountsAllowed()) GTEST_SKIP() << "this host allows no tmpfs mounts";
  const std::string media = dir_.path("media");
  ASSERT_EQ(::mkdir(media.c_str(), 0755), 0);
  for (const BatchBuffers b : {interactiveBuffers(), BatchBuffers{}}) {
    // Read-only: creating a new output and emptying an existing one both fail.
    const int ro = inChild([&] {
      if (!mountTmpfs(media, "size=1m")) return 91;
      writeFile(media + "/old.dxf", "old\r\n");
      if (!remountReadOnly(media)) return 92;
      if (int p = packed(convert(dir_.path("in.dxf"), media + "/new.dxf", b), code::writeProtected,
                         loc::outputOpen))
        return p;
      if (int p = packed(convert(dir_.path("in.dxf"), media + "/old.dxf", b), code::writeProtected,
                         loc::outputOpen))
        return 20 + p;
      return readFile(media + "/old.dxf") == "old\r\n" ? 0 : 4;
    });
    EXPECT_EQ(ro, 0) << "read-only medium";

    // Full: 16 KiB of room for an output of about 45 KiB.
    const std::string kept = dir_.path("kept.dxf");
    const int full = inChild([&] {
      if (!mountTmpfs(media, "size=16k")) return 91;
      if (int p = packed(convert(dir_.path("in.dxf"), media + "/out.dxf", b), code::diskFull, 0))
        return p;
      const std::optional<std::string> got = readFile(media + "/out.dxf");
      if (!got || got->empty()) return 5;
      writeFile(kept, *got);  // out of the namespace, for the test to look at
      return 0;
    });
    EXPECT_EQ(full, 0) << "full medium";
    const std::optional<std::string> got = readFile(kept);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(isPrefix(*got, full_)) << "the bytes that fitted are the start of the output";
    EXPECT_LT(got->size(), full_.size());
  }
}

TEST_F(RealFaults, TheFullDeviceGives61) {
  for (const BatchBuffers b : {interactiveBuffers(), BatchBuffers{}}) {
    const Run r = convert(dir_.path("in.dxf"), "/dev/full", b);
    EXPECT_EQ(r.code, code::diskFull);
    EXPECT_EQ(r.openAfter, 0u);
  }
}

TEST_F(RealFaults, AFileSizeLimitIsAFullDiskAndKeepsExactlyTheBytesAllowed) {
  // SIGXFSZ ignored: a write beyond the limit stops at it, the next one fails
  // with EFBIG, which the tool treats as a full disk.
  for (const BatchBuffers b : {interactiveBuffers(), BatchBuffers{}}) {
    for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{127}, rlim_t{4096}, rlim_t{30001}}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      const std::string out = dir_.path("limited.dxf");
      std::filesystem::remove(out);
      const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 93;
        return packed(convert(dir_.path("in.dxf"), out, b), code::diskFull, 0);
      });
      EXPECT_EQ(status, 0);
      const std::optional<std::string> got = readFile(out);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->size(), limit);
      EXPECT_TRUE(isPrefix(*got, full_));
    }
  }
}

TEST_F(RealFaults, TheOpenFileLimitGives67AndClosesTheInputAgain) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (its memory checks open a "
                  "pipe), so a process without a free one cannot be checked under it";
#endif
  for (const int spare : {0, 1}) {
    SCOPED_TRACE(spare == 0 ? "no descriptor left for the input"
                            : "one left: the input opens, the output does not");
    const int status = inChild([&] {
      const int probe = ::open("/dev/null", O_RDONLY);
      if (probe < 0) return 94;
      ::close(probe);
      // Every descriptor below `probe` is in use; allow `spare` more.
      const rlimit rl{static_cast<rlim_t>(probe + spare), static_cast<rlim_t>(probe + spare)};
      if (::setrlimit(RLIMIT_NOFILE, &rl) != 0) return 95;
      const Run r = convert(dir_.path("in.dxf"), dir_.path("o.dxf"));
      if (int p = packed(r, code::tooManyFiles, spare == 0 ? loc::inputOpen : loc::outputOpen))
        return p;
      // The input's descriptor was given back: one more open succeeds.
      const int again = ::open("/dev/null", O_RDONLY);
      return spare == 1 && again < 0 ? 6 : 0;
    });
    EXPECT_EQ(status, 0);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(RealFaults, NoMemoryForTheBuffersGives14) {
  // Under an address-space limit that leaves no room for the input's block
  // the open fails with 14 (no storage for a file record) and nothing stays
  // open.
  const int status = inChild([&] {
    // The address space in use now, and 256 MiB more.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{256} << 20);
    const rlimit rl{room, room};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) return 96;
    const BatchBuffers tooLarge{std::size_t{1} << 30, 1};
    return packed(convert(dir_.path("in.dxf"), dir_.path("o.dxf"), tooLarge),
                  code::outOfStringSpace, loc::inputOpen);
  });
  EXPECT_EQ(status, 0);
}
#endif

}  // namespace
}  // namespace gk::hardening
