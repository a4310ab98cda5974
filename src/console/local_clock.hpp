#pragma once
// The host's local time of day.

#include "console/platform.hpp"

namespace gk {

class LocalClock final : public Clock {
 public:
  LocalClock();
  std::chrono::nanoseconds sinceMidnight() override;
};

}  // namespace gk
