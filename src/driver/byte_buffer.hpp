#pragma once
// A growable run of bytes for the batches of the parallel conversions: appends
// are inlined (a batch takes several per line), and clearing keeps the storage.
// Its storage is cleared when it is made or grows, and then the 64 bytes after
// any byte of it may be read (`slack`, zeros or bytes of an earlier use), so
// that its lines may be scanned 64 bytes at a time. `RawBytes` leaves the
// storage as the allocation gives it: the pages of a batch are then first
// written by the thread that fills them, and making all the batches of a
// conversion costs no more than their allocations.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace gk {

template <bool cleared>
class BasicByteBuffer {
 public:
  static constexpr std::size_t slack = 64;
  static constexpr std::size_t maxCapacity = (std::size_t{1} << 48) - slack;
  void reserve(std::size_t n) {
    if (n > capacity_) resize(n);
  }
  [[gnu::always_inline]] void append(std::string_view s) {
    if (s.size() > capacity_ - size_) grow(s.size());
    if (!s.empty()) std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  // Room for `n` more bytes at the end, counted in the size.
  [[gnu::always_inline]] char* extend(std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    char* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void shrinkTo(std::size_t n) noexcept {
    if (n < size_) size_ = n;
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
    std::unique_ptr<char[]> bigger(cleared ? new char[capacity + slack]()
                                           : new char[capacity + slack]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

using ByteBuffer = BasicByteBuffer<true>;
using RawBytes = BasicByteBuffer<false>;

}  // namespace gk
