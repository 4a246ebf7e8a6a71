#include "api/input_files.h"

#include "run/run_files.h"
#include "run/unit_reads.h"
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

// The console line the run writes before it stops, as text.
class ConsoleText final : public textio::RecordSink {
 public:
  void put_record(std::string_view record) override {
    text_ += record;
    text_ += "\r\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

Field read_parameter_file(std::string_view path) {
  run::ParameterRead read;
  try {
    textio::open_unit(run::units::parameters, path, "OLD");
    read = run::read_parameters_on_unit();
  } catch (const textio::RunEnding& ending) {
    close_units({run::units::parameters});
    throw RunReport(ending.exit_status(), report_lines(ending.report()), 0);
  }
  close_units({run::units::parameters});
  // The run writes its two parameter errors to the console and stops with
  // status 1; here the line comes back in the report instead.
  if (!read.stop_message.empty()) {
    ConsoleText console;
    textio::write_list_line(console, read.stop_message);
    throw RunReport(1, console.text(), 0);
  }
  const run::RunParameters& p = read.values;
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
      if (!run::read_weather_record(option, line, values, Kcmid)) break;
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
