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
//   piece(text, continues, phase, end)  any other line or piece of a line,
//                               copied: its text, then its line end `end`
//                               unless the line continues in the next piece
//   closeLine(phase)            the line end of a line cut at the read limit
//                               when the input ends right after the cut
//   enterCoordinates()          the copy phase is over ("ENTITIES" handed on)
//   pairCode(code, end)         " 10" or " 11" (with --entities a point's
//                               code): written before the pair's numbers are
//                               read
//   easting(text, end), middle(text, first, end), northing(text, end)
//                               the pair's fields and its middle line (held
//                               whole, in as many pieces as it was read; the
//                               last piece's end is the line's)
//   wholePair(code, easting, middle, northing)
//                               all of these at once, for a pair whose four
//                               lines are plain, the fields each a whole line
//                               (their texts lie one after the other in the
//                               buffer, each followed by its CR LF)
//   beforeRead()                a read or end test that may ask the host for a
//                               block follows: texts handed on so far that point
//                               into the input's buffer are not valid after it
//   takeChunk(record, quiet)    (a sink may have it) at a line of the
//                               coordinate phase: takes the buffered bytes up
//                               to a seam (dxf_seams.hpp) to be read apart,
//                               and returns the lines they count for the
//                               clock (0: nothing taken)
//
// Texts are valid until the next read. The clock is shown before every line
// read at the top of a phase's loop (every linesPerShow() lines); a chunk
// counts as at most the lines the clock lets pass, so the clock may come
// sooner, never later.
//
// Each `end` is the line end the output gives the line: CR LF by the rule;
// under --lf the one the line ended with in the input (dxf_stream.hpp:
// StreamModes). Under --lf a line that the data ended gets none, so
// closeLine is never called.

#include <cstring>
#include <string_view>

#include "driver/dxf_stream.hpp"
#include "driver/entity_table.hpp"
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

// `Files` gives the input's record and its end test as FileTable does
// (inputRecord, atEndOfFile).
template <class Sink, class Files = FileTable>
class DxfScan {
 public:
  DxfScan(Files& files, ClockDisplay& clock, Sink& sink, StreamModes modes = {})
      : files_(files), tick_(clock), sink_(sink), modes_(modes) {}

  // Both phases; returns when the input is at its end.
  void run() {
    copyPhase();
    sink_.enterCoordinates();
    coordinatePhase();
  }

  // The coordinate phase alone, from a line at the input's start (a chunk of
  // a coordinate section read apart).
  void coordinatesOnly() {
    in_ = &files_.inputRecord(inputFileNumber, loc::convertRead);
    coordinatePhase();
  }

 private:
  // A line longer than one read comes in pieces; only a piece that is a whole
  // line is ever compared with the literals.
  static bool isWhole(const LinePiece& p) { return !p.continues && !p.continuation; }
  static bool isPairCode(std::string_view t) { return t == pairCode10 || t == pairCode11; }

  // A whole line of the coordinate phase that starts a pair: the rule's
  // literals, or with --entities a point's code (every line of the phase is
  // then handed to the section, in order).
  bool startsPair(std::string_view text) {
    if (!modes_.entities) return isPairCode(text);
    return section_.line(text) == CodeRole::point;
  }
  bool startsPair(const LinePiece& p) {
    if (!modes_.entities) return isWhole(p) && isPairCode(p.text);
    return notePiece(p) && section_.line(p.text) == CodeRole::point;
  }
  // With --entities: a line read in pieces is one line for the section, and
  // no code. True for a whole line, not yet handed on.
  bool notePiece(const LinePiece& p) {
    if (p.continuation) return false;
    if (!p.continues) return true;
    section_.line("\x01");
    return false;
  }
  void noteLine(const LinePiece& p) {
    if (modes_.entities && notePiece(p)) section_.line(p.text);
  }

  LinePiece readLine(Location where) {
    return modes_.lf ? in_->readLinePieceLf(where, line_) : in_->readLinePiece(where, line_);
  }
  // A field and the line end the output gives its line: under --lf the one
  // read after it, or the code line's when it consumed none (unless the data
  // ended right after it).
  std::string_view readField(Location where, LineEnd codeEnd, LineEnd& end) {
    if (!modes_.lf) {
      end = LineEnd::crLf;
      return readFieldText(*in_, where, field_);
    }
    const FieldTextLf f = readFieldTextLf(*in_, where, field_);
    end = f.end != LineEnd::none || f.dataEnded ? f.end : codeEnd;
    return f.text;
  }

  void copyPhase() {
    bool cut = false;
    for (;;) {
      // A drawing whose last line was cut at the read limit and then ended
      // without a line end: close that line as every other line is closed.
      if (cut) {
        sink_.beforeRead();
        if (files_.atEndOfFile(inputFileNumber, loc::copyEndTest) && !modes_.lf)
          sink_.closeLine(Phase::copy);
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
      const LinePiece line = readLine(loc::copyRead);
      sink_.piece(line.text, line.continues, Phase::copy, line.end);
      cut = line.continues;
      if (isWhole(line) && line.text == entitiesLine) return;
    }
  }

  void coordinatePhase() {
    bool cut = false;
    for (;;) {
      if (!cut) {
        // A sink that converts chunks of the section apart takes the bytes
        // ahead up to a seam at once: as many lines as they have line ends
        // (and 255-byte pieces) count for the clock, at most the lines it
        // may still let pass, so it is shown before that many lines at the
        // latest.
        if (takeChunk()) continue;
        // Plain lines, and pairs whose four lines are plain, straight from the
        // buffer; the first other line is read below, a pair's fields by
        // readPair.
        PlainLines lines(*in_);
        std::string_view text;
        std::string_view code;
        bool chunked = false;
        for (;;) {
          // Everything before is committed: a chunk may begin here.
          if (takeChunk()) {
            chunked = true;
            break;
          }
          // With --entities every line is looked at.
          if (!modes_.entities && takeRun(lines, Phase::coordinates)) continue;
          if (!lines.next(text)) break;
          tick_();
          lines.commit();
          if (!startsPair(text)) {
            sink_.plainLine(text, Phase::coordinates);
            continue;
          }
          std::string_view easting, middle, northing;
          if (lines.next(easting) && PlainLines::isField(easting) && lines.next(middle) &&
              lines.next(northing) && PlainLines::isField(northing)) {
            lines.commit();
            if (modes_.entities) {
              section_.line(easting);
              section_.line(middle);
              section_.line(northing);
            }
            sink_.wholePair(text, easting, middle, northing);
          } else {
            code = text;
            break;
          }
        }
        if (chunked) continue;
        if (!code.empty()) {
          readPair(code, LineEnd::crLf);
          continue;
        }
      }
      sink_.beforeRead();
      if (files_.atEndOfFile(inputFileNumber, loc::convertEndTest)) break;
      tick_();
      const LinePiece line = readLine(loc::convertRead);
      if (startsPair(line)) {
        readPair(line.text, line.end);
        cut = false;
      } else {
        sink_.piece(line.text, line.continues, Phase::coordinates, line.end);
        cut = line.continues;
      }
    }
    if (cut && !modes_.lf) sink_.closeLine(Phase::coordinates);
  }

  // A chunk of the bytes ahead taken by the sink, when it takes chunks and
  // the clock lets enough lines pass.
  bool takeChunk() {
    if constexpr (requires(Sink & s, FileRecord & r, unsigned n) { s.takeChunk(r, n); }) {
      // Chunks are read by the rules of CR line ends, a line at a time.
      if (tick_.quiet() < minChunkLines || modes_.lf || modes_.entities) return false;
      const unsigned lines = sink_.takeChunk(*in_, tick_.quiet());
      if (lines == 0) return false;
      tick_.skip(lines);
      return true;
    }
    return false;
  }
  static constexpr unsigned minChunkLines = 64;

  // The plain lines of the 64 bytes ahead handed on together, up to each
  // marker line and to the line the clock is shown before (those are read
  // one by one), and in the coordinate phase the pairs among them whose four
  // lines are in those bytes, the fields each a whole line. False when nothing
  // was taken.
  bool takeRun(PlainLines& lines, Phase phase) {
    PlainLines::Run run;
    if (phase == Phase::coordinates ? !lines.peekClassifiedRun(run) : !lines.peekRun(run))
      return false;
    const std::uint64_t markers = markerLines(run, phase);
    std::size_t at = 0;  // bytes of the run taken
    while (at < run.size) {
      const std::uint64_t ahead = run.starts & ~((std::uint64_t{1} << at) - 1);
      std::uint64_t stops = markers & ahead;
      // The clock's line (a run holds at most 32 lines).
      const unsigned quiet = tick_.quiet();
      const unsigned left = quiet < 32 || stops == 0 ? scan::bitCount(ahead) : 0;
      if (quiet < 32 && quiet < left) stops |= lowest(nthStart(ahead, quiet));
      if (stops == 0) {
        take(run, at, run.size, left, phase);
        at = run.size;
        break;
      }
      const std::uint64_t first = lowest(stops);
      const auto stop = static_cast<std::size_t>(__builtin_ctzll(first));
      const unsigned before = scan::bitCount(ahead & (first - 1));
      if (before > 0) take(run, at, stop, before, phase);
      at = stop;
      // A pair whose code line is the stop, not the clock's line.
      if (phase != Phase::coordinates || (markers & first) == 0 || tick_.quiet() == 0) break;
      const std::size_t end = takePair(run, stop, run.separators);
      if (end == 0) break;
      at = end;
    }
    if (at == 0) return false;
    lines.skip(at);
    lines.commit();
    return true;
  }

  // Lines [from, to) of the run, `count` of them.
  void take(const PlainLines::Run& run, std::size_t from, std::size_t to, unsigned count,
            Phase phase) {
    tick_.skip(count);
    sink_.plainRun(std::string_view(run.text + from, to - from), count, phase);
  }

  // The pair whose code line starts at `at`, when its four lines are in the
  // run and its fields hold no blank and no comma: handed on, and the end of
  // its lines returned; else 0.
  std::size_t takePair(const PlainLines::Run& run, std::size_t at, std::uint64_t separators) {
    // The starts of the easting, middle and northing lines and of the line
    // after the pair (or the run's end).
    std::uint64_t after = run.starts & ~((std::uint64_t{1} << at << 1) - 1);
    std::size_t starts[4];
    for (int k = 0; k < 3; ++k) {
      if (after == 0) return 0;  // the pair's lines go on beyond the run
      starts[k] = static_cast<std::size_t>(__builtin_ctzll(after));
      after &= after - 1;
    }
    starts[3] = after != 0 ? static_cast<std::size_t>(__builtin_ctzll(after)) : run.size;
    auto within = [](std::size_t from, std::size_t to) {
      return ((std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
    };
    if (separators & (within(starts[0], starts[1] - 2) | within(starts[2], starts[3] - 2)))
      return 0;
    tick_.skip(1);
    const char* t = run.text;
    sink_.wholePair(std::string_view(t + at, 3),
                    std::string_view(t + starts[0], starts[1] - 2 - starts[0]),
                    std::string_view(t + starts[1], starts[2] - 2 - starts[1]),
                    std::string_view(t + starts[2], starts[3] - 2 - starts[2]));
    return starts[3];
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
    // A three-byte line that is " 10" or " 11".
    return ofLength(3) & run.pairCodes;
  }

  void readPair(std::string_view code, LineEnd codeEnd) {
    sink_.pairCode(code, codeEnd);
    sink_.beforeRead();
    LineEnd end;
    const std::string_view easting = readField(loc::eastingRead, codeEnd, end);
    if (modes_.entities) section_.line(easting);
    sink_.easting(easting, end);
    LinePiece piece = readLine(loc::middleRead);
    noteLine(piece);
    sink_.middle(piece.text, true, piece.end);
    while (piece.continues && !files_.atEndOfFile(inputFileNumber, loc::middleRead)) {
      piece = readLine(loc::middleRead);
      sink_.middle(piece.text, false, piece.end);
    }
    const std::string_view northing = readField(loc::northingRead, codeEnd, end);
    if (modes_.entities) section_.line(northing);
    sink_.northing(northing, end);
  }

  Files& files_;
  ClockTicker tick_;
  Sink& sink_;
  StreamModes modes_;
  EntitySection section_;  // with --entities
  FileRecord* in_ = nullptr;
  char line_[maxLineLength];
  char field_[maxFieldLength];
};

}  // namespace gk
