// The weather file as a series. The run reads each record alone and takes any
// number; a mistake of the whole file (another option's lines, a column in
// another unit, days that are not one a line) shows only in how the values
// of all records lie against their typical ranges, and is said once, at the
// first line that shows it, with the values that give it away.
#include "tools/check/weather_evidence.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

#include "model/plausible.h"
#include "model/weather_values.h"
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
  // The first few lines, enough to find the rest by.
  constexpr std::size_t named = 5;
  std::vector<std::string> lines;
  lines.reserve(named + 1);
  for (std::size_t i = 0; i < tenfold.size() && i < named; ++i)
    lines.push_back(std::to_string(tenfold[i]->line));
  if (tenfold.size() > named) lines.emplace_back("more");
  found.push_back(finding(*tenfold.front(), column_of(*tenfold.front(), 1),
                          "ET0 " + number_text(first_value) +
                              " is about ten times the file's usual " + number_text(usual) +
                              " (on line" + (lines.size() > 1 ? "s " : " ") + join(lines) +
                              "): these look like mm among cm",
                          "divide ET0 by 10 on those lines: " + number_text(first_value) +
                              " mm is " + suggested_value(first_value / 10) + " cm"));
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

// Temperatures in kelvin or in °F, which the run reads as °C.
void weigh_temperatures(const SeenWeather& weather, const Column& Tmax, const Column& Tmin,
                        std::vector<Finding>& found) {
  if (Tmax.values.empty() || Tmax.values.size() != Tmin.values.size()) return;
  bool kelvin = true;
  bool fahrenheit = true;
  bool above_typical = false;
  for (std::size_t i = 0; i < Tmax.values.size(); ++i)
    for (const double t : {Tmax.values[i].second, Tmin.values[i].second}) {
      kelvin = kelvin && t >= 200 && t <= 340;
      const double celsius = (t - 32) * 5 / 9;
      fahrenheit = fahrenheit && typical("Tmax", celsius) && t <= 140;
      above_typical = above_typical || !typical("Tmax", t);
    }
  const SeenRecord& first = *Tmax.values.front().first;
  const std::size_t column = column_of(first, index_of(model::acting_option(weather.iFM), "Tmax"));
  const double t = Tmax.values.front().second;
  if (kelvin)
    found.push_back(finding(first, column,
                            "Tmax and Tmin lie between 200 and 340 on every record: they are "
                            "in kelvin, and the run reads °C",
                            "subtract 273.15 from every Tmax and Tmin (" + number_text(t) +
                                " K is " + suggested_value(t - 273.15) + " °C)"));
  else if (fahrenheit && above_typical)
    found.push_back(finding(first, column,
                            "Tmax and Tmin reach above 55 but stay within the usual range in "
                            "°F: they are in °F, and the run reads °C",
                            "convert every Tmax and Tmin to °C, (°F - 32) × 5/9 (" +
                                number_text(t) + " °F is " + suggested_value((t - 32) * 5 / 9) +
                                " °C)"));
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

// The last line holds fewer values than every other: cut short, as the copy
// of a file that a logger or a program was still writing is.
void weigh_last_line(const SeenWeather& weather, std::vector<Finding>& found) {
  const std::vector<SeenRecord>& r = weather.records;
  if (r.size() < 3) return;
  const std::size_t usual = r.front().numbers.size();
  for (std::size_t i = 0; i + 1 < r.size(); ++i)
    if (r[i].numbers.size() != usual) return;
  const SeenRecord& last = r.back();
  // Cut, the line holds numbers only, too few for the run; a slash or a word
  // ending it early has findings of its own.
  const std::string_view data =
      std::string_view(last.text).substr(std::min(last.text.size(), label_columns));
  const bool numbers_only = data.find_first_not_of("0123456789.+- \t,") == std::string_view::npos;
  if (last.read || !numbers_only || last.numbers.size() >= usual) return;
  found.push_back(finding(last, last.text.size() + 1,
                          "the last line holds " + std::to_string(last.numbers.size()) +
                              " values where every other holds " + std::to_string(usual) +
                              std::string(messages::cut_short),
                          std::string(messages::cut_short_hint)));
}

// ---- columns out of place

// A station id or a row number before the date, or blanks: the date no
// longer takes columns 1-7, and the values shift.
void weigh_columns(const SeenWeather& weather, std::vector<Finding>& found) {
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
    if (start == 0 && !date_of(first) && date_of(second) && number_in(first)) {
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
                              (i + 4 == text.size() || is_value_separator(text[i + 4]));
    std::size_t start = i;
    while (start > 0 && is_digit(text[start - 1])) --start;
    if (!three_digits || text[start] == '0' || i - start > 3) continue;
    if (start > 0 && !is_value_separator(text[start - 1])) continue;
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
      if (!is_value_separator(text[k]) && (k == label_columns || is_value_separator(text[k - 1])))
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
  if (!other_option && model::reads_RHmin(acting))
    weigh_RHmin_fractions(column(weather, "RHmin"), found);
  if (!other_option && !model::reads_RHmin(acting))
    weigh_temperatures(weather, column(weather, "Tmax"), column(weather, "Tmin"), found);
  weigh_wind(column(weather, "wind"), found);
  return evidence;
}

}  // namespace topmoist::check
