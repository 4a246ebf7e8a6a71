#include "run/unit_reads.h"

#include <array>

#include "run/run_files.h"
#include "text/list_style.h"

namespace run {
namespace {

// The parameter file's lines as unit 1 gives them; stepping back is the unit's
// backspace.
class ParameterUnit final : public ParameterLines {
 public:
  explicit ParameterUnit(textio::Units& units)
      : units_(units), unit_(units.input(textio::Unit::parameters)) {}

  // Every way of taking lines goes to the unit, so that long lines are read
  // in its bounded pieces.
  std::optional<std::string_view> next_line() override { return unit_.next_line(); }
  std::optional<std::string_view> next_line_start(std::size_t keep) override {
    return unit_.next_line_start(keep);
  }
  std::optional<textio::LinePiece> next_line_piece() override { return unit_.next_line_piece(); }
  textio::LinePiece more_of_line(std::size_t consumed) override {
    return unit_.more_of_line(consumed);
  }
  void step_back() override { units_.backspace(textio::Unit::parameters); }

 private:
  textio::Units& units_;
  textio::LineSource& unit_;  // the connection stays while the file is read
};

}  // namespace

ParameterRead read_parameters(textio::Units& units) {
  ParameterUnit lines(units);
  return textio::value_or_raise(units, textio::Unit::parameters, read_run_parameters(lines));
}

void stop_with_message(textio::Units& units, ParameterStop stop) {
  textio::write_list_line(units.output(textio::Unit::console), stop_message(stop));
  units.stop(1);
}

bool read_weather_record(textio::Units& units, int option, WeatherLine& line, WeatherValues& w,
                         double& Kcmid) {
  units.open(textio::Unit::staging, std::nullopt, textio::OpenStatus::scratch);
  if (!read_weather_line(units.input(textio::Unit::weather), line)) return false;
  const std::array<char, 101> staged = staged_data_part(line.data_part);
  units.output(textio::Unit::staging).put_record({staged.data(), staged.size()});
  units.rewind(textio::Unit::staging);
  textio::value_or_raise(units, textio::Unit::staging,
                         read_weather_values(units.input(textio::Unit::staging), option, w, Kcmid));
  units.close(textio::Unit::staging);
  return true;
}

}  // namespace run
