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

void writePiece(FileTable& files, const FileTable::Line& line, Location text, Location end) {
  files.writeText(outputFileNumber, line.text, text);
  if (!line.continues) files.writeLineEnd(outputFileNumber, end);
}

// A drawing whose last line was cut at the read limit and then ended without a
// line end: close that line as every other line is closed.
void closeCutLine(FileTable& files, bool cut, Location end) {
  if (cut) files.writeLineEnd(outputFileNumber, end);
}

}  // namespace

void copyThroughEntities(FileTable& files, ClockDisplay& clock) {
  bool cut = false;
  for (;;) {
    if (cut && files.atEndOfFile(inputFileNumber, loc::copyEndTest))
      closeCutLine(files, cut, loc::copyLineEnd);
    clock.showClock();
    const FileTable::Line line = files.readLine(inputFileNumber, loc::copyRead);
    writePiece(files, line, loc::copyWrite, loc::copyLineEnd);
    cut = line.continues;
    if (isWholeLine(line) && line.text == entitiesLine) return;
  }
}

void convertCoordinatePairs(FileTable& files, const BesselSetup& setup, SourceZoneDecoder& decoder,
                            ClockDisplay& clock) {
  std::string middle;
  bool cut = false;
  while (!files.atEndOfFile(inputFileNumber, loc::convertEndTest)) {
    clock.showClock();
    const FileTable::Line line = files.readLine(inputFileNumber, loc::convertRead);
    if (isWholeLine(line) && (line.text == pairCode10 || line.text == pairCode11)) {
      files.writeText(outputFileNumber, line.text, loc::pairCodeWrite);
      files.writeLineEnd(outputFileNumber, loc::pairCodeLineEnd);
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

      const GridPoint out = transformGridPoint(setup, decoder, GridPoint{easting, northing});

      writeNumber(files, outputFileNumber, out.easting, loc::eastingWrite);
      files.writeLineEnd(outputFileNumber, loc::eastingLineEnd);
      files.writeText(outputFileNumber, middle, loc::middleWrite);
      files.writeLineEnd(outputFileNumber, loc::middleLineEnd);
      writeNumber(files, outputFileNumber, out.northing, loc::northingWrite);
      files.writeLineEnd(outputFileNumber, loc::northingLineEnd);
    } else {
      writePiece(files, line, loc::otherWrite, loc::otherLineEnd);
      cut = line.continues;
    }
  }
  closeCutLine(files, cut, loc::otherLineEnd);
}

void processDxfStream(FileTable& files, const BesselSetup& setup, ClockDisplay& clock) {
  SourceZoneDecoder decoder;
  copyThroughEntities(files, clock);
  convertCoordinatePairs(files, setup, decoder, clock);
}

}  // namespace gk
