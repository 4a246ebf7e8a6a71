// The units a run connects, by the numbers its reports name them with, and
// how a unit is opened.
#pragma once

namespace topmoist::units {

enum class Unit : int {
  console = -1,  // standard output: connected from the start, never opened or closed
  parameters = 1,
  weather = 2,
  listing = 3,
  daily_output = 4,
  staging = 25,  // the scratch file of one weather record
  project = 99,
};

// The number a report gives the unit.
constexpr int unit_number(Unit unit) { return static_cast<int>(unit); }

// `old`: the file must exist; `unknown`: it is made when it does not;
// `scratch`: a new scratch file without a name the run gives.
enum class OpenStatus { old, unknown, scratch };

}  // namespace topmoist::units
