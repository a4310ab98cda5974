#pragma once
// The host's local time of day.

#include <ctime>

#include "console/platform.hpp"

namespace gk {

class LocalClock final : public Clock {
 public:
  LocalClock();
  // Converts to local time once per second of the system clock: the clock is
  // read before every line of a drawing, and the time zone's offset can only
  // change from one second to the next.
  std::chrono::nanoseconds sinceMidnight() override;

 private:
  bool known_ = false;
  std::time_t second_ = 0;                // the system clock's second last converted
  std::chrono::seconds sinceMidnight_{};  // its local time of day
};

}  // namespace gk
