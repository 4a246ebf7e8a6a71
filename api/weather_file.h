// A weather file read as the run reads it, for programs that want exactly the
// run's values without running it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace api {

// The records as the run decodes them, in file order, at most the run's
// 10000. The series an option does not read stay empty: RHmin for options 2
// and 4 (the run estimates it from Tmax and Tmin), Tmax and Tmin for 1 and 3,
// Kcmid for 1 and 4.
struct WeatherTable {
  std::vector<std::string> labels;  // columns 1-7 of each line, 7 characters
  std::vector<double> P, ET0, third, wind, fifth, RHmin, Tmax, Tmin, Kcmid;
};

// Reads the file through the run's own units: unit 2 for the file and a
// scratch file on unit 25 for each record's data part. A file or a record
// the run could not read ends it as the run would end. The units are the
// process's one table, so one call at a time.
WeatherTable read_weather_file(std::string_view path, std::int32_t option);

}  // namespace api
