#pragma once
// Helpers of the file layer's tests: a temporary directory of real files, the
// screen and keyboard as recorders, and the code a call fails with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/runtime_error.hpp"
#include "textio/devices.hpp"
#include "textio/file_table.hpp"

namespace gk::test {

inline constexpr Location here = 4242;  // the location every test call passes

// The code a call fails with, 0 when it does not fail. A failure raised with
// another location than `here` fails the test.
template <class Call>
std::uint16_t codeOf(Call&& call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.location(), here) << "failure " << e.code() << " raised with a foreign location";
    return e.code();
  }
  return 0;
}

class TempDir {
 public:
  // A new directory of its own, also when tests run at the same time.
  TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; root_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("no temporary directory could be made");
      const std::filesystem::path p = base / ("gkdxf-textio-" + std::to_string(random()));
      std::error_code failed;
      if (std::filesystem::create_directory(p, failed)) root_ = p.string();
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path p = path(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string read(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(path(name)); }
  // Every file below the root, by its path relative to it.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
      if (!e.is_directory()) names.insert(std::filesystem::relative(e.path(), root_).string());
    return names;
  }

 private:
  std::string root_;
};

class RecordingScreen final : public ScreenDevice {
 public:
  void writeText(std::string_view text, Location) override { shown += text; }
  void writeLineEnd(Location) override { shown += "<NL>"; }
  std::string shown;
};

class ScriptedKeyboard final : public KeyboardDevice {
 public:
  explicit ScriptedKeyboard(std::string keys) : keys_(std::move(keys)) {}
  unsigned char readKey(Location) override {
    if (next_ >= keys_.size()) throw std::runtime_error("no key left in the script");
    return static_cast<unsigned char>(keys_[next_++]);
  }
  std::size_t keysRead() const { return next_; }

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

// The bytes a record still delivers up to the end of its data.
inline std::string restOf(FileRecord& record) {
  std::string rest;
  for (int c = record.readByte(here); c != FileRecord::endOfData; c = record.readByte(here))
    rest += static_cast<char>(c);
  return rest;
}

}  // namespace gk::test
