#include "driver/parallel_stream.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gk {

namespace {

// One piece of the output, as the reading side handed it on. Its text follows
// the text of the pieces before it in the batch, and a pair piece stands for
// the batch's next pair.
struct DxfPiece {
  enum class Kind : std::uint8_t { copy, cutLineEnd, pairCode, pair };
  Kind kind;
  bool continues;
  Location textAt;
  Location endAt;
  std::size_t length;
};

class DxfBatch final : public WorkBatch {
 public:
  explicit DxfBatch(const PipelineShape& shape)
      : maxPieces_(shape.batchPieces), maxText_(shape.batchText) {
    pieces.reserve(maxPieces_);
    text.reserve(maxText_ + 256);
  }

  std::vector<DxfPiece> pieces;
  std::string text;

  void add(DxfPiece::Kind kind, std::string_view t, bool continues, Location textAt,
           Location endAt) {
    text.append(t);
    pieces.push_back(DxfPiece{kind, continues, textAt, endAt, t.size()});
  }

  void clear() override {
    WorkBatch::clear();
    pieces.clear();
    text.clear();
  }
  bool full() const { return pieces.size() >= maxPieces_ || text.size() >= maxText_; }

 private:
  std::size_t maxPieces_;
  std::size_t maxText_;
};

class ParallelDxfStream final : public StreamSink, public OrderedConversion {
 public:
  ParallelDxfStream(FileTable& files, const BesselSetup& setup, ConversionPool& pool,
                    const PipelineShape& shape)
      : OrderedConversion(pool, setup, shape), files_(files) {}

  void convert(ClockDisplay& clock) {
    run([&] {
      readCopyPhase(files_, clock, *this);
      readCoordinatePhase(files_, clock, *this);
    });
  }

  // The reading side's pieces, queued.
  void copyPiece(std::string_view text, bool continues, Location textAt, Location endAt) override {
    queue(DxfPiece::Kind::copy, text, continues, textAt, endAt);
  }
  void closeLine(Location endAt) override {
    queue(DxfPiece::Kind::cutLineEnd, {}, false, 0, endAt);
  }
  void pairCode(std::string_view code) override {
    queue(DxfPiece::Kind::pairCode, code, false, 0, 0);
  }
  void pair(GridPoint read, std::string_view middle) override {
    addPair(read);
    queue(DxfPiece::Kind::pair, middle, false, 0, 0);
  }

 private:
  void queue(DxfPiece::Kind kind, std::string_view text, bool continues, Location textAt,
             Location endAt) {
    DxfBatch& b = static_cast<DxfBatch&>(batch());
    b.add(kind, text, continues, textAt, endAt);
    if (b.full()) handOn();
  }

  std::unique_ptr<WorkBatch> makeBatch() override { return std::make_unique<DxfBatch>(shape()); }

  // The writing side, in the order of the input.
  void writeBatch(WorkBatch& work) override {
    const DxfBatch& b = static_cast<const DxfBatch&>(work);
    const std::string_view text = b.text;
    std::size_t at = 0;
    std::size_t pair = 0;
    for (const DxfPiece& p : b.pieces) {
      const std::string_view t = text.substr(at, p.length);
      at += p.length;
      switch (p.kind) {
        case DxfPiece::Kind::copy:
          writePiece(files_, t, p.continues, p.textAt, p.endAt);
          break;
        case DxfPiece::Kind::cutLineEnd:
          writeCutLineEnd(files_, p.endAt);
          break;
        case DxfPiece::Kind::pairCode:
          writePairCode(files_, t);
          break;
        case DxfPiece::Kind::pair:
          writePair(files_, b.converted(pair++), t);
          break;
      }
    }
  }

  FileTable& files_;
};

}  // namespace

void processDxfStreamParallel(FileTable& files, const BesselSetup& setup, ClockDisplay& clock,
                              ConversionPool& pool, const PipelineShape& shape) {
  ParallelDxfStream stream(files, setup, pool, shape);
  stream.convert(clock);
}

}  // namespace gk
