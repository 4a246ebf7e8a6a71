/*
 * Screens the numbers of a balance before it runs and appends what it finds to the caller's
 * vector, which is not cleared first. Series values are compared with one precomputed interval,
 * and only those that fail it go on to look_outside, which tells a refusal from a value that is
 * merely unusual; field parameters reach the same step after a direct test of both ranges. A
 * refusal ends the check that met it, while unusual values are counted and reported once per
 * quantity, at the first of them.
 */
#include "api/input_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "model/plausible.h"
#include "model/weather_values.h"

namespace topmoist::api {
namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

constexpr std::string_view content_why =
    "a water content is a fraction of the soil's volume, 0 to 1";

// The physics of each quantity, not its usual values (those are the plausible
// table's): a depth, a height, an amount of rain and a speed are not
// negative, a content, a relative humidity and a fraction have both ends.
// ET0 may be negative (dew), and temperatures are any finite number.
constexpr PossibleRange possible_ranges[] = {
    {"OI", 0, 1, false, content_why},
    {"FC", 0, 1, false, content_why},
    {"WP", 0, 1, false, content_why},
    {"Zr", 0, unbounded, true, "a root zone is deeper than 0 m"},
    {"pfrac", 0, 1, false, "pfrac is a fraction of the available water, 0 to 1"},
    {"H", 0, unbounded, false, "a vegetation height is not negative"},
    {"Kcmid", 0, unbounded, false, "a crop coefficient is not negative"},
    {"P", 0, unbounded, false, "rainfall is not negative"},
    {"wind", 0, unbounded, false, "a wind speed is not negative"},
    {"RHmin", 0, 100, false, "a relative humidity is a percentage, 0 to 100"},
};

// The narrowest range that every usual value lies in, tested first: a value
// inside needs no further look, and NaN and infinities fall outside it.
struct UsualRange {
  double low = -std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::max();
};

// The plausible range wins where there is one, so it has to lie within the possible range:
// check_series passes a value inside it without looking at the possible one. With neither, the
// defaults stay and only NaN and infinities fall outside.
UsualRange usual_range(const std::optional<model::PlausibleRange>& plausible,
                       const PossibleRange* possible) {
  UsualRange usual;
  if (plausible) {
    // nextafter turns an excluded end into an inclusive one, so that the loop needs only >= and
    // <=: an excluded 0 becomes the smallest positive double, about 4.9e-324.
    usual.low =
        plausible->low_excluded ? std::nextafter(plausible->low, unbounded) : plausible->low;
    usual.high = plausible->high;
  } else if (possible) {
    usual.low = possible->low_excluded ? std::nextafter(possible->low, unbounded) : possible->low;
    // An unbounded high end is cut to the largest finite double, so that +infinity fails the quick
    // test.
    usual.high = std::min(possible->high, usual.high);
  }
  return usual;
}

// Looks at one value outside the usual range; true when it is refused.
bool look_outside(std::string_view name, double value, std::size_t at,
                  const std::optional<model::PlausibleRange>& plausible,
                  const PossibleRange* possible, std::size_t& outside, std::size_t& first_outside,
                  std::vector<Finding>& found) {
  // Comes first because an infinite rainfall would satisfy contains, its high end being infinity
  // too, and a NaN would be reported as impossible.
  if (!std::isfinite(value)) {
    found.push_back({FindingKind::not_finite, name, at, 1, value, {}});
    return true;
  }
  if (possible && !possible->contains(value)) {
    found.push_back({FindingKind::impossible, name, at, 1, value, possible->why});
    return true;
  }
  // The position is kept only while the count is still 0: implausible values at 3 and 7 leave
  // first_outside at 3 and outside at 2.
  if (plausible && !plausible->contains(value) && outside++ == 0) first_outside = at;
  return false;
}

}  // namespace

// The kinds named here are those after which the checks return early; keep the two in step.
bool refuses(FindingKind kind) {
  return kind == FindingKind::not_finite || kind == FindingKind::impossible ||
         kind == FindingKind::no_water;
}

const PossibleRange* possible_range(std::string_view name) {
  for (const PossibleRange& range : possible_ranges)
    if (range.name == name) return &range;
  return nullptr;
}

std::span<const PossibleRange> all_possible_ranges() { return possible_ranges; }

// The findings keep `name` as a view, so its text must outlive them.
void check_series(std::string_view name, std::span<const double> values,
                  std::vector<Finding>& found) {
  const std::optional<model::PlausibleRange> plausible = model::plausible_range(name);
  const PossibleRange* possible = possible_range(name);
  const UsualRange usual = usual_range(plausible, possible);
  double largest = -unbounded;
  std::size_t outside = 0;
  std::size_t first_outside = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // Taken before the quick test skips ahead, since the unit checks below need the maximum over
    // the usual values too.
    if (v > largest) largest = v;
    if (v >= usual.low && v <= usual.high) continue;
    // Returning here also drops the implausible values counted so far and skips the unit checks.
    if (look_outside(name, v, i, plausible, possible, outside, first_outside, found)) return;
  }
  if (outside > 0)
    found.push_back(
        {FindingKind::implausible, name, first_outside, outside, values[first_outside], {}});
  // An empty series leaves largest at minus infinity, which would pass both unit checks and report
  // a series of no values.
  if (values.empty()) return;
  if (name == "RHmin" && largest <= model::RHmin_fraction_at_most)
    found.push_back({FindingKind::fraction, name, 0, values.size(), largest, {}});
  if (name == "wind" && largest < model::wind_in_metres_below)
    found.push_back({FindingKind::metres, name, 0, values.size(), largest, {}});
}

void check_temperatures(const double* Tmax, std::size_t Tmax_stride, const double* Tmin,
                        std::size_t Tmin_stride, std::size_t rows, std::size_t days,
                        std::vector<Finding>& found) {
  std::size_t count = 0;
  std::size_t first = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const double* high = Tmax + row * Tmax_stride;
    const double* low = Tmin + row * Tmin_stride;
    // The position counts days as if no row were shared, whatever the strides. A NaN on either
    // side compares false and is not counted.
    for (std::size_t day = 0; day < days; ++day)
      if (low[day] > high[day] && count++ == 0) first = row * days + day;
  }
  if (count == 0) return;
  // Splits the position into row and day again: with 10 days, position 23 is row 2, day 3, which
  // is Tmin[3] when the stride is 0. A count above 0 means days is not 0, so the division holds.
  const double value = Tmin[first / days * Tmin_stride + first % days];
  found.push_back({FindingKind::swapped, "Tmin", first, count, value, {}});
}

void check_fields(std::span<const model::RunParameters* const> fields,
                  std::vector<Finding>& found) {
  struct Value {
    std::string_view name;
    double model::RunParameters::*member;
  };
  static constexpr Value values[] = {
      {"OI", &model::RunParameters::OI},       {"FC", &model::RunParameters::FC},
      {"WP", &model::RunParameters::WP},       {"Zr", &model::RunParameters::Zr},
      {"pfrac", &model::RunParameters::pfrac}, {"H", &model::RunParameters::H},
      {"Kcmid", &model::RunParameters::Kcmid},
  };
  // The table's order decides which refusal is reported when a field has several. Warnings already
  // added for earlier quantities stay in `found` when a later one is refused.
  for (const Value& value : values) {
    const std::optional<model::PlausibleRange> plausible = model::plausible_range(value.name);
    const PossibleRange* possible = possible_range(value.name);
    std::size_t outside = 0;
    std::size_t first_outside = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Options 2 and 3 take Kcmid from the weather: the field's is not read.
      if (value.member == &model::RunParameters::Kcmid && model::reads_Kcmid(fields[i]->option))
        continue;
      const double v = fields[i]->*value.member;
      // isfinite is needed beside the ranges, because infinity lies within a range without an
      // upper bound.
      if ((!plausible || plausible->contains(v)) && (!possible || possible->contains(v)) &&
          std::isfinite(v))
        continue;
      if (look_outside(value.name, v, i, plausible, possible, outside, first_outside, found))
        return;
    }
    if (outside > 0)
      found.push_back({FindingKind::implausible,
                       value.name,
                       first_outside,
                       outside,
                       fields[first_outside]->*value.member,
                       {}});
  }
  std::size_t outside = 0;
  std::size_t first_outside = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const model::RunParameters& p = *fields[i];
    // Reached only when no content was refused above, so the three are finite here. It precedes
    // the OI test because WP..FC must have some width before a start can lie in it.
    if (!model::FC_above_WP(p.FC, p.WP)) {
      found.push_back({FindingKind::no_water, "FC", i, 1, p.FC, {}});
      return;
    }
    if (!(p.WP <= p.OI && p.OI <= p.FC) && outside++ == 0) first_outside = i;
  }
  if (outside > 0)
    found.push_back(
        {FindingKind::start_outside, "OI", first_outside, outside, fields[first_outside]->OI, {}});
}

}  // namespace topmoist::api
