// The check of one run: the dry run gives the outcome, the passes over the
// files give the diagnostics at their lines and columns.
#include "tools/check/checker.h"

#include <algorithm>
#include <string>

#include "tools/check/dry_run.h"
#include "tools/check/passes.h"

namespace check {
namespace {

bool same_ending(const Outcome& a, const Outcome& b) {
  return a.kind == b.kind && a.report == b.report && a.unit == b.unit &&
         a.weather_record == b.weather_record && a.daily_records == b.daily_records &&
         a.message == b.message;
}

// The outcome as the run itself met it; where it says less than the reading
// of the files (the line of a parameter report), that reading fills in.
Outcome outcome_of(const DryRun& run, const Outcome& reading) {
  Outcome o;
  o.daily_records = run.daily_records;
  if (run.err.empty()) {
    if (run.exit_status == 0) return o;
    if (run.exit_status == 2) {
      o.kind = Outcome::Kind::usage;
      return o;
    }
    o.kind = Outcome::Kind::message;
    std::string out = run.out;
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    const std::size_t start = out.rfind("\r\n");
    o.message = out.substr(start == std::string::npos ? 1 : start + 3);
    return o;
  }
  o.kind = Outcome::Kind::report;
  o.report = run.exit_status;
  const std::string marker = "kalvex: severe (" + std::to_string(run.exit_status) + "): ";
  const std::size_t line = run.err.find(marker);
  const std::size_t unit = line == std::string::npos ? line : run.err.find(", unit ", line);
  if (unit != std::string::npos) o.unit = std::stoi(run.err.substr(unit + 7));
  // Unit 25 fails only in the daily loop, and unit 4 there when a daily
  // record cannot be written; at its open, unit 4 fails before the loop.
  if (o.unit == 25 || (o.unit == 4 && (o.report == 47 || o.report == 38))) {
    o.weather_record = run.daily_records + 1;
  } else if (reading.report == o.report && reading.unit == o.unit) {
    o.place = reading.place;
  }
  return o;
}

// The passes in the run's order, each as far as the run gets.
void read_inputs(LintState& state, std::string_view argument) {
  if (!check_names(state, argument)) return;
  if (!check_parameter_file(state)) return;
  check_weather_file(state);
}

}  // namespace

CheckResult check_run(std::string_view argument) {
  const DryRun run = dry_run(argument);
  LintState state;
  read_inputs(state, argument);
  CheckResult result{std::move(state.diagnostics), state.ending};
  if (!state.unforeseen.empty()) {
    // The dry run found such an input empty, which says nothing of the run.
    result.outcome = {};
    result.outcome.kind = Outcome::Kind::unforeseen;
    result.outcome.place = state.unforeseen;
    return result;
  }
  const Outcome outcome = outcome_of(run, result.outcome);
  if (!state.read_to_end) {
    result.outcome = outcome;
    return result;
  }
  if (same_ending(outcome, result.outcome) && run.daily_output != state.daily_output) {
    // The warnings about fields and NaN come from the checker's own balance
    // of each day; they are only worth reading if it writes what the run writes.
    const std::string& mine = state.daily_output;
    const auto differs =
        std::mismatch(mine.begin(), mine.end(), run.daily_output.begin(), run.daily_output.end())
            .first;
    const std::size_t record =
        1 + static_cast<std::size_t>(std::count(mine.begin(), differs, '\n'));
    result.diagnostics.add({Severity::note,
                            {},
                            0,
                            0,
                            "the checker's own balance differs from the run's at daily record " +
                                std::to_string(record) +
                                ": its warnings about the daily output may be wrong",
                            {},
                            {}});
  }
  if (!same_ending(outcome, result.outcome)) {
    result.diagnostics.add({Severity::note,
                            {},
                            0,
                            0,
                            "the diagnostics above expect that " +
                                outcome_line(result.outcome).substr(4) +
                                "; the run itself, run without writing anything, ends as the "
                                "last line says",
                            {},
                            {}});
  }
  result.outcome = outcome;
  return result;
}

}  // namespace check
