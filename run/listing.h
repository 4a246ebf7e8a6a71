// The run listing (unit 3): its first line, written at set-up, and the block
// that restates the inputs after the last weather record.
#pragma once

#include "model/run_parameters.h"
#include "run/run_files.h"
#include "text/records.h"

namespace run {

void write_listing_first_line(textio::RecordSink& listing, const FileName& listing_name);
void write_listing_inputs(textio::RecordSink& listing, const RunParameters& p);

}  // namespace run
