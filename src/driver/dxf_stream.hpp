#pragma once
// The DXF stream: the drawing read from file number 2 and written to file
// number 3, line by line. Every line up to and including "ENTITIES" is copied;
// after it, the coordinate pair after each " 10" or " 11" line is read as two
// numbers, converted and written back in the tool's number text.
//
// The stream has two sides. The reading side (dxf_scan.hpp) makes every read
// of the input and decides what each line is; the writing side (writePiece,
// writeCutLineEnd, writePairCode, writePair) makes every write of the output.
// The sequential stream joins the two directly: each piece is written as soon
// as it has been read. The parallel stream of gkdxf-batch (parallel_stream.hpp)
// collects the pieces in batches between the two sides and writes each batch's
// output in order, with the same writes; the rules live here once.

#include <cstdint>
#include <string_view>

#include "geodesy/geodesy.hpp"
#include "textio/file_table.hpp"

namespace gk {

inline constexpr std::uint16_t inputFileNumber = 2;
inline constexpr std::uint16_t outputFileNumber = 3;

// Shown before every line read at the top of a phase's loop. The interactive
// tool shows the time of day (and acts on the interrupt key there); the batch
// tool shows nothing, or its progress.
class ClockDisplay {
 public:
  virtual ~ClockDisplay() = default;
  virtual void showClock() = 0;
  // Shown before every line (1), or only before every n-th: a clock that only
  // looks for a request to stop need not be asked for every line.
  virtual unsigned linesPerShow() const noexcept { return 1; }
  // A clock that only looks for a request to stop may be shown once per chunk
  // of the coordinate section that the parallel stream reads apart, however
  // many lines the chunk holds (the chunk's bytes need not be looked at first).
  virtual bool showsPerChunk() const noexcept { return false; }
};

class NoClock final : public ClockDisplay {
 public:
  void showClock() override {}
  unsigned linesPerShow() const noexcept override { return 1u << 30; }
  bool showsPerChunk() const noexcept override { return true; }
};

// The ways of gkdxf-batch to read a drawing other than the tool's rule.
//   lf        a LF alone ends a line too (reading_rules.hpp: the LF variant),
//             and every line written ends as its line in the input did: CR LF,
//             LF, CR, or nothing where the data ended the line. A number's
//             line that ended without a line end of its own (a comma or a
//             blank and more text after the number, 255 bytes) ends as the
//             pair's code line did.
//   entities  in the ENTITIES section (up to its ENDSEC) every group code
//             10..18 that is a point of its entity (entity_table.hpp), codes
//             read as numbers, starts a pair read and converted exactly as the
//             rule's " 10" and " 11" do: its value, the next line (the code
//             +10, copied as it is) and that line's value. Every other line is
//             copied, the rule's " 10" and " 11" included; after ENDSEC
//             nothing is converted.
struct StreamModes {
  bool lf = false;
  bool entities = false;
};

// Converts the whole drawing; returns when the input is at its end. Every
// failure leaves as a RuntimeError; nothing is caught here.
// With a report, its reading half sees every line and its writing half every
// pair written (dxf_report.hpp); it changes nothing of the output.
class ReportBuilder;
void processDxfStream(FileTable& files, const BesselSetup& setup, ClockDisplay& clock,
                      ReportBuilder* report = nullptr, StreamModes modes = {});

// ---- The writing side ----

// The writes of each piece, with their locations; `end` is the line end
// written after it (CR LF but under the LF variant).
using rules::LineEnd;
void writePiece(FileTable& files, std::string_view text, bool continues, Location textAt,
                Location endAt, LineEnd end = LineEnd::crLf);
void writeCutLineEnd(FileTable& files, Location endAt);
void writePairCode(FileTable& files, std::string_view code, LineEnd end = LineEnd::crLf);
// The line ends of a pair's easting, middle and northing lines.
struct PairEnds {
  LineEnd easting = LineEnd::crLf, middle = LineEnd::crLf, northing = LineEnd::crLf;
};
// The converted pair: easting, middle line, northing, each a line.
void writePair(FileTable& files, GridPoint converted, std::string_view middle, PairEnds ends);
// The same with CR LF after each (no PairEnds made in memory for the common
// pair: its three bytes stored one by one and read as one word wait for the
// stores).
void writePair(FileTable& files, GridPoint converted, std::string_view middle);

}  // namespace gk
