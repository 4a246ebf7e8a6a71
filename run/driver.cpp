#include "run/driver.h"

#include "model/daily_step.h"
#include "model/fp_mode.h"
#include "run/listing.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "run/unit_reads.h"
#include "text/list_style.h"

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

[[noreturn]] void run_to_the_stop(units::Units& units, std::span<const std::string_view> arguments,
                                  model::Balance balance, RunObserver* observer,
                                  RunOutcome& outcome) {
  OverlongNames overlong;
  const RunFiles files = name_run_files(units, arguments, overlong);
  record_names(units, files, overlong, outcome);
  if (observer != nullptr) observer->named(files, overlong);
  open_run_files(units, files, overlong);
  ParameterRead read = read_parameters(units, observer);
  if (read.stop != model::ParameterStop::none) {
    outcome.stop = read.stop;
    stop_with_message(units, read.stop);
  }
  model::RunParameters& p = read.values;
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
  units.stop();
}

RunOutcome::Ending ending_of(const units::RunEnding& ending) {
  if (ending.raised()) return RunOutcome::Ending::report;
  switch (ending.exit_status()) {
    case 0: return RunOutcome::Ending::finish;
    case 1: return RunOutcome::Ending::message;
    default: return RunOutcome::Ending::usage;
  }
}

}  // namespace

RunOutcome run_topmoist(std::span<const std::string_view> arguments, units::Units& units,
                        model::Balance balance, RunObserver* observer) {
  const model::FlushToZeroScope run_mode;
  units.start();
  units.watch(observer);
  RunOutcome outcome;
  try {
    run_to_the_stop(units, arguments, balance, observer, outcome);
  } catch (const units::RunEnding& ending) {
    outcome.ending = ending_of(ending);
    if (ending.raised()) outcome.report = *ending.raised();
    outcome.exit_status = units.take_ending(ending);
  }
  // The observer need not outlive the units.
  units.watch(nullptr);
  return outcome;
}

}  // namespace topmoist::run
