// The bytes of a terminal decoded into keys.
#include "console/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/cp437.hpp"

namespace gk {
namespace {

using Kind = Key::Kind;

// The keys of some bytes; `expire` says that nothing more arrives after them.
std::vector<Key> decode(std::string_view bytes, bool expire = true) {
  // Keys are taken until the decoder has none ready. If it still holds undecided bytes, expire
  // tells it that nothing follows, and the loop asks again, because those bytes may now give one
  // or more keys. It ends when nothing is ready and nothing is waiting, or at the first pause when
  // `expire` is false.
  KeyDecoder d;
  d.feed(bytes);
  std::vector<Key> keys;
  for (;;) {
    if (auto k = d.next()) {
      keys.push_back(*k);
    } else if (expire && d.waiting()) {
      d.expire();
    } else {
      break;
    }
  }
  return keys;
}

Key k(Kind kind) {
  return Key::of(kind);
}
Key ch(char32_t c) {
  return Key::of(c);
}

TEST(KeyDecoder, Keys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  // Only an unmodified Left arrow has a kind of its own among the sequences; the others shrink to
  // a single Kind::other, so their bytes never turn up as typed text. Bytes that are not valid
  // UTF-8 come out one by one as escapedByte values, three for an overlong form or a surrogate.
  // Literals such as "\x80" and "a" are split because the escape would take in the "a" as a hex
  // digit.
  const Case cases[] = {
      {"Enter", "\r", {k(Kind::enter)}},
      {"Backspace as DEL and as BS", "\x7f\b", {k(Kind::backspace), k(Kind::backspace)}},
      {"Ctrl+C", "\x03", {k(Kind::interrupt)}},
      {"line feed and tab are characters", "\n\t", {ch(10), ch(9)}},
      {"other control codes", "\x01\x1c\x1a", {ch(1), ch(28), ch(26)}},
      {"Left arrow", "\x1b[D", {k(Kind::left)}},
      {"Left arrow, application mode", "\x1bOD", {k(Kind::left)}},
      {"Left arrow with a parameter 1", "\x1b[1D", {k(Kind::left)}},
      {"Ctrl+Left is another key", "\x1b[1;5D", {k(Kind::other)}},
      {"Up arrow", "\x1b[A", {k(Kind::other)}},
      {"Delete", "\x1b[3~", {k(Kind::other)}},
      {"F5", "\x1b[15~", {k(Kind::other)}},
      {"F1 of the Linux console", "\x1b[[A", {k(Kind::other)}},
      {"F1 in SS3 form", "\x1bOP", {k(Kind::other)}},
      {"a lone Esc", "\x1b", {k(Kind::escape)}},
      {"Esc and a letter", "\x1bx", {k(Kind::escape), ch('x')}},
      {"Esc and a Left arrow", "\x1b\x1b[D", {k(Kind::escape), k(Kind::left)}},
      {"a sequence broken off by a control code", "\x1b[1\r", {k(Kind::other), k(Kind::enter)}},
      {"a sequence cut short is dropped", "\x1b[12", {k(Kind::other)}},
      {"keys after a sequence", "\x1b[Dab", {k(Kind::left), ch('a'), ch('b')}},
      {"UTF-8",
       "\xc5\xbe\xe2\x82\xac\xf0\x9f\x98\x80",
       {ch(U'\u017E'), ch(U'\u20AC'), ch(0x1F600)}},
      {"a stray continuation byte",
       "\x80"
       "a",
       {ch(escapedByte(0x80)), ch('a')}},
      {"an invalid lead byte", "\xff", {ch(escapedByte(0xFF))}},
      {"an overlong form",
       "\xe0\x80\xaf",
       {ch(escapedByte(0xE0)), ch(escapedByte(0x80)), ch(escapedByte(0xAF))}},
      {"an encoded surrogate",
       "\xed\xa0\x80",
       {ch(escapedByte(0xED)), ch(escapedByte(0xA0)), ch(escapedByte(0x80))}},
      {"a Latin-1 e acute",
       "\xe9"
       "a",
       {ch(escapedByte(0xE9)), ch('a')}},
      {"an incomplete character at the end", "\xc5", {ch(escapedByte(0xC5))}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, WaitsForTheRestOfAKeyThatArrivesInPieces) {
  const std::vector<std::string> pieces[] = {
      {"\x1b", "[", "D"},
      {"\xc5", "\xbe"},
      {"\xf0\x9f", "\x98", "\x80"},
  };
  const Key expected[] = {k(Kind::left), ch(U'\u017E'), ch(0x1F600)};
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    KeyDecoder d;
    std::vector<Key> keys;
    for (const std::string& p : pieces[i]) {
      // Keys are drawn after each piece, not just at the end. A decoder that decided too early,
      // say for Esc on the first piece of a Left arrow, would add a second key and fail the
      // comparison.
      d.feed(p);
      while (auto key = d.next()) keys.push_back(*key);
    }
    EXPECT_EQ(keys, std::vector<Key>{expected[i]}) << i;
    EXPECT_FALSE(d.waiting());
  }
}

TEST(KeyDecoder, ALoneEscIsOnlyDecidedWhenNothingFollows) {
  KeyDecoder d;
  d.feed("a\x1b");
  EXPECT_EQ(d.next(), ch('a'));
  // An Esc may be the start of a sequence, so it is withheld, while the "a" before it is delivered
  // without delay.
  EXPECT_EQ(d.next(), std::nullopt);
  EXPECT_TRUE(d.waiting());
  // Stands for the pause after which no more bytes are expected; it settles what is pending now
  // and does not carry over to later input.
  d.expire();
  EXPECT_EQ(d.next(), k(Kind::escape));
  EXPECT_FALSE(d.waiting());
  d.feed("\x1b");  // a later Esc waits again
  EXPECT_EQ(d.next(), std::nullopt);
}

TEST(KeyDecoder, AnEndlessSequenceIsDropped) {
  // No final byte ever comes and expire is not called, so the decoder must give up by itself once
  // the sequence grows too long. How the digits after that point are decoded is left open.
  const std::vector<Key> keys = decode("\x1b[" + std::string(100, '1'), false);
  // Stops the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), k(Kind::other));
}

}  // namespace
}  // namespace gk
