// The parameter file holds three short lines of numbers and nothing else:
// whatever else a user puts in it (a comment, another file's records, the
// soil of one's own in the wrong form) the run reads as those numbers or
// refuses, and the message it gives names the value, not the cause.
#include "tools/check/parameter_evidence.h"

#include <algorithm>
#include <cctype>

#include "model/plausible.h"
#include "model/soil_table.h"
#include "tools/check/lint.h"
#include "tools/check/messages.h"

namespace topmoist::check {
namespace {

// The numbers of a line, split at blanks, tabs and commas, up to the first
// word that is none.
std::vector<std::string> numbers_of(std::string_view line) {
  std::vector<std::string> numbers;
  std::size_t i = 0;
  while (i < line.size()) {
    if (is_value_separator(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !is_value_separator(line[end])) ++end;
    const std::string_view token = line.substr(i, end - i);
    // The split ends at the first word that is no number, so "3 0.28 clay 0.12" yields 3 and 0.28,
    // and a remark after the values does no harm.
    if (!number_in(token)) break;
    numbers.emplace_back(token);
    i = end;
  }
  return numbers;
}

// The row is dereferenced without a check, so the caller has to pass a type the table holds;
// own_soil calls this for 1 to 9 only. Trailing blanks are cut, and a name of blanks alone comes
// out empty because npos + 1 wraps to 0.
std::string soil_name(int soil_type) {
  const std::string_view name = model::soil_table_row(soil_type)->name;
  return std::string(name.substr(0, name.find_last_not_of(' ') + 1));
}

// Both ends are excluded: 0 and 1 do not pass, so a line of whole numbers is not taken for water
// contents.
bool is_fraction(const std::string& token) {
  const std::optional<double> v = number_in(token);
  return v && *v > 0 && *v < 1;
}

// A weather record: a seven-digit date label and at least five values.
bool is_weather_record(std::string_view line) {
  const std::vector<std::string> numbers = numbers_of(line);
  // Six numbers are the label and five values. The digit test rejects labels such as "12345.6" or
  // "-123456", which are seven characters long as well.
  return numbers.size() >= 6 && numbers[0].size() == 7 &&
         std::all_of(numbers[0].begin(), numbers[0].end(), is_digit);
}

std::optional<Finding> weather_file(const SeenParameters& p) {
  // A match on one of the first three lines is enough, and the first match is the one reported.
  // The index counts from 0 and the finding's line from 1; the label is taken off the count of
  // values.
  for (std::size_t i = 0; i < p.lines.size() && i < 3; ++i) {
    if (!is_weather_record(p.lines[i])) continue;
    return Finding{Severity::warning,
                   i + 1,
                   1,
                   "line " + std::to_string(i + 1) + " holds a date label and " +
                       std::to_string(numbers_of(p.lines[i]).size() - 1) +
                       " values: this is a weather file, not the parameter file",
                   std::string(messages::weather_file_as_parameters_hint),
                   p.lines[i]};
  }
  return std::nullopt;
}

std::optional<Finding> comment_line(const SeenParameters& p) {
  // Lines count from 1 here, with 0 for no fault. The list holds just the start of the file, so a
  // fault further down has no text to judge and gives no finding.
  if (p.fault_line == 0 || p.fault_line > p.lines.size()) return std::nullopt;
  const std::string& line = p.lines[p.fault_line - 1];
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  const char c = line[start];
  // A letter at the start counts as a heading, so "Zr 0.3" is caught like "# Zr". The cast is
  // needed because isalpha is undefined for negative char values.
  const bool comment = c == '#' || c == '!' || c == '%' || c == ';' ||
                       line.compare(start, 2, "//") == 0 ||
                       std::isalpha(static_cast<unsigned char>(c)) != 0;
  if (!comment) return std::nullopt;
  return Finding{
      Severity::warning,
      p.fault_line,
      start + 1,
      "line " + std::to_string(p.fault_line) +
          " is a comment or a heading, and the parameter file has none: the run "
          "reads it for a value",
      "remove line " + std::to_string(p.fault_line) + std::string(messages::comment_line_hint),
      line};
}

// "0 0.28 0.30 0.12": the water contents of a soil of one's own after a soil
// type that is not -1.
std::optional<Finding> own_soil(const SeenParameters& p) {
  // After -1 the water contents are in their proper place, so there is nothing to explain. The
  // line checks guard the index below, which counts from 0.
  if (!p.soil_type || *p.soil_type == -1 || p.soil_type_line == 0 ||
      p.soil_type_line > p.lines.size())
    return std::nullopt;
  const std::string& line = p.lines[p.soil_type_line - 1];
  const std::vector<std::string> numbers = numbers_of(line);
  // The first number is the soil type, so three numbers mean two contents and four mean three. The
  // size is tested first because begin() + 1 is invalid on an empty list.
  if (numbers.size() < 3 || numbers.size() > 4 ||
      !std::all_of(numbers.begin() + 1, numbers.end(), is_fraction))
    return std::nullopt;
  const std::vector<std::string> contents(numbers.begin() + 1, numbers.end());
  // This flag also guards soil_name, which needs a type from the table. Outside 1 to 9 the run
  // refuses the type, so the message gives the right form instead of naming a soil.
  const bool in_table = *p.soil_type >= 1 && *p.soil_type <= 9;
  std::string message = join(contents) + " after the soil type look like " +
                        (contents.size() == 3 ? "OI, FC and WP" : "FC and WP") + ": ";
  message += in_table ? "the run takes soil " + std::to_string(*p.soil_type) + " of the table (" +
                            soil_name(*p.soil_type) + ") and leaves them unread"
                      : "a soil of one's own is written -1 OI FC WP";
  std::string written = "-1";
  // With two contents OI is missing and FC is written in its place: "3 0.30 0.12" becomes "-1 0.30
  // 0.30 0.12". Three contents are copied in the order they stand.
  if (contents.size() == 2) written += " " + contents[0];
  for (const std::string& value : contents) written += " " + value;
  std::string hint = "for a soil of one's own write " + quoted(written) + " on line " +
                     std::to_string(p.soil_type_line);
  if (contents.size() == 2) hint += " (OI first: here the soil starts at field capacity)";
  if (in_table) hint += "; for the table's soil, remove " + join(contents);
  return Finding{
      Severity::warning, p.soil_type_line, line.find(numbers[1]) + 1, message, hint, line};
}

}  // namespace

std::vector<Finding> weigh_parameter_file(const SeenParameters& parameters) {
  std::vector<Finding> found;
  // A weather file explains the failure by itself, so its finding is returned alone; advice on
  // comments or soils would mislead there.
  if (std::optional<Finding> weather = weather_file(parameters)) {
    found.push_back(*weather);
    return found;
  }
  if (std::optional<Finding> comment = comment_line(parameters)) found.push_back(*comment);
  if (std::optional<Finding> soil = own_soil(parameters)) found.push_back(*soil);
  return found;
}

std::optional<std::string> other_unit_fix(std::string_view name, double value) {
  const std::optional<model::PlausibleRange> plausible = model::plausible_range(name);
  const std::optional<model::TypicalRange> typical = model::typical_range(name);
  // A value inside its plausible range needs no fix, and a name without both ranges gets none.
  if (!plausible || !typical || plausible->contains(value)) return std::nullopt;
  const double hundredth = value / 100;
  // The one conversion tried is a factor of 100, and the result must be typical, not merely
  // plausible, before it is offered as what the user meant.
  if (!typical->contains(hundredth)) return std::nullopt;
  const std::string shown(name);
  // The range's unit picks the wording: a quantity in m is taken as given in cm, and one in
  // another unit as given in percent.
  if (plausible->unit == "m")
    return "write " + shown + " in m: " + number_text(value) + " cm is " +
           suggested_value(hundredth);
  return "write " + shown + " as a fraction: " + number_text(value) + " % is " +
         suggested_value(hundredth);
}

}  // namespace topmoist::check
