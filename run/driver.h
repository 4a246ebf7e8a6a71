// The run from start to end: set-up, parameters, the daily loop over the
// weather file, the listing and the finish lines.
#pragma once

#include <span>
#include <string_view>

#include "run/run_parameters.h"

namespace run {

// The values of one weather record. They live for the whole run: a value that
// a record leaves out (a null value or a slash) keeps the previous record's.
struct WeatherValues {
  double P = 0;
  double ET0 = 0;
  double third = 0;
  double wind = 0;
  double fifth = 0;
  double RHmin = 0;
  double Tmax = 0;
  double Tmin = 0;
};

// Minimum relative humidity from the day's temperatures, capped at 100 %.
double estimate_RHmin(double Tmax, double Tmin);

// `arguments` are the command-line arguments after the program's name. Runs to
// whichever end the run meets, writes its report if any, closes every
// connection and returns the exit status; the caller ends the process.
int run_topmoist(std::span<const std::string_view> arguments);

}  // namespace run
