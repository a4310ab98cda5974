// processDxfStream over arbitrary input.
//
// The first byte chooses a small block and output buffer size; the rest is
// the drawing. The stream is run three ways through the same file table: the
// interactive tool's (128-byte blocks, every write handed to the host at
// once), gkdxf-batch's (blocks and an output buffer larger than the drawing,
// flushed at the end) and a small one, and with gkdxf-batch's parallel stream
// (--threads) in tiny batches on a pool of threads, with large and with small
// buffers; all write the same bytes and end the same way (the same code at the
// same location, or success).
//
// With the conversion report the stream writes the same bytes and ends the
// same way, and the report of the parallel stream is the sequential one's.
//
// gkdxf-batch's --lf, --entities and both: every path (the interactive
// tool's buffers, large and small ones, the parallel stream) writes the same
// bytes and ends the same way, with and without the report, and the reports
// agree.
//
// The output is also compared with a reference stream built from the reference
// reader (reference_reader.hpp) and the rules of the two phases: lines copied up
// to and including the first whole "ENTITIES"; after it the pair after each whole
// " 10" or " 11" read as easting, middle line (all its pieces) and northing,
// converted with transformGridPoint and written as number text; every other
// line copied; a line longer than one read written back whole. And: the
// output is empty or ends with a line end, a drawing that converted was read
// to its end, and every file is closed.

#include <cstdint>
#include <optional>
#include <string>

#include "driver/dxf_report.hpp"
#include "driver/dxf_stream.hpp"
#include "driver/locations.hpp"
#include "driver/parallel_stream.hpp"
#include "memory_host.hpp"
#include "reference_reader.hpp"
#include "textio/number_text.hpp"

namespace {

using namespace gk;
using gk::fuzz::check;

struct Outcome {
  std::string output;
  std::uint16_t code = 0;  // 0: converted
  Location location = 0;
  bool operator==(const Outcome&) const = default;
};

const BesselSetup& setup() {
  static const BesselSetup s = makeBesselEllipsoid();
  return s;
}

// The pool of gkdxf-batch --threads, shared by every input as by every drawing of a run.
ConversionPool& pool() {
  static ConversionPool p(3);
  return p;
}

// `shape` set: the parallel stream of --threads with that shape; `report`
// set: with the conversion report, its JSON text there. `placed`: the input
// is a file the host reads by place, so chunks are read by place.
Outcome runStream(const std::string& drawing, FileTableConfig config,
                  const PipelineShape* shape = nullptr, std::string* report = nullptr,
                  StreamModes modes = {}, bool placed = false) {
  std::optional<ReportBuilder> builder;
  if (report) builder.emplace(modes.entities);
  ReportBuilder* const counting = report ? &*builder : nullptr;
  std::optional<RuntimeError> failure;
  fuzz::MemoryHost host;
  host.put("in.dxf", drawing);
  host.placedReads = placed;
  Outcome o;
  {
    FileTable files(host, {}, config);
    NoClock clock;
    clearArithmeticStatus();
    try {
      files.openFile("I", inputFileNumber, 128, "in.dxf", loc::inputOpen);
      files.openFile("O", outputFileNumber, 128, "out.dxf", loc::outputOpen);
      if (shape)
        processDxfStreamParallel(files, setup(), clock, pool(), *shape, counting, modes);
      else
        processDxfStream(files, setup(), clock, counting, modes);
      check(files.atEndOfFile(inputFileNumber, 1), "a converted drawing was read to its end");
      files.flush(loc::outputFlush);
    } catch (const RuntimeError& e) {
      o.code = e.code();
      o.location = e.location();
      failure = e;
    }
    files.closeAll();
  }
  check(host.openHandles() == 0, "every file is closed");
  if (report)
    *report = reportJson(
        {ReportedDrawing{"in.dxf", "out.dxf", !failure, false, builder->finish(failure)}});
  o.output = *host.contents("out.dxf");
  return o;
}

// The stream from the rules, on the reference reader.
class ReferenceStream {
 public:
  explicit ReferenceStream(const std::string& drawing) : in_(drawing) {}

  Outcome run() {
    clearArithmeticStatus();
    try {
      copyPhase();
      coordinatePhase();
    } catch (const RuntimeError& e) {
      o_.code = e.code();
      o_.location = e.location();
    }
    return o_;
  }

 private:
  void line(const std::string& text) { o_.output += text + "\r\n"; }

  fuzz::ReferenceReader::Line read(Location where) {
    fuzz::ReferenceReader::Line l = in_.line();
    if (l.code) throw RuntimeError(l.code, where);
    return l;
  }
  double field(Location where) {
    clearArithmeticStatus();
    const fuzz::ReferenceReader::Field f = in_.field(where);
    if (f.code) throw RuntimeError(f.code, where);
    return f.value;
  }
  static bool whole(const fuzz::ReferenceReader::Line& l) {
    return !l.continues && !l.continuation;
  }
  void piece(const fuzz::ReferenceReader::Line& l) {
    o_.output += l.text;
    if (!l.continues) o_.output += "\r\n";
  }

  void copyPhase() {
    bool cut = false;
    for (;;) {
      if (cut && in_.atEnd()) o_.output += "\r\n";
      const fuzz::ReferenceReader::Line l = read(loc::copyRead);
      piece(l);
      cut = l.continues;
      if (whole(l) && l.text == "ENTITIES") return;
    }
  }

  void coordinatePhase() {
    bool cut = false;
    SourceZoneDecoder decoder;
    while (!in_.atEnd()) {
      const fuzz::ReferenceReader::Line l = read(loc::convertRead);
      if (whole(l) && (l.text == " 10" || l.text == " 11")) {
        line(l.text);
        cut = false;
        const double easting = field(loc::eastingRead);
        fuzz::ReferenceReader::Line m = read(loc::middleRead);
        std::string middle = m.text;
        while (m.continues && !in_.atEnd()) {
          m = read(loc::middleRead);
          middle += m.text;
        }
        const double northing = field(loc::northingRead);
        const GridPoint p = transformGridPoint(setup(), decoder, GridPoint{easting, northing});
        line(std::string(formatNumber(p.easting, loc::eastingWrite).view()));
        line(middle);
        line(std::string(formatNumber(p.northing, loc::northingWrite).view()));
      } else {
        piece(l);
        cut = l.continues;
      }
    }
    if (cut) o_.output += "\r\n";
  }

  fuzz::ReferenceReader in_;
  Outcome o_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t control = in.byte();
  const std::string drawing = in.rest();

  const Outcome interactive = runStream(drawing, FileTableConfig{128, 1});
  const std::string& out = interactive.output;
  check(out.empty() || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0),
        "the output ends with a line end");
  check(interactive.code == 0 || interactive.code == code::inputPastEnd ||
            interactive.code == code::overflow || interactive.code == code::invalidOperation ||
            interactive.code == code::divisionByZero,
        "a drawing ends converted, at the end of its data or with an arithmetic code");

  const Outcome reference = ReferenceStream(drawing).run();
  check(interactive.output == reference.output, "the output is what the rules give");
  check(interactive.code == reference.code && interactive.location == reference.location,
        "the stream ends as the rules say");

  const std::size_t large = drawing.size() + 1 + control;
  check(runStream(drawing, FileTableConfig{large, large}) == interactive,
        "gkdxf-batch's buffers give the same output and end");
  const std::size_t small = fuzz::chosenBlockSize(control);
  check(runStream(drawing, FileTableConfig{small, std::size_t{1} + (control >> 4)}) == interactive,
        "small buffers give the same output and end");

  // --threads: tiny batches, so that a drawing of a few lines already spans
  // many, converted on the pool's threads in any order.
  PipelineShape shape;
  shape.threads = 2 + control % 3;
  shape.batchesInFlight = 1 + (control >> 2) % 4;
  shape.batchPieces = 1 + (control >> 4) % 8;
  shape.batchText = 16 + control;
  check(runStream(drawing, FileTableConfig{large, large}, &shape) == interactive,
        "the parallel stream gives the same output and end");
  // And with small blocks and a small output buffer: lines and pairs cut by
  // the ends of blocks, batches written piece by piece where the buffer is
  // handed over.
  check(runStream(drawing, FileTableConfig{small, std::size_t{1} + (control >> 4)}, &shape) ==
            interactive,
        "the parallel stream with small buffers gives the same output and end");

  // Batches of a few hundred bytes: the coordinate section is taken in chunks
  // up to seams, each read apart by a converting thread.
  PipelineShape chunked;
  chunked.threads = 2 + control % 3;
  chunked.batchText = 512 + 8 * std::size_t{control};
  check(runStream(drawing, FileTableConfig{large, large}, &chunked) == interactive,
        "the parallel stream read in chunks gives the same output and end");
  check(runStream(drawing, FileTableConfig{small, std::size_t{1} + (control >> 4)}, &chunked) ==
            interactive,
        "the parallel stream read in chunks with small buffers gives the same output and end");
  // The chunks read by place by the converting threads, the reader reading
  // only a small block at each chunk's end.
  check(
      runStream(drawing, FileTableConfig{large, large}, &chunked, nullptr, {}, true) == interactive,
      "the parallel stream read by place gives the same output and end");
  check(runStream(drawing, FileTableConfig{small, std::size_t{1} + (control >> 4)}, &chunked,
                  nullptr, {}, true) == interactive,
        "the parallel stream read by place with small buffers gives the same output and end");

  // The report changes nothing, and counts the same on every path.
  std::string sequentialReport, parallelReport, smallReport;
  check(
      runStream(drawing, FileTableConfig{large, large}, nullptr, &sequentialReport) == interactive,
      "the report leaves the output and end as they are");
  check(runStream(drawing, FileTableConfig{large, large}, &shape, &parallelReport) == interactive,
        "the report leaves the parallel stream's output and end as they are");
  check(runStream(drawing, FileTableConfig{small, std::size_t{1} + (control >> 4)}, &shape,
                  &smallReport) == interactive,
        "the report leaves the output with small buffers as it is");
  check(parallelReport == sequentialReport && smallReport == sequentialReport,
        "the parallel stream's report is the sequential one's");
  // Read in chunks: the report's batches then begin anywhere in the section.
  std::string chunkedReport;
  check(runStream(drawing, FileTableConfig{large, large}, &chunked, &chunkedReport) == interactive,
        "the report leaves the output read in chunks as it is");
  check(chunkedReport == sequentialReport, "the report read in chunks is the sequential one's");

  // --lf, --entities and both.
  for (const StreamModes modes :
       {StreamModes{true, false}, StreamModes{false, true}, StreamModes{true, true}}) {
    const FileTableConfig interactiveConfig{128, 1}, largeConfig{large, large},
        smallConfig{small, std::size_t{1} + (control >> 4)};
    const Outcome first = runStream(drawing, interactiveConfig, nullptr, nullptr, modes);
    check(first.code == 0 || first.code == code::inputPastEnd || first.code == code::overflow ||
              first.code == code::invalidOperation || first.code == code::divisionByZero,
          "a mode ends converted, at the end of its data or with an arithmetic code");
    if (!modes.lf) {
      const std::string& o = first.output;
      check(o.empty() || (o.size() >= 2 && o.compare(o.size() - 2, 2, "\r\n") == 0),
            "without --lf the output ends with a line end");
    }
    check(runStream(drawing, largeConfig, nullptr, nullptr, modes) == first,
          "a mode: gkdxf-batch's buffers give the same output and end");
    check(runStream(drawing, smallConfig, nullptr, nullptr, modes) == first,
          "a mode: small buffers give the same output and end");
    check(runStream(drawing, largeConfig, &shape, nullptr, modes) == first,
          "a mode: the parallel stream gives the same output and end");
    check(runStream(drawing, smallConfig, &shape, nullptr, modes) == first,
          "a mode: the parallel stream with small buffers gives the same output and end");
    std::string sequential, parallel;
    check(runStream(drawing, largeConfig, nullptr, &sequential, modes) == first,
          "a mode: the report leaves the output and end as they are");
    check(runStream(drawing, smallConfig, &shape, &parallel, modes) == first,
          "a mode: the report leaves the parallel stream's output and end as they are");
    check(parallel == sequential, "a mode: the parallel stream's report is the sequential one's");
  }
  return 0;
}
