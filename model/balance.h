// One day of the FAO (1998) root-zone water balance. Pure arithmetic.
#pragma once

#include "model/run_parameters.h"

namespace run {

struct DayInputs {
  double P = 0;      // rainfall, cm
  double ET0 = 0;    // reference evapotranspiration, cm
  double wind = 0;   // wind speed, hundredths of m/s
  double RHmin = 0;  // minimum relative humidity, %
  double Kcmid = 1;  // mid-season crop coefficient
};

struct DayBalance {
  double Dr = 0;     // depletion at the end of the day, mm
  double theta = 0;  // top soil water content, m3/m3
  double ETa = 0;    // actual evapotranspiration, mm
  double Ks = 1;     // water-stress coefficient of the day
  // The terms that close the day's balance, all in mm: the rainfall equals
  // ETc + DP + (Dr before - Dr after) - cut. The depletion grows by ETc
  // whatever the stress, so ETc - ETa is taken from the root zone as well.
  double ETc = 0;  // crop evapotranspiration
  double DP = 0;   // water drained below the root zone
  double cut = 0;  // depletion above TAW that the cap at TAW leaves out
};

// `Dr` is the depletion carried from the day before.
DayBalance balance_day(const RunParameters& run, const DayInputs& day, double Dr);

}  // namespace run
