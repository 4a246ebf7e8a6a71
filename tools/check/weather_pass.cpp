// The weather pass: each record as the run takes it apart and reads it, the
// values no field can mean, and the daily record the day gives.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/plausible.h"
#include "model/weather_values.h"
#include "run/weather.h"
#include "text/free_form.h"
#include "tools/check/messages.h"
#include "tools/check/passes.h"
#include "tools/check/paths.h"
#include "tools/check/scratch_place.h"
#include "tools/check/weather_evidence.h"

namespace topmoist::check {
namespace {

// The columns where the values of a data part start, as far as the plain
// cases go (blanks or single commas between values); empty when null values,
// repeat counts or a slash make the mapping uncertain.
std::vector<std::size_t> value_columns(std::string_view data_part, std::size_t first_column) {
  std::vector<std::size_t> columns;
  bool comma_seen = false;
  std::size_t i = 0;
  while (i < data_part.size()) {
    char c = data_part[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == ',') {
      if (comma_seen || columns.empty()) return {};
      comma_seen = true;
      ++i;
      continue;
    }
    if (c == '/' || c == '(') return columns;
    std::size_t start = i;
    while (i < data_part.size() && !is_value_separator(data_part[i])) {
      if (data_part[i] == '*') return {};
      ++i;
    }
    columns.push_back(first_column + start);
    comma_seen = false;
  }
  return columns;
}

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
    std::optional<ByteLines> lines = state_.lines_of(state_.path_of(2));
    if (!lines) return;
    ByteLines& weather = *lines;
    const OpenedFile* daily = state_.opened(4);
    daily_output_ = daily == nullptr ? std::string_view() : std::string_view(daily->written);
    const std::string& file = name_;
    run::WeatherLine line;
    std::size_t record = 0;
    for (;;) {
      if (record == run::weather_record_limit) {
        warn_records_beyond_limit(file, weather);
        break;
      }
      if (!run::read_weather_line(weather, line)) {
        if (weather.ended_by_marker()) warn_end_marker(file, weather);
        if (record == 0)
          state_.add(Severity::warning, file, 0, 0, std::string(messages::no_records));
        break;
      }
      ++record;
      check_record(file, weather, line, record, next_daily_record());
      if (weather.last_line_goes_on()) {
        warn_line_too_long(file, weather);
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

  // The run's daily record for the next weather record, when it wrote one:
  // the run writes one for each record in turn until it ends.
  std::string_view next_daily_record() {
    const std::size_t end = daily_output_.find("\r\n", daily_at_);
    if (end == std::string_view::npos) return {};
    const std::string_view record = daily_output_.substr(daily_at_, end - daily_at_);
    daily_at_ = end + 2;
    return record;
  }
  void warn_records_beyond_limit(const std::string& file, ByteLines& weather) {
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
  void warn_line_too_long(const std::string& file, const ByteLines& weather) {
    state_.add(Severity::warning, file, weather.line_number(), 0,
               "the line goes on past " + std::to_string(ByteLines::piece_size) +
                   " bytes, of which the run reads columns 1-107: the checker reads no further",
               weather.last_line(), std::string(messages::line_too_long_hint));
  }

  void warn_end_marker(const std::string& file, ByteLines& weather) {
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

  void check_record(const std::string& file, const ByteLines& weather, const run::WeatherLine& line,
                    std::size_t record, std::string_view daily) {
    const std::string_view text = weather.last_line();
    const std::size_t number = weather.line_number();
    const std::string_view data(line.data_part.data(), line.data_part.size());
    state_.warn_carriage_returns(file, number, text);
    const bool comma_after_label = text.size() > label_columns && text[label_columns] == ',';
    if (comma_after_label) warn_comma_after_label(file, number, text);
    warn_short_label(file, number, text);
    warn_label_overrun(file, number, text, line);
    const int iFM = state_.parameters.option;
    const std::vector<std::size_t> columns = value_columns(data, label_columns + 1);
    const std::optional<Finding> thousands = thousands_separator(number, text, columns, iFM);
    if (thousands) add_once(file, *thousands, thousands_said_);
    // Between the values of a CSV line a comma is no decimal comma.
    if (!thousands && std::count(data.begin(), data.end(), ',') < csv_commas)
      state_.warn_decimal_commas(file, number, text, label_columns, last_data_column);
    if (const std::optional<Finding> cell = empty_cell(number, text, iFM))
      add_once(file, *cell, empty_cell_said_);

    const run::StagedRecord staged = run::staged_data_part(line.data_part);
    std::string staged_bytes(staged.data(), staged.size());
    staged_bytes += "\r\n";
    ByteLines staged_lines(staged_bytes);
    model::WeatherValues read;
    read.P = read.ET0 = read.third = read.wind = read.fifth = read.RHmin = read.Tmax = read.Tmin =
        unset();
    double Kcmid_read = unset();
    const auto values =
        run::read_weather_values(staged_lines, state_.parameters.option, read, Kcmid_read);
    note_record(number, text, line, staged_bytes, columns, values.failed() ? nullptr : &read,
                Kcmid_read);
    if (values.failed()) {
      record_read_failed(file, number, text, data, staged_lines.stop(values.fault()), record);
      return;
    }

    std::vector<std::string> left_out;
    std::vector<std::string_view> given;
    for (std::string_view name : value_names(state_.parameters.option)) {
      double value = *value_of(name, read, Kcmid_read);
      if (is_unset(value)) {
        left_out.emplace_back(name);
      } else {
        *value_of(name, values_, state_.parameters.Kcmid) = value;
        given.push_back(name);
      }
    }
    // The comma after the label has been said to be the cause of a P left out.
    if (comma_after_label && !left_out.empty() && left_out.front() == "P")
      left_out.erase(left_out.begin());
    if (!left_out.empty()) warn_left_out(file, number, text, left_out, record);
    warn_value_cut(file, number, text, columns);
    check_weather_values(file, number, text, given, columns, comma_after_label, daily);

    check_daily_record(file, number, text, daily, columns);
    if (run_ends_at(record, 4, 47))
      state_.add(Severity::error, state_.name_of(4), 0, 0,
                 read_only_reason(state_, 4) + ": the run cannot write daily record " +
                     std::to_string(record) + ends_here(47, 4));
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
  // `read`: the values the run read, when it read them all.
  void note_record(std::size_t number, std::string_view text, const run::WeatherLine& line,
                   const std::string& staged_bytes, const std::vector<std::size_t>& columns,
                   model::WeatherValues* read, double Kcmid) {
    SeenRecord& record = seen_.records.emplace_back();
    record.line = number;
    // Past what the run reads and a finding shows, a line is only its length:
    // kept whole, ten thousand long lines would fill the memory.
    record.text = std::string(text.substr(0, std::min(text.size(), 2 * last_data_column)));
    record.label = std::string(line.label_text());
    record.read = read != nullptr;
    record.columns = columns;
    const std::vector<std::string_view> names = value_names(state_.parameters.option);
    // Most lines hold just the option's values, as read: no second read for them.
    if (read != nullptr && record.columns.size() == names.size()) {
      for (std::string_view name : names) record.numbers.push_back(*value_of(name, *read, Kcmid));
      if (std::none_of(record.numbers.begin(), record.numbers.end(), is_unset)) return;
      record.numbers.clear();
    }
    ByteLines staged(staged_bytes);
    std::array<double, seen_numbers> numbers;
    std::array<text::FreeFormTarget, seen_numbers> targets;
    for (std::size_t i = 0; i < seen_numbers; ++i) {
      numbers[i] = unset();
      targets[i] = &numbers[i];
    }
    (void)text::read_free_form(staged, targets, false);
    for (const double v : numbers) {
      if (is_unset(v)) break;
      record.numbers.push_back(v);
    }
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
    while (end < text.size() && !is_value_separator(text[end])) ++end;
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
    if (is_value_separator(text[last_data_column - 1]) ||
        is_value_separator(text[last_data_column]))
      return;
    std::size_t start = last_data_column - 1;
    while (start > label_columns && !is_value_separator(text[start - 1])) --start;
    std::size_t end = last_data_column;
    while (end < text.size() && !is_value_separator(text[end])) ++end;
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
    const std::string_view tail = token_at(text, label_columns, label_columns);
    state_.add(Severity::warning, file, number, label_columns + 1,
               "the date label runs past column 7: " + quoted(tail) +
                   " from column 8 on is read as values",
               text, std::string(messages::label_hint), "label overrun");
  }

  void record_read_failed(const std::string& file, std::size_t number, std::string_view text,
                          std::string_view data, const ReadStop& stop, std::size_t record) {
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
      std::string hint = std::string(messages::every_value_of_option_hint);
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
    const std::string_view token = token_at(text, column - 1, label_columns);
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
  std::string_view daily_output_;  // the records the run wrote, with their line ends
  std::size_t daily_at_ = 0;       // where the next record's starts
  bool theta_nan_reported_ = false;
  bool comma_after_label_said_ = false;
  bool thousands_said_ = false;
  bool empty_cell_said_ = false;
  Series series_;
  SeenWeather seen_;
  // A data part with this many commas separates its values by them.
  static constexpr std::ptrdiff_t csv_commas = 4;
  // Enough for two days on one line of the option that reads the most.
  static constexpr std::size_t seen_numbers = 3 * model::most_weather_values;
};

}  // namespace

void check_weather_file(LintState& state) { WeatherPass(state).run(); }

}  // namespace topmoist::check
