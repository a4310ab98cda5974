// The console and its screen model under arbitrary printed text and keys.
//
// The input is a little program: each step takes an operation byte and its
// operands from the input (printLine, writeText, locate, clearScreen, a typed
// line from key bytes, a line end, the keyboard device, a terminal resize,
// the time of day). Properties:
//   - the cursor stays on the screen; locate fails with 5 exactly outside it
//     and then leaves the cursor alone;
//   - the frames the renderer sends (one at every show of the console),
//     applied to a small terminal emulator, never write outside the terminal,
//     and after each step make it show exactly the model (clipped to the
//     terminal's size) with the cursor where the model has it;
//   - key bytes decode to the same keys whether they come at once or in
//     pieces;
//   - a typed line holds at most 255 characters, and the items taken from it
//     move forward through it;
//   - the time of day is always "hh:mm:ss" with hh below 24.

#include <cctype>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/terminal_keys.hpp"
#include "console/terminal_renderer.hpp"
#include "memory_host.hpp"

namespace {

using namespace gk;
using gk::fuzz::check;

// Just enough of a terminal for the renderer's output: UTF-8 text, CUP
// ("ESC [ r ; c H"), "ESC [ 2 J" and SGR ("ESC [ ... m").
class TinyTerminal {
 public:
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows) * columns, U' ');
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int row() const { return row_; }
  int column() const { return column_; }
  char32_t at(int r, int c) const {
    return cells_[static_cast<std::size_t>(r - 1) * columns_ + c - 1];
  }

  void apply(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        check(i + 1 < bytes.size() && bytes[i + 1] == '[', "only CSI sequences are sent");
        std::size_t k = i + 2;
        std::vector<int> params{0};
        while (k < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[k])) || bytes[k] == ';')) {
          if (bytes[k] == ';')
            params.push_back(0);
          else
            params.back() = params.back() * 10 + (bytes[k] - '0');
          ++k;
        }
        check(k < bytes.size(), "a sequence is sent whole");
        const char final = bytes[k];
        if (final == 'H') {
          const int r = params.size() > 0 && params[0] ? params[0] : 1;
          const int c = params.size() > 1 && params[1] ? params[1] : 1;
          check(r >= 1 && r <= rows_ && c >= 1 && c <= columns_,
                "the cursor is never sent outside the terminal");
          row_ = r;
          column_ = c;
        } else if (final == 'J') {
          check(params[0] == 2, "only the whole terminal is cleared");
          cells_.assign(cells_.size(), U' ');
        } else {
          check(final == 'm', "only cursor moves, clears and colours are sent");
        }
        i = k + 1;
        continue;
      }
      check(b >= 0x20 || b == 0, "no control byte is sent as text");
      char32_t c;
      std::size_t len;
      if (b < 0x80) {
        c = b;
        len = 1;
      } else if (b >= 0xC2 && b <= 0xDF) {
        c = b & 0x1F;
        len = 2;
      } else if (b >= 0xE0 && b <= 0xEF) {
        c = b & 0x0F;
        len = 3;
      } else {
        check(b >= 0xF0 && b <= 0xF4, "the text sent is UTF-8");
        c = b & 0x07;
        len = 4;
      }
      check(i + len <= bytes.size(), "a character is sent whole");
      for (std::size_t k = 1; k < len; ++k) {
        const auto cb = static_cast<unsigned char>(bytes[i + k]);
        check((cb & 0xC0) == 0x80, "the text sent is UTF-8");
        c = (c << 6) | (cb & 0x3F);
      }
      i += len;
      check(column_ <= columns_, "nothing is written past the terminal's last column");
      cells_[static_cast<std::size_t>(row_ - 1) * columns_ + column_ - 1] = c;
      ++column_;  // one past the last column only until the next cursor move
    }
  }

 private:
  int rows_ = 0;
  int columns_ = 0;
  int row_ = 1;
  int column_ = 1;
  std::vector<char32_t> cells_;
};

char32_t shownGlyph(const Glyph& g) {
  if (g.foreign != 0) return showsInOneColumn(g.foreign) ? g.foreign : U'?';
  return cp437ToUnicode(g.code);
}

class CheckedDisplay final : public Display {
 public:
  CheckedDisplay(int columns, int rows, int terminalColumns)
      : renderer_(columns, rows, terminalColumns) {
    terminal_.resize(rows, terminalColumns);
  }
  void resize(int rows, int columns) {
    renderer_.resize(rows, columns);
    terminal_.resize(rows, columns);
  }
  void show(const Screen& screen) override {
    frame_.clear();
    renderer_.render(screen, frame_);
    terminal_.apply(frame_);
    shown_ = &screen;
  }
  // Compares what the terminal shows with the model last shown.
  void verify() const {
    if (shown_ == nullptr) return;
    const Screen& screen = *shown_;
    const int rows = std::min(screenRows, terminal_.rows());
    const int columns = std::min(screen.columns(), terminal_.columns());
    for (int r = 1; r <= terminal_.rows(); ++r)
      for (int c = 1; c <= terminal_.columns(); ++c) {
        const char32_t want = r <= rows && c <= columns ? shownGlyph(screen.at(r, c)) : U' ';
        check(terminal_.at(r, c) == want, "the terminal shows the model");
      }
    check(terminal_.row() == std::min(screen.row(), rows) &&
              terminal_.column() == std::min(screen.column(), columns),
          "the terminal's cursor is the model's");
  }

 private:
  TerminalRenderer renderer_;
  TinyTerminal terminal_;
  const Screen* shown_ = nullptr;
  std::string frame_;
};

class QueuedKeys final : public KeySource {
 public:
  Key nextKey() override {
    if (keys.empty()) return Key::of(Key::Kind::enter);
    const Key k = keys.front();
    keys.pop_front();
    return k;
  }
  std::deque<Key> keys;
};

class FixedClock final : public Clock {
 public:
  std::chrono::nanoseconds sinceMidnight() override { return now; }
  std::chrono::nanoseconds now{0};
};

class CountingTone final : public Tone {
 public:
  void queueBeep() override { ++queued; }
  void waitForTone() override {}
  int queued = 0;
};

std::vector<Key> decodeAll(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  KeyDecoder d;
  std::vector<Key> keys;
  std::size_t from = 0;
  auto drain = [&] {
    while (const std::optional<Key> k = d.next()) keys.push_back(*k);
  };
  for (const std::size_t cut : cuts) {
    const std::size_t to = std::min(bytes.size(), std::max(from, cut));
    d.feed(std::string_view(bytes).substr(from, to - from));
    drain();
    from = to;
  }
  d.feed(std::string_view(bytes).substr(from));
  drain();
  while (d.waiting()) {
    d.expire();
    drain();
  }
  return keys;
}

void checkCursor(const Screen& s) {
  check(s.row() >= 1 && s.row() <= screenRows && s.column() >= 1 && s.column() <= s.columns(),
        "the cursor stays on the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t shape = in.byte();
  const int columns = shape & 1 ? 40 : defaultColumns;
  QueuedKeys keys;
  FixedClock clock;
  CountingTone tone;
  CheckedDisplay display(columns, 25 + (shape >> 1) % 4, columns + (shape >> 3) % 3);
  Console console(keys, clock, tone, display, columns);
  console.clearScreen();

  for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
    const std::uint8_t op = in.byte();
    try {
      switch (op % 10) {
        case 0:
          console.printLine(in.take(in.byte() % 120));
          break;
        case 1:
          console.writeText(in.take(in.byte() % 120));
          break;
        case 2: {
          const int r = in.byte() % 30 - 2;
          const int c = in.byte() % 90 - 2;
          const int beforeRow = console.screen().row(), beforeColumn = console.screen().column();
          bool failed = false;
          try {
            console.locate(r, c, 7);
          } catch (const RuntimeError& e) {
            check(e.code() == code::invalidOperation && e.location() == 7, "locate fails with 5");
            failed = true;
          }
          const bool outside = r < 1 || r > screenRows || c < 1 || c > columns;
          check(failed == outside, "locate fails exactly outside the screen");
          if (failed)
            check(console.screen().row() == beforeRow && console.screen().column() == beforeColumn,
                  "a failed locate leaves the cursor");
          else
            check(console.screen().row() == r && console.screen().column() == c,
                  "locate places the cursor");
          break;
        }
        case 3:
          console.clearScreen();
          break;
        case 4:
        case 5: {
          const std::string prompt = in.take(in.byte() % 40);
          const std::string typed = in.take(in.byte());
          std::vector<std::size_t> cuts;
          for (std::size_t k = 1; k < typed.size(); k += 1 + (op >> 4)) cuts.push_back(k);
          const std::vector<Key> whole = decodeAll(typed, {});
          check(decodeAll(typed, cuts) == whole, "key bytes decode the same in pieces");
          keys.keys.assign(whole.begin(), whole.end());
          InputItems items = console.inputLine(prompt);
          check(items.line().size() <= 4 * maxTypedLine,
                "a typed line holds at most 255 characters");
          for (int k = 0; k < 4; ++k) {
            const std::size_t before = items.position();
            if ((op >> (4 + k)) & 1)
              nextString(items);
            else
              nextNumber(items);
            check(items.position() >= before && items.position() <= items.line().size(),
                  "items move forward through the line");
          }
          break;
        }
        case 6:
          console.endLine();
          break;
        case 7: {
          const std::string typed = in.take(in.byte() % 16);
          const std::vector<Key> decoded = decodeAll(typed, {});
          keys.keys.assign(decoded.begin(), decoded.end());
          for (std::size_t k = 0; k < decoded.size(); ++k) console.readKey(8);
          break;
        }
        case 8:
          display.resize(1 + in.byte() % 40, 1 + in.byte() % 120);
          console.endLine();
          break;
        case 9: {
          std::int64_t ns = 0;
          for (int k = 0; k < 8; ++k) ns = (ns << 8) | in.byte();
          clock.now = std::chrono::nanoseconds(ns);
          const std::string t = console.timeOfDay();
          check(t.size() == 8 && t[2] == ':' && t[5] == ':', "the time of day is hh:mm:ss");
          const int h = (t[0] - '0') * 10 + (t[1] - '0');
          const int m = (t[3] - '0') * 10 + (t[4] - '0');
          const int s = (t[6] - '0') * 10 + (t[7] - '0');
          check(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60,
                "the time of day is a time of day");
          break;
        }
      }
    } catch (const InterruptRequested&) {
      // Ctrl+C typed: the run would end here; the screen stays as it is.
    }
    checkCursor(console.screen());
    display.show(console.screen());
    display.verify();
  }
  return 0;
}
