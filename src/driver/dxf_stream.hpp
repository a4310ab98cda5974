#pragma once
// The DXF stream: the drawing read from file number 2 and written to file
// number 3, line by line. Every line up to and including "ENTITIES" is copied;
// after it, the coordinate pair after each " 10" or " 11" line is read as two
// numbers, converted and written back in the tool's number text.

#include <cstdint>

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

}  // namespace gk
