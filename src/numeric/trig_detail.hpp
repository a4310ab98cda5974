#pragma once
// The fast path's intermediate values, for the tests that check its error
// bounds against an exact oracle. The programs do not call these directly.

#include "numeric/extended.hpp"
#include "numeric/trig_enclosures.hpp"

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

// The cheap evaluation behind multipleSineEnclosures, for |x| < 4: sin x, sin 2x
// and sin 3x and the bounds on their errors it claims.
using MultipleSineValues = enclosures::MultipleSineValues;
MultipleSineValues multipleSineValues(double x);

// The cheap evaluation behind latitudeEnclosures, for |x| < 1.5: sin x, cos x,
// tan x, the bound it claims for the first two and the one it computes for tan x.
using LatitudeValues = enclosures::LatitudeValues;
LatitudeValues latitudeValues(double x);

// The cheap sine and cosine along a chain of nearby arguments (step 8): from the
// memo when near and it has taken fewer than maxRotations steps, otherwise
// anew; memo.rotations tells which.
using SinCosValues = enclosures::SinCosValues;
SinCosValues chainedSinCosValues(double x, SinCosMemo& memo, int maxRotations);

}  // namespace gk::trig_detail
