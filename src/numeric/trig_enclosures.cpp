// The cheap evaluation of numeric/trig_enclosures.hpp, out of line for the
// tests that check its bounds.

#include "numeric/trig_enclosures.hpp"

#include "numeric/trig_detail.hpp"

namespace gk {

trig_detail::MultipleSineValues trig_detail::multipleSineValues(double x) {
  return enclosures::multipleSineValues(x);
}

trig_detail::LatitudeValues trig_detail::latitudeValues(double x) {
  return enclosures::latitudeValues(x);
}

trig_detail::SinCosValues trig_detail::chainedSinCosValues(double x, SinCosMemo& memo,
                                                           int maxRotations) {
  return enclosures::chainedSinCosValues(x, memo, maxRotations);
}

}  // namespace gk
