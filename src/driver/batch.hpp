#pragma once
// The conversions of gkdxf-batch: one drawing from a named input to a named
// output through the same file table and stream as the interactive tool, with
// large blocks and an output buffer that is flushed on every way out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/dxf_stream.hpp"
#include "driver/parallel_pool.hpp"
#include "textio/devices.hpp"
#include "textio/host_files.hpp"

namespace gk {

struct BatchBuffers {
  std::size_t inputBlockSize = std::size_t{1} << 20;
  std::size_t outputBufferSize = std::size_t{1} << 20;
};

struct ConversionOutcome {
  std::optional<RuntimeError> failure;  // empty when the drawing converted
  bool ok() const { return !failure.has_value(); }
};

// Told now and then how far the input has been read.
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  virtual void inputRead(std::uint64_t bytesConsumed, std::uint64_t size) = 0;
};

// Converts one drawing, by the sequential stream or, with a pool in the plan,
// by the parallel one (the same output and failure). "-" names standard input
// or output. An input whose length changed while it was read fails with 72
// after the stream, whatever it wrote. Failures of the
// conversion come back in the outcome; the output keeps exactly what the
// interactive tool would have written up to the failure. Exceptions that are not RuntimeErrors (an
// interrupt raised by the clock) pass through after all files are closed.
// With `report`, what the conversion did is filled in (dxf_report.hpp), also
// when it fails; the output is the same. `modes`: --lf and --entities
// (dxf_stream.hpp).
struct DrawingReport;
ConversionOutcome convertDrawing(HostFiles& host, DeviceSet devices, const BesselSetup& setup,
                                 std::string_view inputName, std::string_view outputName,
                                 ClockDisplay& clock, BatchBuffers buffers = {},
                                 ReadProgress* progress = nullptr, const ParallelPlan& plan = {},
                                 DrawingReport* report = nullptr, StreamModes modes = {});

// An English description of a failure for the batch tool's messages, e.g.
// "error 62 (input ended before \"ENTITIES\") at pgm-ctr: 900", "error 75 (the
// output is the input drawing) at pgm-ctr: 820".
std::string describeFailure(const RuntimeError& failure);

// Whether a drawing that ended before "ENTITIES" (62 at the copy phase's read)
// has its lines ended by LF alone, for the hint on its failure line when no
// report follows the lines: a second look at the named file, up to its first
// Ctrl-Z, that finds more lone LFs (not after a CR) than the CR rules can have
// made lines of the same bytes (one per CR, one per 255 bytes, one at the end).
// False for a failure of any other kind and for a file that cannot be read again.
bool endedBeforeEntitiesWithLfAlone(HostFiles& host, std::string_view inputName,
                                    const RuntimeError& failure);

}  // namespace gk
