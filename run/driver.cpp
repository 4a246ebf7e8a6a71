#include "run/driver.h"

#include <array>

#include "run/balance.h"
#include "run/listing.h"
#include "run/parameters.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "textio/fp_mode.h"
#include "textio/list_style.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace run {
namespace {

// The parameter file's lines as unit 1 gives them; stepping back is the unit's
// backspace.
class ParameterUnit final : public ParameterLines {
 public:
  // Every way of taking lines goes to the unit, so that long lines are read
  // in its bounded pieces.
  std::optional<std::string_view> next_line() override { return unit().next_line(); }
  std::optional<std::string_view> next_line_start(std::size_t keep) override {
    return unit().next_line_start(keep);
  }
  std::optional<textio::LinePiece> next_line_piece() override { return unit().next_line_piece(); }
  textio::LinePiece more_of_line(std::size_t consumed) override {
    return unit().more_of_line(consumed);
  }
  [[noreturn]] void fail(int number) override { textio::raise_severe(number, units::parameters); }
  void step_back() override { textio::backspace_unit(units::parameters); }

 private:
  static textio::LineSource& unit() { return textio::unit_input(units::parameters); }
};

// The data part is read back free-form through a scratch file, one per record,
// so every rule of free-form reading applies to it exactly as to a file.
void decode_data_part(const std::array<char, 100>& data_part, RunParameters& p, WeatherValues& w) {
  const std::array<char, 101> staged = staged_data_part(data_part);
  textio::unit_output(units::staging).put_record({staged.data(), staged.size()});
  textio::rewind_unit(units::staging);
  read_weather_values(textio::unit_input(units::staging), p.iFM, w, p.Kcmid);
  textio::close_unit(units::staging);
}

// Returns the number of daily records written.
int run_daily_loop(RunParameters& p) {
  WeatherLine line;
  WeatherValues w;
  double Dr = p.initial_Dr;
  for (int record = 1;;) {
    textio::open_unit(units::staging, std::nullopt, "scratch");
    // At the end of the weather file the last scratch unit stays open; the
    // end of the run removes it.
    if (!read_weather_line(textio::unit_input(units::weather), line)) return record - 1;
    decode_data_part(line.data_part, p, w);
    if (!reads_RHmin(p.iFM)) w.RHmin = estimate_RHmin(w.Tmax, w.Tmin);
    const DayBalance day = balance_day(p, {w.P, w.ET0, w.wind, w.RHmin, p.Kcmid}, Dr);
    Dr = day.Dr;
    textio::unit_output(units::daily_output)
        .put_record(format_daily_record(line.label_text(), p.iFM, w, day));
    if (++record > weather_record_limit) return weather_record_limit;
  }
}

// The two parameter errors end the run after their console line. Callers
// script around this program, so the stop reports failure (status 1).
RunParameters read_parameters_or_stop() {
  ParameterUnit lines;
  ParameterRead read = read_run_parameters(lines);
  if (!read.stop_message.empty()) {
    textio::write_list_line(textio::unit_output(textio::console_unit), read.stop_message);
    textio::stop_run(1);
  }
  return read.values;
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
