#pragma once
// The beep on Windows: Beep(800 Hz, 247 ms), the nearest whole figures to the
// PC timer's 1 193 182 / 1492 Hz and 144 * 2048 ticks. Beep waits while it
// sounds, so a helper thread of its own plays the queued beeps one after the
// other; each counts for its full length even where Beep returns early (no
// sound device), so the end of the run always waits as long as the tone lasts.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "console/platform.hpp"

namespace gk {

inline constexpr unsigned long beepFrequencyHz = 800;  // 1 193 182 / 1492 = 799.7 Hz

class Win32Tone final : public Tone {
 public:
  explicit Win32Tone(std::size_t capacity = 32) : capacity_(capacity) {}
  ~Win32Tone() override;  // lets the queued beeps finish
  void queueBeep() override;
  void waitForTone() override;

 private:
  void play();

  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t queued_ = 0;
  bool sounding_ = false;
  bool stopping_ = false;
  std::thread player_;
};

}  // namespace gk
