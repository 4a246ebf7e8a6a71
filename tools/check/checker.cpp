// The check of one run: the dry run gives the outcome, the passes over the
// files give the diagnostics at their lines and columns.
#include "tools/check/checker.h"

#include <optional>
#include <span>
#include <string>

#include "tools/check/dry_run.h"
#include "tools/check/passes.h"

namespace topmoist::check {
namespace {

// The passes in the run's order, each as far as the run gets.
void read_inputs(LintState& state, std::string_view argument) {
  if (!check_names(state, argument)) return;
  if (!check_parameter_file(state)) return;
  check_weather_file(state);
}

// The number of the line of the parameter file in which byte `offset`
// stands, by the lines the run cut (and those after them, when it cut more
// than it kept); the last line for an offset at the end of the file.
std::size_t line_at(LintState& state, std::uint64_t offset) {
  std::size_t line = 1;
  const std::span<const SeenLine> seen = state.seen_lines(1);
  for (const SeenLine& cut : seen)
    if (cut.start <= offset) line = cut.number;
  if (seen.size() < RunSeen::kept_lines || seen.back().start > offset) return line;
  std::optional<text::LineReader> lines = state.lines_after(1, seen.size());
  while (lines && lines->next_line_start(0) && lines->last_line_start() <= offset)
    line = lines->line_number();
  return line;
}

// Where the run ends when it ends with a report outside the daily loop.
std::string place_of(LintState& state, const units::RaisedReport& report) {
  if (report.unit == 3 && report.number == 47) return "at the listing's first line";
  const std::string name = state.name_of(report.unit);
  if (report.unit == 1 && (report.number == 24 || report.number == 59 || report.number == 64)) {
    return "at line " + std::to_string(line_at(state, report.record_offset)) + " of " +
           escaped(name);
  }
  if (const std::optional<std::size_t> slot = slot_of(report.unit); slot && report.number == 43) {
    const std::string& whole = state.overlong.at(*slot);
    if (!whole.empty()) return "when it opens " + escaped(whole);
  }
  return "when it opens " + (name.empty() ? std::string("an empty name") : escaped(name));
}

// The dry run's ending, in the terms of the outcome line.
Outcome predicted(LintState& state) {
  Outcome o;
  if (!state.unforeseen.empty()) {
    // The dry run found such a file empty, which says nothing of the run.
    o.kind = Outcome::Kind::unforeseen;
    o.place = state.unforeseen;
    return o;
  }
  const run::RunOutcome& run = state.dry.outcome;
  o.daily_records = run.daily_records;
  switch (run.ending) {
    case run::RunOutcome::Ending::finish: return o;
    case run::RunOutcome::Ending::usage: o.kind = Outcome::Kind::usage; return o;
    case run::RunOutcome::Ending::message:
      o.kind = Outcome::Kind::message;
      o.message = std::string(model::stop_message(run.stop));
      return o;
    case run::RunOutcome::Ending::report: break;
  }
  o.kind = Outcome::Kind::report;
  o.report = run.report.number;
  o.unit = run.report.unit;
  o.weather_record = run.weather_record;
  if (o.weather_record == 0) o.place = place_of(state, run.report);
  return o;
}

}  // namespace

CheckResult check_run(system::OperatingSystem& system, std::string_view argument) {
  const DryRun run = dry_run(system, argument);
  LintState state(run, system);
  read_inputs(state, argument);
  const Outcome outcome = predicted(state);
  return {std::move(state.diagnostics), outcome};
}

}  // namespace topmoist::check
