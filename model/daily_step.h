// One day of the run as the program, the checker and the library all take it:
// RHmin estimated where the weather option does not read it, the day's
// balance on the depletion carried from the day before, and theta and ETa in
// the units of the daily output file.
#pragma once

#include "model/balance.h"
#include "model/run_parameters.h"
#include "model/weather_values.h"

namespace topmoist::model {

struct DayStep {
  double RHmin = 0;    // as the balance took it: read, or estimated from Tmax and Tmin
  DayBalance balance;  // in mm; its Dr is the depletion carried to the next day
  double theta = 0;    // soil water content, m3/m3
  double ETa_cm = 0;   // actual evapotranspiration, cm, as the daily output shows it
};

// Balances the day of `w` for the parameters of `p` (their option says
// whether RHmin is read) with the crop coefficient `Kcmid` in `balance`, and
// carries `Dr` from the day before to the end of this day. The first day's
// `Dr` is start_depletion(balance, p).
DayStep step_day(const RunParameters& p, const WeatherValues& w, double Kcmid, double& Dr,
                 Balance balance = Balance::program);

}  // namespace topmoist::model
