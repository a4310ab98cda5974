#pragma once
// An in-memory HostFiles with faults on demand: refused opens, reads and
// writes, a disk that fills up, printers and serial ports. Its requests may
// come from several threads, as a host's may. Paths are flat keys
// ("a/b.dxf" is one file whose directory "a" exists as long as some key lies
// under it); "." lists the keys without a slash.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "numeric/runtime_error.hpp"
#include "textio/host_files.hpp"

namespace gk::test {

class FakeHostFiles final : public HostFiles {
 public:
  struct File {
    std::string data;
    bool readOnly = false;
    std::uint64_t inode = 0;
  };

  // Faults: 0 for none, else the code the request is refused with.
  std::uint16_t openFault = 0;
  std::uint16_t seekFault = 0;
  std::uint16_t readFault = 0;
  std::uint16_t writeFault = 0;
  // Bytes the disk still takes; a write beyond them stops short.
  std::size_t spaceLeft = std::numeric_limits<std::size_t>::max();

  std::set<std::string> ports;  // printer and serial paths that exist
  std::map<std::string, std::string> portOutput;
  std::string serialInput;  // bytes received on any serial port
  SerialSettings serialSettings;

  // The files standard input and output reach ("": none); a pipe has no
  // length. Standard output writes after what the file holds already.
  std::string standardInput, standardOutput;
  bool standardInputIsPipe = false;

  // Every request, in order ("openRead NAME", "write 3", "close 5", ...).
  std::vector<std::string> requests;

  void addFile(const std::string& path, std::string data, bool readOnly = false) {
    files_[path] = std::make_shared<File>(File{std::move(data), readOnly, nextInode_++});
  }
  bool exists(const std::string& path) const { return files_.count(path) != 0; }
  const std::string& contents(const std::string& path) const { return files_.at(path)->data; }
  // The file itself, to change it while it is open.
  File& file(const std::string& path) { return *files_.at(path); }
  std::size_t openHandles() const { return handles_.size(); }
  std::size_t writes() const { return writes_; }

  HostOpen openRead(const std::string& path) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("openRead " + path);
    return openExisting(path);
  }
  HostOpen openWrite(const std::string& path) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("openWrite " + path);
    return openExisting(path, true);
  }
  HostOpen create(const std::string& path) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("create " + path);
    if (openFault) return HostOpen{{openFault, 0}};
    if (!exists(path)) addFile(path, "");
    return openExisting(path, true);
  }
  HostIdentity identify(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return HostIdentity{{}, FileIdentity{1, handles_.at(h).file->inode}};
  }
  HostStatus truncate(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    handles_.at(h).file->data.clear();
    return {};
  }
  HostCount seekEnd(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (seekFault) return HostCount{{seekFault, 0}};
    Handle& o = handles_.at(h);
    o.at = o.file->data.size();
    return HostCount{{}, o.at};
  }
  HostStatus seekStart(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (seekFault) return {seekFault, 0};
    handles_.at(h).at = 0;
    return {};
  }
  HostCount read(HostHandle h, char* into, std::size_t size) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("read " + std::to_string(size));
    if (readFault) return HostCount{{readFault, 0}};
    Handle& o = handles_.at(h);
    const std::string& source = o.port.empty() ? o.file->data : serialInput;
    const std::size_t end = o.port.empty() ? std::min(source.size(), readable) : source.size();
    std::size_t n = 0;
    while (n < size && o.at < end) into[n++] = source[o.at++];
    if (o.port.empty() && n < size && o.at < source.size())
      shortReadEnd = std::min<std::size_t>(shortReadEnd, o.at);
    return HostCount{{}, n};
  }
  // Plain files read by place (readAt), when asked for. After the first
  // `placedReadsGranted` of those reads, the later ones are refused with
  // `placedReadFault`, or reach only `readableLater` bytes of the file (cut
  // while it is read), as all reads do from then on.
  bool placedReads = false;
  std::size_t placedReadsGranted = 0;
  std::uint16_t placedReadFault = 0;
  std::size_t readableLater = std::numeric_limits<std::size_t>::max();
  // Where a file's data ended for the reads that came short before its end
  // (the earliest place): the place of the first byte such a read did not
  // deliver.
  std::size_t shortReadEnd = std::numeric_limits<std::size_t>::max();
  // The bytes of a file that reads reach: fewer than it holds for a file cut
  // after it was opened.
  std::size_t readable = std::numeric_limits<std::size_t>::max();
  bool readsAt(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return placedReads && handles_.at(h).port.empty();
  }
  HostCount readAt(HostHandle h, std::uint64_t offset, char* into, std::size_t size) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("readAt " + std::to_string(offset) + " " + std::to_string(size));
    if (placedReadsGranted > 0) {
      --placedReadsGranted;
    } else {
      if (placedReadFault) return HostCount{{placedReadFault, 0}};
      readable = std::min(readable, readableLater);
    }
    const std::string& source = handles_.at(h).file->data;
    const std::size_t end = std::min(source.size(), readable);
    std::size_t n = 0;
    while (n < size && offset + n < end) {
      into[n] = source[offset + n];
      ++n;
    }
    if (n < size && offset + n < source.size())
      shortReadEnd = std::min<std::size_t>(shortReadEnd, offset + n);
    return HostCount{{}, n};
  }
  HostCount write(HostHandle h, const char* from, std::size_t size) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("write " + std::to_string(size));
    ++writes_;
    if (writeFault) return HostCount{{writeFault, 0}};
    Handle& o = handles_.at(h);
    if (!o.port.empty()) {
      portOutput[o.port].append(from, size);
      return HostCount{{}, size};
    }
    const std::size_t n = std::min(size, spaceLeft);
    spaceLeft -= n;
    std::string& data = o.file->data;
    if (data.size() < o.at + n) data.resize(o.at + n);
    data.replace(o.at, n, from, n);
    o.at += n;
    return HostCount{{}, n};  // a short count: the host took no more
  }
  HostStatus close(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("close " + std::to_string(h));
    handles_.erase(h);
    return {};
  }
  HostListing list(const std::string& directory) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("list " + directory);
    HostListing listing;
    std::string prefix = directory == "." ? "" : directory;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::set<std::string> names;
    for (const auto& [path, file] : files_) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      names.insert(path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size()));
    }
    if (names.empty() && !prefix.empty()) return HostListing{{code::pathNotFound, 0}, {}};
    listing.names.assign(names.begin(), names.end());
    return listing;
  }
  HostOpen openStandardStream(bool forOutput) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back(forOutput ? "openStandardStream output" : "openStandardStream input");
    const std::string& path = forOutput ? standardOutput : standardInput;
    if (path.empty()) return HostOpen{{code::fileNotFound, 0}};
    HostOpen opened = openExisting(path);
    if (opened.status.ok() && forOutput)
      handles_.at(opened.handle).at = files_.at(path)->data.size();
    return opened;
  }
  HostLength remainingLength(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    requests.push_back("remainingLength");
    const Handle& o = handles_.at(h);
    if (standardInputIsPipe && o.file == files_.at(standardInput)) return HostLength{};
    return HostLength{{}, true, o.file->data.size() - o.at};
  }
  // Ports are named as on Linux: /dev/lp0-/dev/lp2, /dev/ttyS0, /dev/ttyS1.
  HostOpen openPort(PortKind kind, unsigned unit) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path =
        (kind == PortKind::printer ? "/dev/lp" : "/dev/ttyS") + std::to_string(unit - 1);
    requests.push_back("openPort " + path);
    if (ports.count(path) == 0) return HostOpen{{code::deviceFailure, 0}};
    const HostHandle h = nextHandle_++;
    handles_[h] = Handle{nullptr, 0, path};
    return HostOpen{{}, h};
  }
  HostStatus configureSerial(HostHandle, const SerialSettings& settings) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    serialSettings = settings;
    return {};
  }
  HostCount bytesWaiting(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return HostCount{{}, serialInput.size() - handles_.at(h).at};
  }

 private:
  struct Handle {
    std::shared_ptr<File> file;
    std::uint64_t at = 0;
    std::string port;
  };

  HostOpen openExisting(const std::string& path, bool writing = false) {
    if (openFault) return HostOpen{{openFault, 0}};
    const auto f = files_.find(path);
    if (f == files_.end()) {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos && list(path.substr(0, slash)).status.code != 0)
        return HostOpen{{code::pathNotFound, 0}};
      return HostOpen{{code::fileNotFound, 0}};
    }
    if (writing && f->second->readOnly) return HostOpen{{code::accessDenied, 0}};
    const HostHandle h = nextHandle_++;
    handles_[h] = Handle{f->second, 0, {}};
    return HostOpen{{}, h};
  }

  std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<HostHandle, Handle> handles_;
  std::uint64_t nextInode_ = 100;
  HostHandle nextHandle_ = 3;
  std::size_t writes_ = 0;
};

}  // namespace gk::test
