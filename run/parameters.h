// The parameter file (unit 1) and the built-in soil table.
#pragma once

#include <string_view>

#include "run/run_parameters.h"

namespace run {

struct SoilRow {
  std::string_view name;  // a 13-character blank-padded field
  double FC;
  double WP;
};

// Rows for soil types 1 to 9; nothing for any other type.
const SoilRow* soil_table_row(int soil_type);

// For soil types 1 to 9: FC and WP from the table, and OI = FC (a built-in
// soil starts at field capacity). Any other type leaves `p` as it is and
// gives false.
bool take_soil_from_table(RunParameters& p);

// TAW and the initial depletion from FC, WP, OI and Zr, once per run.
void derive_TAW_and_initial_Dr(RunParameters& p);

// Reads unit 1 from its start: the soil type (and for -1 the three water
// contents), then Zr, pfrac and H, then iFM, and derives TAW and the initial
// depletion. An invalid soil type or a file that ends too early writes its
// console message and ends the run with status 1.
RunParameters read_run_parameters();

}  // namespace run
