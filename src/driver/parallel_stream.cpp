#include "driver/parallel_stream.hpp"

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/byte_buffer.hpp"
#include "driver/dxf_report.hpp"
#include "driver/dxf_scan.hpp"
#include "driver/dxf_seams.hpp"
#include "numeric/extended.hpp"
#include "textio/number_text.hpp"

namespace gk {

namespace {

constexpr std::string_view crLf = "\r\n";

// One stretch of the output, in the order of the input. Its text follows the
// text of the stretches before it in the batch:
//   plain       whole lines, each ended by CR LF: written as they are
//   piece       a line or a piece of one, then its line end unless it continues
//   cutLineEnd  CR LF
//   pair        the code (" 10", " 11", or a point's code with --entities),
//               the easting's text, the middle line and the northing's text,
//               each followed by its line end, as far as they were read
//               (`parts`): the input's bytes for a pair of four plain lines
// The line ends are CR LF but under --lf (`ends`: the line end of a piece,
// or those of a pair's four lines, two bits each from the code's up).
struct Stretch {
  enum class Kind : std::uint8_t { plain, piece, cutLineEnd, pair };
  static constexpr std::uint8_t wholePair = 3;
  enum Line : unsigned { codeLine, eastingLine, middleLine, northingLine };
  Kind kind;
  Phase phase;
  bool continues = false;     // piece
  bool continuation = false;  // piece: continues a line (the report counts lines)
  std::uint8_t parts = 0;     // pair: 0 the code only, 1 and the easting, 2 and the middle
                              // line's first piece, 3 all of it
  std::uint8_t ends = 0;      // all CR LF
  std::uint8_t code = 3;      // pair: bytes of the code's text
  std::uint16_t east = 0;     // pair: bytes of the easting's text
  std::uint16_t north = 0;    // pair: bytes of the northing's text
  std::uint32_t length = 0;   // plain, piece: bytes of text; pair: bytes of the middle line

  LineEnd end(unsigned line = 0) const { return static_cast<LineEnd>((ends >> (2 * line)) & 3); }
  std::size_t endLength(unsigned line = 0) const { return lineEndText(end(line)).size(); }
  void setEnd(LineEnd e, unsigned line = 0) {
    ends = static_cast<std::uint8_t>((ends & ~(3u << (2 * line))) |
                                     (static_cast<unsigned>(e) << (2 * line)));
  }
  // The code line with its line end.
  std::size_t codeText() const { return code + endLength(codeLine); }
};

// A whole pair's text: the code, the easting, the middle line and the northing,
// each with its line end.
inline std::size_t pairText(const Stretch& s) {
  return s.codeText() + s.east + s.endLength(Stretch::eastingLine) + s.length +
         s.endLength(Stretch::middleLine) + s.north + s.endLength(Stretch::northingLine);
}

// How far the writes of the batch's failed pair got before the failure.
enum class FailedAfter : std::uint8_t {
  code,      // its code line (the numbers, the conversion or the easting's text failed)
  easting,   // the easting's text was written, the status test after it failed
  middle,    // the middle line was written, the northing's text failed
  northing,  // the northing's text was written, the status test after it failed
};

class DxfBatch final : public WorkBatch {
 public:
  DxfBatch(const PipelineShape& shape, bool report)
      : maxStretches_(shape.batchPieces),
        maxText_(std::min<std::size_t>(shape.batchText, 1u << 30)) {
    stretches.reserve(maxStretches_);
    if (report) pairNotes.reserve(maxStretches_);
  }

  // The room of the text and of the output, made where they are first
  // written: the text's by the driving thread when it puts lines into the
  // batch, else (a batch of a chunk read by place) both by the converting
  // thread. Their pages are then first written there, and the driving thread,
  // which makes the batches while the first ones are converted, does not wait
  // for the pages of a batch it only plans.
  void makeTextRoom() { text.reserve(maxText_ + 512); }
  void makeRoom() {
    makeTextRoom();
    output.reserve(maxText_ + maxText_ / 2 + 512);
  }

  // Filled by the reader:
  std::vector<Stretch> stretches;
  ByteBuffer text;

  // Made by the converting thread:
  ByteBuffer output;                                 // the bytes to write, up to the failure
  std::size_t afterLastLineEnd = std::string::npos;  // where the output's last line end ends
  std::vector<std::uint8_t> numberLengths;           // the two number texts of each pair written
  std::size_t failedStretch = std::string::npos;
  FailedAfter failedAfter = FailedAfter::code;
  int failedPending = 0;  // the failed pair's flags from its projection

  // The report's notes (empty without one): one for each pair begun, in
  // order, and the point codes, each with the number of pairs before it.
  std::vector<PairNote> pairNotes;
  std::vector<std::pair<std::size_t, PointNote>> pointNotes;
  PairTally tally;        // of the pairs assembled, made by the converting thread
  BatchSection section;   // the report's reading half over the batch's lines
  bool codeFirst = true;  // section's guess: the batch's first line is a group code
  bool begun = false;     // the reader has told the section where the batch begins

  bool full() const { return stretches.size() >= maxStretches_ || text.size() >= maxText_; }
  std::size_t maxText() const { return maxText_; }

  void clear() override {
    WorkBatch::clear();
    stretches.clear();
    text.clear();
    output.clear();
    afterLastLineEnd = std::string::npos;
    numberLengths.clear();
    failedStretch = std::string::npos;
    failedAfter = FailedAfter::code;
    failedPending = 0;
    pairNotes.clear();
    pointNotes.clear();
    tally.clear();
    begun = false;
    hasChunk = false;
    chunkAt = 0;
    chunkSize = 0;
    chunkEnd = nullptr;
    dataEnded = false;
    dataEnd = 0;
    hostEnded = false;
  }

  void addWholePair() { addPair(); }
  std::size_t maxStretches() const { return maxStretches_; }

  // A chunk of the coordinate section after the stretches above, taken up to
  // a seam and read by the converting thread (its record made on first use).
  FileRecord& chunkRecord() {
    if (!chunk_) chunk_ = FileRecord::overBytes(maxText_);
    return *chunk_;
  }
  bool hasChunk = false;
  // A chunk read by place: `chunkSize` bytes of the input from byte
  // `chunkAt` on, read by the converting thread (0: its bytes were loaded).
  std::uint64_t chunkAt = 0;
  std::size_t chunkSize = 0;
  // Made by the converting thread. What stopped the chunk's reads (its pieces
  // before it are written, nothing after), or where the input's data ended in
  // the chunk: at a Ctrl-Z, or where it came short (`hostEnded`).
  std::exception_ptr chunkEnd;
  bool dataEnded = false;
  std::uint64_t dataEnd = 0;
  bool hostEnded = false;

 private:
  std::size_t maxStretches_;
  std::size_t maxText_;
  std::unique_ptr<FileRecord> chunk_;
};

// The reading side's pieces (dxf_scan.hpp) put into batches: by the driving
// thread into the batch it fills, and by a converting thread into the batch
// whose chunk it reads. `Owner` gives the batch (fillTarget) and takes it when
// it is full (batchFull).
template <class Owner>
class BatchFiller {
 public:
  explicit BatchFiller(ReportBuilder* report) : report_(report) {}

  // Plain lines and whole pairs are gathered where they stand in the input's
  // buffer, and copied into the batch together before the buffer may change.
  void plainLine(std::string_view text, Phase phase) {
    if (regionStart_ == nullptr) startRegion(text.data(), phase);
    regionPlain_ += text.size() + crLf.size();
    regionEnd_ = text.data() + text.size() + crLf.size();
    if (regionEnd_ >= regionLimit_) flushRegion();
  }
  // The report sees the lines where the batch is converted.
  void plainRun(std::string_view text, unsigned, Phase phase) {
    if (regionStart_ == nullptr) startRegion(text.data(), phase);
    regionPlain_ += text.size();
    regionEnd_ = text.data() + text.size();
    if (regionEnd_ >= regionLimit_) flushRegion();
  }
  void wholePair(std::string_view code, std::string_view easting, std::string_view middle,
                 std::string_view northing) {
    if (regionStart_ == nullptr) startRegion(code.data(), Phase::coordinates);
    DxfBatch& b = current();
    endPlain(b);
    Stretch s{Stretch::Kind::pair, Phase::coordinates};
    s.parts = Stretch::wholePair;
    s.code = static_cast<std::uint8_t>(code.size());
    s.east = static_cast<std::uint16_t>(easting.size());
    s.north = static_cast<std::uint16_t>(northing.size());
    s.length = middle.size();
    b.stretches.push_back(s);
    regionEnd_ = northing.data() + northing.size() + crLf.size();
    if (regionEnd_ >= regionLimit_ || b.stretches.size() + 1 >= b.maxStretches()) flushRegion();
  }
  void piece(std::string_view text, bool continues, Phase phase, LineEnd end) {
    flushRegion();
    DxfBatch& b = current();
    b.makeTextRoom();
    Stretch s{Stretch::Kind::piece, phase};
    s.continuation = inLine_;
    inLine_ = continues;
    if (report_) report_->pieceRead(text);
    b.text.append(text);
    s.continues = continues;
    s.setEnd(end);
    s.length = static_cast<std::uint32_t>(text.size());
    b.stretches.push_back(s);
    if (b.full()) passOn();
  }
  void closeLine(Phase phase) {
    flushRegion();
    DxfBatch& b = current();
    b.stretches.push_back(Stretch{Stretch::Kind::cutLineEnd, phase});
    if (b.full()) passOn();
  }
  void enterCoordinates() {
    flushRegion();
    if (report_) report_->enterCoordinates();
  }
  void beforeRead() { flushRegion(); }
  void pairCode(std::string_view code, LineEnd end) {
    flushRegion();
    DxfBatch& b = current();
    b.makeTextRoom();
    b.text.append(code);
    b.text.append(lineEndText(end));
    Stretch s{Stretch::Kind::pair, Phase::coordinates};
    s.code = static_cast<std::uint8_t>(code.size());
    s.setEnd(end, Stretch::codeLine);
    b.stretches.push_back(s);
  }
  void easting(std::string_view text, LineEnd end) {
    DxfBatch& b = current();
    b.text.append(text);
    b.text.append(lineEndText(end));
    b.stretches.back().east = static_cast<std::uint16_t>(text.size());
    b.stretches.back().setEnd(end, Stretch::eastingLine);
    b.stretches.back().parts = 1;
  }
  void middle(std::string_view text, bool first, LineEnd end) {
    DxfBatch& b = current();
    if (first) {
      b.stretches.back().parts = 2;
    }
    b.text.append(text);
    b.stretches.back().length += static_cast<std::uint32_t>(text.size());
    b.stretches.back().setEnd(end, Stretch::middleLine);
  }
  void northing(std::string_view text, LineEnd end) {
    DxfBatch& b = current();
    Stretch& s = b.stretches.back();
    b.text.append(lineEndText(s.end(Stretch::middleLine)));
    b.text.append(text);
    b.text.append(lineEndText(end));
    s.north = static_cast<std::uint16_t>(text.size());
    s.setEnd(end, Stretch::northingLine);
    s.parts = Stretch::wholePair;
    if (b.full()) passOn();
  }

 protected:
  DxfBatch& current() { return static_cast<Owner*>(this)->fillTarget(); }
  void passOn() { static_cast<Owner*>(this)->batchFull(); }

  void startRegion(const char* at, Phase phase) {
    DxfBatch& b = current();
    b.makeTextRoom();
    regionStart_ = at;
    regionPhase_ = phase;
    const std::size_t room = b.text.size() < b.maxText() ? b.maxText() - b.text.size() : 0;
    regionLimit_ = regionStart_ + room;
  }

  // The plain lines gathered since the region's last pair, as one stretch.
  void endPlain(DxfBatch& b) {
    if (regionPlain_ == 0) return;
    if (!b.stretches.empty() && b.stretches.back().kind == Stretch::Kind::plain &&
        b.stretches.back().phase == regionPhase_) {
      b.stretches.back().length += regionPlain_;
    } else {
      Stretch s{Stretch::Kind::plain, regionPhase_};
      s.length = regionPlain_;
      b.stretches.push_back(s);
    }
    regionPlain_ = 0;
  }

  void flushRegion() {
    if (regionStart_ == nullptr) return;
    const std::string_view bytes(regionStart_, static_cast<std::size_t>(regionEnd_ - regionStart_));
    regionStart_ = nullptr;
    DxfBatch& b = current();
    endPlain(b);
    b.text.append(bytes);
    if (b.full()) passOn();
  }

  ReportBuilder* report_;
  bool inLine_ = false;  // the last piece continues in the next
  // Plain lines and whole pairs read but not yet in the batch: [regionStart_,
  // regionEnd_) of the input's buffer, all of one phase.
  const char* regionStart_ = nullptr;
  const char* regionEnd_ = nullptr;
  const char* regionLimit_ = nullptr;  // where the batch's text is full
  std::size_t regionPlain_ = 0;        // bytes of plain lines since the region's last pair
  Phase regionPhase_ = Phase::copy;
};

// A batch's chunk read on its converting thread into the batch, after what the
// driving thread put there. It begins with a line and ends at a seam
// (dxf_seams.hpp): its reads are those the whole scan makes there.
class ChunkFiller final : public BatchFiller<ChunkFiller> {
 public:
  explicit ChunkFiller(DxfBatch& b) : BatchFiller(nullptr), b_(b) {}
  void finish() { flushRegion(); }

 private:
  friend class BatchFiller<ChunkFiller>;
  DxfBatch& fillTarget() { return b_; }
  void batchFull() {}  // a chunk's batch holds all of it
  DxfBatch& b_;
};

// The chunk's record, as the scan asks a FileTable for the input's.
struct ChunkFiles {
  FileRecord& record;
  FileRecord& inputRecord(std::uint16_t, Location) { return record; }
  bool atEndOfFile(std::uint16_t, Location where) { return record.atEndOfFile(where); }
};

// The reads of the chunk; `input` is the input's record for a chunk read by
// place.
void readChunk(DxfBatch& b, const FileRecord* input) {
  FileRecord& record = b.chunkRecord();
  if (b.chunkSize != 0) {
    const FileRecord::PlacedLoad load = record.loadAt(*input, b.chunkAt, b.chunkSize);
    if (!load.refused && record.dataInBuffer() < b.chunkSize) {
      b.dataEnded = true;
      b.dataEnd = b.chunkAt + record.dataInBuffer();
      b.hostEnded = load.got < b.chunkSize;
    }
  }
  ChunkFiller filler(b);
  ChunkFiles files{record};
  NoClock quiet;
  try {
    DxfScan<ChunkFiller, ChunkFiles>(files, quiet, filler).coordinatesOnly();
  } catch (...) {
    // As the reader's own failure: after everything read before it.
    filler.finish();
    b.chunkEnd = std::current_exception();
    return;
  }
  filler.finish();
}

// The input's data ended in a chunk read by place: the run ends there as at
// the end of the data, everything after it unread.
struct InputEndedInChunk {
  std::uint64_t at;
  bool hostEnded;
};

class ParallelDxfStream final : public OrderedConversion, public BatchFiller<ParallelDxfStream> {
 public:
  ParallelDxfStream(FileTable& files, const BesselSetup& setup, ConversionPool& pool,
                    const PipelineShape& shape, ReportBuilder* report, StreamModes modes)
      : OrderedConversion(pool, setup, shape), BatchFiller(report), files_(files), modes_(modes) {}

  void convert(ClockDisplay& clock) {
    perChunk_ = clock.showsPerChunk();
    input_ = files_.find(inputFileNumber);
    try {
      readAndWrite(clock);
    } catch (const InputEndedInChunk& end) {
      files_.inputRecord(inputFileNumber, loc::convertEndTest).endDataAt(end.at, end.hostEnded);
    }
  }

  void readAndWrite(ClockDisplay& clock) {
    run([&] {
      try {
        DxfScan<ParallelDxfStream>(files_, clock, *this, modes_).run();
      } catch (...) {
        // Everything read before what stopped the reader is written.
        flushRegion();
        throw;
      }
      flushRegion();
    });
  }

  // ---- The reading side's pieces: BatchFiller ----

  // The bytes ahead of the input's buffer up to a seam, as a chunk of a
  // batch of its own, when they are enough and `quiet` lines may still be
  // read before the clock: the lines they count for the clock (all of them:
  // the clock is shown before the next line), or 0 when nothing was taken.
  unsigned takeChunk(FileRecord& in, unsigned quiet) {
    constexpr std::size_t minChunk = 256;
    if (!in.isDisk() || shape().batchText < 2 * minChunk) return 0;
    const std::uint64_t consumed = in.bytesConsumed();
    if (consumed < noChunkBefore_) return 0;
    if (perChunk_ && in.readsByPlace()) {
      const unsigned lines = takePlacedChunk(in, quiet, consumed);
      if (lines != 0 || consumed < noChunkBefore_) return lines;
    }
    const std::string_view ahead = in.buffered();
    if (ahead.size() < 2 * minChunk) return 0;
    flushRegion();
    DxfBatch* b = &current();
    if (b->text.size() + 2 * minChunk > b->maxText()) {
      handOn();
      b = &current();
    }
    std::size_t limit = std::min(ahead.size(), b->maxText() - b->text.size());
    // Every line read ends at a CR or after 255 bytes.
    while (limit / 255 + 2 > quiet) limit /= 2;
    const std::size_t lineBound = quiet - 1 - limit / 255;
    const scan::CrPrefix fits = scan::prefixWithCrs(ahead.data(), limit, lineBound);
    limit = fits.bytes;
    // A seam near the limit, else one in its second half.
    std::size_t seam = seams::none;
    if (limit >= 2 * minChunk) {
      seam = seams::find(ahead, in.dataEndsInBuffer(), limit - limit / 8);
      if (seam == seams::none || seam > limit)
        seam = seams::find(ahead, in.dataEndsInBuffer(), limit / 2);
    }
    if (seam == seams::none || seam > limit) {
      // Not again before half of these bytes are read.
      noChunkBefore_ = consumed + ahead.size() / 2;
      return 0;
    }
    // Copied out of the input's buffer. Lending the buffer itself instead (the
    // next block read into another while a chunk is unread) saves this copy
    // but not its time: the next read then writes over lines the converting
    // threads have read, and the kernel's copy grows by as much.
    b->chunkRecord().load(ahead.substr(0, seam));
    b->hasChunk = true;
    in.advance(seam);
    handOn();
    return quiet;
  }

  // A chunk read by place by its converting thread: the reader reads only a
  // small block at the chunk's planned end, finds a seam in it and goes on
  // from there. The clock is shown before the next line after it, however
  // many lines the chunk holds. 0 when none was taken: near the end of the
  // input as its length was at open (its end is read as it always is), or
  // without a seam in that block (then not again before half a block is read).
  unsigned takePlacedChunk(FileRecord& in, unsigned quiet, std::uint64_t consumed) {
    constexpr std::size_t minChunk = 256;
    flushRegion();
    DxfBatch* b = &current();
    if (b->text.size() + 2 * minChunk > b->maxText()) {
      handOn();
      b = &current();
    }
    const std::size_t limit = b->maxText() - b->text.size();
    const std::size_t probe = std::min<std::size_t>(4096, limit / 4);
    const std::uint64_t at = consumed + (limit - probe);
    if (at + probe > in.size()) return 0;
    // The block, up to a Ctrl-Z in it, which ends the data.
    probe_.resize(probe + inputBufferSlack);
    std::size_t seam = seams::none;
    std::string_view data;
    if (in.readAt(at, probe_.data(), probe)) {
      data = std::string_view(probe_.data(), probe);
      const std::size_t mark = data.find(static_cast<char>(endOfDataMark));
      seam = seams::find(data.substr(0, mark), mark != std::string_view::npos, 0);
    }
    if (seam == seams::none) {
      noChunkBefore_ = consumed + in.blockSize() / 2;
      return 0;
    }
    b->chunkAt = consumed;
    b->chunkSize = static_cast<std::size_t>(at + seam - consumed);
    b->hasChunk = true;
    in.continueWith(at + seam, data.substr(seam));
    handOn();
    return quiet;
  }

 private:
  friend class BatchFiller<ParallelDxfStream>;
  void batchFull() { handOn(); }
  // The batch being filled; the report's section learns where it begins
  // before any of its lines is counted.
  DxfBatch& fillTarget() {
    DxfBatch& b = static_cast<DxfBatch&>(batch());
    if (report_ && !b.begun) {
      report_->beginBatch(b.section);
      b.begun = true;
    }
    return b;
  }

  // The report's reading half over the batch's lines, on its converting
  // thread: the notes of its pairs and of its point codes, in order. A point
  // code's note counts the batch's pairs before it (a pair's middle line
  // comes before the pair's conversion).
  // A batch in the section is followed from a guess of whether its first
  // line is a group code (the writer follows it again the other way where the
  // guess was wrong).
  void summarize(DxfBatch& b) {
    b.codeFirst = !b.section.startCoordinates || codeFirstLikely(b);
    summarize(b, b.section, b.codeFirst, b.pairNotes, b.pointNotes);
  }
  // In a drawing a group code line is a number and most value lines among
  // the first few are not: the way of reading the batch's first 16 lines
  // that finds fewer code lines that are no number.
  static bool codeFirstLikely(const DxfBatch& b) {
    constexpr unsigned looked = 16;
    unsigned k = 0, notCodeEven = 0, notCodeOdd = 0;
    auto look = [&](std::string_view line) {
      if (groupCodeOf(line) < 0) ++(k % 2 == 0 ? notCodeEven : notCodeOdd);
      return ++k < looked;
    };
    const std::string_view text = b.text.view();
    std::size_t at = 0;
    for (const Stretch& s : b.stretches) {
      switch (s.kind) {
        case Stretch::Kind::plain: {
          std::string_view run = text.substr(at, s.length);
          while (!run.empty()) {
            const std::size_t cr = run.find('\r');
            if (!look(run.substr(0, cr))) return notCodeEven <= notCodeOdd;
            run.remove_prefix(cr + 2);
          }
          at += s.length;
          break;
        }
        case Stretch::Kind::piece:
          if (!s.continuation && !look(s.continues ? "\x01" : text.substr(at, s.length)))
            return notCodeEven <= notCodeOdd;
          at += s.length;
          break;
        case Stretch::Kind::cutLineEnd:
          break;
        case Stretch::Kind::pair: {
          // Its lines as far as they were read: a batch that begins with a
          // value that is a number and a pair is decided by the pair's
          // numbers.
          const std::size_t east = at + s.codeText();
          const std::size_t middle = east + s.east + s.endLength(Stretch::eastingLine);
          if (!look(text.substr(at, s.code)) || s.parts < 1 || !look(text.substr(east, s.east)) ||
              s.parts < 2 ||
              !look(text.substr(middle, std::min<std::size_t>(s.length, maxLineLength))) ||
              s.parts != Stretch::wholePair ||
              !look(text.substr(middle + s.length + s.endLength(Stretch::middleLine), s.north)))
            return notCodeEven <= notCodeOdd;
          at += pairText(s);
          break;
        }
      }
    }
    return notCodeEven <= notCodeOdd;
  }
  void summarize(const DxfBatch& b, BatchSection& section, bool codeNext,
                 std::vector<PairNote>& pairNotes,
                 std::vector<std::pair<std::size_t, PointNote>>& pointNotes) {
    section.begin(codeNext);
    pairNotes.clear();
    pointNotes.clear();
    followLines(b, section, pairNotes, pointNotes);
    section.end();
  }
  void followLines(const DxfBatch& b, BatchSection& section, std::vector<PairNote>& pairNotes,
                   std::vector<std::pair<std::size_t, PointNote>>& pointNotes) {
    const std::string_view text = b.text.view();
    std::size_t at = 0;
    bool coordinates = section.startCoordinates;  // the section knows
    const Stretch* next = b.stretches.data();
    const Stretch* const last = next + b.stretches.size();
    while (next != last) {
      // Most stretches in one walk, the section's state in locals.
      if (section.followsCommon()) {
        next = section.followCommon(next, last, text.data(), at, pairNotes, pointNotes);
        if (next == last) break;
      }
      const Stretch& s = *next++;
      if (!coordinates && s.phase == Phase::coordinates) {
        section.enterCoordinates();
        coordinates = true;
      }
      switch (s.kind) {
        case Stretch::Kind::plain: {
          section.plainLines(std::string_view(text.data() + at, s.length), pairNotes.size(),
                             pointNotes);
          at += s.length;
          break;
        }
        case Stretch::Kind::piece:
          if (!s.continuation) {
            // A line longer than a piece is no group code and no name.
            section.line(s.continues ? std::string_view("\x01") : text.substr(at, s.length));
            section.notePoint(pairNotes.size(), pointNotes);
          }
          at += s.length;
          break;
        case Stretch::Kind::cutLineEnd:
          break;
        case Stretch::Kind::pair: {
          if (s.parts == Stretch::wholePair && s.ends == 0) {
            // The common pair, four lines each ended by CR LF: its lines where
            // the stretch's lengths put them.
            const char* const p = text.data() + at;
            const char* const east = p + s.code + 2;
            const char* const middle = east + s.east + 2;
            const char* const north = middle + s.length + 2;
            if (s.code < maxLineLength && s.length < maxLineLength) {
              pairNotes.push_back(section.wholePair<true>(
                  std::string_view(p, s.code), std::string_view(east, s.east),
                  std::string_view(middle, s.length), std::string_view(north, s.north),
                  pairNotes.size(), pointNotes));
            } else {
              pairNotes.push_back(section.wholePair(
                  std::string_view(p, s.code), std::string_view(east, s.east),
                  std::string_view(middle, std::min<std::size_t>(s.length, maxLineLength)),
                  std::string_view(north, s.north), pairNotes.size(), pointNotes));
            }
            at = static_cast<std::size_t>(north + s.north + 2 - text.data());
            break;
          }
          const std::size_t east = at + s.codeText();
          if (s.parts == Stretch::wholePair) {
            const std::size_t middle = east + s.east + s.endLength(Stretch::eastingLine);
            pairNotes.push_back(section.wholePair(
                text.substr(at, s.code), text.substr(east, s.east),
                text.substr(middle, std::min<std::size_t>(s.length, maxLineLength)),
                text.substr(middle + s.length + s.endLength(Stretch::middleLine), s.north),
                pairNotes.size(), pointNotes));
            at += pairText(s);
            break;
          }
          pairNotes.push_back(section.pairCode(text.substr(at, s.code), pairNotes.size()));
          if (s.parts >= 1) section.line(text.substr(east, s.east));
          const std::size_t middle = east + s.east + s.endLength(Stretch::eastingLine);
          if (s.parts >= 2) {
            // The line as its first piece gave it.
            section.line(text.substr(middle, std::min<std::size_t>(s.length, maxLineLength)));
            section.notePoint(pairNotes.size() - 1, pointNotes);
          }
          if (s.parts != Stretch::wholePair) return;  // the batch's last stretch
          section.line(text.substr(middle + s.length + s.endLength(Stretch::middleLine), s.north));
          at += pairText(s);
          break;
        }
      }
    }
  }

  // The report's counts of a batch: its first `pairs` pairs, written, and the
  // point codes read before the first pair not written.
  // The batch's tally is that of all its pairs assembled; a write that failed
  // before the last of them leaves them to be counted one by one.
  void countBatch(DxfBatch& b, std::size_t pairs, bool whole, bool pairFailed) {
    // Every pair after the section (their notes made so only now) is counted
    // one by one.
    // A guess that was wrong: followed again here, and its pairs counted one
    // by one (the tally chose its notable pairs by the guess).
    const bool again = b.section.startCoordinates && b.codeFirst != report_->codeNext();
    if (again) summarize(b, b.section, !b.codeFirst, b.pairNotes, b.pointNotes);
    const bool outside = report_->resolve(b.section, b.pairNotes, b.pointNotes);
    if (pairs == b.numberLengths.size() / 2 && !outside && !again) {
      report_->countTally(b.tally, b.pairNotes.data());
    } else {
      for (std::size_t i = 0; i < pairs; ++i)
        report_->countPair(b.pair(i).read, b.result(i), b.pairNotes[i]);
    }
    for (const auto& [before, note] : b.pointNotes)
      if (whole || before <= pairs) report_->countPoint(note);
    if (pairFailed && b.failedPair() < b.pairNotes.size()) {
      // The sequential stream stopped reading at the failed pair: after its
      // easting when the easting's number failed, after its northing otherwise.
      bool atEasting = false;
      try {
        std::rethrow_exception(b.pairFailure());
      } catch (const RuntimeError& e) {
        atEasting = e.location() == loc::eastingRead;
      } catch (...) {
      }
      report_->linesAtFailure(report_->resolvedLine(b.pairNotes[b.failedPair()].line) +
                              (atEasting ? 1 : 3));
    }
  }

  std::unique_ptr<WorkBatch> makeBatch() override {
    return std::make_unique<DxfBatch>(shape(), report_ != nullptr);
  }

  // The writes touch only the output's record and the report's writing half
  // (its counts, the names of its entities), never what the reader tells the
  // report (where the coordinates begin, the line feeds before them): the
  // thread that converted the batch at the front of the order writes it.
  bool writesOnAnyThread() const noexcept override { return true; }

  // ---- The converting threads ----

  // The numbers of every pair, read from their text as the sequential run
  // reads them: the easting, then the northing.
  void prepare(WorkBatch& work) override {
    DxfBatch& b = static_cast<DxfBatch&>(work);
    b.makeRoom();
    if (b.hasChunk) readChunk(b, input_);
    if (report_) summarize(b);
    const std::string_view text = b.text.view();
    std::size_t at = 0;
    for (const Stretch& s : b.stretches) {
      switch (s.kind) {
        case Stretch::Kind::plain:
        case Stretch::Kind::piece:
          at += s.length;
          break;
        case Stretch::Kind::cutLineEnd:
          break;
        case Stretch::Kind::pair: {
          const std::size_t east = at + s.codeText();
          try {
            double easting = 0;
            if (s.parts >= 1) easting = fieldValue(text.substr(east, s.east), loc::eastingRead);
            if (s.parts == Stretch::wholePair) {
              const std::size_t north = east + s.east + s.endLength(Stretch::eastingLine) +
                                        s.length + s.endLength(Stretch::middleLine);
              const double northing = fieldValue(text.substr(north, s.north), loc::northingRead);
              b.addWholePair();
              b.pair(b.pairCount() - 1).read = GridPoint{easting, northing};
            }
          } catch (...) {
            b.failPair(b.pairCount(), std::current_exception());
            return;
          }
          at += pairText(s);
          break;
        }
      }
    }
  }

  // The output: the text of the copied pieces and the number text of the
  // pairs, with the line ends the writes give. It ends at the first failure.
  void assemble(WorkBatch& work) override {
    DxfBatch& b = static_cast<DxfBatch&>(work);
    assembleOutput(b);
    // The report's counts of the pairs assembled, here on the thread that
    // converted them.
    if (report_) {
      const std::size_t pairs = b.numberLengths.size() / 2;
      b.tally.addAll(pairs, b.pairNotes.data(), [&b](std::size_t i) {
        return std::pair{&b.pair(i).read, &b.result(i)};
      });
    }
  }

  void assembleOutput(DxfBatch& b) {
    const std::string_view text = b.text.view();
    ByteBuffer& out = b.output;
    std::size_t at = 0;
    std::size_t pair = 0;
    for (std::size_t k = 0; k < b.stretches.size(); ++k) {
      const Stretch& s = b.stretches[k];
      switch (s.kind) {
        case Stretch::Kind::plain:
          out.append(text.substr(at, s.length));
          at += s.length;
          b.afterLastLineEnd = out.size();
          break;
        case Stretch::Kind::piece:
          out.append(text.substr(at, s.length));
          at += s.length;
          if (!s.continues && s.end() != LineEnd::none) {
            out.append(lineEndText(s.end()));
            b.afterLastLineEnd = out.size();
          }
          break;
        case Stretch::Kind::cutLineEnd:
          out.append(crLf);
          b.afterLastLineEnd = out.size();
          break;
        case Stretch::Kind::pair: {
          out.append(text.substr(at, s.codeText()));
          if (s.end(Stretch::codeLine) != LineEnd::none) b.afterLastLineEnd = out.size();
          if (pair == b.failedPair()) {
            b.failedStretch = k;
            return;
          }
          // A pair the reader did not finish ends the batch: what stopped the
          // reader follows.
          if (s.parts != Stretch::wholePair) return;
          // The middle line with the line ends before and after it.
          const std::string_view middle =
              text.substr(at + s.codeText() + s.east, s.endLength(Stretch::eastingLine) + s.length +
                                                          s.endLength(Stretch::middleLine));
          if (!assemblePair(b, k, pair, middle, s.end(Stretch::northingLine))) return;
          at += pairText(s);
          ++pair;
          break;
        }
      }
    }
  }

  // The writes of a converted pair after its code line, as writePair makes
  // them, with the flags its projection left raised first. `middle` is the
  // middle line with a line end before and after it.
  bool assemblePair(DxfBatch& b, std::size_t k, std::size_t pair, std::string_view middle,
                    LineEnd northingEnd) {
    ByteBuffer& out = b.output;
    const GridPoint p = b.result(pair);
    const int pending = b.pair(pair).pendingFaults;
    FailedAfter reached = FailedAfter::code;
    try {
      if (pending != 0) std::feraiseexcept(pending);
      const NumberText easting = formatNumber(p.easting, loc::eastingWrite);
      out.append(easting.view());
      reached = FailedAfter::easting;
      testArithmetic(loc::eastingWrite);
      out.append(middle);
      b.afterLastLineEnd = out.size();
      reached = FailedAfter::middle;
      const NumberText northing = formatNumber(p.northing, loc::northingWrite);
      out.append(northing.view());
      reached = FailedAfter::northing;
      testArithmetic(loc::northingWrite);
      if (northingEnd != LineEnd::none) {
        out.append(lineEndText(northingEnd));
        b.afterLastLineEnd = out.size();
      }
      b.numberLengths.push_back(static_cast<std::uint8_t>(easting.length));
      b.numberLengths.push_back(static_cast<std::uint8_t>(northing.length));
      return true;
    } catch (...) {
      b.failPair(pair, std::current_exception());
      b.failedStretch = k;
      b.failedAfter = reached;
      b.failedPending = pending;
      clearArithmeticStatus();
      return false;
    }
  }

  // ---- The writing side, in the order of the input ----

  void writeBatch(WorkBatch& work) override {
    DxfBatch& b = static_cast<DxfBatch&>(work);
    const bool failed = b.failedStretch != std::string::npos;
    const std::size_t converted = b.numberLengths.size() / 2;
    // Held at once when it fits the output buffer as it stands, as each of its
    // writes would be; otherwise written piece by piece. (Handing the host the
    // batch's own buffer saves the copy, but the host's copy from bytes
    // another thread made grows by as much.)
    if (!files_.holdWhole(outputFileNumber, b.output.view(), b.afterLastLineEnd)) {
      written_ = 0;
      try {
        writeByPieces(b);
      } catch (...) {
        if (report_) countBatch(b, written_, false, false);
        throw;
      }
    }
    if (report_) countBatch(b, converted, !failed, failed);
    if (failed) {
      clearArithmeticStatus();
      std::rethrow_exception(b.pairFailure());
    }
    if (b.chunkEnd) std::rethrow_exception(b.chunkEnd);
    if (b.dataEnded) throw InputEndedInChunk{b.dataEnd, b.hostEnded};
  }

  // The writes of the sequential run with their locations, one by one where
  // the buffer is handed over; the stretches that fit the buffer as it stands
  // are held whole.
  void writeByPieces(const DxfBatch& b) {
    const char* out = b.output.data();
    std::size_t pair = 0;
    for (std::size_t k = 0; k < b.stretches.size(); ++k) {
      const Stretch& s = b.stretches[k];
      switch (s.kind) {
        case Stretch::Kind::plain:
          writePlain(std::string_view(out, s.length), s.phase);
          out += s.length;
          break;
        case Stretch::Kind::piece: {
          const std::size_t end = s.continues ? 0 : s.endLength();
          const std::size_t length = s.length + end;
          if (!hold(out, length, end == 0 ? std::string_view::npos : length))
            writePiece(files_, std::string_view(out, s.length), s.continues, textWriteAt(s.phase),
                       lineEndAt(s.phase), s.end());
          out += length;
          break;
        }
        case Stretch::Kind::cutLineEnd:
          if (!hold(out, crLf.size(), crLf.size())) writeCutLineEnd(files_, lineEndAt(s.phase));
          out += crLf.size();
          break;
        case Stretch::Kind::pair: {
          const std::string_view code(out, s.code);
          const LineEnd codeEnd = s.end(Stretch::codeLine);
          if (k == b.failedStretch) {
            writePairCode(files_, code, codeEnd);
            writeFailedPair(b, s, out + s.codeText());
            return;
          }
          if (s.parts != Stretch::wholePair) {
            writePairCode(files_, code, codeEnd);
            return;
          }
          const std::size_t eastLength = b.numberLengths[2 * pair];
          const std::size_t northLength = b.numberLengths[2 * pair + 1];
          ++pair;
          const std::size_t northEnd = s.endLength(Stretch::northingLine);
          const std::size_t length = s.codeText() + eastLength + s.endLength(Stretch::eastingLine) +
                                     s.length + s.endLength(Stretch::middleLine) + northLength +
                                     northEnd;
          if (hold(out, length, northEnd != 0 ? length : length - northLength)) {
            out += length;
            written_ = pair;
            break;
          }
          writePairCode(files_, code, codeEnd);
          out += s.codeText();
          files_.writeText(outputFileNumber, std::string_view(out, eastLength), loc::eastingWrite);
          out += eastLength;
          files_.writeLineEnd(outputFileNumber, loc::eastingLineEnd, s.end(Stretch::eastingLine));
          out += s.endLength(Stretch::eastingLine);
          files_.writeText(outputFileNumber, std::string_view(out, s.length), loc::middleWrite);
          out += s.length;
          files_.writeLineEnd(outputFileNumber, loc::middleLineEnd, s.end(Stretch::middleLine));
          out += s.endLength(Stretch::middleLine);
          files_.writeText(outputFileNumber, std::string_view(out, northLength),
                           loc::northingWrite);
          out += northLength;
          files_.writeLineEnd(outputFileNumber, loc::northingLineEnd, s.end(Stretch::northingLine));
          out += northEnd;
          written_ = pair;
          break;
        }
      }
    }
  }

  bool hold(const char* text, std::size_t length, std::size_t afterLastLineEnd) {
    return files_.holdWhole(outputFileNumber, std::string_view(text, length), afterLastLineEnd);
  }

  // Plain lines: the ones that fit held whole, the one that hands the buffer
  // over by its own writes.
  void writePlain(std::string_view lines, Phase phase) {
    while (!lines.empty()) {
      if (hold(lines.data(), lines.size(), lines.size())) return;
      const std::size_t room = files_.heldRoom(outputFileNumber);
      const std::size_t fit =
          room >= crLf.size() ? lines.substr(0, room).rfind(crLf) : std::string_view::npos;
      if (fit != std::string_view::npos) {
        const std::size_t length = fit + crLf.size();
        hold(lines.data(), length, length);
        lines.remove_prefix(length);
      }
      const std::size_t cr = lines.find('\r');
      writePiece(files_, lines.substr(0, cr), false, textWriteAt(phase), lineEndAt(phase));
      lines.remove_prefix(cr + crLf.size());
    }
  }

  // The writes of the failed pair before its failure, `out` at its easting.
  void writeFailedPair(const DxfBatch& b, const Stretch& s, const char* out) {
    if (b.failedAfter == FailedAfter::code) return;
    const std::size_t middleLength = s.length;
    const char* const end = b.output.data() + b.output.size();
    // A number's text holds no CR and no LF.
    const std::size_t eastLength = std::min<std::size_t>(
        std::string_view(out, static_cast<std::size_t>(end - out)).find_first_of(crLf),
        static_cast<std::size_t>(end - out));
    // The flags the projection left are pending while the easting is written,
    // as in the sequential run.
    if (b.failedPending != 0) std::feraiseexcept(b.failedPending);
    files_.writeText(outputFileNumber, std::string_view(out, eastLength), loc::eastingWrite);
    if (b.failedAfter == FailedAfter::easting) return;
    out += eastLength;
    files_.writeLineEnd(outputFileNumber, loc::eastingLineEnd, s.end(Stretch::eastingLine));
    out += s.endLength(Stretch::eastingLine);
    files_.writeText(outputFileNumber, std::string_view(out, middleLength), loc::middleWrite);
    out += middleLength;
    files_.writeLineEnd(outputFileNumber, loc::middleLineEnd, s.end(Stretch::middleLine));
    out += s.endLength(Stretch::middleLine);
    if (b.failedAfter == FailedAfter::middle) return;
    files_.writeText(outputFileNumber, std::string_view(out, end - out), loc::northingWrite);
  }

  FileTable& files_;
  StreamModes modes_;
  std::size_t written_ = 0;          // pairs of the batch written by pieces so far
  std::uint64_t noChunkBefore_ = 0;  // the input's bytes read before chunks are looked for again
  bool perChunk_ = false;            // the clock may be shown once per chunk
  std::vector<char> probe_;          // the block read at a chunk's planned end
  const FileRecord* input_ = nullptr;
};

}  // namespace

void processDxfStreamParallel(FileTable& files, const BesselSetup& setup, ClockDisplay& clock,
                              ConversionPool& pool, const PipelineShape& shape,
                              ReportBuilder* report, StreamModes modes) {
  ParallelDxfStream stream(files, setup, pool, shape, report, modes);
  stream.convert(clock);
}

}  // namespace gk
