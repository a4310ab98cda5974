#include "driver/dxf_stream.hpp"

#include <string>
#include <string_view>

#include "driver/dxf_report.hpp"
#include "driver/dxf_scan.hpp"
#include "driver/locations.hpp"
#include "textio/number_field.hpp"

namespace gk {

namespace {

// The sequential stream: every piece written as soon as it is read, every pair
// converted in the order of the input with the run's one decoder.
class DirectSink {
 public:
  DirectSink(FileTable& files, const BesselSetup& setup, ReportBuilder* report)
      : files_(files), setup_(setup), report_(report) {}

  // A plain line is followed by its CR LF in the input's buffer: held with it
  // at once where its two writes would only be held.
  void plainLine(std::string_view text, Phase phase) {
    const std::size_t line = text.size() + 2;
    if (report_) reportRun(std::string_view(text.data(), line), 1);
    if (!files_.holdWhole(outputFileNumber, std::string_view(text.data(), line), line))
      writePiece(files_, text, false, textWriteAt(phase), lineEndAt(phase));
  }
  // Plain lines, each ended by CR LF in `text`: held whole where their writes
  // would only be held (the report then sees them one by one), else written
  // one by one.
  void plainRun(std::string_view text, unsigned lines, Phase phase) {
    if (files_.holdWhole(outputFileNumber, text, text.size())) {
      if (report_) reportRun(text, lines);
      return;
    }
    forEachRunLine(text, [&](std::string_view line) { plainLine(line, phase); });
  }
  void piece(std::string_view text, bool continues, Phase phase, LineEnd end) {
    if (report_) {
      followHeld();
      report_->piece(text, continues);
      notePoint();
    }
    writePiece(files_, text, continues, textWriteAt(phase), lineEndAt(phase), end);
  }
  void closeLine(Phase phase) { writeCutLineEnd(files_, lineEndAt(phase)); }
  void enterCoordinates() {
    if (report_) {
      followHeld();
      report_->enterCoordinates();
    }
  }
  // The texts handed on so far are not valid after the read (or the end of
  // the run).
  void beforeRead() {
    if (report_) {
      followHeld();
      report_->nameRead();
    }
  }
  void pairCode(std::string_view code, LineEnd end) {
    if (report_) {
      followHeld();
      note_ = report_->pairCode(code);
    }
    writePairCode(files_, code, end);
  }
  void easting(std::string_view text, LineEnd end) {
    if (report_) report_->line(text);
    ends_.easting = end;
    easting_ = fieldValue(text, loc::eastingRead);
  }
  void middle(std::string_view text, bool first, LineEnd end) {
    ends_.middle = end;
    if (first) {
      middle_.assign(text);
      if (report_) {
        report_->line(text);
        notePoint();
      }
    } else {
      middle_.append(text);
    }
  }
  void northing(std::string_view text, LineEnd end) {
    if (report_) report_->line(text);
    ends_.northing = end;
    const GridPoint read{easting_, fieldValue(text, loc::northingRead)};
    const GridPoint converted = transformGridPoint(setup_, decoder_, read);
    writePair(files_, converted, middle_, ends_);
    if (report_) report_->countPair(read, converted, note_);
  }
  void wholePair(std::string_view code, std::string_view easting, std::string_view middle,
                 std::string_view northing) {
    const std::size_t line = code.size() + 2;
    if (!files_.holdWhole(outputFileNumber, std::string_view(code.data(), line), line))
      writePairCode(files_, code);
    if (!report_) {
      const GridPoint read{fieldValue(easting, loc::eastingRead),
                           fieldValue(northing, loc::northingRead)};
      writePair(files_, transformGridPoint(setup_, decoder_, read), middle);
      return;
    }
    // The report follows the pair right after its conversion: its work does
    // not wait for the conversion's numbers, and so runs while the last of
    // their long chains of arithmetic completes. (Before the conversion, or
    // after the pair's write, the same work costs about half as much again.)
    // Where the conversion fails, the report has followed the lines as far as
    // the sequential reads would have got.
    GridPoint read{};
    GridPoint converted;
    bool eastingRead = false;
    try {
      read.easting = fieldValue(easting, loc::eastingRead);
      eastingRead = true;
      read.northing = fieldValue(northing, loc::northingRead);
      converted = transformGridPoint(setup_, decoder_, read);
    } catch (...) {
      followHeld();
      note_ = report_->pairHead(code, easting);
      if (eastingRead) pairTail(middle, northing);
      throw;
    }
    followHeld();
    note_ = report_->pairHead(code, easting);
    pairTail(middle, northing);
    writePair(files_, converted, middle);
    report_->countPair(read, converted, note_);
  }

 private:
  // Plain lines with their CR LF; in the copy phase the report only counts
  // them (a plain line holds no LF). Runs that follow each other in the
  // input's buffer are followed as one, before anything else reaches the
  // report and before the next read.
  void reportRun(std::string_view text, unsigned lines) {
    if (text.data() != heldEnd_) followHeld();
    if (heldLines_ == 0) held_ = text.data();
    heldEnd_ = text.data() + text.size();
    heldLines_ += lines;
  }
  void followHeld() {
    if (heldLines_ == 0) return;
    report_->plainRun(std::string_view(held_, static_cast<std::size_t>(heldEnd_ - held_)),
                      heldLines_, [&](const PointNote& note) { report_->countPoint(note); });
    heldLines_ = 0;
    heldEnd_ = nullptr;
  }
  void pairTail(std::string_view middle, std::string_view northing) {
    report_->pairTail(middle, northing, [&](const PointNote& note) { report_->countPoint(note); });
  }
  void notePoint() {
    if (report_->pointSeen()) report_->countPoint(report_->pointNote());
  }

  FileTable& files_;
  const BesselSetup& setup_;
  ReportBuilder* report_;
  const char* held_ = nullptr;  // plain lines not followed by the report yet
  const char* heldEnd_ = nullptr;
  unsigned heldLines_ = 0;
  PairNote note_;
  SourceZoneDecoder decoder_;  // the run's one decoder
  double easting_ = 0;
  PairEnds ends_;
  std::string middle_;  // the middle line, held whole however many pieces it comes in
};

}  // namespace

// ---- Writing side ----

void writePiece(FileTable& files, std::string_view text, bool continues, Location textAt,
                Location endAt, LineEnd end) {
  files.writeText(outputFileNumber, text, textAt);
  if (!continues) files.writeLineEnd(outputFileNumber, endAt, end);
}

void writeCutLineEnd(FileTable& files, Location endAt) {
  files.writeLineEnd(outputFileNumber, endAt);
}

void writePairCode(FileTable& files, std::string_view code, LineEnd end) {
  files.writeText(outputFileNumber, code, loc::pairCodeWrite);
  files.writeLineEnd(outputFileNumber, loc::pairCodeLineEnd, end);
}

void writePair(FileTable& files, GridPoint converted, std::string_view middle, PairEnds ends) {
  writeNumber(files, outputFileNumber, converted.easting, loc::eastingWrite);
  files.writeLineEnd(outputFileNumber, loc::eastingLineEnd, ends.easting);
  files.writeText(outputFileNumber, middle, loc::middleWrite);
  files.writeLineEnd(outputFileNumber, loc::middleLineEnd, ends.middle);
  writeNumber(files, outputFileNumber, converted.northing, loc::northingWrite);
  files.writeLineEnd(outputFileNumber, loc::northingLineEnd, ends.northing);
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

void processDxfStream(FileTable& files, const BesselSetup& setup, ClockDisplay& clock,
                      ReportBuilder* report, StreamModes modes) {
  DirectSink sink(files, setup, report);
  try {
    DxfScan<DirectSink>(files, clock, sink, modes).run();
  } catch (...) {
    sink.beforeRead();
    throw;
  }
  sink.beforeRead();
}

}  // namespace gk
