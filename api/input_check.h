// The check of a balance's inputs before it runs, in one pass over each
// series: what no field or weather can hold (refused by the callers) and what
// hardly any can (warned about, from the plausible table the checker uses).
// The run itself takes any number; a NaN spreads through every later day, a
// root depth of 0 gives NaN on every day, a negative one a negative depletion,
// and a value in another unit runs to figures that look like any others.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "model/run_parameters.h"

namespace topmoist::api {

// Bounds that no value of the quantity can pass in any unit: outside them a
// value is not a unit mixed up but no soil, root, crop or sky.
struct PossibleRange {
  std::string_view name;
  double low;
  double high;
  bool low_excluded;     // the low end itself cannot be (a root depth of 0)
  std::string_view why;  // what the quantity is, which the value is not
  bool contains(double v) const { return (low_excluded ? v > low : v >= low) && v <= high; }
};

enum class FindingKind {
  not_finite,     // NaN or infinite: refused
  impossible,     // outside the quantity's possible range: refused
  no_water,       // a field's FC not above its WP: refused
  implausible,    // outside the plausible range: a warning
  start_outside,  // a field's OI outside WP..FC: a warning
  fraction,       // RHmin never above 1: a fraction where a percentage is read
  metres,         // wind always below 20: m/s where hundredths are read
  swapped,        // Tmin above Tmax on some day
};

// What the check found about one quantity. `at` is the first value
// concerned, counted over the series' values in memory order (row after row
// for one row per field) or over the fields; `count` how many there are.
struct Finding {
  FindingKind kind;
  std::string_view name;
  std::size_t at = 0;
  std::size_t count = 1;
  double value = 0;
  std::string_view why;  // the possible range's text, for an impossible value
};

bool refuses(FindingKind kind);

// The possible ranges, in the order OI, FC, WP, Zr, pfrac, H, Kcmid, P, wind,
// RHmin.
std::span<const PossibleRange> all_possible_ranges();

// The possible range of `name`, or nullptr for a quantity without one (ET0
// and the temperatures may be any finite number).
const PossibleRange* possible_range(std::string_view name);

// One series' values (all its rows, in memory order). The first refusal
// ends the look at it: only one is reported per series.
void check_series(std::string_view name, std::span<const double> values,
                  std::vector<Finding>& found);

// Tmin above Tmax, the two given with `rows` rows of `days` values each; a
// row stride of 0 is one row shared by every row of the other.
void check_temperatures(const double* Tmax, std::size_t Tmax_stride, const double* Tmin,
                        std::size_t Tmin_stride, std::size_t rows, std::size_t days,
                        std::vector<Finding>& found);

// Every field's own values, as the run derives them (the soil table's
// contents resolved): OI, FC, WP, Zr, pfrac, H and, for the options that do
// not read it daily, Kcmid; then FC above WP and OI within WP..FC. `at`
// counts the fields.
void check_fields(std::span<const model::RunParameters* const> fields, std::vector<Finding>& found);

}  // namespace topmoist::api
