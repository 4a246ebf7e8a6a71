// The built-in soil table and what the run derives from a field's soil once.
#pragma once

#include <string_view>

#include "model/run_parameters.h"

namespace topmoist::model {

struct SoilRow {
  std::string_view name;  // a 13-character blank-padded field
  double FC;
  double WP;
};

// Rows for soil types 1 to 9; nothing for any other type.
const SoilRow* soil_table_row(int soil_type);

// FC and WP of `p.soil_type`'s row, and OI at field capacity, where a soil of
// the table starts. False for a type without a row.
bool take_soil_row(RunParameters& p);

// TAW and the initial depletion, from FC, WP, OI and Zr.
void derive_available_water(RunParameters& p);

}  // namespace topmoist::model
