#include "api/input_files.h"

#include <memory>
#include <optional>

#include "run/run_files.h"
#include "run/unit_reads.h"
#include "run/weather.h"
#include "system/forwarding_system.h"
#include "system/memory_file.h"
#include "system/platform.h"
#include "text/list_style.h"
#include "text/read_outcome.h"
#include "units/reports.h"
#include "units/run_ending.h"
#include "units/units.h"

namespace topmoist::api {
namespace {

void keep(WeatherTable& table, std::string_view label, const model::WeatherValues& w, double Kcmid,
          std::int32_t option) {
  table.labels.emplace_back(label);
  table.P.push_back(w.P);
  table.ET0.push_back(w.ET0);
  table.third.push_back(w.third);
  table.wind.push_back(w.wind);
  table.fifth.push_back(w.fifth);
  if (model::reads_RHmin(option)) {
    table.RHmin.push_back(w.RHmin);
  } else {
    table.Tmax.push_back(w.Tmax);
    table.Tmin.push_back(w.Tmin);
  }
  if (model::reads_Kcmid(option)) table.Kcmid.push_back(Kcmid);
}

// The given system, but for the scratch files, which are kept in memory: the
// run stages each weather record in one, and on a disk that costs far more
// than decoding the record. The run has one scratch file open at a time.
class StagingInMemory final : public system::ForwardingSystem {
 public:
  using ForwardingSystem::ForwardingSystem;
  using FileHandle = system::FileHandle;

  // In memory, a scratch file can always be made, and none has a name to leave.
  system::Result<system::ScratchFile> create_scratch_file(const std::string&) override {
    scratch_.clear();
    return system::ScratchFile{{scratch_handle}, false};
  }
  system::Result<std::size_t> write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                          std::string_view bytes) override {
    if (handle.value == scratch_handle) return scratch_.write(positioned, offset, bytes);
    return real().write_bytes(handle, positioned, offset, bytes);
  }
  system::Result<std::size_t> read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                         std::span<char> into) override {
    if (handle.value == scratch_handle) return scratch_.read(positioned, offset, into);
    return real().read_bytes(handle, positioned, offset, into);
  }
  system::Result<void> truncate_file(FileHandle handle, std::uint64_t size) override {
    if (handle.value != scratch_handle) return real().truncate_file(handle, size);
    scratch_.truncate(size);
    return {};
  }
  system::Result<void> close_file(FileHandle handle) override {
    if (handle.value == scratch_handle) return {};
    return real().close_file(handle);
  }
  system::Result<void> discard_scratch_file(FileHandle handle) override {
    if (handle.value == scratch_handle) return {};
    return real().discard_scratch_file(handle);
  }

 private:
  // Far above any handle the real system gives.
  static constexpr std::intptr_t scratch_handle = std::intptr_t{1} << 48;

  system::MemoryFile scratch_;
};

// The reader's own units, on the system given or on one that stages in
// memory over it; its connections close with it.
struct Reader {
  Reader(system::OperatingSystem& given, Staging staging)
      : in_memory(given), units(staging == Staging::scratch_files ? given : in_memory) {}
  StagingInMemory in_memory;
  units::Units units;
};

// The outcome of a run that a severe report ended, at the weather record
// `record` (0 for none).
run::RunOutcome report_ending(const units::RunEnding& ending, std::size_t record) {
  run::RunOutcome outcome;
  outcome.ending = run::RunOutcome::Ending::report;
  outcome.exit_status = ending.exit_status();
  outcome.report = ending.raised();
  outcome.weather_record = record;
  return outcome;
}

// The console line the run writes before it stops, as text.
class ConsoleText final : public text::RecordSink {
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

std::string ending_text(const run::RunOutcome& ending, const system::Environment& system) {
  if (ending.ending == run::RunOutcome::Ending::message) {
    ConsoleText console;
    text::write_list_line(console, model::stop_message(ending.stop));
    return console.text();
  }
  const units::RaisedReport& report = ending.report;
  return units::report_lines(report.number, report.unit, report.file,
                             report.os_error != 0 ? system.os_message(report.os_error) : "");
}

FileRead<Field> read_parameter_file(system::OperatingSystem& system, std::string_view path) {
  Reader reader(system, Staging::scratch_files);  // the parameter file stages nothing
  std::optional<text::ReadOutcome<model::RunParameters, model::ParameterStop>> read;
  try {
    reader.units.open(units::Unit::parameters, path, units::OpenStatus::old);
    read.emplace(run::read_parameters(reader.units));
  } catch (const units::RunEnding& ending) {
    return report_ending(ending, 0);
  }
  // The run writes its two parameter errors to the console and stops with
  // status 1; here the console is left untouched.
  if (read->failed()) {
    run::RunOutcome stopped;
    stopped.ending = run::RunOutcome::Ending::message;
    stopped.exit_status = 1;
    stopped.stop = read->fault();
    return stopped;
  }
  const model::RunParameters& p = read->value();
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

const int weather_record_limit = run::weather_record_limit;

FileRead<WeatherTable> read_weather_file(system::OperatingSystem& system, std::string_view path,
                                         std::int32_t option, Staging staging) {
  Reader reader(system, staging);
  WeatherTable table;
  int records_read = 0;
  std::size_t record = 0;  // the one being read, for the report; 0 until the file is open
  try {
    reader.units.open(units::Unit::weather, path, units::OpenStatus::old);
    run::WeatherLine line;
    model::WeatherValues values;
    double Kcmid = 1.0;
    // As the run: a scratch file for each record, the last one left open at
    // the end of the file, and no more than the run's records.
    while (records_read < run::weather_record_limit) {
      record = static_cast<std::size_t>(records_read) + 1;
      if (!run::read_weather_record(reader.units, option, line, values, Kcmid)) break;
      keep(table, line.label_text(), values, Kcmid, option);
      ++records_read;
    }
  } catch (const units::RunEnding& ending) {
    return report_ending(ending, record);
  }
  return table;
}

}  // namespace topmoist::api
