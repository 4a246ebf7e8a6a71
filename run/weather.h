// The weather file and the daily output file: how a weather line is taken
// apart, how its data part is staged and read, and the daily record it gives.
// The run and the checker both go through these, so they read a line alike.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_parameters.h"
#include "model/weather_values.h"
#include "text/read_outcome.h"
#include "text/records.h"

namespace topmoist::model {
struct DayStep;
}  // namespace topmoist::model

namespace topmoist::run {

class RunObserver;

// A weather line's date label is columns 1-7 and its data part columns 8-107;
// the run reads nothing past column 107. The daily output record starts with
// the same label.
inline constexpr std::size_t label_columns = 7;
inline constexpr std::size_t last_data_column = 107;
using DataPart = std::array<char, last_data_column - label_columns>;

struct WeatherLine {
  std::array<char, label_columns> label;
  DataPart data_part;
  std::string_view label_text() const { return {label.data(), label.size()}; }
};

inline constexpr int weather_record_limit = 10000;

// Takes the next line of the weather file apart; false at its end.
bool read_weather_line(text::LineSource& weather, WeatherLine& line);

// The record in which the data part is staged for reading: a blank, then all
// 100 characters.
using StagedRecord = std::array<char, DataPart{}.size() + 1>;
StagedRecord staged_data_part(const DataPart& data_part);

// Where the run keeps the value `value` of a record it reads: in `w`, or
// `Kcmid` for the crop coefficient.
double* weather_value(model::WeatherValue value, model::WeatherValues& w, double& Kcmid);

// Reads the values of weather option `option` from the staged record; options 2 and 3 also
// read `Kcmid`. Values read before a fault stay stored. An `observer` is told
// of each value read.
text::ReadOutcome<text::ReadEnd> read_weather_values(text::LineSource& staged, int option,
                                                     model::WeatherValues& w, double& Kcmid,
                                                     RunObserver* observer = nullptr);

// The names of the daily output record's fields after the label, in their
// order: the values read but Kcmid, then theta and ETa.
std::vector<std::string_view> daily_record_fields(int option);

// The daily output record's text, without its line end.
std::string format_daily_record(std::string_view label, int option, const model::WeatherValues& w,
                                const model::DayStep& day);

}  // namespace topmoist::run
