#include "run/unit_reads.h"

#include <array>

#include "run/run_files.h"
#include "text/list_style.h"

namespace topmoist::run {
namespace {

// The parameter file's lines as unit 1 gives them; stepping back is the unit's
// backspace.
class ParameterUnit final : public ParameterLines {
 public:
  explicit ParameterUnit(units::Units& units)
      : units_(units), unit_(units.input(units::Unit::parameters)) {}

  // Every way of taking lines goes to the unit, so that long lines are read
  // in its bounded pieces.
  std::optional<std::string_view> next_line() override { return unit_.next_line(); }
  std::optional<std::string_view> next_line_start(std::size_t keep) override {
    return unit_.next_line_start(keep);
  }
  std::optional<text::LinePiece> next_line_piece() override { return unit_.next_line_piece(); }
  text::LinePiece more_of_line(std::size_t consumed) override {
    return unit_.more_of_line(consumed);
  }
  void step_back() override { units_.backspace(units::Unit::parameters); }

 private:
  units::Units& units_;
  text::LineSource& unit_;  // the connection stays while the file is read
};

}  // namespace

text::ReadOutcome<model::RunParameters, model::ParameterStop> read_parameters(units::Units& units) {
  ParameterUnit lines(units);
  auto read = read_run_parameters(lines);
  if (!read.failed()) return read.value();
  if (const text::ReadFault* unreadable = read.fault().unreadable())
    units.raise_severe(unreadable->report, units::Unit::parameters);
  return read.fault().stopped()->stop;
}

void write_parameter_message(units::Units& units, model::ParameterStop stop) {
  text::write_list_line(units.output(units::Unit::console), model::stop_message(stop));
}

bool read_weather_record(units::Units& units, int option, WeatherLine& line,
                         model::WeatherValues& w, double& Kcmid) {
  units.open(units::Unit::staging, std::nullopt, units::OpenStatus::scratch);
  if (!read_weather_line(units.input(units::Unit::weather), line)) return false;
  const std::array<char, 101> staged = staged_data_part(line.data_part);
  units.output(units::Unit::staging).put_record({staged.data(), staged.size()});
  units.rewind(units::Unit::staging);
  units::value_or_raise(units, units::Unit::staging,
                        read_weather_values(units.input(units::Unit::staging), option, w, Kcmid));
  units.close(units::Unit::staging);
  return true;
}

}  // namespace topmoist::run
