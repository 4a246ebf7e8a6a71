// The parameter file (unit 1), read as the run reads it.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "model/run_parameters.h"
#include "model/soil_table.h"
#include "text/read_outcome.h"
#include "text/records.h"

namespace topmoist::run {

class RunObserver;

// The parameter file's lines. After the soil type -1 the reader steps back to
// the start of the line in which its last read ended and reads again from there.
class ParameterLines : public text::LineSource {
 public:
  virtual void step_back() = 0;
};

struct ParameterRead {
  model::RunParameters values;
  model::ParameterStop stop = model::ParameterStop::none;
};

// The names of the values of the file's three reads, in their order: the soil
// type (and for -1 the three water contents), then Zr, pfrac and H, then iFM.
// Each read starts on a new line and ignores the rest of the last line it used.
std::array<std::span<const std::string_view>, 3> parameter_reads(bool user_soil);

// Reads the soil type (and for -1 the three water contents), then Zr, pfrac
// and H, then iFM, and derives TAW and the initial depletion. `start` holds
// the values a target keeps when the file leaves it unset (by a null value or
// a slash); an unreadable value is the read's fault. An `observer` is told of
// each value read.
text::ReadOutcome<ParameterRead> read_run_parameters(ParameterLines& lines,
                                                     const model::RunParameters& start = {},
                                                     RunObserver* observer = nullptr);

}  // namespace topmoist::run
