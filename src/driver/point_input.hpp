#pragma once
// A point list's input read by place: a plain file is read from where its
// descriptor stands, in parts, by any thread; anything else only in order.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace gk {

struct PlacedInput {
  std::uint64_t start = 0;  // where the descriptor stands
  std::uint64_t end = 0;    // the file's size as it is now
};

// The descriptor's file when it can be read by place (a plain file), else
// nothing (a pipe, a terminal, a device; always on Windows).
std::optional<PlacedInput> placedInput(int fd);

// Reads up to `size` bytes at `offset` (fewer only at the end of the file).
// The bytes read, or -1 when the host refused.
std::int64_t readPlaced(int fd, std::uint64_t offset, char* into, std::size_t size);

// Moves the descriptor to `offset`, where reading in order goes on.
bool continueInOrderAt(int fd, std::uint64_t offset);

}  // namespace gk
