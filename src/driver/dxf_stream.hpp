#pragma once
// The DXF stream: the drawing read from file number 2 and written to file
// number 3, line by line. Every line up to and including "ENTITIES" is copied;
// after it, the coordinate pair after each " 10" or " 11" line is read as two
// numbers, converted and written back in the tool's number text.
//
// The stream has two sides. The reading side (readCopyPhase,
// readCoordinatePhase) makes every read of the input and decides what each
// line is; it hands the pieces of the output on to a StreamSink in the order it
// reads them. The writing side (writePiece, writeCutLineEnd, writePairCode,
// writePair) makes every write of the output. The sequential stream joins the
// two directly: each piece is written as soon as it has been read. The parallel stream of
// gkdxf-batch (parallel_stream.hpp) queues the pieces between the two sides;
// both use these same functions, so the rules live here once.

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
};

class NoClock final : public ClockDisplay {
 public:
  void showClock() override {}
};

// Converts the whole drawing; returns when the input is at its end. Every
// failure leaves as a RuntimeError; nothing is caught here.
void processDxfStream(FileTable& files, const BesselSetup& setup, ClockDisplay& clock);

// The two phases, with the run's one decoder.
void copyThroughEntities(FileTable& files, ClockDisplay& clock);
void convertCoordinatePairs(FileTable& files, const BesselSetup& setup, SourceZoneDecoder& decoder,
                            ClockDisplay& clock);

// ---- The two sides of the stream ----

// What the reading side hands on, in the order of the input.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // A line, or a piece of a line longer than one read, that is copied: its
  // text, then its line end unless the line continues in the next piece.
  virtual void copyPiece(std::string_view text, bool continues, Location textAt,
                         Location endAt) = 0;
  // The line end that closes a line cut at the read limit when the input ends
  // right after the cut.
  virtual void closeLine(Location endAt) = 0;
  // The " 10" or " 11" line that starts a pair; it is written before the
  // pair's numbers are read.
  virtual void pairCode(std::string_view code) = 0;
  // A pair read whole: the numbers as read and the middle line between them.
  // It is converted (transformGridPoint, in the order of the input), then
  // written with writePair.
  virtual void pair(GridPoint read, std::string_view middle) = 0;
};

// The copy phase: returns after the "ENTITIES" line has been handed on.
void readCopyPhase(FileTable& files, ClockDisplay& clock, StreamSink& sink);
// The coordinate phase: returns when the input is at its end.
void readCoordinatePhase(FileTable& files, ClockDisplay& clock, StreamSink& sink);

// The writes of each piece, with their locations.
void writePiece(FileTable& files, std::string_view text, bool continues, Location textAt,
                Location endAt);
void writeCutLineEnd(FileTable& files, Location endAt);
void writePairCode(FileTable& files, std::string_view code);
// The converted pair: easting, middle line, northing, each a line.
void writePair(FileTable& files, GridPoint converted, std::string_view middle);

}  // namespace gk
