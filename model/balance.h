// One day of the FAO (1998) root-zone water balance. Pure arithmetic.
#pragma once

#include <optional>
#include <string_view>

#include "model/run_parameters.h"

namespace topmoist::model {

// Which root-zone balance a day takes. `program` is the program's own, which
// the stored files and the larger model rely on: the root zone is depleted
// by the whole crop evapotranspiration whatever the stress, and Ks is taken
// from the depletion at the end of the same day. `fao56` is the standard
// balance: depleted by ETa, Ks from the depletion of the day before, the
// depletion fraction kept within 0.1..0.8.
enum class Balance { program, fao56 };
inline constexpr Balance balances[] = {Balance::program, Balance::fao56};

// The name by which users choose a balance ("program", "fao56"), and the
// balance of a name; nothing for a name of none.
std::string_view balance_name(Balance balance);
std::optional<Balance> balance_named(std::string_view name);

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
  // The terms that close the day's balance, all in mm. In the program's
  // balance the rainfall equals ETc + DP + (Dr before - Dr after) - cut: the
  // depletion grows by ETc whatever the stress, so ETc - ETa is taken from
  // the root zone as well. In FAO-56's it equals ETa + DP + (Dr before - Dr
  // after), and cut is always 0.
  double ETc = 0;  // crop evapotranspiration
  double DP = 0;   // water drained below the root zone
  double cut = 0;  // depletion above TAW that the cap at TAW leaves out
};

// The program's balance. `Dr` is the depletion carried from the day before.
DayBalance balance_day(const RunParameters& run, const DayInputs& day, double Dr);
// The day in the balance chosen.
DayBalance balance_day(Balance balance, const RunParameters& run, const DayInputs& day, double Dr);

// The depletion before the first day. The program's is the run's initial
// depletion as it stands; FAO-56's keeps it within 0..TAW, since an initial
// content below the wilting point would otherwise make the first day's Ks
// negative, and one above field capacity is water the root zone cannot hold.
double start_depletion(Balance balance, const RunParameters& run);

}  // namespace topmoist::model
