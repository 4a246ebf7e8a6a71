#include "api/input_files.h"

#include <memory>

#include "run/run_files.h"
#include "run/unit_reads.h"
#include "run/weather.h"
#include "system/platform.h"
#include "text/list_style.h"
#include "units/run_ending.h"
#include "units/units.h"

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

// The reader's own units on the real system; its connections close with it.
struct Reader {
  std::unique_ptr<textio::platform::OperatingSystem> system = textio::platform::native_system();
  textio::Units units{*system};
};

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
  Reader reader;
  run::ParameterRead read;
  try {
    reader.units.open(run::units::parameters, path, "OLD");
    read = run::read_parameters(reader.units);
  } catch (const textio::RunEnding& ending) {
    throw RunReport(ending.exit_status(), report_lines(ending.report()), 0);
  }
  // The run writes its two parameter errors to the console and stops with
  // status 1; here the line comes back in the report instead.
  if (read.stop != run::ParameterStop::none) {
    ConsoleText console;
    textio::write_list_line(console, run::stop_message(read.stop));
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
  field.option = p.option;
  field.Kcmid = p.Kcmid;
  return field;
}

WeatherTable read_weather_file(std::string_view path, std::int32_t option) {
  Reader reader;
  WeatherTable table;
  int records_read = 0;
  int record = 0;  // the one being read, for the report; 0 until the file is open
  try {
    reader.units.open(run::units::weather, path, "OLD");
    run::WeatherLine line;
    run::WeatherValues values;
    double Kcmid = 1.0;
    // As the run: a scratch file for each record, the last one left open at
    // the end of the file, and no more than the run's records.
    while (records_read < run::weather_record_limit) {
      record = records_read + 1;
      if (!run::read_weather_record(reader.units, option, line, values, Kcmid)) break;
      keep(table, line.label_text(), values, Kcmid, option);
      ++records_read;
    }
  } catch (const textio::RunEnding& ending) {
    throw RunReport(ending.exit_status(), report_lines(ending.report()), record);
  }
  return table;
}

}  // namespace api
