#pragma once
// A small in-memory HostFiles for the fuzz targets: named files held as byte
// strings, no faults, no ports; its requests may come from several threads. Fast enough to be made
// anew for every input.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "numeric/runtime_error.hpp"
#include "textio/host_files.hpp"

namespace gk::fuzz {

class MemoryHost final : public HostFiles {
 public:
  void put(const std::string& name, std::string data) { files_[name] = std::move(data); }
  const std::string* contents(const std::string& name) const {
    const auto f = files_.find(name);
    return f == files_.end() ? nullptr : &f->second;
  }
  std::size_t openHandles() const { return handles_.size(); }

  HostOpen openRead(const std::string& path) override { return open(path, false); }
  HostOpen openWrite(const std::string& path) override { return open(path, false); }
  HostOpen create(const std::string& path) override { return open(path, true); }
  // Plain files read by place too, when asked for.
  bool placedReads = false;
  bool readsAt(HostHandle) override { return placedReads; }
  HostCount readAt(HostHandle h, std::uint64_t offset, char* into, std::size_t size) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string& data = files_[handles_.at(h).name];
    const std::size_t n =
        offset >= data.size() ? 0 : std::min<std::size_t>(size, data.size() - offset);
    if (n) std::memcpy(into, data.data() + offset, n);
    return HostCount{{}, n};
  }
  HostIdentity identify(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = handles_.find(h);
    if (it == handles_.end()) return HostIdentity{{code::otherHostFailure, 0}};
    // The identity is the file's name: equal names reach the same file.
    return HostIdentity{{}, FileIdentity{1, std::hash<std::string>{}(it->second.name)}};
  }
  HostStatus truncate(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    files_[handles_.at(h).name].clear();
    return {};
  }
  HostCount seekEnd(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    Handle& o = handles_.at(h);
    o.at = files_[o.name].size();
    return HostCount{{}, o.at};
  }
  HostStatus seekStart(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    handles_.at(h).at = 0;
    return {};
  }
  HostCount read(HostHandle h, char* into, std::size_t size) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    Handle& o = handles_.at(h);
    const std::string& data = files_[o.name];
    const std::size_t n = o.at >= data.size() ? 0 : std::min(size, data.size() - o.at);
    if (n) std::memcpy(into, data.data() + o.at, n);
    o.at += n;
    return HostCount{{}, n};
  }
  HostCount write(HostHandle h, const char* from, std::size_t size) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    Handle& o = handles_.at(h);
    std::string& data = files_[o.name];
    if (data.size() < o.at + size) data.resize(o.at + size);
    data.replace(o.at, size, from, size);
    o.at += size;
    return HostCount{{}, size};
  }
  HostStatus close(HostHandle h) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    handles_.erase(h);
    return {};
  }
  HostListing list(const std::string&) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    HostListing l;
    for (const auto& [name, data] : files_) l.names.push_back(name);
    return l;
  }
  HostOpen openPort(PortKind, unsigned) override { return HostOpen{{code::deviceFailure, 0}}; }
  HostStatus configureSerial(HostHandle, const SerialSettings&) override {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return {code::deviceFailure, 0};
  }
  HostCount bytesWaiting(HostHandle) override { return HostCount{{code::deviceFailure, 0}}; }

 private:
  struct Handle {
    std::string name;
    std::uint64_t at = 0;
  };
  HostOpen open(const std::string& path, bool creating) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (files_.count(path) == 0) {
      if (!creating) return HostOpen{{code::fileNotFound, 0}};
      files_[path];
    }
    const HostHandle h = next_++;
    handles_[h] = Handle{path, 0};
    return HostOpen{{}, h};
  }

  std::recursive_mutex mutex_;  // requests may come from several threads
  std::map<std::string, std::string> files_;
  std::map<HostHandle, Handle> handles_;
  HostHandle next_ = 3;
};

// The fuzzer's input cut into a few leading control bytes and the rest.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return s;
  }
  std::string take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return s;
  }
  bool empty() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The block sizes the file table may read with: the interactive tool's 128,
// gkdxf-batch's 1 MiB, and a small one chosen by the input.
inline std::size_t chosenBlockSize(std::uint8_t b) {
  return std::size_t{1} + b % 200;
}

// Stops the fuzzer with a message: a property of the tool does not hold.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

}  // namespace gk::fuzz
