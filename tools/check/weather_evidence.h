// The weather file judged as a whole from the values the run read: which
// option its lines are of, which unit a column is in, whether each record is
// one day. Each value alone may be plausible; the series says what it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/check/evidence.h"

namespace topmoist::check {

// One record as the run took it.
struct SeenRecord {
  std::size_t line = 0;              // from 1
  std::string text;                  // the line as the line rule cut it, its start at least
  std::string label;                 // columns 1-7
  std::vector<double> numbers;       // every number of the data part, in order, as read
  std::vector<std::size_t> columns;  // where each number starts, from 1; empty when unsure
  bool read = true;                  // the run read the option's values from it
};

struct SeenWeather {
  int iFM = 0;  // as the parameter file gives it
  std::vector<SeenRecord> records;
};

struct WeatherEvidence {
  std::vector<Finding> findings;
  // A column stands before the date or the lines are indented: every value
  // is in another's place, and what a column's values say of its unit is void.
  bool columns_out_of_place = false;
};

WeatherEvidence weigh_weather(const SeenWeather& weather);

}  // namespace topmoist::check
