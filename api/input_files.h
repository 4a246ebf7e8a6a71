// A run's input files read as the run reads them, for programs that want
// exactly the run's values without running it. Each call reads on units of
// its own on the system its caller gives (but for the staging of weather
// records, see Staging), so any number of threads may call at once on
// systems of their own; a relative path is taken from the system's working
// directory at the time of the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/simulate.h"
#include "run/driver.h"
#include "system/platform.h"

namespace topmoist::api {

// What a read of a run's input file came to: its value, or the outcome of the
// run that stopped there: a report (its number the run's exit status, and the
// weather record being read: 1 for the first line, 0 when the file could not
// be opened or for the parameter file) or the parameter file's message.
template <class T>
using FileRead = std::variant<T, run::RunOutcome>;

// What the run writes about that ending: the report's lines without the
// stack-trace block, which would show this process's frames rather than a
// run's (the operating system's text line, if any, and the report line); for
// the parameter file's own errors the console line the run would write to
// standard output. `system` gives the system's texts.
std::string ending_text(const run::RunOutcome& ending, const system::Environment& system);

// A parameter file as the run reads it (on Unit::parameters): soil type, Zr, pfrac, H and
// the weather option. Its invalid soil type or early end is the run's message
// ending, with status 1.
FileRead<Field> read_parameter_file(system::OperatingSystem& system, std::string_view path);

// The most weather records a run reads; its daily output file holds one
// record for each.
extern const int weather_record_limit;

// The weather records as the run decodes them, in file order, at most the
// run's weather_record_limit. The series an option does not read stay empty: RHmin for
// options 2 and 4 (the run estimates it from Tmax and Tmin), Tmax and Tmin
// for 1 and 3, Kcmid for 1 and 4.
struct WeatherTable {
  std::vector<std::string> labels;  // columns 1-7 of each line, 7 characters
  std::vector<double> P, ET0, third, wind, fifth, RHmin, Tmax, Tmin, Kcmid;
};

// Where each record's data part is staged for reading. The run stages it in a
// scratch file of the system's; in memory the same units read it back, at a
// small part of the cost, so the values and reports are the run's all the
// same (the file a report names, in the scratch directory, is never made).
// Only no scratch directory is needed, so none can be missing or full.
enum class Staging { in_memory, scratch_files };

// Reads through Unit::weather for the file and a scratch unit on Unit::staging for each
// record's data part, as the run does. What the run could not read is the
// run's report ending. The file is read in the unit's bounded pieces, however
// long its lines, and no further than the run's last record.
FileRead<WeatherTable> read_weather_file(system::OperatingSystem& system, std::string_view path,
                                         std::int32_t option, Staging staging = Staging::in_memory);

}  // namespace topmoist::api
