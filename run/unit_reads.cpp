#include "run/unit_reads.h"

#include <array>

#include "run/parameters.h"
#include "run/run_files.h"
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

}  // namespace

ParameterRead read_parameters_on_unit() {
  ParameterUnit lines;
  return read_run_parameters(lines);
}

RunParameters read_parameters_or_stop() {
  const ParameterRead read = read_parameters_on_unit();
  if (!read.stop_message.empty()) {
    textio::write_list_line(textio::unit_output(textio::console_unit), read.stop_message);
    textio::stop_run(1);
  }
  return read.values;
}

bool read_weather_record(int iFM, WeatherLine& line, WeatherValues& w, double& Kcmid) {
  textio::open_unit(units::staging, std::nullopt, "scratch");
  if (!read_weather_line(textio::unit_input(units::weather), line)) return false;
  const std::array<char, 101> staged = staged_data_part(line.data_part);
  textio::unit_output(units::staging).put_record({staged.data(), staged.size()});
  textio::rewind_unit(units::staging);
  read_weather_values(textio::unit_input(units::staging), iFM, w, Kcmid);
  textio::close_unit(units::staging);
  return true;
}

}  // namespace run
