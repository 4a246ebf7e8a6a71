// The values of the parameter file and what the run derives from them once,
// and the parameter file's own two errors.
#pragma once

#include <cstdint>
#include <string_view>

namespace topmoist::model {

struct RunParameters {
  std::int32_t soil_type = 0;  // -1: contents from the file; 1..9: a row of the soil table
  double OI = 0;               // top soil initial water content, m3/m3
  double FC = 0;               // field capacity, m3/m3
  double WP = 0;               // wilting point, m3/m3
  double Zr = 0;               // maximum root zone depth, m
  double pfrac = 0;            // fraction of easily extractable water
  double H = 0;                // vegetation height, m
  std::int32_t option = 0;     // weather-file option; anything but 1, 2, 3 acts as 4
  double Kcmid = 1.0;          // mid-season crop coefficient; options 2 and 3 read it daily
  double TAW = 0;              // total available water, mm
  double initial_Dr = 0;       // root-zone depletion before the first day, mm
};

// The two errors of the parameter file itself, with which the run stops after
// its console message rather than a report.
enum class ParameterStop {
  none,
  wrong_soil_type,  // neither -1 nor a type of the soil table
  read_error,       // the file ends before the water contents or Zr, pfrac and H
};

// The console message of a stop; empty for none.
constexpr std::string_view stop_message(ParameterStop stop) {
  switch (stop) {
    case ParameterStop::wrong_soil_type: return "ERROR: wrong soil type selection (-1,9)";
    case ParameterStop::read_error: return "Error reading input file, please check inputs";
    case ParameterStop::none: break;
  }
  return {};
}

}  // namespace topmoist::model
