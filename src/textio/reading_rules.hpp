#pragma once
// The rules of reading the tool's input, written once for every source they
// read from: a line piece (readLine) and a field (readNumberField) with what
// follows each.
//
// A source gives
//   int next()          the next byte (0-255), or endOfData at the end of the data
//   void back()         steps back over the byte next() gave last (only then)
//   bool atEnd()        the end test after a piece cut at the length limit
//   bool isDevice()     a device: nothing after a CR or LF is consumed
//   void collect(char)  the byte belongs to the text being read
//
// Two sources exist: the file record itself, byte by byte, reading the next
// block when one is used up (every case, devices included), and the bytes
// already in a disk file's buffer (BufferedSource below), which never reads
// from the host: it is used first, and its answer is taken only when the rules
// never had to look past those bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gk::rules {

inline constexpr int endOfData = -1;
inline constexpr int cr = 13;
inline constexpr int lf = 10;
inline constexpr int blank = ' ';
inline constexpr int tab = '\t';
inline constexpr int comma = ',';
inline constexpr std::size_t maxPieceLength = 255;
inline constexpr std::size_t maxFieldLength = 255;

// After a CR that ended a line or a field, on a disk file: every LF that
// follows; the end of the data stops it without a failure.
template <class Source>
void skipLineFeeds(Source& s) {
  for (;;) {
    const int c = s.next();
    if (c == lf) continue;
    if (c != endOfData) s.back();
    return;
  }
}

struct PieceRead {
  std::size_t length = 0;  // bytes collected
  bool noData = false;     // the data ended before any byte: nothing was read
  bool continues = false;  // ended at the limit with the physical line going on
};

// One read of a line: bytes up to a CR that is the first byte or does not
// follow a LF, the end of the data, or 255 bytes. A CR that ended it is
// followed by the LFs after it (disk files). At the limit the physical line
// goes on unless the data ends right there (a device cannot tell before its
// next byte comes; its source answers atEnd from what it holds).
template <class Source>
PieceRead readPiece(Source& s) {
  PieceRead r;
  bool lastWasLf = false;
  bool endedAtCr = false;
  bool endedAtMark = false;
  while (r.length < maxPieceLength) {
    const int c = s.next();
    if (c == endOfData) {
      if (r.length == 0) {
        r.noData = true;
        return r;
      }
      endedAtMark = true;
      break;
    }
    if (c == cr && !lastWasLf) {
      endedAtCr = true;
      break;
    }
    s.collect(static_cast<char>(c));
    ++r.length;
    lastWasLf = c == lf;
  }
  if (endedAtCr && !s.isDevice()) skipLineFeeds(s);
  r.continues = !endedAtCr && !endedAtMark && !s.atEnd();
  return r;
}

struct FieldRead {
  std::size_t length = 0;  // bytes of the field's text
  bool noData = false;     // the data ended before the field started
};

// The part both variants share: the leading blanks, the field's bytes and the
// blanks and TABs after them. `end` is the byte that ended it (a comma, CR, LF
// or endOfData, or whatever followed the blanks, stepped back over); `done`
// when nothing more is consumed: no data, or 255 bytes.
struct FieldText {
  std::size_t length = 0;
  bool noData = false;
  bool done = false;
  int end = endOfData;
};

template <class Source>
FieldText readFieldText(Source& s) {
  FieldText f;
  int c = s.next();
  while (c == blank) c = s.next();
  if (c == endOfData) {
    f.noData = f.done = true;
    return f;
  }
  while (c != comma && c != blank && c != cr && c != lf && c != endOfData) {
    s.collect(static_cast<char>(c));
    if (++f.length == maxFieldLength) {
      f.done = true;
      return f;
    }
    c = s.next();
  }
  if (c == blank) {
    do c = s.next();
    while (c == blank || c == tab);
    if (c != comma && c != cr && c != lf && c != endOfData) s.back();
  }
  f.end = c;
  return f;
}

// One numeric field: blanks (32 only) skipped; then bytes up to a comma, a
// blank, a CR, a LF, the end of the data or 255 bytes (a TAB belongs to the
// field); then, by the way it ended:
//   comma            the comma only
//   255 bytes        nothing
//   end of the data  nothing
//   blank            blanks and TABs, then a comma is consumed, a CR or LF
//                    goes on as below, anything else is left
//   CR               the LFs right after it
//   LF               one CR or LF right after it, then the LFs after that
// On a device a CR or LF ends it at once.
template <class Source>
FieldRead readField(Source& s) {
  const FieldText t = readFieldText(s);
  const FieldRead f{t.length, t.noData};
  if (t.done || s.isDevice()) return f;
  const int c = t.end;
  if (c == cr) {
    skipLineFeeds(s);
  } else if (c == lf) {
    const int d = s.next();
    if (d == cr || d == lf) {
      skipLineFeeds(s);
    } else if (d != endOfData) {
      s.back();
    }
  }
  return f;
}

// ---- The LF variant (gkdxf-batch --lf) ----
//
// A LF alone ends a line too, and each line remembers how it ended, so that
// the output can end it the same way:
//   CR LF   a CR with a LF right after it (the LF is consumed with it)
//   LF      a LF that follows no CR
//   CR      a CR with no LF after it
//   none    the data ended the line
// A LF after a line end begins a line of its own (an empty one), and a CR is
// never part of a line. The 255-byte limit, the end of the data and the
// field's separators are those of the rules above; on a device a CR or LF
// ends the line or the field and nothing after it is consumed.
enum class LineEnd : std::uint8_t { crLf, lf, cr, none };

constexpr std::string_view lineEndText(LineEnd e) {
  switch (e) {
    case LineEnd::crLf:
      return "\r\n";
    case LineEnd::lf:
      return "\n";
    case LineEnd::cr:
      return "\r";
    case LineEnd::none:
      break;
  }
  return {};
}

// After a CR that ended a line or a field: the LF right after it, if there is
// one (never on a device).
template <class Source>
LineEnd afterCrLf(Source& s) {
  if (s.isDevice()) return LineEnd::cr;
  const int c = s.next();
  if (c == lf) return LineEnd::crLf;
  if (c != endOfData) s.back();
  return LineEnd::cr;
}

struct PieceReadLf {
  std::size_t length = 0;
  bool noData = false;
  bool continues = false;
  LineEnd end = LineEnd::none;  // how the line ended, when it does not continue
};

// One read of a line under the LF variant: bytes up to a CR, a LF, the end of
// the data or 255 bytes.
template <class Source>
PieceReadLf readPieceLf(Source& s) {
  PieceReadLf r;
  while (r.length < maxPieceLength) {
    const int c = s.next();
    if (c == endOfData) {
      r.noData = r.length == 0;
      return r;
    }
    if (c == cr) {
      r.end = afterCrLf(s);
      return r;
    }
    if (c == lf) {
      r.end = LineEnd::lf;
      return r;
    }
    s.collect(static_cast<char>(c));
    ++r.length;
  }
  r.continues = !s.atEnd();
  return r;
}

struct FieldReadLf {
  std::size_t length = 0;
  bool noData = false;
  // The line end consumed after the field; none when it consumed none (a
  // comma, 255 bytes, the data's end, a blank followed by more text).
  LineEnd end = LineEnd::none;
  bool dataEnded = false;  // the data ended right after the field
};

// One numeric field under the LF variant: as readField, but what follows a
// CR is at most one LF, and a LF is consumed alone.
template <class Source>
FieldReadLf readFieldLf(Source& s) {
  const FieldText t = readFieldText(s);
  FieldReadLf f;
  f.length = t.length;
  f.noData = t.noData;
  if (t.done) return f;
  const int c = t.end;
  if (c == endOfData) f.dataEnded = true;
  if (c == cr) f.end = afterCrLf(s);
  if (c == lf) f.end = LineEnd::lf;
  return f;
}

// The bytes of a disk file's buffer from its index: `data`, then either the
// end of the data (`endsThere`) or bytes not read yet. The text collected is a
// view of `data`. When the rules want a byte beyond `data` that is not known
// to be the end, the source answers as if the data ended and is `short`: its
// result must not be used.
class BufferedSource {
 public:
  BufferedSource(std::string_view data, bool endsThere) noexcept
      : data_(data), endsThere_(endsThere) {}

  int next() noexcept {
    if (at_ < data_.size()) return static_cast<unsigned char>(data_[at_++]);
    if (!endsThere_) short_ = true;
    return endOfData;
  }
  void back() noexcept { --at_; }
  bool atEnd() noexcept {
    if (at_ < data_.size()) return false;
    if (!endsThere_) short_ = true;
    return true;
  }
  static constexpr bool isDevice() noexcept { return false; }
  void collect(char) noexcept {
    if (collected_++ == 0) start_ = at_ - 1;
  }

  bool isShort() const noexcept { return short_; }
  std::size_t consumed() const noexcept { return at_; }
  std::string_view text() const noexcept { return data_.substr(start_, collected_); }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
  std::size_t start_ = 0;
  std::size_t collected_ = 0;
  bool endsThere_;
  bool short_ = false;
};

}  // namespace gk::rules
