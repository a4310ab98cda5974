#include "driver/point_input.hpp"

namespace gk {

// The descriptors of the C runtime have no read by place: a list is read in
// order.
std::optional<PlacedInput> placedInput(int) {
  return std::nullopt;
}

std::int64_t readPlaced(int, std::uint64_t, char*, std::size_t) {
  return -1;
}

bool continueInOrderAt(int, std::uint64_t) {
  return false;
}

}  // namespace gk
