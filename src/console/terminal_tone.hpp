#pragma once
// The beep on the user's terminal. On a Linux virtual console the kernel's tone
// generator plays it (KDMKTONE with the period of 1492 timer ticks and 247 ms);
// elsewhere the terminal's bell is rung. Either way the tone is taken to sound
// for its full length: a queued beep starts after it, and waitForTone returns
// only when the last one's length has passed.
//
// The beeps are played by a helper thread (created at the first beep, with
// every signal blocked) so that queueBeep returns at once. Destroy the tone
// before the Terminal whose descriptor it uses.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "console/platform.hpp"

namespace gk {

// The queue of beeps, played one after the other: `sound` starts one, which
// then lasts `length`. At most `capacity` wait; queueBeep waits for room.
class ToneQueue final : public Tone {
 public:
  ToneQueue(std::function<void()> sound, std::chrono::nanoseconds length,
            std::size_t capacity = 32);
  ~ToneQueue() override;  // lets the queued beeps finish
  void queueBeep() override;
  void waitForTone() override;

 private:
  void play();

  std::function<void()> sound_;
  std::chrono::nanoseconds length_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t queued_ = 0;
  bool sounding_ = false;
  bool stopping_ = false;
  std::thread player_;
};

class Terminal;

class TerminalTone final : public Tone {
 public:
  explicit TerminalTone(const Terminal& terminal);
  void queueBeep() override { queue_.queueBeep(); }
  void waitForTone() override { queue_.waitForTone(); }
  // Whether the kernel's tone generator plays the beeps (a Linux console).
  bool usesKernelTone() const noexcept { return kernelTone_; }

 private:
  void sound();

  int fd_;
  bool kernelTone_;
  ToneQueue queue_;
};

}  // namespace gk
