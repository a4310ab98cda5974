#pragma once
// Turns the bytes a terminal sends for the keys into key events.
//
//   CR                 Enter
//   BS, DEL            Backspace (terminals send either for the Backspace key)
//   ETX (Ctrl+C)       the interrupt key (only seen when the terminal does not
//                      turn it into SIGINT itself)
//   ESC alone          Esc; told apart from the start of a sequence by the
//                      bytes that follow it at once: "[" or "O" start one
//   ESC [ ... final    a sequence of a cursor or function key (CSI); "ESC [ D"
//   ESC O x            and "ESC O D" are the Left arrow, all others other keys
//   ESC [ [ x          the function keys of the Linux console
//   other controls     the character with that code
//   UTF-8              the character; a byte that does not begin a valid UTF-8
//                      character is an escaped byte (cp437.hpp)
//
// When the bytes held so far could still grow into a longer key (an ESC, a
// sequence or a UTF-8 character not yet complete), next() waits for more; when
// the terminal sends nothing more within a short time the caller says so with
// expire(), and what is held is decoded as it stands (a lone ESC is Esc, an
// incomplete sequence is dropped, an incomplete UTF-8 character gives escaped
// bytes). A sequence that grows longer than any key's is dropped whole: its
// bytes are skipped up to its final byte, however the terminal's reads cut it.

#include <optional>
#include <string>
#include <string_view>

#include "console/platform.hpp"

namespace gk {

class KeyDecoder {
 public:
  void feed(std::string_view bytes);
  std::optional<Key> next();
  // Bytes are held that may start a longer key, or the rest of a sequence too
  // long for a key may still come.
  bool waiting() const noexcept { return start_ < buffer_.size() || skipping_; }
  void expire() noexcept { expired_ = true; }

 private:
  std::optional<Key> decodeEscape();
  std::optional<Key> decodeUtf8();
  Key take(std::size_t n, Key key);

  std::string buffer_;
  std::size_t start_ = 0;
  bool expired_ = false;
  bool skipping_ = false;  // the rest of a sequence too long for a key is dropped
};

}  // namespace gk
