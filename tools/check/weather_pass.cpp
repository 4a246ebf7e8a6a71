// The weather pass: each record as the run takes it apart and reads it, the
// values no field can mean, and the daily record the day gives.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/plausible.h"
#include "model/weather_values.h"
#include "run/weather.h"
#include "text/free_form.h"
#include "text/line_reader.h"
#include "tools/check/messages.h"
#include "tools/check/passes.h"
#include "tools/check/paths.h"
#include "tools/check/scratch_place.h"
#include "tools/check/weather_evidence.h"

namespace topmoist::check {
namespace {

// The columns where the values the run read start, as far as the plain cases
// go (blanks or single commas between values); empty when null values or
// repeat counts make the mapping uncertain, and none after a pair or a slash.
std::vector<std::size_t> value_columns(const SeenWeatherValues& seen) {
  std::vector<std::size_t> columns;
  for (const SeenWeatherValue& value : seen) {
    if (value.form == text::ValueForm::null || value.form == text::ValueForm::repeated) return {};
    if (value.form != text::ValueForm::number) break;
    // The staged record is a blank, then the line from column 8 on.
    columns.push_back(label_columns + value.offset);
  }
  return columns;
}

// Whether the value `value` was given by the record, not left as it was.
bool was_given(const SeenWeatherValues& seen, model::WeatherValue value) {
  return std::any_of(seen.begin(), seen.end(), [value](const SeenWeatherValue& v) {
    return v.value == value && v.form != text::ValueForm::null && v.form != text::ValueForm::slash;
  });
}

// A data part staged as the run stages it, as a line in memory: past the
// run's stop no scratch unit is left to stage it on.
class StagedLine {
 public:
  explicit StagedLine(const run::DataPart& data_part) : bytes_(staged_bytes(data_part)) {}
  text::LineReader& lines() { return lines_; }

 private:
  static std::string staged_bytes(const run::DataPart& data_part) {
    const run::StagedRecord staged = run::staged_data_part(data_part);
    return std::string(staged.data(), staged.size()) + "\r\n";
  }
  std::string bytes_;
  text::MemoryBytes source_{bytes_};
  text::LineReader lines_{source_, bytes_.size()};
};

// A data part read as the run reads a record of option `option`. Values the
// record leaves out stay unset.
RecordRead read_on_record(const run::WeatherLine& line, int option) {
  RecordRead record;
  record.line = line;
  StagedLine staged(line.data_part);
  SeenValues seen;
  record.w.P = record.w.ET0 = record.w.third = record.w.wind = record.w.fifth = record.w.RHmin =
      record.w.Tmax = record.w.Tmin = unset();
  record.Kcmid = unset();
  const auto values =
      run::read_weather_values(staged.lines(), option, record.w, record.Kcmid, &seen);
  if (values.failed()) record.fault = values.fault();
  record.seen = seen.values;
  return record;
}

// Every number of a data part as the run's reader takes them, in order, up to
// the first it leaves unset, and the columns where the values start, as far
// as the plain cases go (blanks or single commas between values); the
// columns are empty when null values or repeat counts make the mapping
// uncertain, and end at a pair or a slash.
class DataPartNumbers final : public text::ValueWatch {
 public:
  DataPartNumbers(const RecordRead& record, int option) {
    // Most lines hold just the option's values, as read: no second read for them.
    if (holds_just_the_read(record, option)) {
      columns = value_columns(record.seen);
      model::WeatherValues w = record.w;
      double Kcmid = record.Kcmid;
      for (const model::WeatherValue value : model::weather_values_read(option))
        values.push_back(*run::weather_value(value, w, Kcmid));
      return;
    }
    const run::DataPart& data_part = record.line.data_part;
    StagedLine staged(data_part);
    std::array<double, most> numbers{};
    std::array<text::FreeFormTarget, most> targets;
    for (std::size_t i = 0; i < most; ++i) {
      numbers.at(i) = unset();
      targets.at(i) = &numbers.at(i);
    }
    const auto read = text::read_free_form(staged.lines(), targets, false, this);
    // A value the reader cannot take still stands in its column.
    if (read.failed() && read.fault().offset && columns_open_) {
      const std::size_t at = *read.fault().offset;
      const std::string_view data(data_part.data(), data_part.size());
      if (at >= 1 && at - 1 < data.size() && data[at - 1] != '(')
        columns.push_back(label_columns + at);
    }
    for (const double v : numbers) {
      if (is_unset(v)) break;
      values.push_back(v);
    }
  }

  void value_seen(const text::SeenValue& value) override {
    if (!columns_open_) return;
    if (value.form == text::ValueForm::null || value.form == text::ValueForm::repeated) {
      columns.clear();
      columns_open_ = false;
      return;
    }
    if (value.form != text::ValueForm::number) {
      columns_open_ = false;
      return;
    }
    // The staged record is a blank, then the line from column 8 on.
    columns.push_back(label_columns + value.offset);
  }

  std::vector<double> values;
  std::vector<std::size_t> columns;

 private:
  // Every value the option reads given as a plain number, and nothing but
  // blanks after the last.
  static bool holds_just_the_read(const RecordRead& record, int option) {
    if (record.fault || record.seen.empty()) return false;
    std::size_t count = 0;
    for (const SeenWeatherValue& value : record.seen) {
      if (value.form != text::ValueForm::number) return false;
      ++count;
    }
    if (count != model::weather_values_read(option).size()) return false;
    const std::string_view data(record.line.data_part.data(), record.line.data_part.size());
    const SeenWeatherValue& last = *(record.seen.end() - 1);
    // The staged record is a blank, then the data part.
    const std::size_t after = std::min<std::size_t>(data.size(), last.offset - 1U + last.length);
    return data.find_first_not_of(" \t", after) == std::string_view::npos;
  }

  // Enough for two days on one line of the option that reads the most.
  static constexpr std::size_t most = 3 * model::most_weather_values;
  bool columns_open_ = true;
};

// The names of the values option `iFM` reads, in their order.
std::vector<std::string_view> value_names(int iFM) { return names_read(iFM); }

double* value_of(std::string_view name, model::WeatherValues& w, double& Kcmid) {
  return run::weather_value(model::weather_value_named(name).value(), w, Kcmid);
}

class WeatherPass {
 public:
  explicit WeatherPass(LintState& state) : state_(state) {}

  void run() {
    // The run stages a record before it reads the line, so a refused scratch
    // file ends it before the weather file is read at all.
    warn_scratch_directory();
    const OpenedFile* opened = state_.opened(2);
    if (opened == nullptr || !opened->read || !opened->regular) return;
    if (state_.said_utf16(2)) return;
    state_.warn_byte_order_mark(2);
    const std::string& file = name_;
    seen_.last_line_unended = state_.ends_without_line_end(2);
    const std::deque<RecordRead>& seen = state_.dry.seen.records;
    const std::span<const SeenLine> lines = state_.seen_lines(2);
    // The records the run read, then those after its stop, read on with the
    // run's line rule and readers.
    std::size_t record = 0;
    for (; record < seen.size() && record < lines.size(); ++record) {
      const SeenLine& line = lines[record];
      check_record(file, line.number, line.text, seen[record], record + 1);
      if (line.goes_on) {
        warn_line_too_long(file, line.number, line.text);
        warn_series(file);
        return;
      }
    }
    std::optional<text::LineReader> rest = state_.lines_after(2, record);
    while (rest) {
      if (record == run::weather_record_limit) {
        warn_records_beyond_limit(file, *rest);
        break;
      }
      run::WeatherLine line;
      if (!run::read_weather_line(*rest, line)) {
        if (rest->ended_by_marker()) warn_end_marker(file, *rest);
        if (record == 0)
          state_.add(Severity::warning, file, 0, 0, std::string(messages::no_records), {},
                     std::string(messages::no_records_hint));
        break;
      }
      ++record;
      check_record(file, rest->line_number(), rest->last_line(),
                   read_on_record(line, state_.parameters.option), record);
      if (rest->last_line_goes_on()) {
        warn_line_too_long(file, rest->line_number(), rest->last_line());
        break;
      }
    }
    seen_.iFM = state_.parameters.option;
    seen_.parameter_file = state_.name_of(1);
    seen_.iFM_line = state_.iFM_line;
    WeatherEvidence evidence = weigh_weather(seen_);
    if (!evidence.columns_out_of_place) warn_series(file);
    for (Finding& found : evidence.findings)
      state_.add(found.severity, file, found.line, found.column, std::move(found.message),
                 found.line_text, std::move(found.hint));
  }

 private:
  void warn_scratch_directory() { explain_scratch_refusal(state_); }

  // Whether the run ends with this report on unit `unit` at `record`.
  bool run_ends_at(std::size_t record, int unit, int report) const {
    const units::RaisedReport* raised = state_.report_on(unit);
    return raised != nullptr && raised->number == report &&
           state_.dry.outcome.weather_record == record;
  }

  void warn_records_beyond_limit(const std::string& file, text::LineReader& weather) {
    // Only whether there are more lines is looked at: the file may go on for ever.
    const std::size_t more = weather.count_lines(2);
    if (more == 0) return;
    state_.add(Severity::warning, file, weather.next_line_number(), 0,
               "the run reads at most " + std::to_string(run::weather_record_limit) +
                   " weather records: " +
                   (more == 1 ? std::string("this line is never read")
                              : std::string("this line and those after it are never read")),
               {},
               "split the weather file into runs of at most " +
                   std::to_string(run::weather_record_limit) + " days");
  }

  // No weather file holds such a line: the run reads its first 107 columns
  // and passes over the rest, and the checker stops here rather than read on
  // through what is most likely not a weather file at all.
  void warn_line_too_long(const std::string& file, std::size_t number, std::string_view text) {
    state_.add(Severity::warning, file, number, 0,
               "the line goes on past " + std::to_string(text::line_piece_size) +
                   " bytes, of which the run reads columns 1-107: the checker reads no further",
               text, std::string(messages::line_too_long_hint));
  }

  void warn_end_marker(const std::string& file, text::LineReader& weather) {
    const std::size_t number = weather.next_line_number();
    // The marker's line and at most a record limit of lines after it.
    const std::size_t after = weather.count_lines(run::weather_record_limit + 2) - 1;
    if (after == 0) return;
    state_.add(Severity::warning, file, number, 1,
               std::string(messages::end_marker) +
                   (after == 1 ? std::string("the line after it is never read")
                    : after > run::weather_record_limit
                        ? "the more than " + std::to_string(run::weather_record_limit) +
                              " lines after it are never read"
                        : "the " + std::to_string(after) + " lines after it are never read"),
               "\x1a", std::string(messages::end_marker_hint));
  }

  void check_record(const std::string& file, std::size_t number, std::string_view text,
                    const RecordRead& read, std::size_t record) {
    const run::WeatherLine& line = read.line;
    const std::string_view daily = read.daily_record;
    const std::string_view data(line.data_part.data(), line.data_part.size());
    state_.warn_carriage_returns(file, number, text);
    const bool comma_after_label = text.size() > label_columns && text[label_columns] == ',';
    if (comma_after_label) warn_comma_after_label(file, number, text);
    warn_short_label(file, number, text);
    warn_label_overrun(file, number, text, line);
    const int iFM = state_.parameters.option;
    const DataPartNumbers numbers(read, iFM);
    const std::optional<Finding> thousands =
        thousands_separator(number, text, numbers.columns, iFM);
    if (thousands) add_once(file, *thousands, thousands_said_);
    // Between the values of a CSV line a comma is no decimal comma.
    if (!thousands && std::count(data.begin(), data.end(), ',') < csv_commas)
      state_.warn_decimal_commas(file, number, text, label_columns, last_data_column);
    if (const std::optional<Finding> cell = empty_cell(number, text, iFM))
      add_once(file, *cell, empty_cell_said_);
    note_record(number, text, read, numbers);
    if (read.fault) {
      record_read_failed(file, number, text, data, *read.fault, record);
      return;
    }

    model::WeatherValues w = read.w;
    double Kcmid = read.Kcmid;
    std::vector<std::string> left_out;
    std::vector<std::string_view> given;
    for (const model::WeatherValue value : model::weather_values_read(state_.parameters.option)) {
      const std::string_view name = model::weather_value_name(value);
      if (!was_given(read.seen, value)) {
        left_out.emplace_back(name);
        continue;
      }
      *run::weather_value(value, values_, state_.parameters.Kcmid) =
          *run::weather_value(value, w, Kcmid);
      given.push_back(name);
    }
    // The comma after the label has been said to be the cause of a P left out.
    if (comma_after_label && !left_out.empty() && left_out.front() == "P")
      left_out.erase(left_out.begin());
    if (!left_out.empty()) warn_left_out(file, number, text, left_out, record);
    const std::vector<std::size_t> columns = value_columns(read.seen);
    warn_value_cut(file, number, text, columns);
    check_weather_values(file, number, text, given, columns, comma_after_label, daily);

    check_daily_record(file, number, text, daily, columns);
    if (run_ends_at(record, 4, 47)) {
      const ReadOnlyFile daily_output = read_only_file(state_, 4);
      state_.add(Severity::error, state_.name_of(4), 0, 0,
                 daily_output.reason + ": the run cannot write daily record " +
                     std::to_string(record) + ends_here(47, 4),
                 {}, daily_output.hint);
    }
  }

  // Signs of a unit mix-up that only the whole file shows, where each value
  // alone is plausible.
  struct Series {
    struct First {
      std::size_t line = 0;
      std::size_t column = 0;
      std::string text;
    };
    std::size_t RHmin_count = 0;
    double RHmin_highest = 0;
    First first_RHmin;
    std::size_t wind_count = 0;
    double wind_highest = 0;
    First first_wind;

    void note_RHmin(double value, std::size_t line, std::size_t column, std::string_view text) {
      if (RHmin_count++ == 0) first_RHmin = {line, column, std::string(text)};
      RHmin_highest = RHmin_count == 1 ? value : std::max(RHmin_highest, value);
    }
    void note_wind(double value, std::size_t line, std::size_t column, std::string_view text) {
      if (wind_count++ == 0) first_wind = {line, column, std::string(text)};
      wind_highest = wind_count == 1 ? value : std::max(wind_highest, value);
    }
  };

  void warn_series(const std::string& file) {
    // One record is no series.
    if (series_.RHmin_count > 1 && series_.RHmin_highest <= model::RHmin_fraction_at_most)
      state_.add(Severity::warning, file, series_.first_RHmin.line, series_.first_RHmin.column,
                 "every RHmin of the file is at most " +
                     number_text(model::RHmin_fraction_at_most) +
                     ": the run reads RHmin in %, so these are all but dry air",
                 series_.first_RHmin.text, std::string(messages::RHmin_fraction_hint));
    if (series_.wind_count > 1 && series_.wind_highest > 0 &&
        series_.wind_highest < model::wind_in_metres_below)
      state_.add(Severity::warning, file, series_.first_wind.line, series_.first_wind.column,
                 "every wind of the file is below " + number_text(model::wind_in_metres_below) +
                     ": the run reads wind in hundredths of m/s, so these are all but calm",
                 series_.first_wind.text, std::string(messages::wind_in_metres_hint));
  }

  // A finding every line of a file may have, said at the first.
  void add_once(const std::string& file, const Finding& found, bool& said) {
    if (said) return;
    said = true;
    state_.add(found.severity, file, found.line, found.column, found.message, found.line_text,
               found.hint);
  }

  // The record as the series is judged from: every number its data part
  // holds, read by the run's own reader, and where each stands.
  void note_record(std::size_t number, std::string_view text, const RecordRead& read,
                   const DataPartNumbers& numbers) {
    SeenRecord& record = seen_.records.emplace_back();
    record.line = number;
    // Past what the run reads and a finding shows, a line is only its length:
    // kept whole, ten thousand long lines would fill the memory.
    record.text = std::string(text.substr(0, std::min(text.size(), 2 * last_data_column)));
    record.label = std::string(read.line.label_text());
    record.read = !read.fault;
    record.columns = numbers.columns;
    const std::vector<std::string_view> names = value_names(state_.parameters.option);
    // Most lines hold just the option's values, as read: no second read for them.
    if (record.read && record.columns.size() == names.size()) {
      model::WeatherValues w = read.w;
      double Kcmid = read.Kcmid;
      for (std::string_view name : names) record.numbers.push_back(*value_of(name, w, Kcmid));
      if (std::none_of(record.numbers.begin(), record.numbers.end(), is_unset)) return;
      record.numbers.clear();
    }
    record.numbers = numbers.values;
  }

  // A spreadsheet's CSV export: the comma right after the label is an empty
  // first value. Said once, since every line of such a file has it.
  void warn_comma_after_label(const std::string& file, std::size_t number, std::string_view text) {
    if (comma_after_label_said_) return;
    comma_after_label_said_ = true;
    state_.add(Severity::warning, file, number, label_columns + 1,
               std::string(messages::comma_after_label), text,
               std::string(messages::comma_after_label_hint));
  }

  // A label shorter than 7 characters, ended by a tab: the tab does not end
  // it, and the first value is taken into the label.
  void warn_short_label(const std::string& file, std::size_t number, std::string_view text) {
    const std::string_view label = text.substr(0, std::min(text.size(), label_columns));
    const std::size_t tab = label.find('\t');
    if (tab == std::string_view::npos) return;
    const std::size_t value = label.find_first_not_of(" \t", tab);
    if (value == std::string_view::npos) return;
    std::size_t end = value;
    while (end < text.size() && !text::ends_value(text[end])) ++end;
    state_.add(Severity::warning, file, number, 1,
               "the date label is columns 1-7, " + quoted(label) +
                   ", whatever they hold: a tab does not end it, and " +
                   quoted(text.substr(value, end - value)) +
                   " in it is part of the label, not the first value",
               text, std::string(messages::short_label_hint), "short label");
  }

  // A value that starts by column 107 and goes on after it: the run reads
  // the part up to column 107 and takes it for the whole.
  void warn_value_cut(const std::string& file, std::size_t number, std::string_view text,
                      const std::vector<std::size_t>& columns) {
    if (text.size() <= last_data_column) return;
    if (text::ends_value(text[last_data_column - 1]) || text::ends_value(text[last_data_column]))
      return;
    const std::string_view value = text::token_around(text, last_data_column - 1, label_columns);
    const auto start = static_cast<std::size_t>(value.data() - text.data());
    const std::size_t end = start + value.size();
    // Only a value the option reads: a remark after the values may run on.
    const std::size_t read = value_names(state_.parameters.option).size();
    const auto at = std::find(columns.begin(), columns.end(), start + 1);
    if (at == columns.end() || static_cast<std::size_t>(at - columns.begin()) >= read) return;
    state_.add(Severity::warning, file, number, start + 1,
               quoted(text.substr(start, end - start)) +
                   " goes on past column 107, the last the run reads: it reads " +
                   quoted(text.substr(start, last_data_column - start)) + " and drops " +
                   quoted(text.substr(last_data_column, end - last_data_column)),
               text, std::string(messages::value_cut_hint), "value cut at column 107");
  }

  void warn_label_overrun(const std::string& file, std::size_t number, std::string_view text,
                          const run::WeatherLine& line) {
    const char last = line.label[label_columns - 1];
    const char next = line.data_part[0];
    if (last == ' ' || last == '\t' || next == ' ' || next == '\t' || next == ',') return;
    const std::string_view tail = text::token_around(text, label_columns, label_columns);
    state_.add(Severity::warning, file, number, label_columns + 1,
               "the date label runs past column 7: " + quoted(tail) +
                   " from column 8 on is read as values",
               text, label_overrun_hint(text), "label overrun");
  }

  void record_read_failed(const std::string& file, std::size_t number, std::string_view text,
                          std::string_view data, const text::ReadFault& stop, std::size_t record) {
    const bool first = run_ends_at(record, 25, stop.report);
    const std::string ends =
        first ? ends_here(stop.report, 25)
              : " (report " + std::to_string(stop.report) + " on unit 25 if the run got here)";
    if (stop.report == 24) {
      const std::size_t needed = value_names(state_.parameters.option).size();
      std::string values = std::to_string(needed) + " values of option " +
                           std::to_string(model::acting_option(state_.parameters.option));
      std::size_t end = data.find_last_not_of(' ');
      const std::size_t column = end == std::string_view::npos ? 1 : label_columns + end + 2;
      std::string hint = short_of_values_hint(text, state_.parameters.option);
      if (end == std::string_view::npos) {
        hint = std::string(messages::blank_line_hint);
      } else if (text.size() > last_data_column &&
                 text.find_first_not_of(" \t", last_data_column) != std::string_view::npos) {
        hint = std::string(messages::past_column_107_hint);
      }
      state_.add(Severity::error, file, number, column,
                 "the record ends before the " + values + " (" +
                     join_names(value_names(state_.parameters.option)) + ") are read" + ends,
                 text, hint, first ? std::string() : "short record");
      return;
    }
    const std::size_t at = std::min(stop.offset.value_or(1), run::StagedRecord{}.size());
    const std::size_t column = label_columns + std::max<std::size_t>(at, 1);
    const std::string_view token = text::token_around(text, column - 1, label_columns);
    state_.add(Severity::error, file, number, column, fault_message(stop.report, token) + ends,
               text, fault_hint(stop.report, token, record == 1),
               first ? std::string() : "unreadable value");
  }

  static std::string join_names(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
  }

  void warn_left_out(const std::string& file, std::size_t number, std::string_view text,
                     const std::vector<std::string>& left_out, std::size_t record) {
    const bool none = left_out.size() == value_names(state_.parameters.option).size();
    const std::string kept = record == 1 ? std::string(messages::first_record_kept)
                                         : std::string(messages::previous_record_kept);
    state_.add(Severity::warning, file, number, 0,
               (none ? std::string(messages::no_value_given)
                     : join(left_out) + (left_out.size() == 1 ? " is" : " are") +
                           " left out (a null value or a slash)") +
                   ": " + kept,
               text, std::string(messages::empty_field_hint), "left-out values");
  }

  void check_weather_values(const std::string& file, std::size_t number, std::string_view text,
                            const std::vector<std::string_view>& given,
                            const std::vector<std::size_t>& columns, bool shifted,
                            std::string_view daily) {
    const std::vector<std::string_view> names = value_names(state_.parameters.option);
    auto column_of = [&](std::string_view name) -> std::size_t {
      for (std::size_t i = 0; i < names.size() && i < columns.size(); ++i)
        if (names[i] == name) return columns[i];
      return 0;
    };
    auto warn = [&](std::string_view name, std::string message, std::string hint,
                    const std::string& kind) {
      state_.add(Severity::warning, file, number, column_of(name), std::move(message), text,
                 std::move(hint), kind);
    };
    auto is_given = [&](std::string_view name) {
      return std::find(given.begin(), given.end(), name) != given.end();
    };
    for (std::string_view name : given) {
      const double value = *value_of(name, values_, state_.parameters.Kcmid);
      if (!std::isfinite(value)) {
        warn(name, std::string(name) + " is " + number_text(value),
             name == "c3" || name == "c5" ? std::string(messages::echoed_only_hint)
                                          : not_finite_hint(name, value, daily),
             "not a number");
        continue;
      }
      // Codes other programs write for a value not measured.
      if (value == -999 || value == -9999 || value == -99.9) {
        warn(name,
             std::string(name) + " is " + number_text(value) +
                 ": the run has no missing-value code and reads it as a number",
             std::string(messages::missing_value_hint), "missing-value code");
        continue;
      }
      if ((name == "P" || name == "ET0" || name == "wind") && value < 0)
        warn(name, std::string(name) + " is " + number_text(value) + ", below 0",
             name == "wind" ? std::string(messages::negative_wind_hint)
                            : std::string(messages::negative_P_hint),
             "negative " + std::string(name));
      // After a comma right after the label every value is one column on.
      if (name == "RHmin" && !shifted) series_.note_RHmin(value, number, column_of(name), text);
      if (name == "wind" && !shifted) series_.note_wind(value, number, column_of(name), text);
      // A value beyond what the quantity can hold is most often one in another unit.
      const std::optional<model::PlausibleRange> range = model::plausible_range(name);
      if (!range || range->contains(value) || ((name == "P" || name == "ET0") && value < 0))
        continue;
      warn(name, outside_range(*range, value), std::string(outside_range_hint(*range, value)),
           std::string(name) + " out of range");
    }
    if (is_given("Tmin") && is_given("Tmax") && values_.Tmin > values_.Tmax)
      warn("Tmin",
           "Tmin " + number_text(values_.Tmin) + " is above Tmax " + number_text(values_.Tmax),
           std::string(messages::swapped_temperatures_hint), "Tmin above Tmax");
  }

  // What the run makes of a NaN or an infinite value the balance reads, as the
  // daily record it wrote for the day shows it. The depletion it carries on
  // is then NaN, which no later rain mends and which never counts as water
  // stress, or it was cut to the soil's limits and later days go on from it.
  std::string not_finite_hint(std::string_view name, double value, std::string_view record) const {
    const std::size_t theta_field = run::daily_record_fields(state_.parameters.option).size() - 2;
    const auto field = [&record](std::size_t i) {
      std::string_view text = record.substr(std::min(record.size(), label_columns + 10 * i), 10);
      text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
      return std::string(text);
    };
    std::string happens;
    if (record.size() < label_columns + 10 * (theta_field + 2)) {
      // The run never gets here: what such a value does by the balance's rules.
      if (!std::isnan(value)) return std::string(messages::infinite_value_hint);
      happens = name == "P" ? std::string(messages::NaN_P) : std::string(messages::NaN_ETc);
    } else if (field(theta_field) == "NaN") {
      happens = "the run writes theta NaN on this day and every later one, and ETa " +
                field(theta_field + 1) + " on this day" + std::string(messages::NaN_later_days);
    } else {
      happens = "the run writes theta " + field(theta_field) + " and ETa " +
                field(theta_field + 1) + std::string(messages::cut_to_the_soil);
    }
    return happens + std::string(messages::measured_value_fix);
  }

  // The cause of a NaN theta: no root depth, a parameter the balance cannot
  // use, or else a value of the day.
  std::string_view why_theta_is_NaN() const {
    const model::RunParameters& p = state_.parameters;
    if (p.Zr == 0) return messages::theta_NaN_Zr_zero;
    for (const double v : {p.OI, p.FC, p.WP, p.Zr, p.pfrac, p.H})
      if (!std::isfinite(v)) return messages::theta_NaN_parameter;
    return messages::theta_NaN_weather;
  }

  // The daily record the run wrote for the day, with a warning for every
  // field too narrow for its value.
  void check_daily_record(const std::string& file, std::size_t number, std::string_view text,
                          std::string_view record, const std::vector<std::size_t>& columns) {
    if (record.empty()) return;
    const std::vector<std::string_view> names = run::daily_record_fields(state_.parameters.option);
    const auto field = [&record](std::size_t i) {
      return record.substr(label_columns + 10 * i, 10);
    };
    const std::size_t theta_field = names.size() - 2;
    if (field(theta_field) == "       NaN" && !theta_nan_reported_) {
      theta_nan_reported_ = true;
      state_.add(Severity::warning, file, number, 0, std::string(messages::theta_NaN), text,
                 std::string(why_theta_is_NaN()), "theta NaN");
    }
    const std::vector<std::string_view> read_names = value_names(state_.parameters.option);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (field(i) != "**********") continue;
      std::size_t column = 0;
      for (std::size_t k = 0; k < read_names.size() && k < columns.size(); ++k)
        if (read_names[k] == names[i]) column = columns[k];
      // theta and ETa are the run's own; the others are the values read.
      const std::string shown =
          i >= theta_field ? std::string(names[i])
                           : std::string(names[i]) + " " +
                                 number_text(*value_of(names[i], values_, state_.parameters.Kcmid));
      state_.add(Severity::warning, file, number, column, shown + std::string(messages::too_wide),
                 text, std::string(messages::too_wide_hint), "too wide");
    }
  }

  LintState& state_;
  const std::string name_ = state_.name_of(2);
  model::WeatherValues values_;
  bool theta_nan_reported_ = false;
  bool comma_after_label_said_ = false;
  bool thousands_said_ = false;
  bool empty_cell_said_ = false;
  Series series_;
  SeenWeather seen_;
  // A data part with this many commas separates its values by them.
  static constexpr std::ptrdiff_t csv_commas = 4;
};

}  // namespace

void check_weather_file(LintState& state) { WeatherPass(state).run(); }

}  // namespace topmoist::check
