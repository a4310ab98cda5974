#include "driver/dxf_stream.hpp"

#include <string>
#include <string_view>

#include "driver/locations.hpp"
#include "textio/number_field.hpp"

namespace gk {

namespace {

constexpr std::string_view entitiesLine = "ENTITIES";
constexpr std::string_view pairCode10 = " 10";
constexpr std::string_view pairCode11 = " 11";

// A line longer than the 255 bytes one read returns comes in pieces. They are
// written back as one line (no line end between them), and only a piece that is
// a whole line is ever compared with the literals.
bool isWholeLine(const FileTable::Line& line) {
  return !line.continues && !line.continuation;
}

// The sequential stream: every piece written as soon as it is read, every pair
// converted in the order of the input with the run's one decoder.
class DirectSink final : public StreamSink {
 public:
  DirectSink(FileTable& files, const BesselSetup* setup, SourceZoneDecoder* decoder)
      : files_(files), setup_(setup), decoder_(decoder) {}
  void copyPiece(std::string_view text, bool continues, Location textAt, Location endAt) override {
    writePiece(files_, text, continues, textAt, endAt);
  }
  void closeLine(Location endAt) override { writeCutLineEnd(files_, endAt); }
  void pairCode(std::string_view code) override { writePairCode(files_, code); }
  void pair(GridPoint read, std::string_view middle) override {
    writePair(files_, transformGridPoint(*setup_, *decoder_, read), middle);
  }

 private:
  FileTable& files_;
  const BesselSetup* setup_;
  SourceZoneDecoder* decoder_;
};

}  // namespace

// ---- Reading side ----

void readCopyPhase(FileTable& files, ClockDisplay& clock, StreamSink& sink) {
  bool cut = false;
  for (;;) {
    // A drawing whose last line was cut at the read limit and then ended
    // without a line end: close that line as every other line is closed.
    if (cut && files.atEndOfFile(inputFileNumber, loc::copyEndTest))
      sink.closeLine(loc::copyLineEnd);
    clock.showClock();
    const FileTable::Line line = files.readLine(inputFileNumber, loc::copyRead);
    sink.copyPiece(line.text, line.continues, loc::copyWrite, loc::copyLineEnd);
    cut = line.continues;
    if (isWholeLine(line) && line.text == entitiesLine) return;
  }
}

void readCoordinatePhase(FileTable& files, ClockDisplay& clock, StreamSink& sink) {
  std::string middle;
  bool cut = false;
  while (!files.atEndOfFile(inputFileNumber, loc::convertEndTest)) {
    clock.showClock();
    const FileTable::Line line = files.readLine(inputFileNumber, loc::convertRead);
    if (isWholeLine(line) && (line.text == pairCode10 || line.text == pairCode11)) {
      sink.pairCode(line.text);
      cut = false;

      const double easting = readNumberField(files, inputFileNumber, loc::eastingRead);
      // The middle line is held whole, however many pieces it comes in.
      FileTable::Line piece = files.readLine(inputFileNumber, loc::middleRead);
      middle.assign(piece.text);
      while (piece.continues && !files.atEndOfFile(inputFileNumber, loc::middleRead)) {
        piece = files.readLine(inputFileNumber, loc::middleRead);
        middle.append(piece.text);
      }
      const double northing = readNumberField(files, inputFileNumber, loc::northingRead);

      sink.pair(GridPoint{easting, northing}, middle);
    } else {
      sink.copyPiece(line.text, line.continues, loc::otherWrite, loc::otherLineEnd);
      cut = line.continues;
    }
  }
  if (cut) sink.closeLine(loc::otherLineEnd);
}

// ---- Writing side ----

void writePiece(FileTable& files, std::string_view text, bool continues, Location textAt,
                Location endAt) {
  files.writeText(outputFileNumber, text, textAt);
  if (!continues) files.writeLineEnd(outputFileNumber, endAt);
}

void writeCutLineEnd(FileTable& files, Location endAt) {
  files.writeLineEnd(outputFileNumber, endAt);
}

void writePairCode(FileTable& files, std::string_view code) {
  files.writeText(outputFileNumber, code, loc::pairCodeWrite);
  files.writeLineEnd(outputFileNumber, loc::pairCodeLineEnd);
}

void writePair(FileTable& files, GridPoint converted, std::string_view middle) {
  writeNumber(files, outputFileNumber, converted.easting, loc::eastingWrite);
  files.writeLineEnd(outputFileNumber, loc::eastingLineEnd);
  files.writeText(outputFileNumber, middle, loc::middleWrite);
  files.writeLineEnd(outputFileNumber, loc::middleLineEnd);
  writeNumber(files, outputFileNumber, converted.northing, loc::northingWrite);
  files.writeLineEnd(outputFileNumber, loc::northingLineEnd);
}

// ---- The sequential stream ----

void copyThroughEntities(FileTable& files, ClockDisplay& clock) {
  DirectSink sink(files, nullptr, nullptr);
  readCopyPhase(files, clock, sink);
}

void convertCoordinatePairs(FileTable& files, const BesselSetup& setup, SourceZoneDecoder& decoder,
                            ClockDisplay& clock) {
  DirectSink sink(files, &setup, &decoder);
  readCoordinatePhase(files, clock, sink);
}

void processDxfStream(FileTable& files, const BesselSetup& setup, ClockDisplay& clock) {
  SourceZoneDecoder decoder;
  copyThroughEntities(files, clock);
  convertCoordinatePairs(files, setup, decoder, clock);
}

}  // namespace gk
