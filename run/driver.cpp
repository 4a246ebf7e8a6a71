#include "run/driver.h"

#include "run/balance.h"
#include "run/listing.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "run/unit_reads.h"
#include "textio/fp_mode.h"
#include "textio/list_style.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace run {
namespace {

// Returns the number of daily records written.
int run_daily_loop(RunParameters& p) {
  WeatherLine line;
  WeatherValues w;
  double Dr = p.initial_Dr;
  for (int record = 0; record < weather_record_limit; ++record) {
    if (!read_weather_record(p.iFM, line, w, p.Kcmid)) return record;
    if (!reads_RHmin(p.iFM)) w.RHmin = estimate_RHmin(w.Tmax, w.Tmin);
    const DayBalance day = balance_day(p, {w.P, w.ET0, w.wind, w.RHmin, p.Kcmid}, Dr);
    Dr = day.Dr;
    textio::unit_output(units::daily_output)
        .put_record(format_daily_record(line.label_text(), p.iFM, w, day));
  }
  return weather_record_limit;
}

[[noreturn]] void run_to_the_stop(std::span<const std::string_view> arguments) {
  set_up_run(arguments);
  RunParameters p = read_parameters_or_stop();
  const int daily_records = run_daily_loop(p);
  write_listing_inputs(textio::unit_output(units::listing), p);

  auto& console = textio::unit_output(textio::console_unit);
  textio::write_list_line(console);
  textio::write_list_line(console, "...FINISHED!...");
  textio::write_list_line(console);
  // A finished run's daily output holds that run's records, none if it had no
  // weather: old records left in place would pass for this run's results.
  if (daily_records == 0) textio::cut_unit_file(units::daily_output);
  for (const FileSlot& file : file_slots) textio::close_unit(file.unit);
  textio::stop_run();
}

}  // namespace

int run_topmoist(std::span<const std::string_view> arguments) {
  textio::set_flush_to_zero();
  textio::start_run();
  try {
    run_to_the_stop(arguments);
  } catch (const textio::RunEnding& ending) {
    return textio::finish_run(ending);
  }
}

}  // namespace run
