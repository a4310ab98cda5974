/*
 * Turns typed keys into edited lines and device bytes, and texts into changes of the screen model.
 * Output goes through screen_.write, whose result is the number of tones to queue, and present()
 * then hands the model to the display. Prompted input waits in awaitKey, device input in readKey;
 * both look at the interrupt request and show the screen before blocking, which is how characters
 * changed by echo and erase become visible. The line inputLine returns is taken apart by
 * nextString and nextNumber, which advance one shared read position.
 */
#include "console/console.hpp"

#include <vector>

#include "console/cp437.hpp"
#include "textio/number_text.hpp"

namespace gk {
namespace {

class NoDisplay final : public Display {
 public:
  void show(const Screen&) override {}
};

// Consoles made without a display keep a reference to this one object; it has no state, so they
// can share it.
NoDisplay noDisplay;

bool isItemBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n';
}

void skipItemBlanks(const std::string& s, std::size_t& pos) noexcept {
  while (pos < s.size() && isItemBlank(s[pos])) ++pos;
}

// The glyph that shows a typed character.
Glyph glyphOfTyped(char32_t c) noexcept {
  // Has to come before the code page lookup, which gives nothing for control codes; they would
  // otherwise show as '?'.
  if (c < 0x20) return Glyph::of(static_cast<std::uint8_t>(c));
  if (const auto code = cp437FromUnicode(c)) return Glyph::of(*code);
  return Glyph{'?', c};
}

}  // namespace

std::string nextString(InputItems& items) {
  const std::string& s = items.line_;
  std::size_t& pos = items.position_;
  skipItemBlanks(s, pos);
  std::string item;
  if (pos >= s.size()) return item;
  if (s[pos] == '"') {
    const std::size_t close = s.find('"', pos + 1);
    if (close == std::string::npos) {
      item = s.substr(pos + 1);
      pos = s.size();
    } else {
      // Commas inside the quotes belong to the item: from "a,b" ,7 this takes a,b and the next
      // item starts at the 7.
      item = s.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      skipItemBlanks(s, pos);
    }
  } else {
    const std::size_t comma = s.find(',', pos);
    const std::size_t end = comma == std::string::npos ? s.size() : comma;
    item = s.substr(pos, end - pos);
    pos = end;
  }
  // Only one comma goes, so in 1,,2 the middle item is empty. Text right after a closing quote
  // stays for the next item.
  if (pos < s.size() && s[pos] == ',') ++pos;
  return item;
}

Ext nextNumber(InputItems& items) {
  const std::string& s = items.line_;
  std::size_t& pos = items.position_;
  skipItemBlanks(s, pos);
  const ParsedNumber parsed = parseNumber(std::string_view(s).substr(pos));
  // parsed.end counts from the start of the substring, not of the line, so it is added to the
  // position.
  pos += parsed.end;
  skipItemBlanks(s, pos);
  if (pos < s.size() && s[pos] == ',') ++pos;
  return parsed.value;
}

Console::Console(KeySource& keys, Clock& clock, Tone& tone, Display& display, int columns)
    : keys_(keys), clock_(clock), tone_(tone), display_(display), screen_(columns) {}

Console::Console(KeySource& keys, Clock& clock, Tone& tone, int columns)
    : Console(keys, clock, tone, noDisplay, columns) {}

void Console::checkInterrupt() {
  // The request stays set, so later check points throw too until it is cleared.
  if (interruptRequested()) throw InterruptRequested();
}

void Console::ring(int tones) {
  for (; tones > 0; --tones) tone_.queueBeep();
}

void Console::clearScreen() {
  screen_.clear();
  present();
}

void Console::printLine(std::string_view text) {
  checkInterrupt();
  // With 80 columns and the cursor in column 71, a text of 20 characters starts on the next row,
  // while one of 81 starts where the cursor stands.
  if (!screen_.fits(text.size()) && text.size() <= static_cast<std::size_t>(screen_.columns()))
    screen_.endLine();
  ring(screen_.write(text));
  screen_.endLine();
  present();
}

void Console::locate(int row, int column, Location where) {
  if (!screen_.contains(row, column)) raiseError(code::invalidOperation, where);
  // Changes the model only; the display learns of the new position at the next present().
  screen_.moveTo(row, column);
}

std::string Console::timeOfDay() {
  constexpr std::int64_t day = 24 * 60 * 60;
  std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(clock_.sinceMidnight()).count();
  s = s < 0 ? 0 : (s >= day ? day - 1 : s);  // a leap second shows as 23:59:59
  // 3725 seconds give 1, 62 % 60 = 2 and 5, shown as 01:02:05.
  const int parts[3] = {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                        static_cast<int>(s % 60)};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text.push_back(':');
    text.push_back(static_cast<char>('0' + parts[i] / 10));
    text.push_back(static_cast<char>('0' + parts[i] % 10));
  }
  return text;
}

void Console::beep() {
  tone_.queueBeep();
}

void Console::waitForTone() {
  tone_.waitForTone();
}

void Console::writeText(std::string_view text) {
  ring(screen_.write(text));
  present();
}

void Console::endLine() {
  screen_.endLine();
  present();
}

Key Console::awaitKey() {
  checkInterrupt();
  present();
  const Key key = keys_.nextKey();
  // The request is tested again because it may have been set during the wait; the key just read is
  // then dropped.
  if (key.kind == Key::Kind::interrupt || key.kind == Key::Kind::endOfInput || interruptRequested())
    throw InterruptRequested();
  return key;
}

void Console::echo(char32_t c) {
  ring(screen_.write(glyphOfTyped(c)));
}

// Back one place, a blank written, back again; across a row boundary when the
// character stood at the end of the row above.
void Console::erase() {
  screen_.cursorLeft();
  screen_.write(Glyph::of(' '));
  screen_.cursorLeft();
}

InputItems Console::inputLine(std::string_view prompt) {
  std::string shown(prompt);
  shown += "? ";
  ring(screen_.write(shown));
  // Kept as code points, so that Backspace removes a whole character even when its UTF-8 form has
  // several bytes.
  std::vector<char32_t> line;
  for (;;) {
    const Key key = awaitKey();
    bool done = false;
    switch (key.kind) {
      case Key::Kind::enter:
        done = true;
        break;
      case Key::Kind::backspace:
      case Key::Kind::left:
        if (!line.empty()) {
          line.pop_back();
          erase();
        }
        break;
      case Key::Kind::escape:
        while (!line.empty()) {
          line.pop_back();
          erase();
        }
        break;
      case Key::Kind::character:
        // The limit counts characters, not bytes: 255 times U+00E9 is accepted and returned as 510
        // bytes.
        if (line.size() < maxTypedLine) {  // a full line drops the key without echo
          line.push_back(key.character);
          echo(key.character);
        }
        break;
      default:  // keys without a character code are ignored
        break;
    }
    if (done) break;
  }
  screen_.endLine();
  present();
  std::string text;
  for (const char32_t c : line) appendUtf8(text, c);
  return InputItems(std::move(text));
}

void Console::writeText(std::string_view text, Location) {
  writeText(text);
}

void Console::writeLineEnd(Location) {
  endLine();
}

unsigned char Console::readKey(Location) {
  // Bytes left over from an earlier key are handed out first, without a wait or a check point.
  while (pendingKeyBytes_.empty()) {
    checkInterrupt();
    present();
    const Key key = keys_.nextKey();
    switch (key.kind) {
      case Key::Kind::interrupt:
        throw InterruptRequested();
      case Key::Kind::endOfInput:
        // Unlike awaitKey, which throws here, the device reports a lost keyboard as data.
        return 26;  // Ctrl-Z: the end of the data
      case Key::Kind::enter:
        return 13;
      case Key::Kind::backspace:
        return 8;
      case Key::Kind::escape:
        return 27;
      case Key::Kind::character: {
        const char32_t c = key.character;
        if (c < 0x20) return static_cast<unsigned char>(c);
        if (const auto code = cp437FromUnicode(c)) return *code;
        std::string bytes;
        appendUtf8(bytes, c);
        // U+20AC is not in the code page, so it is queued as E2 82 AC; this call returns E2 and
        // the next two calls the rest.
        pendingKeyBytes_.assign(bytes.begin(), bytes.end());
        break;
      }
      default:
        break;
    }
  }
  const unsigned char b = pendingKeyBytes_.front();
  pendingKeyBytes_.pop_front();
  return b;
}

}  // namespace gk
