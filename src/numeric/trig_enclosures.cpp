// The cheap evaluation of numeric/trig_enclosures.hpp, out of line for the
// tests that check its bounds.

#include "numeric/trig_enclosures.hpp"

#include "numeric/trig_detail.hpp"

namespace gk {

trig_detail::MultipleSineValues trig_detail::multipleSineValues(double x) {
  const enclosures::MultipleSineValues v = enclosures::multipleSineValues(x);
  return {v.sin1, v.sin2, v.sin3, v.bound1, v.bound2, v.bound3};
}

trig_detail::LatitudeValues trig_detail::latitudeValues(double x) {
  const enclosures::LatitudeValues v = enclosures::latitudeValues(x);
  return {v.sin, v.cos, v.tan, v.sinCosBound, v.tanBound};
}

}  // namespace gk
