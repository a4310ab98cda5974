#pragma once
// What the console needs from its surroundings: keys, the clock, the tone and
// a display. The terminal backend provides the real ones; tests script them.

#include <chrono>
#include <cstdint>

namespace gk {

class Screen;

// One decoded key.
struct Key {
  enum class Kind : std::uint8_t {
    character,   // a character typed: a control code, a printable character, an escaped byte
    enter,       // code 13
    backspace,   // code 8 (and DEL, which terminals send for the Backspace key)
    left,        // the Left arrow
    escape,      // a lone Esc
    other,       // a key without a character code (function keys, other arrows)
    interrupt,   // the interrupt key
    endOfInput,  // the keyboard is gone (the terminal hung up, the script ran out)
  };
  Kind kind = Kind::other;
  char32_t character = 0;  // for Kind::character

  static constexpr Key of(char32_t c) noexcept { return Key{Kind::character, c}; }
  static constexpr Key of(Kind k) noexcept { return Key{k, 0}; }
  friend bool operator==(const Key&, const Key&) = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key; keys typed ahead come in order. Gives
  // Kind::interrupt when the interrupt request is set while waiting.
  virtual Key nextKey() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local time of day as the time since the last midnight.
  virtual std::chrono::nanoseconds sinceMidnight() = 0;
};

// The beep: 1 193 182 / 1492 Hz (about 799.7 Hz) for 144 * 2048 / 1 193 182 s
// (about 0.247 s), the PC timer's clock divided down.
inline constexpr std::uint32_t toneTimerHz = 1193182;
inline constexpr std::uint32_t beepPeriodTicks = 1492;
inline constexpr std::uint32_t beepLengthTicks = 144 * 2048;
inline constexpr std::chrono::nanoseconds beepLength{static_cast<std::int64_t>(beepLengthTicks) *
                                                     1'000'000'000 / toneTimerHz};
inline constexpr std::uint32_t beepMilliseconds =
    (beepLengthTicks * 1000ull + toneTimerHz / 2) / toneTimerHz;  // 247
static_assert(beepMilliseconds == 247);

class Tone {
 public:
  virtual ~Tone() = default;
  // Queues one beep and returns at once; a beep queued while another is
  // queued or sounding plays after it.
  virtual void queueBeep() = 0;
  // Returns when every queued beep has finished sounding.
  virtual void waitForTone() = 0;
};

// Shows the screen model; called after every operation that changed it and
// before every wait for a key. Cheap when nothing changed.
class Display {
 public:
  virtual ~Display() = default;
  virtual void show(const Screen& screen) = 0;
};

}  // namespace gk
