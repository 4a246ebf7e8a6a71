// The values of a weather record as the balance takes them, and which of
// them each weather option reads.
#pragma once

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

// Options 1 and 3 read RHmin; the others read Tmax and Tmin and estimate it.
bool reads_RHmin(int option);
// Options 2 and 3 read a crop coefficient with every record.
bool reads_Kcmid(int option);

// Minimum relative humidity from the day's temperatures, capped at 100 %.
double estimate_RHmin(double Tmax, double Tmin);

}  // namespace run
