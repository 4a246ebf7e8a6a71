/*
 * Tells which values an option's records carry, and estimates the humidity from temperatures.
 */
#include "model/weather_values.h"

#include <cmath>

namespace run {

bool reads_RHmin(int option) { return option == 1 || option == 3; }

bool reads_Kcmid(int option) { return option == 2 || option == 3; }

double estimate_RHmin(double Tmax, double Tmin) {
  const double a = std::exp((17.625 * Tmin) / (Tmin + 243.04));
  const double b = std::exp((17.625 * Tmax) / (Tmax + 243.04));
  // The constants differ by a factor of 100, so this is 100 * a / b, in percent.
  double RHmin = (a * 61.121) / (b * 0.61121);
  if (100.0 < RHmin) RHmin = 100.0;
  return RHmin;
}

}  // namespace run
