/*
 * Regular files are read with pread, which leaves the descriptor's position alone, so threads can
 * share it; only continueInOrderAt moves that position.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/point_input.hpp"

namespace gk {

std::optional<PlacedInput> placedInput(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  // A position past the end is refused, since the unsigned end - start would wrap.
  if (at < 0 || at > st.st_size) return std::nullopt;
  return PlacedInput{static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(st.st_size)};
}

std::int64_t readPlaced(int fd, std::uint64_t offset, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // pread may stop short: after 1000 of 4096 bytes, the next call asks for 3096 at offset +
    // 1000.
    const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool continueInOrderAt(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace gk
