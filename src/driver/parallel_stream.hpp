#pragma once
// The DXF stream of gkdxf-batch on many threads: the same reading side and the
// same writing side as the sequential stream (dxf_stream.hpp), with the pieces
// queued between them in batches and the pairs converted on a ConversionPool
// (parallel_pool.hpp). The thread that calls this makes every read and every
// write of the FileTable, in the sequential order; the output, the failure and
// its location are those of processDxfStream for every input.

#include "driver/dxf_stream.hpp"
#include "driver/parallel_pool.hpp"

namespace gk {

// Converts the whole drawing, as processDxfStream does.
// With a report, as processDxfStream: the pairs are counted as each batch is
// written.
void processDxfStreamParallel(FileTable& files, const BesselSetup& setup, ClockDisplay& clock,
                              ConversionPool& pool, const PipelineShape& shape,
                              ReportBuilder* report = nullptr, StreamModes modes = {});

}  // namespace gk
