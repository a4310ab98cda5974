#pragma once
// The reading side of the DXF stream, the same for the sequential stream and
// the parallel one: every read of the input, in the order of the rules, and
// what each line is. It hands the pieces of the output on to a sink in the
// order it reads them:
//
//   plainLine(text, phase)      a plain line (see PlainLines) read straight
//                               from the buffer, copied
//   plainRun(text, lines, phase)  that many plain lines at once, the text with
//                               their line ends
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

// Each line of a plainRun's text, without its CR LF, handed to f in order.
template <class F>
void forEachRunLine(std::string_view run, F&& f) {
  while (!run.empty()) {
    const std::size_t cr = run.find('\r');
    f(run.substr(0, cr));
    run.remove_prefix(cr + 2);
  }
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
  // Lines that may be read before the one the clock is shown before.
  unsigned quiet() const noexcept { return left_ - 1; }
  void skip(unsigned lines) noexcept { left_ -= lines; }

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
        for (;;) {
          if (takeRun(lines, Phase::copy)) continue;
          if (!lines.next(text)) break;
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
        for (;;) {
          if (takeRun(lines, Phase::coordinates)) continue;
          if (!lines.next(text)) break;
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

  // The plain lines of the 64 bytes ahead handed on together, up to the first
  // marker line and to the line the clock is shown before (those are read
  // one by one), and a pair whose code line is the first marker when its four
  // lines are in the run and plain, its fields each a whole line. False when
  // nothing was taken.
  bool takeRun(PlainLines& lines, Phase phase) {
    PlainLines::Run run;
    if (!lines.peekRun(run)) return false;
    const std::uint64_t markers = markerLines(run, phase);
    std::uint64_t stops = markers;
    // The clock's line.
    if (tick_.quiet() < run.lines) stops |= lowest(nthStart(run.starts, tick_.quiet()));
    if (stops == 0) {
      take(lines, run, run.size, run.lines, phase);
      return true;
    }
    const std::uint64_t first = lowest(stops);
    const auto bytes = static_cast<std::size_t>(__builtin_ctzll(first));
    const unsigned taken = scan::bitCount(run.starts & (first - 1));
    if (phase == Phase::coordinates && (markers & first) != 0 && taken < tick_.quiet() &&
        takePair(lines, run, bytes, taken))
      return true;
    if (taken == 0) return false;
    take(lines, run, bytes, taken, phase);
    return true;
  }

  // The first `bytes` of the run, `count` lines.
  void take(PlainLines& lines, const PlainLines::Run& run, std::size_t bytes, unsigned count,
            Phase phase) {
    tick_.skip(count);
    lines.skip(bytes);
    lines.commit();
    sink_.plainRun(std::string_view(run.text, bytes), count, phase);
  }

  // The `taken` lines before the pair code at `at`, then the pair.
  bool takePair(PlainLines& lines, const PlainLines::Run& run, std::size_t at, unsigned taken) {
    // The starts of the pair's easting, middle and northing lines and of the
    // line after it (or the run's end).
    std::uint64_t after = run.starts & ~((std::uint64_t{1} << at << 1) - 1);
    std::size_t starts[4];
    for (int k = 0; k < 3; ++k) {
      if (after == 0) return false;  // the pair's lines go on beyond the run
      starts[k] = static_cast<std::size_t>(__builtin_ctzll(after));
      after &= after - 1;
    }
    starts[3] = after != 0 ? static_cast<std::size_t>(__builtin_ctzll(after)) : run.size;
    // The fields hold no blank and no comma.
    const std::uint64_t separators = scan::bytesOf(run.text, ' ', ',');
    auto within = [](std::size_t from, std::size_t to) {
      return ((std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
    };
    if (separators & (within(starts[0], starts[1] - 2) | within(starts[2], starts[3] - 2)))
      return false;
    if (taken > 0) sink_.plainRun(std::string_view(run.text, at), taken, Phase::coordinates);
    tick_.skip(taken + 1);
    lines.skip(starts[3]);
    lines.commit();
    const char* t = run.text;
    sink_.wholePair(std::string_view(t + at, 3),
                    std::string_view(t + starts[0], starts[1] - 2 - starts[0]),
                    std::string_view(t + starts[1], starts[2] - 2 - starts[1]),
                    std::string_view(t + starts[2], starts[3] - 2 - starts[2]));
    return true;
  }

  static std::uint64_t lowest(std::uint64_t bits) { return bits & (~bits + 1); }
  // The starts without their first n.
  static std::uint64_t nthStart(std::uint64_t starts, unsigned n) {
    for (unsigned k = 0; k < n; ++k) starts &= starts - 1;
    return starts;
  }

  // The starts of the run's lines that are marker lines: " 10" or " 11" (a
  // three-byte line, the next starting five bytes on), or "ENTITIES" in the
  // copy phase.
  static std::uint64_t markerLines(const PlainLines::Run& run, Phase phase) {
    const std::uint64_t s = run.starts;
    const unsigned lastStart = 63 - static_cast<unsigned>(__builtin_clzll(s));
    const std::size_t lastLength = run.size - 2 - lastStart;
    // Bit i: the line at i has `n` bytes (the next one starts n + 2 bytes on).
    auto ofLength = [&](unsigned n) {
      std::uint64_t of = s & (s >> (n + 2));
      if (lastLength == n) of |= std::uint64_t{1} << lastStart;
      return of;
    };
    if (phase == Phase::copy) {
      std::uint64_t found = 0;
      for (std::uint64_t eight = ofLength(8); eight != 0; eight &= eight - 1) {
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(eight));
        if (std::string_view(run.text + at, 8) == entitiesLine) found |= std::uint64_t{1} << at;
      }
      return found;
    }
    const std::uint64_t three = ofLength(3);
    if (three == 0) return 0;
    const std::uint64_t blank = scan::bytesOf(run.text, ' ', ' ');
    const std::uint64_t one = scan::bytesOf(run.text, '1', '1');
    const std::uint64_t zeroOrOne = scan::bytesOf(run.text, '0', '1');
    return three & blank & (one >> 1) & (zeroOrOne >> 2);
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
