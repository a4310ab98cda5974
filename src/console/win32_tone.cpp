/*
 * Plays queued beeps on a helper thread that starts with the first one. Callers and helper share a
 * counter and two flags under mutex_, and each change is announced to all waiters because they
 * wait for different things.
 */
#include "console/win32_tone.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>

namespace gk {

Win32Tone::~Win32Tone() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (player_.joinable()) player_.join();
}

void Win32Tone::queueBeep() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ < capacity_; });
  ++queued_;
  if (!player_.joinable()) player_ = std::thread([this] { play(); });
  lock.unlock();
  changed_.notify_all();
}

void Win32Tone::waitForTone() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0 && !sounding_; });
}

void Win32Tone::play() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (queued_ == 0) return;  // stopping, and every beep has been played
    --queued_;
    sounding_ = true;
    lock.unlock();
    changed_.notify_all();  // room in the queue
    // Taken before Beep, so its own duration counts: if it returns after 10 ms, the sleep lasts
    // the remaining 237 ms or so.
    const auto start = std::chrono::steady_clock::now();
    ::Beep(beepFrequencyHz, beepMilliseconds);
    std::this_thread::sleep_until(start + beepLength);
    lock.lock();
    sounding_ = false;
    changed_.notify_all();
  }
}

}  // namespace gk
