/*
 * Records what a dry run reports as it goes: the lines cut from each unit, the parameter values
 * and the weather records. Calls build on earlier ones: a parameter value takes its line number
 * from the last line cut, and a day's record joins the latest weather record. read_reals stands
 * apart and reads numbers only for the watch to see.
 */
#include "tools/check/run_seen.h"

#include <algorithm>

namespace topmoist::check {

void RunSeen::line_cut(units::Unit unit, std::uint64_t start, const text::LinePiece& first) {
  // The scratch record of each day is the weather line's own data part.
  if (unit == units::Unit::staging) return;
  UnitLines& lines = lines_[unit];
  // Lines starting at 0, 40 and 80 are numbered 1, 2 and 3. If 40 comes again, last_number returns
  // to 2 while furthest_number stays 3, so no line is counted twice.
  if (lines.any && start <= lines.furthest) {
    // Read again after a backspace: the line is known by its start.
    const auto found = std::find_if(lines.kept.begin(), lines.kept.end(),
                                    [start](const SeenLine& line) { return line.start == start; });
    if (found != lines.kept.end()) lines.last_number = found->number;
    return;
  }
  lines.any = true;
  lines.furthest = start;
  lines.last_number = ++lines.furthest_number;
  // Lines past the limit are still numbered, but their text is not kept.
  if (lines.kept.size() < kept_lines)
    lines.kept.push_back({lines.last_number, start, std::string(first.text), first.more});
}

void RunSeen::named(const run::RunFiles& named_files, const run::OverlongNames& overlong_names) {
  files = named_files;
  overlong = overlong_names;
}

std::span<const SeenLine> RunSeen::lines(units::Unit unit) const {
  const auto found = lines_.find(unit);
  if (found == lines_.end()) return {};
  // The span views the kept lines themselves, so a later line_cut on this unit may invalidate it.
  return found->second.kept;
}

void RunSeen::parameter_value(std::string_view name, const text::SeenValue& value) {
  parameter_values.push_back({name, lines_[units::Unit::parameters].last_number, value.offset,
                              std::string(value.text), value.form});
}

std::size_t RunSeen::last_line_number(units::Unit unit) const {
  const auto found = lines_.find(unit);
  return found == lines_.end() ? 0 : found->second.last_number;
}

std::size_t RunSeen::furthest_line_number(units::Unit unit) const {
  const auto found = lines_.find(unit);
  return found == lines_.end() ? 0 : found->second.furthest_number;
}

void RunSeen::parameters_read(
    const text::ReadOutcome<model::RunParameters, run::ParameterFault>& read) {
  parameters = read;
}

void RunSeen::weather_read(const run::WeatherLine& line,
                           const text::ReadOutcome<text::ReadEnd>& values,
                           const model::WeatherValues& w, double Kcmid) {
  RecordRead record;
  record.line = line;
  if (values.failed()) record.fault = values.fault();
  record.seen = this->values;
  // Emptied so that the next record does not inherit these values; `this->` is needed because the
  // parameter `values` hides the member.
  this->values = {};
  record.w = w;
  record.Kcmid = Kcmid;
  records.push_back(std::move(record));
}

void RunSeen::day(const model::DayStep& /*step*/, std::string_view daily_record) {
  // A day reported before any weather record is ignored.
  if (!records.empty()) records.back().daily_record = daily_record;
}

text::ReadOutcome<text::ReadEnd> read_reals(text::LineSource& source, std::size_t count,
                                            text::ValueWatch& watch) {
  std::vector<double> values(count);
  std::vector<text::FreeFormTarget> targets(values.size());
  // The targets point into `values`, which has its full size beforehand and must not grow during
  // the read. The numbers are dropped on return.
  for (std::size_t i = 0; i < values.size(); ++i) targets[i] = &values[i];
  return text::read_free_form(source, targets, true, &watch);
}

}  // namespace topmoist::check
