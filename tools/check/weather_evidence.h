// The weather file judged as a whole from the values the run read: which
// option its lines are of, which unit a column is in, whether each record is
// one day. Each value alone may be plausible; the series says what it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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
  // Where a fix of iFM goes: the parameter file's name and the line of iFM
  // in it, 0 when it gives none.
  std::string parameter_file;
  std::size_t iFM_line = 0;
  std::vector<SeenRecord> records;
};

struct WeatherEvidence {
  std::vector<Finding> findings;
  // A column stands before the date or the lines are indented: every value
  // is in another's place, and what a column's values say of its unit is void.
  bool columns_out_of_place = false;
};

WeatherEvidence weigh_weather(const SeenWeather& weather);

// A comma that is a thousands separator ("1,250" where option `iFM` reads a
// wind): the number with the comma taken out fits its column, the number read
// as a decimal does not. `columns` are where the values of the line start.
std::optional<Finding> thousands_separator(std::size_t line, std::string_view text,
                                           const std::vector<std::size_t>& columns, int iFM);

// An empty cell between tabs: a tab is a blank to the run, so the cell is no
// value and every later value moves one column to the left.
std::optional<Finding> empty_cell(std::size_t line, std::string_view text, int iFM);

}  // namespace topmoist::check
