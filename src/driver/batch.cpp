/*
 * Runs one drawing conversion from opening the files to closing them, and explains failures
 * afterwards. convertDrawing wraps the caller's clock to report progress, picks the parallel or
 * the plain stream, and turns a RuntimeError into its outcome. The other two functions work on
 * such a failure: one rereads the input to see whether bare line feeds explain it, the other puts
 * it into words.
 */
#include "driver/batch.hpp"

#include <algorithm>
#include <vector>

#include "driver/dxf_report.hpp"
#include "driver/locations.hpp"
#include "driver/parallel_stream.hpp"
#include "numeric/extended.hpp"
#include "textio/error_state.hpp"
#include "textio/file_table.hpp"

namespace gk {

namespace {

// The caller's clock, with a look at the input every few thousand lines.
class ProgressClock final : public ClockDisplay {
 public:
  ProgressClock(ClockDisplay& inner, const FileTable& files, ReadProgress* progress)
      : inner_(inner),
        files_(files),
        progress_(progress),
        every_(std::clamp(inner.linesPerShow(), 1u, linesPerReport)) {}
  void showClock() override {
    inner_.showClock();
    // Each call stands for every_ lines. With every_ at 1000, the 17th call reaches 17000, passes
    // 16384 and reports; the excess is dropped.
    lines_ += every_;
    if (progress_ && lines_ >= linesPerReport) {
      lines_ = 0;
      report();
    }
  }
  unsigned linesPerShow() const noexcept override { return every_; }
  bool showsPerChunk() const noexcept override { return inner_.showsPerChunk(); }
  void report() {
    if (!progress_) return;
    if (const FileRecord* in = files_.find(inputFileNumber))
      progress_->inputRead(in->bytesConsumed(), in->size());
  }

 private:
  static constexpr unsigned linesPerReport = 16384;
  ClockDisplay& inner_;
  const FileTable& files_;
  ReadProgress* progress_;
  unsigned every_;
  unsigned lines_ = 0;
};

}  // namespace

ConversionOutcome convertDrawing(HostFiles& host, DeviceSet devices, const BesselSetup& setup,
                                 std::string_view inputName, std::string_view outputName,
                                 ClockDisplay& clock, BatchBuffers buffers, ReadProgress* progress,
                                 const ParallelPlan& plan, DrawingReport* report,
                                 StreamModes modes) {
  std::optional<ReportBuilder> builder;
  if (report) builder.emplace(modes.entities);
  // Null when no report was asked for, which tells the stream functions not to count.
  ReportBuilder* const counting = builder ? &*builder : nullptr;
  clearArithmeticStatus();
  // "-" is standard input or output, as in other command-line tools.
  FileTable files(host, devices,
                  FileTableConfig{buffers.inputBlockSize, buffers.outputBufferSize, true});
  ProgressClock watched(clock, files, progress);
  try {
    files.openFile("I", inputFileNumber, 128, inputName, loc::inputOpen);
    files.openFile("O", outputFileNumber, 128, outputName, loc::outputOpen);
    if (plan.pool)
      processDxfStreamParallel(files, setup, watched, *plan.pool, plan.shape, counting, modes);
    else
      processDxfStream(files, setup, watched, counting, modes);
    files.checkInputUnchanged(inputFileNumber, loc::inputCheck);
    files.flush(loc::outputFlush);
    // The last periodic report may lie thousands of lines back, so the final position is given
    // here.
    watched.report();
  } catch (const RuntimeError& failure) {
    files.closeAll();
    if (report) *report = builder->finish(failure);
    return ConversionOutcome{failure};
  } catch (...) {
    // Any other exception also leaves with the files closed, but goes on to the caller and leaves
    // *report unwritten.
    files.closeAll();
    throw;
  }
  files.closeAll();
  if (report) *report = builder->finish(std::nullopt);
  return ConversionOutcome{};
}

bool endedBeforeEntitiesWithLfAlone(HostFiles& host, std::string_view inputName,
                                    const RuntimeError& failure) {
  // Only an input that ran out at this one read is worth reading again.
  if (failure.code() != code::inputPastEnd || failure.location() != loc::copyRead) return false;
  const HostOpen opened = host.openRead(std::string(inputName));
  if (!opened.status.ok()) return false;
  std::uint64_t bytes = 0, carriageReturns = 0, loneLineFeeds = 0;
  // afterCr lives outside the read loop, so a CR LF pair split between two blocks is not taken for
  // a lone LF.
  bool afterCr = false, ended = false;
  std::vector<char> block(1 << 16);
  while (!ended) {
    const HostCount got = host.read(opened.handle, block.data(), block.size());
    // A failed read ends the scan like the end of the file; the verdict then rests on the bytes
    // counted so far.
    if (!got.status.ok() || got.count == 0) break;
    for (std::size_t i = 0; i < got.count; ++i) {
      const char c = block[i];
      if (c == '\x1a') {
        ended = true;
        break;
      }
      ++bytes;
      if (c == '\r') ++carriageReturns;
      if (c == '\n' && !afterCr) ++loneLineFeeds;
      afterCr = c == '\r';
    }
  }
  host.close(opened.handle);
  // Lone line feeds must clearly outnumber the rest. With 10200 bytes, 1000 of them LF and no CR,
  // 1000 > 0 + 40 + 1 holds; a short file with a single LF gives 1 > 1 and does not.
  return loneLineFeeds > carriageReturns + bytes / 255 + 1;
}

std::string describeFailure(const RuntimeError& failure) {
  // The general meaning of the code comes first; a known cause replaces it, and for an input that
  // ran out, the place of the read replaces both.
  std::string_view meaning = errorMeaning(failure.code());
  switch (failure.cause()) {
    case Cause::outputIsInput:
      meaning = "the output is the input drawing";
      break;
    case Cause::inputChanged:
      meaning = "the drawing changed while it was read";
      break;
    case Cause::unspecified:
      break;
  }
  if (failure.code() == code::inputPastEnd) {
    switch (failure.location()) {
      case loc::copyRead:
        meaning = "input ended before \"ENTITIES\"";
        break;
      case loc::eastingRead:
      case loc::middleRead:
      case loc::northingRead:
        meaning = "input ended inside a coordinate pair";
        break;
      default:
        break;
    }
  }
  std::string text = "error " + std::to_string(failure.code()) + " (" + std::string(meaning) + ")";
  // An internal failure is described without a location.
  if (!failure.internal()) text += " at pgm-ctr: " + std::to_string(failure.location());
  return text;
}

}  // namespace gk
