/*
 * Plays beeps in the background: queueBeep only raises a counter, and one helper thread lowers it,
 * starts the sound and sleeps for its length. The counter and the two flags are guarded by mutex_,
 * and a single condition variable serves callers waiting for room, callers waiting for silence and
 * the helper itself, hence notify_all throughout. TerminalTone supplies the sound, from the kernel
 * or the bell.
 */
#include "console/terminal_tone.hpp"

#include <linux/kd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/terminal_session.hpp"

namespace gk {

ToneQueue::ToneQueue(std::function<void()> sound, std::chrono::nanoseconds length,
                     std::size_t capacity)
    : sound_(std::move(sound)), length_(length), capacity_(capacity) {}

ToneQueue::~ToneQueue() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (player_.joinable()) player_.join();
}

void ToneQueue::queueBeep() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ < capacity_; });
  ++queued_;
  if (!player_.joinable()) {
    // The helper takes no signals: they stay with the program's thread.
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so the mask is filled before the thread
    // starts and the caller's own is put back after.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    player_ = std::thread([this] { play(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  lock.unlock();
  changed_.notify_all();
}

void ToneQueue::waitForTone() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0 && !sounding_; });
}

void ToneQueue::play() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (queued_ == 0) return;  // stopping, and every beep has been played
    --queued_;
    // Set under the same lock as the decrement, so waitForTone cannot see an empty queue while
    // this beep has yet to sound.
    sounding_ = true;
    lock.unlock();
    changed_.notify_all();  // room in the queue
    sound_();
    std::this_thread::sleep_for(length_);
    lock.lock();
    sounding_ = false;
    changed_.notify_all();
  }
}

namespace {

constexpr unsigned long kToneArgument =
    (static_cast<unsigned long>(beepMilliseconds) << 16) | beepPeriodTicks;

bool isLinuxConsole(int fd) {
  char type = 0;
  return ::ioctl(fd, KDGKBTYPE, &type) == 0;
}

}  // namespace

TerminalTone::TerminalTone(const Terminal& terminal)
    : fd_(terminal.fd()),
      kernelTone_(isLinuxConsole(fd_)),
      queue_([this] { sound(); }, beepLength) {}

void TerminalTone::sound() {
  if (kernelTone_ && ::ioctl(fd_, KDMKTONE, kToneArgument) == 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd_, "\a", 1);
}

}  // namespace gk
