#pragma once
// The interrupt request: set by the interrupt key (Ctrl+C, Ctrl+Break where the
// terminal delivers it) and by SIGINT, SIGTERM and SIGHUP, at any moment, also
// from a signal handler. The console acts on it only at its check points (the
// start of printLine and every wait for a key) by throwing InterruptRequested,
// which the program catches at its top to end the run: files closed, the tone
// allowed to finish, the terminal restored.

#include <atomic>
#include <exception>

namespace gk {

namespace detail {
inline std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from signal handlers");
}  // namespace detail

// Async-signal-safe.
inline void requestInterrupt() noexcept {
  detail::interruptFlag.store(true, std::memory_order_relaxed);
}
inline bool interruptRequested() noexcept {
  return detail::interruptFlag.load(std::memory_order_relaxed);
}
inline void clearInterruptRequest() noexcept {
  detail::interruptFlag.store(false, std::memory_order_relaxed);
}

// Thrown at a check point when the interrupt request is set. Not a RuntimeError:
// it never passes through the error trap or the fatal report.
class InterruptRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupt requested"; }
};

}  // namespace gk
