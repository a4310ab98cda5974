#pragma once
// Scripted keys, a fixed clock and a counting tone for console tests.

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace gk::testing {

class ScriptedKeys final : public KeySource {
 public:
  // Each character of `text` as a key of its own (bytes < 0x80 only).
  ScriptedKeys& type(std::string_view text) {
    for (const char c : text) keys.push_back(Key::of(static_cast<unsigned char>(c)));
    return *this;
  }
  ScriptedKeys& press(Key::Kind kind, int times = 1) {
    for (int i = 0; i < times; ++i) keys.push_back(Key::of(kind));
    return *this;
  }
  ScriptedKeys& character(char32_t c) {
    keys.push_back(Key::of(c));
    return *this;
  }
  Key nextKey() override {
    ++waits;
    if (beforeEachKey) beforeEachKey();
    if (keys.empty()) return Key::of(Key::Kind::endOfInput);
    const Key k = keys.front();
    keys.pop_front();
    return k;
  }
  std::deque<Key> keys;
  std::function<void()> beforeEachKey;
  int waits = 0;
};

class FixedClock final : public Clock {
 public:
  std::chrono::nanoseconds sinceMidnight() override { return now; }
  std::chrono::nanoseconds now{0};
};

class CountingTone final : public Tone {
 public:
  void queueBeep() override { ++queued; }
  void waitForTone() override { ++waited; }
  int queued = 0;
  int waited = 0;
};

struct ConsoleRig {
  explicit ConsoleRig(int columns = defaultColumns) : console(keys, clock, tone, columns) {}
  ScriptedKeys keys;
  FixedClock clock;
  CountingTone tone;
  Console console;

  const Screen& screen() const { return console.screen(); }
  // A row's text with its trailing blanks removed.
  std::string row(int r) const {
    std::string s = screen().rowText(r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void at(int r, int c) { console.locate(r, c, 0); }
};

}  // namespace gk::testing
