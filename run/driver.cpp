#include "run/driver.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "model/daily_step.h"
#include "model/fp_mode.h"
#include "run/listing.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "run/unit_reads.h"
#include "text/list_style.h"
#include "units/interrupt.h"

namespace topmoist::run {
namespace {

void run_daily_loop(units::Units& units, model::RunParameters& p, model::Balance balance,
                    RunObserver* observer, RunOutcome& outcome) {
  WeatherLine line;
  model::WeatherValues w;
  double Dr = model::start_depletion(balance, p);
  for (int record = 1; record <= weather_record_limit; ++record) {
    outcome.weather_record = static_cast<std::size_t>(record);
    if (!read_weather_record(units, p.option, line, w, p.Kcmid, observer)) break;
    const model::DayStep day = model::step_day(p, w, p.Kcmid, Dr, balance);
    const std::string daily_record = format_daily_record(line.label_text(), p.option, w, day);
    units.output(units::Unit::daily_output).put_record(daily_record);
    ++outcome.daily_records;
    if (observer != nullptr) observer->day(day, daily_record);
  }
  outcome.weather_record = 0;
}

void record_names(const units::Units& units, const RunFiles& files, const OverlongNames& overlong,
                  RunOutcome& outcome) {
  for (const FileSlot& file : file_slots) {
    const std::string_view text = as_text(files[file.slot]);
    outcome.names[file.slot] = std::string(units::file_name_text(text));
    outcome.paths[file.slot] =
        units.resolve(overlong[file.slot].empty() ? text : overlong[file.slot]);
  }
  outcome.files_named = true;
}

// Runs until the run ends of itself and says how; a severe report is thrown
// past it, to the run's top.
RunOutcome::Ending run_to_its_end(units::Units& units, std::span<const std::string_view> arguments,
                                  model::Balance balance, RunObserver* observer,
                                  RunOutcome& outcome) {
  OverlongNames overlong;
  const std::optional<RunFiles> files = name_run_files(units, arguments, overlong);
  if (!files) return RunOutcome::Ending::usage;
  record_names(units, *files, overlong, outcome);
  if (observer != nullptr) observer->named(*files, overlong);
  open_run_files(units, *files, overlong);
  auto read = read_parameters(units, observer);
  if (read.failed()) {
    outcome.stop = read.fault();
    write_parameter_message(units, read.fault());
    return RunOutcome::Ending::message;
  }
  model::RunParameters& p = read.value();
  run_daily_loop(units, p, balance, observer, outcome);
  write_listing_inputs(units.output(units::Unit::listing), p, balance);

  auto& console = units.output(units::Unit::console);
  text::write_list_line(console);
  text::write_list_line(console, "...FINISHED!...");
  text::write_list_line(console);
  // A finished run's daily output holds that run's records, none if it had no
  // weather: old records left in place would pass for this run's results.
  if (outcome.daily_records == 0) units.truncate(units::Unit::daily_output);
  for (const FileSlot& file : file_slots) units.close(file.unit);
  return RunOutcome::Ending::finish;
}

// Scripts must be able to tell a refused command line from a run, and a run
// stopped by its parameter file from one that finished.
int exit_status_of(RunOutcome::Ending ending) {
  switch (ending) {
    case RunOutcome::Ending::finish: return 0;
    case RunOutcome::Ending::message: return 1;
    case RunOutcome::Ending::usage: return 2;
    case RunOutcome::Ending::report: break;
  }
  throw std::logic_error("a report's status is its number");
}

// A run the interrupt ended ends with its status; one that came to an end of
// its own without a report has the interrupt's report 200 as its ending.
void end_by_interrupt(RunOutcome& outcome, const system::InterruptEvent& interrupt) {
  outcome.exit_status = interrupt.exit_status;
  if (outcome.ending == RunOutcome::Ending::report) return;
  outcome.ending = RunOutcome::Ending::report;
  outcome.report = units::interrupt_raised(interrupt);
}

}  // namespace

RunOutcome run_topmoist(std::span<const std::string_view> arguments, units::Units& units,
                        model::Balance balance, RunObserver* observer) {
  const model::FlushToZeroScope run_mode;
  units.start();
  units.watch(observer);
  RunOutcome outcome;
  std::string report;
  try {
    outcome.ending = run_to_its_end(units, arguments, balance, observer, outcome);
    outcome.exit_status = exit_status_of(outcome.ending);
  } catch (const units::RunEnding& ending) {
    outcome.ending = RunOutcome::Ending::report;
    outcome.report = ending.raised();
    outcome.exit_status = ending.exit_status();
    report = ending.report();
  }
  if (const auto interrupt = units.end_run(report)) end_by_interrupt(outcome, *interrupt);
  // The observer need not outlive the units.
  units.watch(nullptr);
  return outcome;
}

}  // namespace topmoist::run
