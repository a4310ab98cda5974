/*
 * Gives the local time of day from a cached conversion of the current second plus the clock's
 * nanoseconds.
 */
#include "console/local_clock.hpp"

namespace gk {

// localtime_r is not required to set up the time zone itself, so this is done once beforehand.
LocalClock::LocalClock() {
  ::tzset();
}

std::chrono::nanoseconds LocalClock::sinceMidnight() {
  using namespace std::chrono;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (!known_ || now.tv_sec != second_) {
    std::tm local{};
    if (::localtime_r(&now.tv_sec, &local) == nullptr) return nanoseconds{0};
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    sinceMidnight_ = hours(local.tm_hour) + minutes(local.tm_min) + seconds(second);
    second_ = now.tv_sec;
    known_ = true;
  }
  return sinceMidnight_ + nanoseconds(now.tv_nsec);
}

}  // namespace gk
