#include "run/driver.h"

#include "run/balance.h"
#include "run/listing.h"
#include "run/parameters.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "run/weather.h"
#include "textio/fixed_layout.h"
#include "textio/fp_mode.h"
#include "textio/list_style.h"
#include "textio/units.h"

namespace run {
namespace {

using textio::FixedLayout;

void write_daily_record(std::string_view label, const RunParameters& p, const WeatherValues& w,
                        const DayBalance& day) {
  static const FixedLayout with_RHmin =
      FixedLayout::parse("(A7, 2F10.2, F10.1, F10.0, F10.1, F10.2, F10.3, F10.3)");
  static const FixedLayout with_temperatures =
      FixedLayout::parse("(A7, 2F10.2, F10.1, F10.0, F10.1, 2F10.2, F10.3, F10.3)");
  auto& daily = textio::unit_output(units::daily_output);
  if (reads_RHmin(p.iFM)) {
    textio::write_fixed_record(
        daily, with_RHmin,
        {label, w.P, w.ET0, w.third, w.wind, w.fifth, w.RHmin, day.theta, day.ETa / 10.0});
  } else {
    textio::write_fixed_record(
        daily, with_temperatures,
        {label, w.P, w.ET0, w.third, w.wind, w.fifth, w.Tmax, w.Tmin, day.theta, day.ETa / 10.0});
  }
}

// Returns the number of daily records written.
int run_daily_loop(RunParameters& p) {
  WeatherReader weather(p.iFM);
  WeatherValues w;
  double Dr = p.initial_Dr;
  while (weather.next(w, p.Kcmid)) {
    if (!reads_RHmin(p.iFM)) w.RHmin = estimate_RHmin(w.Tmax, w.Tmin);
    const DayBalance day = balance_day(p, {w.P, w.ET0, w.wind, w.RHmin, p.Kcmid}, Dr);
    Dr = day.Dr;
    write_daily_record(weather.label(), p, w, day);
  }
  return weather.records_read();
}

[[noreturn]] void run_to_the_stop(std::span<const std::string_view> arguments) {
  set_up_run(arguments);
  RunParameters p = read_run_parameters();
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
