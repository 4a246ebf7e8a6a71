// The run from start to end: set-up, parameters, the daily loop over the
// weather file, the listing and the finish lines. A run is a value: it works
// on the Units it is given, and so on their operating system alone, and says
// how it ended as data; runs on several threads, each with Units of its own,
// never meet.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "model/balance.h"
#include "model/run_parameters.h"
#include "run/observer.h"
#include "run/parameters.h"
#include "run/weather.h"
#include "units/run_ending.h"
#include "units/units.h"

namespace topmoist::run {

struct RunOutcome {
  // The ways a run ends, each with its exit status: it finishes (0), raises a
  // report (the report's number), stops with the parameter file's message (1)
  // or with the usage text (2).
  enum class Ending { finish, report, message, usage };
  Ending ending = Ending::finish;
  int exit_status = 0;
  units::RaisedReport report;  // the report that ended the run; number 0 for the others
  model::ParameterStop stop =
      model::ParameterStop::none;  // the parameter file's error that stopped it
  // The weather record (1 for the first line) being read or written when a
  // report ended the run in the daily loop; 0 otherwise.
  std::size_t weather_record = 0;
  std::size_t daily_records = 0;  // records written to the daily output file
  // The four files by RunFiles slot, once the run has named them: the name
  // texts as the run opens them (leading blanks and trailing blanks or NULs
  // off) and the absolute paths they are opened by (a name too long for its
  // slot: the path of the whole name, which the run refuses).
  bool files_named = false;
  std::array<std::string, 4> names;
  std::array<std::string, 4> paths;
};

// `arguments` are the command-line arguments after the program's name. Starts
// `units` (fresh, one run each), runs to whichever end the run meets, writes
// its report if any and closes every connection. The caller ends the process
// with the outcome's exit status, if it is the program. The program always
// runs its own balance; the study engine may choose FAO-56's, which the
// listing then names. An `observer` is told what the run opens, reads and
// computes as it goes.
RunOutcome run_topmoist(std::span<const std::string_view> arguments, units::Units& units,
                        model::Balance balance = model::Balance::program,
                        RunObserver* observer = nullptr);

}  // namespace topmoist::run
