#pragma once
// The reading side of the DXF stream, the same for the sequential stream and
// the parallel one: every read of the input, in the order of the rules, and
// what each line is. It hands the pieces of the output on to a sink in the
// order it reads them:
//
//   plainLine(text, phase)      a plain line (see PlainLines) read straight
//                               from the buffer, copied
//   piece(text, continues, phase)  any other line or piece of a line, copied:
//                               its text, then its line end unless the line
//                               continues in the next piece
//   closeLine(phase)            the line end of a line cut at the read limit
//                               when the input ends right after the cut
//   enterCoordinates()          the copy phase is over ("ENTITIES" handed on)
//   pairCode(code)              " 10" or " 11": written before the pair's
//                               numbers are read
//   easting(text), middle(text, first), northing(text)
//                               the pair's fields and its middle line (held
//                               whole, in as many pieces as it was read)
//   wholePair(code, easting, middle, northing)
//                               all of these at once, for a pair whose four
//                               lines are plain, the fields each a whole line
//                               (their texts lie one after the other in the
//                               buffer, each followed by its CR LF)
//   beforeRead()                a read or end test that may ask the host for a
//                               block follows: texts handed on so far that point
//                               into the input's buffer are not valid after it
//
// Texts are valid until the next read. The clock is shown before every line
// read at the top of a phase's loop (every linesPerShow() lines).

#include <string_view>

#include "driver/dxf_stream.hpp"
#include "driver/locations.hpp"
#include "textio/number_field.hpp"

namespace gk {

enum class Phase : std::uint8_t { copy, coordinates };

inline constexpr std::string_view entitiesLine = "ENTITIES";
inline constexpr std::string_view pairCode10 = " 10";
inline constexpr std::string_view pairCode11 = " 11";

// The locations of a copied line's two writes in each phase.
constexpr Location textWriteAt(Phase p) {
  return p == Phase::copy ? loc::copyWrite : loc::otherWrite;
}
constexpr Location lineEndAt(Phase p) {
  return p == Phase::copy ? loc::copyLineEnd : loc::otherLineEnd;
}

// The clock before every line read, or every linesPerShow() lines.
class ClockTicker {
 public:
  explicit ClockTicker(ClockDisplay& clock)
      : clock_(clock), every_(clock.linesPerShow() ? clock.linesPerShow() : 1) {}
  void operator()() {
    if (--left_ == 0) {
      left_ = every_;
      clock_.showClock();
    }
  }

 private:
  ClockDisplay& clock_;
  unsigned every_;
  unsigned left_ = 1;
};

template <class Sink>
class DxfScan {
 public:
  DxfScan(FileTable& files, ClockDisplay& clock, Sink& sink)
      : files_(files), tick_(clock), sink_(sink) {}

  // Both phases; returns when the input is at its end.
  void run() {
    copyPhase();
    sink_.enterCoordinates();
    coordinatePhase();
  }

 private:
  // A line longer than one read comes in pieces; only a piece that is a whole
  // line is ever compared with the literals.
  static bool isWhole(const LinePiece& p) { return !p.continues && !p.continuation; }
  static bool isPairCode(std::string_view t) { return t == pairCode10 || t == pairCode11; }

  void copyPhase() {
    bool cut = false;
    for (;;) {
      // A drawing whose last line was cut at the read limit and then ended
      // without a line end: close that line as every other line is closed.
      if (cut) {
        sink_.beforeRead();
        if (files_.atEndOfFile(inputFileNumber, loc::copyEndTest)) sink_.closeLine(Phase::copy);
      }
      if (in_ != nullptr && !cut) {
        PlainLines lines(*in_);
        std::string_view text;
        while (lines.next(text)) {
          tick_();
          lines.commit();
          sink_.plainLine(text, Phase::copy);
          if (text == entitiesLine) return;
        }
      }
      sink_.beforeRead();
      tick_();
      if (in_ == nullptr) in_ = &files_.inputRecord(inputFileNumber, loc::copyRead);
      const LinePiece line = in_->readLinePiece(loc::copyRead, line_);
      sink_.piece(line.text, line.continues, Phase::copy);
      cut = line.continues;
      if (isWhole(line) && line.text == entitiesLine) return;
    }
  }

  void coordinatePhase() {
    bool cut = false;
    for (;;) {
      if (!cut) {
        // Plain lines, and pairs whose four lines are plain, straight from the
        // buffer; the first other line is read below, a pair's fields by
        // readPair.
        PlainLines lines(*in_);
        std::string_view text;
        std::string_view code;
        while (lines.next(text)) {
          tick_();
          lines.commit();
          if (!isPairCode(text)) {
            sink_.plainLine(text, Phase::coordinates);
            continue;
          }
          std::string_view easting, middle, northing;
          if (lines.next(easting) && PlainLines::isField(easting) && lines.next(middle) &&
              lines.next(northing) && PlainLines::isField(northing)) {
            lines.commit();
            sink_.wholePair(text, easting, middle, northing);
          } else {
            code = text;
            break;
          }
        }
        if (!code.empty()) {
          readPair(code);
          continue;
        }
      }
      sink_.beforeRead();
      if (files_.atEndOfFile(inputFileNumber, loc::convertEndTest)) break;
      tick_();
      const LinePiece line = in_->readLinePiece(loc::convertRead, line_);
      if (isWhole(line) && isPairCode(line.text)) {
        readPair(line.text);
        cut = false;
      } else {
        sink_.piece(line.text, line.continues, Phase::coordinates);
        cut = line.continues;
      }
    }
    if (cut) sink_.closeLine(Phase::coordinates);
  }

  void readPair(std::string_view code) {
    sink_.pairCode(code);
    sink_.beforeRead();
    sink_.easting(readFieldText(*in_, loc::eastingRead, field_));
    LinePiece piece = in_->readLinePiece(loc::middleRead, line_);
    sink_.middle(piece.text, true);
    while (piece.continues && !files_.atEndOfFile(inputFileNumber, loc::middleRead)) {
      piece = in_->readLinePiece(loc::middleRead, line_);
      sink_.middle(piece.text, false);
    }
    sink_.northing(readFieldText(*in_, loc::northingRead, field_));
  }

  FileTable& files_;
  ClockTicker tick_;
  Sink& sink_;
  FileRecord* in_ = nullptr;
  char line_[maxLineLength];
  char field_[maxFieldLength];
};

}  // namespace gk
