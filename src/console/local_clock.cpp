#include "console/local_clock.hpp"

#include <ctime>

namespace gk {

LocalClock::LocalClock() {
  ::tzset();
}

std::chrono::nanoseconds LocalClock::sinceMidnight() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) return std::chrono::nanoseconds{0};
  using namespace std::chrono;
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  return hours(local.tm_hour) + minutes(local.tm_min) + seconds(second) + nanoseconds(now.tv_nsec);
}

}  // namespace gk
