#include "api/input_files.h"

#include <array>
#include <optional>

#include "run/parameters.h"
#include "run/run_files.h"
#include "run/weather.h"
#include "textio/list_style.h"
#include "textio/reports.h"
#include "textio/run_ending.h"
#include "textio/units.h"

namespace api {
namespace {

void keep(WeatherTable& table, std::string_view label, const run::WeatherValues& w, double Kcmid,
          std::int32_t option) {
  table.labels.emplace_back(label);
  table.P.push_back(w.P);
  table.ET0.push_back(w.ET0);
  table.third.push_back(w.third);
  table.wind.push_back(w.wind);
  table.fifth.push_back(w.fifth);
  if (run::reads_RHmin(option)) {
    table.RHmin.push_back(w.RHmin);
  } else {
    table.Tmax.push_back(w.Tmax);
    table.Tmin.push_back(w.Tmin);
  }
  if (run::reads_Kcmid(option)) table.Kcmid.push_back(Kcmid);
}

void close_units(std::initializer_list<int> units) {
  for (int unit : units) textio::close_unit(unit);
}

// The report without its stack-trace block, which would show this process's
// frames rather than a run's.
std::string report_lines(const std::string& report) {
  const std::size_t trace = report.find("\r\nImage ");
  return trace == std::string::npos ? report : report.substr(0, trace + 2);
}

// The parameter file's lines as its unit gives them; stepping back is the
// unit's backspace, as in the run.
class ParameterUnit final : public run::ParameterLines {
 public:
  std::optional<std::string_view> next_line() override { return unit().next_line(); }
  [[noreturn]] void fail(int number) override {
    textio::raise_severe(number, run::units::parameters);
  }
  void step_back() override { textio::backspace_unit(run::units::parameters); }

 private:
  static textio::LineSource& unit() { return textio::unit_input(run::units::parameters); }
};

}  // namespace

Field read_parameter_file(std::string_view path) {
  run::RunParameters p;
  try {
    textio::open_unit(run::units::parameters, path, "OLD");
    ParameterUnit lines;
    const run::ParameterRead read = run::read_run_parameters(lines);
    if (!read.stop_message.empty()) {
      // The run writes these two messages on its console and stops with
      // status 1; the caller sees the same console line and the status.
      textio::write_list_line(textio::unit_output(textio::console_unit), read.stop_message);
      close_units({run::units::parameters});
      throw RunReport(1, "", 0);
    }
    p = read.values;
  } catch (const textio::RunEnding& ending) {
    close_units({run::units::parameters});
    throw RunReport(ending.exit_status(), report_lines(ending.report()), 0);
  }
  close_units({run::units::parameters});
  Field field;
  field.soil_type = p.soil_type;
  field.OI = p.OI;
  field.FC = p.FC;
  field.WP = p.WP;
  field.Zr = p.Zr;
  field.pfrac = p.pfrac;
  field.H = p.H;
  field.option = p.iFM;
  field.Kcmid = p.Kcmid;
  return field;
}

WeatherTable read_weather_file(std::string_view path, std::int32_t option) {
  WeatherTable table;
  int records_read = 0;
  int record = 0;  // the one being read, for the report; 0 until the file is open
  try {
    textio::open_unit(run::units::weather, path, "OLD");
    run::WeatherLine line;
    run::WeatherValues values;
    double Kcmid = 1.0;
    // As the run: a scratch file for each record, the last one left open at
    // the end of the file, and no more than the run's records.
    while (records_read < run::weather_record_limit) {
      record = records_read + 1;
      textio::open_unit(run::units::staging, std::nullopt, "scratch");
      if (!run::read_weather_line(textio::unit_input(run::units::weather), line)) break;
      const std::array<char, 101> staged = run::staged_data_part(line.data_part);
      textio::unit_output(run::units::staging).put_record({staged.data(), staged.size()});
      textio::rewind_unit(run::units::staging);
      run::read_weather_values(textio::unit_input(run::units::staging), option, values, Kcmid);
      textio::close_unit(run::units::staging);
      keep(table, line.label_text(), values, Kcmid, option);
      ++records_read;
    }
  } catch (const textio::RunEnding& ending) {
    close_units({run::units::staging, run::units::weather});
    throw RunReport(ending.exit_status(), report_lines(ending.report()), record);
  }
  close_units({run::units::staging, run::units::weather});
  return table;
}

}  // namespace api
