#pragma once
// The fast path's intermediate values, for the tests that check its error
// bounds against an exact oracle. Not used by the programs.

#include "numeric/extended.hpp"

namespace gk::trig_detail {

// A fixed-point value in units of 2^-126 and the bound on its error claimed by
// the fast path, in the same units.
struct FixedValue {
  __int128 value;
  unsigned __int128 error;
};

struct FixedSinCos {
  FixedValue sin;
  FixedValue cos;
};

// sin |x| and cos |x| as the fast path computes them, for 2^-33 <= |x| < 2^63.
FixedSinCos fixedSinCos(Ext x);

}  // namespace gk::trig_detail
