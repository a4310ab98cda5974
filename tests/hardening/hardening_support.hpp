#pragma once
// Helpers of the hardening tests: temporary directories, a deterministic long
// drawing, the conversion of a drawing without faults (the reference every
// faulty run is held against), a host that fails on demand over the real file
// system, child processes for what must not touch the test process (resource
// limits, mounts, another user), and the path of gkdxf-batch.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/batch.hpp"
#include "textio/posix_host_files.hpp"

namespace gk::hardening {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gkdxf-hard-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

inline bool endsAtLineEnd(const std::string& s) {
  return s.empty() || (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0);
}

// A drawing of `entities` LINE entities in zones 5 and 6 after a header and a
// block with local coordinates; the same bytes for the same count.
inline std::string makeDrawing(int entities) {
  std::string d =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$EXTMIN\r\n 10\r\n5400000.0\r\n 20\r\n"
      "4900000.0\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n"
      " 10\r\n1.5\r\n 20\r\n-2.25\r\n  0\r\nENDBLK\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n"
      "  2\r\nENTITIES\r\n";
  std::uint64_t x = 88172645463325252ull;
  auto next = [&x](std::uint64_t range) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x % range;
  };
  char buf[64];
  for (int i = 0; i < entities; ++i) {
    d += "  0\r\nLINE\r\n  8\r\nLAYER";
    d += std::to_string(i % 7);
    d += "\r\n";
    for (const char* pair : {" 10\r\n%llu%06llu.%03llu\r\n 20\r\n%llu.%03llu\r\n",
                             " 11\r\n%llu%06llu.%03llu\r\n 21\r\n%llu.%03llu\r\n"}) {
      const auto zone = static_cast<unsigned long long>(5 + next(2));
      const auto east = static_cast<unsigned long long>(400000 + next(300000));
      const auto eastMm = static_cast<unsigned long long>(next(1000));
      const auto north = static_cast<unsigned long long>(4900000 + next(300000));
      const auto northMm = static_cast<unsigned long long>(next(1000));
      std::snprintf(buf, sizeof buf, pair, zone, east, eastMm, north, northMm);
      d += buf;
    }
    d += " 30\r\n0.0\r\n";
  }
  d += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  return d;
}

struct Converted {
  std::optional<RuntimeError> failure;
  std::string output;
};

inline BatchBuffers interactiveBuffers() {
  return BatchBuffers{128, 1};
}

// Converts `input` with the real host, no faults.
inline Converted convertText(const std::string& input,
                             BatchBuffers buffers = interactiveBuffers()) {
  TempDir dir;
  writeFile(dir.path("in.dxf"), input);
  PosixHostFiles host;
  NoClock clock;
  const ConversionOutcome o =
      convertDrawing(host, DeviceSet{}, makeBesselEllipsoid(), dir.path("in.dxf"),
                     dir.path("out.dxf"), clock, buffers);
  return Converted{o.failure, readFile(dir.path("out.dxf")).value_or("<no output>")};
}

// The real file system, with one fault on demand. Counts the requests of each
// kind, the handles open and the bytes each write handed over and had
// accepted.
class FaultyHost final : public HostFiles {
 public:
  enum class Op { openRead, openWrite, create, seekEnd, read, write };
  struct Fault {
    Op op = Op::read;
    int nth = 0;             // the nth request of that kind (1-based); 0: none
    std::uint16_t code = 0;  // the refusal's code; 0 for a short write
    std::size_t accept = 0;  // a write: bytes the host takes before it refuses or stops
    // Run right before that request (with code 0 and another op than write,
    // the request is then made as usual).
    std::function<void()> before = {};
  };

  FaultyHost() = default;
  explicit FaultyHost(Fault f) : fault_(std::move(f)) {}

  std::size_t openHandles() const { return open_.size(); }
  std::uint64_t bytesAccepted() const { return accepted_; }
  int count(Op op) const {
    const auto it = counts_.find(op);
    return it == counts_.end() ? 0 : it->second;
  }
  bool faultHappened() const { return happened_; }

  HostOpen openRead(const std::string& path) override {
    if (const auto s = inject(Op::openRead)) return HostOpen{*s};
    return track(real_.openRead(path));
  }
  HostOpen openWrite(const std::string& path) override {
    if (const auto s = inject(Op::openWrite)) return HostOpen{*s};
    return track(real_.openWrite(path));
  }
  HostOpen create(const std::string& path) override {
    if (const auto s = inject(Op::create)) return HostOpen{*s};
    return track(real_.create(path));
  }
  HostIdentity identify(HostHandle h) override { return real_.identify(h); }
  HostStatus truncate(HostHandle h) override { return real_.truncate(h); }
  HostCount seekEnd(HostHandle h) override {
    if (const auto s = inject(Op::seekEnd)) return HostCount{*s};
    return real_.seekEnd(h);
  }
  HostStatus seekStart(HostHandle h) override { return real_.seekStart(h); }
  HostCount read(HostHandle h, char* into, std::size_t size) override {
    if (const auto s = inject(Op::read)) return HostCount{*s};
    return real_.read(h, into, size);
  }
  HostCount write(HostHandle h, const char* from, std::size_t size) override {
    ++counts_[Op::write];
    if (fault_.nth != 0 && fault_.op == Op::write && counts_[Op::write] >= fault_.nth) {
      // From the nth write on the disk takes `accept` bytes in all, then
      // refuses with the code (or stops short when the code is 0).
      happened_ = true;
      const std::size_t room = fault_.accept > taken_ ? fault_.accept - taken_ : 0;
      const HostCount c = real_.write(h, from, std::min(size, room));
      taken_ += c.count;
      accepted_ += c.count;
      if (c.count < size && fault_.code != 0) return HostCount{{fault_.code, 0}, c.count};
      return c;
    }
    const HostCount c = real_.write(h, from, size);
    accepted_ += c.count;
    return c;
  }
  HostStatus close(HostHandle h) override {
    open_.erase(h);
    return real_.close(h);
  }
  HostListing list(const std::string& d) override { return real_.list(d); }
  HostOpen openPort(PortKind k, unsigned unit) override { return real_.openPort(k, unit); }
  HostStatus configureSerial(HostHandle h, const SerialSettings& s) override {
    return real_.configureSerial(h, s);
  }
  HostCount bytesWaiting(HostHandle h) override { return real_.bytesWaiting(h); }

 private:
  std::optional<HostStatus> inject(Op op) {
    const int n = ++counts_[op];
    if (fault_.nth == 0 || fault_.op != op || n != fault_.nth) return std::nullopt;
    happened_ = true;
    if (fault_.before) fault_.before();
    if (fault_.code == 0) return std::nullopt;
    return HostStatus{fault_.code, 0};
  }
  HostOpen track(HostOpen o) {
    if (o.status.ok()) open_.insert(o.handle);
    return o;
  }

  PosixHostFiles real_;
  Fault fault_;
  std::map<Op, int> counts_;
  std::set<HostHandle> open_;
  std::uint64_t accepted_ = 0;
  std::size_t taken_ = 0;
  bool happened_ = false;
};

// Runs `body` in a child process and gives back its exit status (or 128 +
// the signal that ended it). The child never returns into the test.
inline int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
      rc = 98;
    }
    ::_exit(rc);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A tmpfs mounted at `dir` in a mount namespace of the calling (child)
// process; false when this host does not allow it.
inline bool mountTmpfs(const std::string& dir, const std::string& options) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

inline bool remountReadOnly(const std::string& dir) {
  return ::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Whether this process may make mount namespaces and mounts (asked in a child).
inline bool mountsAllowed() {
  static const bool allowed = [] {
    TempDir dir;
    return inChild([&] { return mountTmpfs(dir.root(), "size=16k") ? 0 : 1; }) == 0;
  }();
  return allowed;
}

// The gkdxf-batch built beside this test binary (or $GKDXF_BATCH).
inline std::string batchPath() {
  if (const char* p = std::getenv("GKDXF_BATCH")) return p;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "gkdxf-batch";
  self[n] = '\0';
  return (std::filesystem::path(self).parent_path().parent_path() / "apps" / "gkdxf-batch")
      .string();
}

}  // namespace gk::hardening
