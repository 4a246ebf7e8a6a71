// The parameter file (unit 1) and the built-in soil table.
#pragma once

#include <string_view>

#include "run/run_parameters.h"
#include "textio/read_outcome.h"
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

// The two errors of the parameter file itself, with which the run stops after
// its console message rather than a report.
enum class ParameterStop {
  none,
  wrong_soil_type,  // neither -1 nor a type of the soil table
  read_error,       // the file ends before the water contents or Zr, pfrac and H
};

// The console message of a stop; empty for none.
std::string_view stop_message(ParameterStop stop);

struct ParameterRead {
  RunParameters values;
  ParameterStop stop = ParameterStop::none;
};

// Reads the soil type (and for -1 the three water contents), then Zr, pfrac
// and H, then iFM, and derives TAW and the initial depletion. `start` holds
// the values a target keeps when the file leaves it unset (by a null value or
// a slash); an unreadable value is the read's fault.
textio::ReadOutcome<ParameterRead> read_run_parameters(ParameterLines& lines,
                                                       const RunParameters& start = {});

// TAW and the initial depletion, from FC, WP, OI and Zr.
void derive_available_water(RunParameters& p);

}  // namespace run
