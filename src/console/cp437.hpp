#pragma once
// Code page 437: the screen's character set, and the UTF-8 text the host speaks.
//
// The program's own texts are code page 437 bytes (the degree sign is 0xF8).
// Typed characters arrive as Unicode code points; the ones code page 437 has
// are shown as its glyphs, the others keep their code point. A byte that was
// not valid UTF-8 is carried as an escaped code point (U+DC80 to U+DCFF) so
// that it reaches the host again as the very byte typed.

#include <cstdint>
#include <optional>
#include <string>

namespace gk {

// The Unicode character that shows the glyph of a code page 437 byte. The
// control range shows its pictures (0x01 is a smiling face); 0x00 is a blank
// and 0xFF a no-break space.
char32_t cp437ToUnicode(std::uint8_t code) noexcept;

// The code page 437 byte of a typed character, when the code page has it as a
// printable glyph (0x20 to 0xFF). The pictures of the control range are not
// returned: typed, they would turn into codes that act on the screen.
std::optional<std::uint8_t> cp437FromUnicode(char32_t c) noexcept;

// An undecodable input byte (0x80 to 0xFF) carried as a code point, and back.
constexpr char32_t escapedByte(std::uint8_t byte) noexcept {
  return 0xDC00u + byte;
}
constexpr bool isEscapedByte(char32_t c) noexcept {
  return c >= 0xDC80u && c <= 0xDCFFu;
}

// Appends the UTF-8 form of a code point; an escaped byte is appended as itself.
void appendUtf8(std::string& out, char32_t c);

}  // namespace gk
