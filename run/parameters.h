// The parameter file (unit 1), read as the run reads it.
#pragma once

#include <string_view>
#include <variant>

#include "model/run_parameters.h"
#include "model/soil_table.h"
#include "text/read_outcome.h"
#include "text/records.h"

namespace topmoist::run {

// The parameter file's lines. After the soil type -1 the reader steps back to
// the start of the line in which its last read ended and reads again from there.
class ParameterLines : public text::LineSource {
 public:
  virtual void step_back() = 0;
};

// How the parameter file stops a run with its message: one of the file's own
// two errors, with the values it gave until then.
struct ParameterStopped {
  model::ParameterStop stop = model::ParameterStop::none;
  model::RunParameters values;
};

// A read of the parameter file fails with an unreadable value (the run's
// report) or with one of the file's own errors.
struct ParameterFault {
  std::variant<text::ReadFault, ParameterStopped> cause;

  const text::ReadFault* unreadable() const { return std::get_if<text::ReadFault>(&cause); }
  const ParameterStopped* stopped() const { return std::get_if<ParameterStopped>(&cause); }
};

// Reads the soil type (and for -1 the three water contents), then Zr, pfrac
// and H, then iFM, and derives TAW and the initial depletion. `start` holds
// the values a target keeps when the file leaves it unset (by a null value or
// a slash).
text::ReadOutcome<model::RunParameters, ParameterFault> read_run_parameters(
    ParameterLines& lines, const model::RunParameters& start = {});

}  // namespace topmoist::run
