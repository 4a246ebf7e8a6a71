#include "api/input_files.h"

#include "run/parameters.h"
#include "run/run_files.h"
#include "run/weather.h"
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

}  // namespace

Field read_parameter_file(std::string_view path) {
  run::RunParameters p;
  try {
    textio::open_unit(run::units::parameters, path, "OLD");
    p = run::read_run_parameters();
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
  run::WeatherReader reader(option);
  bool opened = false;
  try {
    textio::open_unit(run::units::weather, path, "OLD");
    opened = true;
    run::WeatherValues values;
    double Kcmid = 1.0;
    while (reader.next(values, Kcmid)) keep(table, reader.label(), values, Kcmid, option);
  } catch (const textio::RunEnding& ending) {
    close_units({run::units::staging, run::units::weather});
    throw RunReport(ending.exit_status(), report_lines(ending.report()),
                    opened ? reader.records_read() + 1 : 0);
  }
  // The reader leaves the last scratch unit open at the end of the file.
  close_units({run::units::staging, run::units::weather});
  return table;
}

}  // namespace api
