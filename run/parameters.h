// The parameter file (unit 1) and the built-in soil table.
#pragma once

#include <string_view>

#include "run/run_parameters.h"
#include "textio/records.h"

namespace run {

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

// The parameter file's lines. After the soil type -1 the reader steps back to
// the start of the line in which its last read ended and reads again from there.
class ParameterLines : public textio::LineSource {
 public:
  virtual void step_back() = 0;
};

inline constexpr std::string_view wrong_soil_type_message =
    "ERROR: wrong soil type selection (-1,9)";
inline constexpr std::string_view read_error_message =
    "Error reading input file, please check inputs";

struct ParameterRead {
  RunParameters values;
  // Empty when the file was read; otherwise the console message with which
  // the run stops: an invalid soil type, or a file that ends too early.
  std::string_view stop_message;
};

// Reads the soil type (and for -1 the three water contents), then Zr, pfrac
// and H, then iFM, and derives TAW and the initial depletion. `start` holds
// the values a target keeps when the file leaves it unset (by a null value or
// a slash); an unreadable value ends the run through `lines`.
ParameterRead read_run_parameters(ParameterLines& lines, const RunParameters& start = {});

// TAW and the initial depletion, from FC, WP, OI and Zr.
void derive_available_water(RunParameters& p);

}  // namespace run
