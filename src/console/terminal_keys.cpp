#include "console/terminal_keys.hpp"

#include "console/cp437.hpp"

namespace gk {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // longer ones are not keys: dropped

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  buffer_.erase(0, start_);
  start_ = 0;
  buffer_.append(bytes);
  expired_ = false;
}

Key KeyDecoder::take(std::size_t n, Key key) {
  start_ += n;
  return key;
}

std::optional<Key> KeyDecoder::next() {
  if (skipping_) {
    // The parameter bytes of an over-long sequence, up to its final byte (a
    // byte that cannot continue it is decoded as a key of its own).
    while (start_ < buffer_.size()) {
      const auto b = static_cast<unsigned char>(buffer_[start_]);
      if (b >= 0x20 && b <= 0x3F) {
        ++start_;
        continue;
      }
      if (b >= 0x40 && b <= 0x7E) ++start_;
      skipping_ = false;
      break;
    }
    if (skipping_ && expired_) skipping_ = false;  // the terminal sent no more of it
  }
  if (start_ >= buffer_.size()) {
    expired_ = false;
    return std::nullopt;
  }
  const auto b = static_cast<unsigned char>(buffer_[start_]);
  switch (b) {
    case kEsc:
      return decodeEscape();
    case 0x0D:
      return take(1, Key::of(Key::Kind::enter));
    case 0x08:
    case 0x7F:
      return take(1, Key::of(Key::Kind::backspace));
    case 0x03:
      return take(1, Key::of(Key::Kind::interrupt));
    default:
      if (b < 0x80) return take(1, Key::of(b));
      return decodeUtf8();
  }
}

std::optional<Key> KeyDecoder::decodeEscape() {
  const std::size_t held = buffer_.size() - start_;
  const auto at = [this](std::size_t i) { return static_cast<unsigned char>(buffer_[start_ + i]); };
  // What is held cannot be completed any more: drop it as one other key.
  const auto incomplete = [&]() -> std::optional<Key> {
    if (!expired_ && held <= kLongestSequence) return std::nullopt;
    skipping_ = !expired_;  // too long, and more of it may still come
    return take(held, Key::of(Key::Kind::other));
  };
  if (held == 1) {
    if (!expired_) return std::nullopt;
    return take(1, Key::of(Key::Kind::escape));
  }
  const unsigned char introducer = at(1);
  if (introducer == 'O') {
    if (held < 3) return incomplete();
    return take(3, Key::of(at(2) == 'D' ? Key::Kind::left : Key::Kind::other));
  }
  if (introducer != '[') return take(1, Key::of(Key::Kind::escape));  // Esc, then another key
  if (held >= 3 && at(2) == '[') {  // Linux console: ESC [ [ A is F1
    if (held < 4) return incomplete();
    return take(4, Key::of(Key::Kind::other));
  }
  std::size_t i = 2;
  while (i < held && at(i) >= 0x20 && at(i) <= 0x3F) ++i;  // parameters and intermediates
  if (i >= held) return incomplete();
  const unsigned char final = at(i);
  if (final < 0x40 || final > 0x7E) return take(i, Key::of(Key::Kind::other));  // broken off
  const std::string_view params(buffer_.data() + start_ + 2, i - 2);
  const bool left = final == 'D' && (params.empty() || params == "1");
  return take(i + 1, Key::of(left ? Key::Kind::left : Key::Kind::other));
}

std::optional<Key> KeyDecoder::decodeUtf8() {
  const std::size_t held = buffer_.size() - start_;
  const auto lead = static_cast<unsigned char>(buffer_[start_]);
  const Key escaped = Key::of(escapedByte(lead));
  std::size_t length;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return take(1, escaped);
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= held) {
      if (!expired_) return std::nullopt;
      return take(1, escaped);
    }
    const auto cb = static_cast<unsigned char>(buffer_[start_ + k]);
    unsigned char low = 0x80, high = 0xBF;
    if (k == 1) {  // no overlong forms, no surrogates, nothing beyond U+10FFFF
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (cb < low || cb > high) return take(1, escaped);
    c = (c << 6) | (cb & 0x3F);
  }
  return take(length, Key::of(c));
}

}  // namespace gk
