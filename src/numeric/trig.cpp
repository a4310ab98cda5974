#include "numeric/trig.hpp"

#include <cmath>
#include <limits>

namespace gk {

namespace {
constexpr Ext trigArgumentLimit = 9223372036854775808.0L;  // 2^63

inline bool outsideTrigRange(Ext x) { return !(std::fabs(x) < trigArgumentLimit) && !std::isnan(x); }

Ext invalid() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<Ext>::quiet_NaN();
}
}  // namespace

Ext sinExt(Ext x) { return outsideTrigRange(x) ? invalid() : sinl(x); }
Ext cosExt(Ext x) { return outsideTrigRange(x) ? invalid() : cosl(x); }
Ext tanExt(Ext x) { return outsideTrigRange(x) ? invalid() : tanl(x); }
Ext atanExt(Ext x) { return atanl(x); }

SinCosTan sinCosTanExt(Ext x) { return {sinExt(x), cosExt(x), tanExt(x)}; }
MultipleSines multipleSinesExt(Ext x) { return {sinExt(x), sinExt(x * 2), sinExt(x * 3)}; }

}  // namespace gk
