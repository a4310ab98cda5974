#pragma once
// A growable run of bytes for the batches of the parallel conversions: appends
// are inlined (a batch takes several per line), and clearing keeps the storage.
// The 64 bytes after any byte of it may be read (`slack`, zeros or bytes of
// an earlier use), so that its lines may be scanned 64 bytes at a time.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace gk {

class ByteBuffer {
 public:
  static constexpr std::size_t slack = 64;
  static constexpr std::size_t maxCapacity = (std::size_t{1} << 48) - slack;
  void reserve(std::size_t n) {
    if (n > capacity_) resize(n);
  }
  void append(std::string_view s) {
    if (s.size() > capacity_ - size_) grow(s.size());
    if (!s.empty()) std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  void clear() noexcept { size_ = 0; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char* data() const noexcept { return data_.get(); }
  std::string_view view() const noexcept { return {data_.get(), size_}; }

 private:
  void grow(std::size_t more) {
    std::size_t capacity = capacity_ ? capacity_ : 256;
    while (capacity - size_ < more) capacity *= 2;
    resize(capacity);
  }
  void resize(std::size_t capacity) {
    if (capacity > maxCapacity) throw std::bad_alloc();
    std::unique_ptr<char[]> bigger(new char[capacity + slack]());
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace gk
