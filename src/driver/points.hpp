#pragma once
// Point lists for gkdxf-batch: lines of "easting northing", separated by
// blanks, tabs or commas, each field read with the tool's number rules; each
// pair is converted as a drawing's pair would be (one decoder for the whole
// list, an easting of 0 passes through) and written as the tool's number text,
// easting then northing, one pair a line ending in LF. Lines without any field
// are skipped; a missing northing reads as 0, as an empty field does.

#include <cstdint>
#include <optional>

#include "driver/parallel_pool.hpp"
#include "geodesy/geodesy.hpp"
#include "numeric/runtime_error.hpp"

namespace gk {

struct PointsOutcome {
  std::optional<RuntimeError> failure;
  std::uint64_t lineNumber = 0;  // the line of the failure (1-based), or the lines read
};

// Reads from the descriptor `in` to its end and writes to `out`. Everything
// converted before a failure is written. With a pool in the plan the list goes
// in batches, converted on the plan's threads (on one, by the reading thread
// alone), their pairs projected two at a time; without one, line by line. The
// output and the outcome are the same.
PointsOutcome convertPointList(int in, int out, const BesselSetup& setup,
                               const ParallelPlan& plan = {});

}  // namespace gk
