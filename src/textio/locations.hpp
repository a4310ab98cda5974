#pragma once
// Location numbers of the text and console I/O layer (range 400-699).
//
// The file table, field reading and number writing raise every failure with
// the location their caller passes (the statement that called them), so none
// of those operations has a number of its own. A place inside this layer that
// raises on its own takes a fixed number from this range, declared here.

#include "numeric/runtime_error.hpp"

namespace gk::loc {

inline constexpr Location textioFirst = 400;
inline constexpr Location textioLast = 699;

}  // namespace gk::loc
