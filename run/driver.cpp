#include "run/driver.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "run/balance.h"
#include "run/listing.h"
#include "run/parameters.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "textio/fixed_layout.h"
#include "textio/fp_mode.h"
#include "textio/free_form.h"
#include "textio/list_style.h"
#include "textio/units.h"

namespace run {
namespace {

using textio::FixedLayout;

constexpr int record_limit = 10000;

bool reads_RHmin(int iFM) { return iFM == 1 || iFM == 3; }

// The data part is read back free-form through a scratch file, one per record,
// so every rule of free-form reading applies to it exactly as to a file.
void decode_data_part(const std::array<char, 100>& data_part, RunParameters& p, WeatherValues& w) {
  std::array<char, 101> staged;
  staged[0] = ' ';
  std::copy(data_part.begin(), data_part.end(), staged.begin() + 1);
  textio::unit_output(units::staging).put_record({staged.data(), staged.size()});
  textio::rewind_unit(units::staging);

  auto read = [](std::initializer_list<textio::FreeFormTarget> targets) {
    textio::read_free_form(textio::unit_input(units::staging), {targets.begin(), targets.size()},
                           false);
  };
  switch (p.iFM) {
    case 1: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.RHmin}); break;
    case 2: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.Tmax, &w.Tmin, &p.Kcmid}); break;
    case 3: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.RHmin, &p.Kcmid}); break;
    default: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.Tmax, &w.Tmin}); break;
  }
  textio::close_unit(units::staging);
}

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
  static const FixedLayout weather_line = FixedLayout::parse("(A7, A100)");
  std::array<char, 7> label;
  std::array<char, 100> data_part;
  const std::array<std::span<char>, 2> fields = {label, data_part};
  WeatherValues w;
  double Dr = p.initial_Dr;
  for (int record = 1;;) {
    textio::open_unit(units::staging, std::nullopt, "scratch");
    // At the end of the weather file the last scratch unit stays open; the
    // end of the run removes it.
    if (textio::read_fixed_record(textio::unit_input(units::weather), weather_line, fields, true) ==
        textio::ReadResult::end_of_file)
      return record - 1;
    decode_data_part(data_part, p, w);
    if (!reads_RHmin(p.iFM)) w.RHmin = estimate_RHmin(w.Tmax, w.Tmin);
    const DayBalance day = balance_day(p, {w.P, w.ET0, w.wind, w.RHmin, p.Kcmid}, Dr);
    Dr = day.Dr;
    write_daily_record({label.data(), label.size()}, p, w, day);
    if (++record > record_limit) return record_limit;
  }
}

}  // namespace

double estimate_RHmin(double Tmax, double Tmin) {
  const double a = std::exp((17.625 * Tmin) / (Tmin + 243.04));
  const double b = std::exp((17.625 * Tmax) / (Tmax + 243.04));
  double RHmin = (a * 61.121) / (b * 0.61121);
  if (100.0 < RHmin) RHmin = 100.0;
  return RHmin;
}

namespace {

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
