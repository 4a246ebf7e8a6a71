// The weather file as a series. The run reads each record alone and takes any
// number; a mistake of the whole file (another option's lines, a column in
// another unit, days that are not one a line) shows only in how the values
// of all records lie against their typical ranges, and is said once, at the
// first line that shows it, with the values that give it away.
#include "tools/check/weather_evidence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

#include "model/plausible.h"
#include "model/weather_values.h"
#include "text/free_form.h"
#include "tools/check/lint.h"
#include "tools/check/messages.h"

namespace topmoist::check {
namespace {

// P, ET0, c3, wind and c5: every option reads these first, and the values
// after them say which option a line is of.
constexpr std::size_t shared_values = 5;

bool typical(std::string_view name, double v) {
  const std::optional<model::TypicalRange> range = model::typical_range(name);
  return range && range->contains(v);
}

// "P, ET0, c3, wind, c5, RHmin"
std::string listed(int option) {
  std::string text;
  for (std::string_view name : names_read(option))
    text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

std::size_t column_of(const SeenRecord& record, std::size_t index) {
  return index < record.columns.size() ? record.columns[index] : 0;
}

Finding finding(const SeenRecord& record, std::size_t column, std::string message,
                std::string hint) {
  return {Severity::warning, record.line, column, std::move(message), std::move(hint), record.text};
}

// ---- which option the lines are of

// Whether the numbers of a record are those of option `option`: as many as
// it reads, and the values after the five every option shares within their
// typical ranges (a day's Tmax at or above its Tmin, and not far above).
bool fits_option(const SeenRecord& record, int option, const std::vector<std::string_view>& names) {
  if (record.numbers.size() != names.size()) return false;
  for (std::size_t i = shared_values; i < names.size(); ++i)
    if (!typical(names[i], record.numbers[i])) return false;
  if (model::reads_RHmin(option)) return true;
  const double Tmax = record.numbers[shared_values];
  const double Tmin = record.numbers[shared_values + 1];
  return Tmax >= Tmin && Tmax - Tmin <= model::typical_daily_temperature_span;
}

// "51.1 looks like RHmin and 1.15 like Kcmid"
std::string why_option(const SeenRecord& record, int option) {
  const std::vector<std::string_view> names = names_read(option);
  std::string text;
  for (std::size_t i = shared_values; i < names.size(); ++i) {
    text += i == shared_values ? "" : i + 1 == names.size() ? " and " : ", ";
    text += number_text(record.numbers[i]) + (i == shared_values ? " looks like " : " like ");
    text += std::string(names[i]);
  }
  return text;
}

std::string what_the_run_does(const SeenRecord& record, int acting) {
  const std::vector<std::string_view> names = names_read(acting);
  if (record.numbers.size() < names.size())
    return "the run ends at the first record, short of values";
  std::vector<std::string> taken;
  for (std::size_t i = shared_values; i < names.size(); ++i)
    taken.push_back(number_text(record.numbers[i]) + " for " + std::string(names[i]));
  std::string text = "the run takes " + join(taken);
  if (record.numbers.size() > names.size()) text += " and drops the rest";
  return text;
}

// "set iFM on line 3 of inputs/r.in to 3", or where the file gives no iFM,
// "add iFM ... after Zr, pfrac and H: 3"; `value` may offer several.
std::string iFM_fix(const SeenWeather& weather, const std::string& value) {
  if (weather.iFM_line == 0)
    return "add iFM to " + weather.parameter_file +
           ", on a line of its own after Zr, pfrac and H: " + value;
  return "set iFM on line " + std::to_string(weather.iFM_line) + " of " + weather.parameter_file +
         " to " + value;
}

void weigh_option(const SeenWeather& weather, std::vector<Finding>& found) {
  const int acting = model::acting_option(weather.iFM);
  std::vector<int> candidates;
  const SeenRecord* first = nullptr;
  std::size_t counted = 0;
  for (const SeenRecord& record : weather.records)
    if (record.numbers.size() >= shared_values) ++counted;
  if (counted == 0) return;
  for (int option = 1; option <= 4; ++option) {
    const std::vector<std::string_view> names = names_read(option);
    std::size_t fitting = 0;
    const SeenRecord* first_fitting = nullptr;
    for (const SeenRecord& record : weather.records) {
      if (!fits_option(record, option, names)) continue;
      if (++fitting == 1) first_fitting = &record;
    }
    // Nine records in ten: a heat wave or a dry day may leave the usual.
    if (fitting * 10 < counted * 9) continue;
    if (option == acting) return;
    candidates.push_back(option);
    if (first == nullptr) first = first_fitting;
  }
  if (candidates.empty()) return;
  const std::size_t read = names_read(acting).size();
  std::string iFM = "iFM " + std::to_string(weather.iFM);
  if (acting != weather.iFM) iFM += ", which acts as option " + std::to_string(acting) + ",";
  std::string message = "the lines hold " + std::to_string(first->numbers.size()) +
                        " values, and " + iFM + " reads " + std::to_string(read) + " (" +
                        listed(acting) + "): ";
  std::string hint;
  if (candidates.size() == 1) {
    const int option = candidates.front();
    message += why_option(*first, option) + ": this is option " + std::to_string(option) + " (" +
               listed(option) + "); " + what_the_run_does(*first, acting);
    hint = iFM_fix(weather, std::to_string(option));
  } else {
    std::vector<std::string> readings;
    std::vector<std::string> fixes;
    for (int option : candidates) {
      readings.push_back("option " + std::to_string(option) + " (" + why_option(*first, option) +
                         ")");
      std::vector<std::string> last;
      for (std::string_view name : names_read(option)) last.emplace_back(name);
      last.erase(last.begin(), last.begin() + shared_values);
      fixes.push_back((fixes.empty() ? "" : "or ") + std::to_string(option) + " if they hold " +
                      join(last));
    }
    message += "they fit " + join(readings) + "; " + what_the_run_does(*first, acting);
    std::string choices;
    for (const std::string& fix : fixes) choices += (choices.empty() ? "" : ", ") + fix;
    hint = iFM_fix(weather, choices);
  }
  found.push_back(finding(*first, column_of(*first, shared_values), message, hint));
}

// ---- values in another unit or scale

struct Column {
  std::string_view name;
  std::vector<std::pair<const SeenRecord*, double>> values;
};

std::size_t index_of(int option, std::string_view name) {
  const std::vector<std::string_view> names = names_read(option);
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

Column column(const SeenWeather& weather, std::string_view name) {
  Column c{name, {}};
  const std::size_t index = index_of(model::acting_option(weather.iFM), name);
  c.values.reserve(weather.records.size());
  for (const SeenRecord& record : weather.records)
    if (record.read && index < record.numbers.size())
      c.values.emplace_back(&record, record.numbers[index]);
  return c;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// P and ET0 swapped, or ET0 never given: rain falls on some days,
// evapotranspiration takes water on every one.
void weigh_P_and_ET0(const Column& P, const Column& ET0, std::vector<Finding>& found) {
  if (ET0.values.size() < 2 || P.values.size() != ET0.values.size()) return;
  std::size_t ET0_zero = 0;
  std::size_t P_zero = 0;
  const SeenRecord* first_zero = nullptr;
  for (std::size_t i = 0; i < ET0.values.size(); ++i) {
    // A value that is no number says nothing of the others.
    if (!std::isfinite(ET0.values[i].second) || !std::isfinite(P.values[i].second)) return;
    if (ET0.values[i].second == 0 && ET0_zero++ == 0) first_zero = ET0.values[i].first;
    if (P.values[i].second == 0) ++P_zero;
  }
  const std::size_t n = ET0.values.size();
  const std::size_t column = column_of(*ET0.values.front().first, 1);
  if (ET0_zero * 2 > n && P_zero == 0 && n >= 3) {
    found.push_back(finding(*first_zero, column_of(*first_zero, 1),
                            "ET0 is 0 on " + std::to_string(ET0_zero) + " of the " +
                                std::to_string(n) + " records while P is never 0" +
                                std::string(messages::P_ET0_swapped),
                            std::string(messages::P_ET0_swapped_hint)));
    return;
  }
  // With no rain either the file is a test of the balance's quiet days.
  if (ET0_zero == n && P_zero < n && n >= 3)
    found.push_back(finding(*ET0.values.front().first, column,
                            std::string(messages::ET0_never_given),
                            std::string(messages::ET0_never_given_hint)));
}

// A column that never decreases and grows well past a day's amount: a total
// from the start of the file, not the day's own.
void weigh_running_total(const Column& c, std::vector<Finding>& found) {
  if (c.values.size() < 5) return;
  std::size_t rises = 0;
  for (std::size_t i = 1; i < c.values.size(); ++i) {
    if (c.values[i].second < c.values[i - 1].second) return;
    if (c.values[i].second > c.values[i - 1].second) ++rises;
  }
  const double last = c.values.back().second;
  // ET0 rises day by day for weeks in spring, but no day's comes near the
  // top of its range; rain that only grows for five days is rarer than a
  // gauge's total, which soon passes a third of a day's most.
  const double high = model::typical_range(c.name)->high;
  const double enough = c.name == "ET0" ? high : high / 3;
  if (rises < 3 || last < enough) return;
  std::vector<std::string> days;
  for (std::size_t i = 0; i < 3; ++i)
    days.push_back(
        suggested_value(i == 0 ? c.values[0].second : c.values[i].second - c.values[i - 1].second));
  const SeenRecord& first = *c.values.front().first;
  found.push_back(finding(
      first, column_of(first, c.name == "P" ? 0 : 1),
      std::string(c.name) + " never decreases over the " + std::to_string(c.values.size()) +
          " records, from " + number_text(c.values.front().second) + " to " + number_text(last) +
          ": it looks like a running total, and the run takes each for one day's " +
          std::string(c.name),
      "give each day's own " + std::string(c.name) +
          ": the total less that of the day before (here " + days[0] + ", " + days[1] + ", " +
          days[2] + ", ...)"));
}

// "3, 7 and 9": the first few lines of some, enough to find the rest by.
std::vector<std::string> first_lines(const std::vector<const SeenRecord*>& records) {
  constexpr std::size_t named = 5;
  std::vector<std::string> lines;
  lines.reserve(named + 1);
  for (std::size_t i = 0; i < records.size() && i < named; ++i)
    lines.push_back(std::to_string(records[i]->line));
  if (records.size() > named) lines.emplace_back("more");
  return lines;
}

std::string on_lines(const std::vector<const SeenRecord*>& records) {
  const std::vector<std::string> lines = first_lines(records);
  return std::string(lines.size() > 1 ? "lines " : "line ") + join(lines);
}

// Some records in mm among records in cm: ten times the file's usual value.
void weigh_ET0_in_mm(const Column& ET0, std::vector<Finding>& found) {
  if (ET0.values.size() < 5) return;
  std::vector<double> values;
  for (const auto& [record, v] : ET0.values) values.push_back(v);
  const double usual = median(values);
  if (usual <= 0 || !typical("ET0", usual)) return;
  std::vector<const SeenRecord*> tenfold;
  double first_value = 0;
  for (const auto& [record, v] : ET0.values)
    if (v >= 5 * usual && v / 10 >= usual / 3 && v / 10 <= usual * 3) {
      if (tenfold.empty()) first_value = v;
      tenfold.push_back(record);
    }
  if (tenfold.empty() || tenfold.size() * 3 > ET0.values.size()) return;
  const std::vector<std::string> lines = first_lines(tenfold);
  found.push_back(finding(*tenfold.front(), column_of(*tenfold.front(), 1),
                          "ET0 " + number_text(first_value) +
                              " is about ten times the file's usual " + number_text(usual) +
                              " (on line" + (lines.size() > 1 ? "s " : " ") + join(lines) +
                              "): these look like mm among cm",
                          "divide ET0 by 10 on those lines: " + number_text(first_value) +
                              " mm is " + suggested_value(first_value / 10) + " cm"));
}

// Rain in mm on some records of a file in cm. Rain varies too much from day
// to day for its usual value to say much, so only a day beyond a heavy rain
// in cm (the top of P's typical range) counts, and only where a tenth of it
// lies within the file's other rainy days.
void weigh_P_in_mm(const Column& P, std::vector<Finding>& found) {
  if (P.values.size() < 5) return;
  const double heavy = model::typical_range("P")->high;
  double wettest_other = 0;
  std::vector<const SeenRecord*> tenfold;
  double first_value = 0;
  for (const auto& [record, v] : P.values) {
    if (!std::isfinite(v)) return;
    if (v <= heavy) {
      wettest_other = std::max(wettest_other, v);
      continue;
    }
    if (tenfold.empty()) first_value = v;
    tenfold.push_back(record);
  }
  if (tenfold.empty() || tenfold.size() * 3 > P.values.size() || first_value / 10 > wettest_other)
    return;
  found.push_back(finding(*tenfold.front(), column_of(*tenfold.front(), 0),
                          "P " + number_text(first_value) +
                              " is more than any day's rain in cm (on " + on_lines(tenfold) +
                              "), and a tenth of it lies within the file's "
                              "other rainy days: these look like mm among cm",
                          "divide P by 10 on those lines: " + number_text(first_value) + " mm is " +
                              suggested_value(first_value / 10) + " cm"));
}

// RHmin as a fraction on some records of a file in %.
void weigh_RHmin_fractions(const Column& RHmin, std::vector<Finding>& found) {
  if (RHmin.values.size() < 3) return;
  std::vector<double> values;
  std::vector<std::pair<const SeenRecord*, double>> fractions;
  for (const auto& [record, v] : RHmin.values) {
    values.push_back(v);
    if (v > 0 && v <= model::RHmin_fraction_at_most) fractions.emplace_back(record, v);
  }
  const double usual = median(values);
  if (fractions.empty() || !typical("RHmin", usual)) return;
  const auto& [record, v] = fractions.front();
  found.push_back(finding(
      *record, column_of(*record, shared_values),
      "RHmin " + number_text(v) + " is a fraction on " + std::to_string(fractions.size()) +
          " of the " + std::to_string(values.size()) + " records, whose others are in % (usually " +
          number_text(usual) + "): the run reads all but dry air on those days",
      "write RHmin in % on those lines: " + suggested_value(v * 100) + " for " + number_text(v)));
}

bool in_kelvin(double t) { return t >= 200 && t <= 340; }

// Above any day's °C, and a usual day in °F.
bool in_fahrenheit(double t) {
  return !typical("Tmax", t) && t <= 140 && typical("Tmax", (t - 32) * 5 / 9);
}

// Kelvin or °F on some records of a file in °C: rows pasted from another
// source. A row counts only where both its temperatures are in the other
// unit, and the rest of the file must be usual °C days, so that one hot day
// alone is not taken for a row in °F.
void weigh_temperatures_on_some_rows(const Column& Tmax, const Column& Tmin, std::size_t index,
                                     std::vector<Finding>& found) {
  std::vector<const SeenRecord*> kelvin;
  std::vector<const SeenRecord*> fahrenheit;
  double first_kelvin = 0;
  double first_fahrenheit = 0;
  std::size_t celsius = 0;
  for (std::size_t i = 0; i < Tmax.values.size(); ++i) {
    const auto& [record, high] = Tmax.values[i];
    const double low = Tmin.values[i].second;
    if (in_kelvin(high) && in_kelvin(low)) {
      if (kelvin.empty()) first_kelvin = high;
      kelvin.push_back(record);
    } else if (in_fahrenheit(high) && typical("Tmin", (low - 32) * 5 / 9) && high >= low) {
      if (fahrenheit.empty()) first_fahrenheit = high;
      fahrenheit.push_back(record);
    } else if (typical("Tmax", high) && typical("Tmin", low)) {
      ++celsius;
    }
  }
  if (celsius < 2 || celsius + kelvin.size() + fahrenheit.size() != Tmax.values.size()) return;
  if (!kelvin.empty()) {
    const SeenRecord& first = *kelvin.front();
    found.push_back(finding(first, column_of(first, index),
                            "Tmax and Tmin lie between 200 and 340 on " + on_lines(kelvin) +
                                ", and the file's other records are in °C: those are in kelvin",
                            "subtract 273.15 from Tmax and Tmin on those lines (" +
                                number_text(first_kelvin) + " K is " +
                                suggested_value(first_kelvin - 273.15) + " °C)"));
  }
  if (!fahrenheit.empty()) {
    const SeenRecord& first = *fahrenheit.front();
    found.push_back(finding(
        first, column_of(first, index),
        "Tmax " + number_text(first_fahrenheit) + " is above any day's °C on " +
            on_lines(fahrenheit) +
            " but a usual day in °F, and the file's other records are in °C: those are in °F",
        "convert Tmax and Tmin to °C on those lines, (°F - 32) × 5/9 (" +
            number_text(first_fahrenheit) + " °F is " +
            suggested_value((first_fahrenheit - 32) * 5 / 9) + " °C)"));
  }
}

// Temperatures in kelvin or in °F, which the run reads as °C.
void weigh_temperatures(const SeenWeather& weather, const Column& Tmax, const Column& Tmin,
                        std::vector<Finding>& found) {
  if (Tmax.values.empty() || Tmax.values.size() != Tmin.values.size()) return;
  bool kelvin = true;
  bool fahrenheit = true;
  // Days above any day's °C: a file in °F has many; a file in °C with a few
  // rows pasted in °F has no more than those rows, whose lower values still
  // read as a winter's in °F.
  std::size_t hot = 0;
  double first_hot = 0;
  for (std::size_t i = 0; i < Tmax.values.size(); ++i) {
    for (const double t : {Tmax.values[i].second, Tmin.values[i].second}) {
      kelvin = kelvin && in_kelvin(t);
      const double celsius = (t - 32) * 5 / 9;
      fahrenheit = fahrenheit && typical("Tmax", celsius) && t <= 140;
    }
    if (!typical("Tmax", Tmax.values[i].second) && hot++ == 0) first_hot = Tmax.values[i].second;
  }
  // A hot day in °F is a day like the file's others read in °F where the
  // file is in °F, and like them read in °C where only that row is.
  std::vector<double> highs;
  for (const auto& [record, v] : Tmax.values) highs.push_back(v);
  const double usual = median(highs);
  const double hot_day = (first_hot - 32) * 5 / 9;
  const bool like_the_others_in_fahrenheit =
      std::abs(hot_day - (usual - 32) * 5 / 9) <= std::abs(hot_day - usual);
  const SeenRecord& first = *Tmax.values.front().first;
  const std::size_t column = column_of(first, index_of(model::acting_option(weather.iFM), "Tmax"));
  const double t = Tmax.values.front().second;
  if (kelvin)
    found.push_back(finding(first, column,
                            "Tmax and Tmin lie between 200 and 340 on every record: they are "
                            "in kelvin, and the run reads °C",
                            "subtract 273.15 from every Tmax and Tmin (" + number_text(t) +
                                " K is " + suggested_value(t - 273.15) + " °C)"));
  else if (fahrenheit && hot > 0 && (hot * 3 > Tmax.values.size() || like_the_others_in_fahrenheit))
    found.push_back(finding(first, column,
                            "Tmax and Tmin reach above 55 but stay within the usual range in "
                            "°F: they are in °F, and the run reads °C",
                            "convert every Tmax and Tmin to °C, (°F - 32) × 5/9 (" +
                                number_text(t) + " °F is " + suggested_value((t - 32) * 5 / 9) +
                                " °C)"));
  else
    weigh_temperatures_on_some_rows(Tmax, Tmin, index_of(model::acting_option(weather.iFM), "Tmax"),
                                    found);
}

// Wind below 1 m/s on every day, but not all below 20: m/s or km/h.
void weigh_wind(const Column& wind, std::vector<Finding>& found) {
  if (wind.values.size() < 2) return;
  double highest = 0;
  for (const auto& [record, v] : wind.values) highest = std::max(highest, v);
  if (highest < model::wind_in_metres_below || highest >= 100) return;
  const SeenRecord& first = *wind.values.front().first;
  found.push_back(finding(first, column_of(first, 3),
                          "every wind of the file is below 100, and the run reads wind in "
                          "hundredths of m/s: every day would be calmer than 1 m/s",
                          std::string(messages::wind_unit_hint)));
}

// ---- records that are not one day each

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

// A date label of seven digits, as 2024001; none for another label, and for
// a counter with leading zeros (0000045), whose values any number may equal.
std::optional<long> date_of(const std::string& label) {
  if (label.size() != 7 || label[0] == '0' || !std::all_of(label.begin(), label.end(), is_digit))
    return std::nullopt;
  return std::stol(label);
}

bool has_letters_only(const std::string& label) {
  return !label.empty() && std::none_of(label.begin(), label.end(), is_digit) &&
         std::any_of(label.begin(), label.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// The file appended to itself: from some line on, the lines of its start again.
bool weigh_repeat(const SeenWeather& weather, std::vector<Finding>& found) {
  const std::vector<SeenRecord>& r = weather.records;
  // The first line again, after a line of another day: where the copy would start.
  std::size_t start = 1;
  while (start < r.size() && r[start].label == r[0].label) ++start;
  while (start < r.size() && r[start].text != r[0].text) ++start;
  if (start * 2 <= r.size()) {
    bool same = true;
    for (std::size_t i = start; i < r.size() && same; ++i) same = r[i].text == r[i - start].text;
    if (!same) return false;
    found.push_back(finding(
        r[start], 1,
        "from line " + std::to_string(r[start].line) +
            " on the file repeats "
            "its lines from line " +
            std::to_string(r[0].line) +
            ": it was appended to itself, and the run takes those days twice",
        "remove lines " + std::to_string(r[start].line) + " to " + std::to_string(r.back().line)));
    return true;
  }
  return false;
}

void weigh_labels(const SeenWeather& weather, std::vector<Finding>& found) {
  const std::vector<SeenRecord>& r = weather.records;
  std::size_t dates = 0;
  for (const SeenRecord& record : r)
    if (date_of(trimmed(record.label))) ++dates;
  // A file of one date throughout is a test of the balance, or a mistake the
  // labels cannot tell apart: only dates that move can be out of place.
  const bool one_date = std::all_of(r.begin(), r.end(), [&r](const SeenRecord& record) {
    return record.label == r.front().label;
  });
  if (r.empty() || one_date || dates * 2 < r.size()) return;
  if (weigh_repeat(weather, found)) return;
  bool summary_said = false;
  bool repeat_said = false;
  bool back_said = false;
  std::size_t decreasing = 0;
  std::size_t steps = 0;
  long previous = -1;  // no date yet: the dates have seven digits
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::string label = trimmed(r[i].label);
    if (has_letters_only(label) && !summary_said) {
      summary_said = true;
      found.push_back(finding(r[i], 1,
                              quoted(label) + " is no date: the line looks like a summary row "
                                              "or a heading, which the run takes as one more day",
                              "remove line " + std::to_string(r[i].line)));
    }
    const std::optional<long> date = date_of(label);
    if (!date) continue;
    if (previous >= 0) {
      ++steps;
      if (*date < previous) ++decreasing;
    }
    previous = *date;
    // A line the run cannot read has its own finding, whatever its label.
    if (i > 0 && !repeat_said && r[i - 1].read && r[i].read && trimmed(r[i - 1].label) == label) {
      std::size_t end = i;
      while (end + 1 < r.size() && trimmed(r[end + 1].label) == label) ++end;
      repeat_said = true;
      found.push_back(finding(r[i], 1,
                              "the label " + quoted(label) + " stands on " +
                                  std::to_string(end - i + 2) +
                                  " lines in a row: the run takes each line for one day",
                              std::string(messages::repeated_label_hint)));
    }
  }
  if (steps >= 2 && decreasing == steps) {
    found.push_back(finding(r.front(), 1,
                            "the labels decrease from " + quoted(trimmed(r.front().label)) +
                                " to " + quoted(trimmed(r.back().label)) +
                                ": the days are in reverse order, and the run balances them so",
                            "sort the lines by date, earliest first"));
    return;
  }
  previous = -1;
  for (const SeenRecord& record : r) {
    const std::optional<long> date = date_of(trimmed(record.label));
    if (!date) continue;
    if (previous >= 0 && *date < previous && !back_said) {
      back_said = true;
      found.push_back(finding(record, 1,
                              "the label goes back from " + std::to_string(previous) + " to " +
                                  std::to_string(*date) + ": the days are out of order",
                              "put the lines in order of date, or correct this label"));
    }
    previous = *date;
  }
}

// Two days on one line: a date label among the values, its line end lost.
void weigh_two_days(const SeenWeather& weather, std::vector<Finding>& found) {
  for (const SeenRecord& record : weather.records) {
    const std::optional<long> date = date_of(trimmed(record.label));
    if (!date) continue;
    for (std::size_t i = shared_values; i < record.numbers.size(); ++i) {
      const double v = record.numbers[i];
      if (v != std::floor(v) || v <= static_cast<double>(*date) ||
          v > static_cast<double>(*date) + 1000.0)
        continue;
      const std::string next = number_text(v);
      found.push_back(finding(record, column_of(record, i),
                              "the line holds two days: " + next +
                                  " among the values is the next day's label, and the run reads "
                                  "only the first day and drops the second",
                              "break the line before " + next + " (its line end was lost)"));
      return;
    }
  }
}

// The text of value `index` of a record: from where it starts to the next blank.
std::string_view value_text(const SeenRecord& record, std::size_t index) {
  const std::size_t column = column_of(record, index);
  if (column == 0 || column > record.text.size()) return {};
  const std::string_view rest = std::string_view(record.text).substr(column - 1);
  return rest.substr(0, std::min(rest.size(), rest.find_first_of(" \t,")));
}

// "the run takes 4 for RHmin", or where the run ends at the line, nothing.
std::string run_reading_of(const SeenRecord& last, int acting) {
  const std::vector<std::string_view> names = names_read(acting);
  if (!last.read || last.numbers.empty() || last.numbers.size() > names.size()) return {};
  const std::size_t i = last.numbers.size() - 1;
  return "; the run takes the line for a day all the same, with " + number_text(last.numbers[i]) +
         " for " + std::string(names[i]);
}

// Whether the last value of the last line is shorter than that value on every
// other line: its last digits were not written yet.
bool last_value_cut(const std::vector<SeenRecord>& r) {
  const SeenRecord& last = r.back();
  const std::size_t i = last.numbers.size() - 1;
  const std::string_view cut = value_text(last, i);
  if (cut.empty()) return false;
  for (std::size_t k = 0; k + 1 < r.size(); ++k)
    if (value_text(r[k], i).size() <= cut.size()) return false;
  return true;
}

// The last line holds fewer values than every other, or ends with no line end
// inside a value shorter than on every other line: cut short, as the copy of
// a file that a logger or a program was still writing is.
void weigh_last_line(const SeenWeather& weather, std::vector<Finding>& found) {
  const std::vector<SeenRecord>& r = weather.records;
  if (r.size() < 3) return;
  const std::size_t usual = r.front().numbers.size();
  for (std::size_t i = 0; i + 1 < r.size(); ++i)
    if (r[i].numbers.size() != usual) return;
  const SeenRecord& last = r.back();
  // Cut, the line holds numbers only; a slash or a word ending it early has
  // findings of its own.
  const std::string_view data =
      std::string_view(last.text).substr(std::min(last.text.size(), label_columns));
  const bool numbers_only = data.find_first_not_of("0123456789.+- \t,") == std::string_view::npos;
  if (!numbers_only) return;
  const int acting = model::acting_option(weather.iFM);
  const std::string unended = weather.last_line_unended ? ", and no line end," : "";
  if (last.numbers.size() < usual && (!last.read || weather.last_line_unended)) {
    found.push_back(finding(last, last.text.size() + 1,
                            "the last line holds " + std::to_string(last.numbers.size()) +
                                " values" + unended + " where every other holds " +
                                std::to_string(usual) + std::string(messages::cut_short) +
                                run_reading_of(last, acting),
                            std::string(messages::cut_short_hint)));
    return;
  }
  if (usual == 0 || last.numbers.size() != usual || !weather.last_line_unended ||
      !last_value_cut(r))
    return;
  const std::string_view cut = value_text(last, usual - 1);
  found.push_back(finding(
      last, column_of(last, usual - 1),
      "the last line has no line end, and its last value " + std::string(cut) +
          " is shorter than on every other line: it was cut inside a number, as the copy of a "
          "file still being written is" +
          run_reading_of(last, acting),
      std::string(messages::cut_short_hint)));
}

// ---- columns out of place

// The day of the year of an ISO date "2024-02-01" (or with slashes) at the
// start of `text`, as "2024032"; none for any other start.
std::optional<std::string> day_of_year_label(std::string_view text) {
  if (text.size() < 10 || (text[4] != '-' && text[4] != '/') || text[7] != text[4]) return {};
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(text[i])) return std::nullopt;
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const int month = std::stoi(std::string(text.substr(5, 2)));
  const int day = std::stoi(std::string(text.substr(8, 2)));
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr std::array<int, 12> days_in = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 ||
      day > days_in[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0))
    return std::nullopt;
  int ordinal = day;
  for (int m = 1; m < month; ++m)
    ordinal += days_in[static_cast<std::size_t>(m - 1)] + (m == 2 && leap ? 1 : 0);
  std::string digits = std::to_string(ordinal);
  return std::string(text.substr(0, 4)) + std::string(3 - digits.size(), '0') + digits;
}

// A station id or a row number before the date, or blanks: the date no
// longer takes columns 1-7, and the values shift.
void weigh_columns(const SeenWeather& weather, std::vector<Finding>& found) {
  // ISO dates: the label's columns hold the year and month, the day is read
  // as P, and every value after it is in the place of the next.
  const SeenRecord& first = weather.records.front();
  if (day_of_year_label(first.text) && !first.numbers.empty()) {
    const std::vector<std::string_view> names = names_read(model::acting_option(weather.iFM));
    found.push_back(
        finding(first, label_columns + 1,
                "the dates are ISO dates, longer than the label's 7 columns: columns 1-7 hold " +
                    quoted(first.label) + ", the run takes " + number_text(first.numbers.front()) +
                    " (the day) for " + std::string(names.front()) +
                    ", and every value after it for the one the run reads next",
                label_overrun_hint(first.text)));
    return;
  }
  for (const SeenRecord& record : weather.records) {
    const std::string_view text = record.text;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    std::size_t start = 0;
    while (start < text.size() && separator(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !separator(text[end])) ++end;
    std::size_t next = end;
    while (next < text.size() && separator(text[next])) ++next;
    std::size_t next_end = next;
    while (next_end < text.size() && !separator(text[next_end])) ++next_end;
    const std::string first(text.substr(start, end - start));
    const std::string second(text.substr(next, next_end - next));
    if (start > 0 && date_of(first)) {
      found.push_back(finding(record, start + 1,
                              "the line is indented: the date starts in column " +
                                  std::to_string(start + 1) + ", so columns 1-7 hold " +
                                  quoted(record.label) + " and the values shift",
                              "remove the blanks before the date on every line"));
      return;
    }
    if (start == 0 && !date_of(first) && date_of(second) && text::number_value(first)) {
      // In a CSV file the date is followed by a comma, which would then stand in column 8.
      const bool csv = text[end] == ',';
      found.push_back(finding(record, 1,
                              "a column stands before the date: " + quoted(first) +
                                  ", then the date " + second + ", which the run cuts at column 7",
                              csv ? std::string(messages::column_before_date_csv_hint)
                                  : std::string(messages::column_before_date_hint)));
      return;
    }
  }
}

bool is_html(const SeenWeather& weather, std::vector<Finding>& found) {
  for (const SeenRecord& record : weather.records) {
    const std::string text = trimmed(record.text);
    if (text.empty()) continue;
    if (text[0] != '<') return false;
    found.push_back({Severity::warning, record.line, 1, std::string(messages::html_page),
                     std::string(messages::html_page_hint), record.text});
    return true;
  }
  return false;
}

}  // namespace

std::optional<Finding> thousands_separator(std::size_t line, std::string_view text,
                                           const std::vector<std::size_t>& columns, int iFM) {
  if (text.find(',') == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> names = names_read(iFM);
  const std::size_t end_of_data = std::min(text.size(), last_data_column);
  for (std::size_t i = 1; i + 3 < end_of_data; ++i) {
    if (text[i] != ',' || !is_digit(text[i - 1])) continue;
    const bool three_digits = is_digit(text[i + 1]) && is_digit(text[i + 2]) &&
                              is_digit(text[i + 3]) &&
                              (i + 4 == text.size() || text::ends_value(text[i + 4]));
    std::size_t start = i;
    while (start > 0 && is_digit(text[start - 1])) --start;
    if (!three_digits || text[start] == '0' || i - start > 3) continue;
    if (start > 0 && !text::ends_value(text[start - 1])) continue;
    const auto at = std::find(columns.begin(), columns.end(), start + 1);
    if (at == columns.end()) continue;
    const auto index = static_cast<std::size_t>(at - columns.begin());
    if (index >= names.size()) continue;
    const std::string whole =
        std::string(text.substr(start, i - start)) + std::string(text.substr(i + 1, 3));
    const std::string_view name = names[index];
    // Read as a decimal (1.250), a value of a column whose usual values are
    // in the thousands would lie far below them.
    if (!typical(name, std::stod(whole))) continue;
    return Finding{Severity::warning,
                   line,
                   i + 1,
                   quoted(text.substr(start, i + 4 - start)) + " is read as two values, " +
                       std::string(text.substr(start, i - start)) + " for " + std::string(name) +
                       " and " + std::string(text.substr(i + 1, 3)) +
                       std::string(messages::thousands_separator),
                   "write " + whole + " without the comma",
                   std::string(text)};
  }
  return std::nullopt;
}

std::optional<Finding> empty_cell(std::size_t line, std::string_view text, int iFM) {
  const std::size_t end_of_data = std::min(text.size(), last_data_column);
  for (std::size_t i = label_columns; i < end_of_data; ++i) {
    if (text[i] != '\t') continue;
    std::size_t next = i + 1;
    while (next < end_of_data && text[next] == ' ') ++next;
    if (next >= end_of_data || text[next] != '\t') continue;
    // Which value the empty cell stands for: the count of values before it.
    std::size_t before = 0;
    for (std::size_t k = label_columns; k < i; ++k)
      if (!text::ends_value(text[k]) && (k == label_columns || text::ends_value(text[k - 1])))
        ++before;
    const std::vector<std::string_view> names = names_read(iFM);
    const std::string meant =
        before < names.size() ? " (" + std::string(names[before]) + ")" : std::string();
    return Finding{Severity::warning,
                   line,
                   i + 2,
                   "an empty cell between tabs" + meant + std::string(messages::empty_cell),
                   std::string(messages::empty_cell_hint),
                   std::string(text)};
  }
  return std::nullopt;
}

std::string label_overrun_hint(std::string_view text) {
  const std::optional<std::string> label = day_of_year_label(text);
  if (!label) return std::string(messages::label_hint);
  // A time of day after the date: "2024-02-01T06:00" or "2024-02-01 06:00".
  const bool time = text.size() > 12 && (text[10] == 'T' || text[10] == ' ') &&
                    is_digit(text[11]) && text.substr(10).find(':') != std::string_view::npos &&
                    text.substr(10).find(':') < 6;
  return "write each date as its year and day of the year in columns 1-7" +
         std::string(time ? ", without the time of day" : "") + ": " +
         std::string(text.substr(0, 10)) + " is " + *label + ", then the values";
}

std::string short_of_values_hint(std::string_view text, int iFM) {
  if (empty_cell(0, text, iFM)) return std::string(messages::empty_cell_hint);
  // A label shorter than its columns takes the first value into them, and
  // the line lacks none of its values but that one.
  const std::string label = trimmed(text.substr(0, std::min(text.size(), label_columns)));
  if (label.find_first_of(" \t") != std::string::npos) return std::string(messages::label_hint);
  const std::string_view data =
      text.substr(std::min(text.size(), label_columns),
                  std::min(text.size(), last_data_column) - std::min(text.size(), label_columns));
  std::size_t given = 0;
  for (std::size_t k = 0; k < data.size(); ++k)
    if (!text::ends_value(data[k]) && (k == 0 || text::ends_value(data[k - 1]))) ++given;
  const int acting = model::acting_option(iFM);
  const std::vector<std::string_view> names = names_read(acting);
  std::vector<std::string> missing;
  for (std::size_t i = given; i < names.size(); ++i) missing.emplace_back(names[i]);
  std::vector<std::string> options;
  for (int option = 1; option <= 4; ++option)
    if (option != acting && names_read(option).size() == given)
      options.push_back(std::to_string(option) + " (" + listed(option) + ")");
  std::string hint = "give the line's missing " + join(missing);
  if (!options.empty()) {
    hint += ", or, if no line of the file gives them, set iFM in the parameter file to ";
    for (std::size_t i = 0; i < options.size(); ++i) hint += (i == 0 ? "" : " or ") + options[i];
  }
  return hint;
}

WeatherEvidence weigh_weather(const SeenWeather& weather) {
  WeatherEvidence evidence;
  std::vector<Finding>& found = evidence.findings;
  if (weather.records.empty() || is_html(weather, found)) return evidence;
  weigh_columns(weather, found);
  evidence.columns_out_of_place = !found.empty();
  if (evidence.columns_out_of_place) return evidence;
  weigh_labels(weather, found);
  weigh_two_days(weather, found);
  weigh_last_line(weather, found);
  const std::size_t options_before = found.size();
  weigh_option(weather, found);
  // Read as another option's, the values after the fifth are not what their names say.
  const bool other_option = found.size() > options_before;
  const int acting = model::acting_option(weather.iFM);
  const Column P = column(weather, "P");
  const Column ET0 = column(weather, "ET0");
  weigh_P_and_ET0(P, ET0, found);
  weigh_running_total(P, found);
  weigh_running_total(ET0, found);
  weigh_ET0_in_mm(ET0, found);
  weigh_P_in_mm(P, found);
  if (!other_option && model::reads_RHmin(acting))
    weigh_RHmin_fractions(column(weather, "RHmin"), found);
  if (!other_option && !model::reads_RHmin(acting))
    weigh_temperatures(weather, column(weather, "Tmax"), column(weather, "Tmin"), found);
  weigh_wind(column(weather, "wind"), found);
  return evidence;
}

}  // namespace topmoist::check
