// The values a field and its weather can plausibly hold in the units the run
// expects. The run takes any number; a value outside these bounds is almost
// always one written in another unit (percent for m3/m3, centimetres for
// metres, mm for cm, m/s for hundredths of m/s), and the run then finishes
// with results that look like any others. The checker and the Python module
// warn from this one table, so that they say the same about the same input.
#pragma once

#include <optional>
#include <string_view>

namespace topmoist::model {

struct PlausibleRange {
  std::string_view name;  // the quantity's name in the files' own terms
  double low;             // plausible from here
  double high;            // up to here, both ends included
  bool low_excluded;      // the low end itself is not plausible (a root depth of 0)
  std::string_view unit;  // the unit the run reads the quantity in
  std::string_view hint;  // the likely mistake behind a value outside
  bool contains(double v) const { return (low_excluded ? v > low : v >= low) && v <= high; }
};

// One entry per value: the parameter file's OI, FC, WP, Zr, pfrac and H, and
// a weather record's P, ET0, RHmin and Kcmid.
inline constexpr PlausibleRange plausible_ranges[] = {
    {"OI", 0, 1, false, "m3/m3", "a water content above 1 is a percentage; write 0.28 for 28 %"},
    {"FC", 0, 1, false, "m3/m3", "a water content above 1 is a percentage; write 0.28 for 28 %"},
    {"WP", 0, 1, false, "m3/m3", "a water content above 1 is a percentage; write 0.28 for 28 %"},
    {"Zr", 0, 3, true, "m", "a root depth above 3 m is most likely given in centimetres"},
    {"pfrac", 0, 1, false, "", "pfrac is a fraction: write 0.5 for 50 %"},
    {"H", 0, 2, false, "m", "a grass height above 2 m is most likely given in centimetres"},
    {"P", 0, 25, false, "cm", "more than 25 cm of rain in a day: is P given in mm?"},
    {"ET0", 0, 2.5, false, "cm", "more than 2.5 cm of ET0 in a day: is ET0 given in mm?"},
    {"RHmin", 0, 100, false, "%", "a relative humidity is a percentage from 0 to 100"},
    {"Kcmid", 0, 2, false, "", "a crop coefficient lies between 0 and about 1.3"},
};

// The entry for `name`; none for a quantity the table does not bound.
inline std::optional<PlausibleRange> plausible_range(std::string_view name) {
  for (const PlausibleRange& range : plausible_ranges)
    if (range.name == name) return range;
  return std::nullopt;
}

// The values a careful user's files usually hold, narrower than the
// plausible ones: a value inside these is what its name says, one outside may
// still be right but is weak evidence for it. The checker weighs which column
// holds what, which option a line is of and which unit a column is in by
// them, so that a value that fits only one of several readings names it.
struct TypicalRange {
  std::string_view name;  // as in plausible_ranges; also Tmax, Tmin and wind
  double low;
  double high;  // both ends included
  bool contains(double v) const { return v >= low && v <= high; }
};

inline constexpr TypicalRange typical_ranges[] = {
    {"OI", 0.02, 0.6},   {"FC", 0.05, 0.6},   {"WP", 0.01, 0.45}, {"Zr", 0.05, 2.5},
    {"pfrac", 0.1, 0.9}, {"H", 0.01, 2},      {"P", 0, 15},       {"ET0", 0, 1.5},
    {"RHmin", 20, 100},  {"Kcmid", 0.2, 1.4}, {"Tmax", -40, 55},  {"Tmin", -60, 40},
    {"wind", 20, 2000},
};

// The entry for `name`; none for a quantity the table does not describe.
inline std::optional<TypicalRange> typical_range(std::string_view name) {
  for (const TypicalRange& range : typical_ranges)
    if (range.name == name) return range;
  return std::nullopt;
}

// A day's temperatures rarely span more than this many degrees: two values
// further apart are not the Tmax and Tmin of one day.
inline constexpr double typical_daily_temperature_span = 30.0;

// Whole-series signs of a unit mix-up, where each value alone is plausible.
// RHmin that never exceeds 1 is a fraction, not a percentage.
inline constexpr double RHmin_fraction_at_most = 1.0;
// Wind that stays below 20 is m/s: in the run's hundredths of m/s that is
// below 0.2 m/s on every day, which no weather station records.
inline constexpr double wind_in_metres_below = 20.0;

// The field capacity must lie above the wilting point: else the soil holds
// no available water, and every day is at or past the stress threshold.
inline bool FC_above_WP(double FC, double WP) { return FC > WP; }

}  // namespace topmoist::model
