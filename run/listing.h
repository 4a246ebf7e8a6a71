// The run listing (unit 3): its first line, written at set-up, and the block
// that restates the inputs after the last weather record.
#pragma once

#include "model/balance.h"
#include "model/run_parameters.h"
#include "run/run_files.h"
#include "text/records.h"

namespace topmoist::run {

void write_listing_first_line(text::RecordSink& listing, const FileName& listing_name);
// A run in FAO-56's balance says so in one line more, which the program's
// own runs never hold.
void write_listing_inputs(text::RecordSink& listing, const model::RunParameters& p,
                          model::Balance balance = model::Balance::program);

}  // namespace topmoist::run
