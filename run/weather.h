// The weather file and the daily output file: how a weather line is taken
// apart, how its data part is staged and read, and the daily record it gives.
// The run and the checker both go through these, so they read a line alike.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/run_parameters.h"
#include "model/weather_values.h"
#include "text/read_outcome.h"
#include "text/records.h"

namespace run {

// Columns 1-7 and 8-107 of a weather line.
struct WeatherLine {
  std::array<char, 7> label;
  std::array<char, 100> data_part;
  std::string_view label_text() const { return {label.data(), label.size()}; }
};

inline constexpr int weather_record_limit = 10000;

// Takes the next line of the weather file apart; false at its end.
bool read_weather_line(textio::LineSource& weather, WeatherLine& line);

// The record in which the data part is staged for reading: a blank, then all
// 100 characters.
std::array<char, 101> staged_data_part(const std::array<char, 100>& data_part);

// Reads the values of weather option `option` from the staged record; options 2 and 3 also
// read `Kcmid`. Values read before a fault stay stored.
textio::ReadOutcome<textio::ReadEnd> read_weather_values(textio::LineSource& staged, int option,
                                                         WeatherValues& w, double& Kcmid);

struct DayStep;

// The daily output record's text, without its line end.
std::string format_daily_record(std::string_view label, int option, const WeatherValues& w,
                                const DayStep& day);

}  // namespace run
