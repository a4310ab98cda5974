#pragma once
// A second reader of the tool's input, written straight from the rules and
// independent of the file table: it works on the whole file as one string.
//
//   data     the bytes before the first byte 26 (Ctrl-Z ends the data)
//   line     bytes up to a CR that does not follow a LF (the LFs after that CR
//            are skipped), the end of the data, or 255 bytes; a line cut at
//            255 bytes with data after it goes on in the next read
//   field    blanks (32) skipped; then bytes up to a comma, blank, CR, LF, the
//            end of the data or 255 bytes; then, by the way it ended:
//              comma, 255 bytes, end   nothing more
//              blank                   blanks and TABs, then a comma, or a CR
//                                      or LF handled as below
//              CR                      the LFs right after it
//              LF                      one CR or LF, then the LFs after it
//            its text read by parseNumber and stored as a double

#include <cstdint>
#include <cstring>
#include <string>

#include "numeric/extended.hpp"
#include "textio/file_table.hpp"
#include "textio/number_text.hpp"

namespace gk::fuzz {

inline std::uint64_t bitsOf(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

class ReferenceReader {
 public:
  struct Line {
    std::string text;
    bool continues = false;     // cut at 255 bytes, the physical line goes on
    bool continuation = false;  // the rest of a line the previous read cut
    std::uint16_t code = 0;     // 62 at the end of the data
  };
  struct Field {
    double value = 0;
    std::uint16_t code = 0;  // 62 at the end of the data, 6 beyond the double range
  };

  explicit ReferenceReader(const std::string& file) : d_(file.substr(0, file.find(char(26)))) {}

  bool atEnd() const { return i_ == d_.size(); }

  Line line() {
    Line s;
    if (atEnd()) {
      s.code = code::inputPastEnd;
      return s;
    }
    s.continuation = cut_ && cutAt_ == i_;
    cut_ = false;
    bool endedAtCr = false;
    while (i_ < d_.size() && s.text.size() < maxLineLength) {
      const char c = d_[i_];
      if (c == cr && (s.text.empty() || s.text.back() != lf)) {
        ++i_;
        skipLineFeeds();
        endedAtCr = true;
        break;
      }
      s.text += c;
      ++i_;
    }
    if (!endedAtCr && s.text.size() == maxLineLength && !atEnd()) {
      s.continues = true;
      cut_ = true;
      cutAt_ = i_;
    }
    return s;
  }

  // `where` is the location the store is made with.
  Field field(Location where) {
    Field s;
    while (i_ < d_.size() && d_[i_] == ' ') ++i_;
    if (atEnd()) {
      s.code = code::inputPastEnd;
      return s;
    }
    std::string f;
    char ended = 0;  // 0: the end of the data or the length limit
    while (i_ < d_.size()) {
      const char c = d_[i_];
      if (c == ',' || c == ' ' || c == cr || c == lf) {
        ended = c;
        ++i_;
        break;
      }
      f += c;
      ++i_;
      if (f.size() == maxField) break;
    }
    if (ended == ' ') {
      while (i_ < d_.size() && (d_[i_] == ' ' || d_[i_] == '\t')) ++i_;
      if (i_ < d_.size() && (d_[i_] == ',' || d_[i_] == cr || d_[i_] == lf)) ended = d_[i_++];
    }
    if (ended == cr) skipLineFeeds();
    if (ended == lf && i_ < d_.size() && (d_[i_] == cr || d_[i_] == lf)) {
      ++i_;
      skipLineFeeds();
    }
    try {
      s.value = store(parseNumber(f).value, where);
    } catch (const RuntimeError& e) {
      s.code = e.code();
    }
    return s;
  }

 private:
  static constexpr char cr = 13;
  static constexpr char lf = 10;
  static constexpr std::size_t maxField = 255;

  void skipLineFeeds() {
    while (i_ < d_.size() && d_[i_] == lf) ++i_;
  }

  std::string d_;
  std::size_t i_ = 0;
  bool cut_ = false;
  std::size_t cutAt_ = 0;
};

}  // namespace gk::fuzz
