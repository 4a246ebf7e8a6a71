#include "tools/check/checker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "run/balance.h"
#include "run/listing.h"
#include "run/parameters.h"
#include "run/setup.h"
#include "run/weather.h"
#include "textio/lines.h"
#include "textio/records.h"
#include "textio/units.h"
#include "tools/check/byte_lines.h"
#include "tools/check/dry_run.h"
#include "tools/check/run_files_found.h"

namespace check {
namespace {

// A value the file leaves unset keeps what the target held. The checker
// starts every target from a NaN that no reading produces, so afterwards it
// knows which ones the file left out, and then gives them what the run has.
constexpr std::uint64_t unset_bits = 0x7ff4'0000'5eed'5eedULL;
double unset() { return std::bit_cast<double>(unset_bits); }
bool is_unset(double v) { return std::bit_cast<std::uint64_t>(v) == unset_bits; }
constexpr std::int32_t unset_integer = std::numeric_limits<std::int32_t>::min() + 0x5eed;

constexpr std::size_t label_columns = 7;
constexpr std::size_t last_data_column = 107;
constexpr std::size_t project_line_columns = 200;  // of a project file's line, the run reads these

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  std::array<char, 32> text;
  auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
  return std::string(text.data(), end);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
    text += words[i];
  }
  return text;
}

bool is_value_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The token around byte `at` of `line`, not reaching before `from`.
std::string_view token_at(std::string_view line, std::size_t at, std::size_t from) {
  at = std::min(at, line.size());
  std::size_t start = at;
  while (start > from && !is_value_separator(line[start - 1])) --start;
  std::size_t end = at;
  while (end < line.size() && !is_value_separator(line[end])) ++end;
  if (end == start && end < line.size()) ++end;  // the separator itself is the fault
  return line.substr(start, end - start);
}

std::string fault_message(int report, std::string_view token) {
  // A token may run on for a whole line of any length; its start tells enough.
  constexpr std::size_t longest_shown = 40;
  const std::string shown = token.size() > longest_shown
                                ? std::string(token.substr(0, longest_shown)) + "..."
                                : std::string(token);
  if (report == 64) return quoted(shown) + " cannot be read as a number";
  return quoted(shown) + " is not a number";
}

std::string fault_hint(int report, std::string_view token, bool heading_possible) {
  if (token.find(';') != std::string_view::npos)
    return "a semicolon does not separate values; use blanks or commas";
  if (report == 64) {
    if (!token.empty() && (token[0] == '\'' || token[0] == '"'))
      return "quoted text is not a number";
    char first = token.empty() ? ' ' : token[0] == '.' && token.size() > 1 ? token[1] : token[0];
    if (first == 'T' || first == 'F' || first == 't' || first == 'f')
      return "a word that begins with T or F is read as a logical value, which is not a number";
    return "the value is beyond the range of its target (a whole number from -2147483648 to "
           "2147483647, or a number up to about 1.8E308); a repeat count must be a whole number "
           "of at least 1";
  }
  bool digits = false, letters = false;
  for (char c : token) {
    digits = digits || is_digit(c);
    letters = letters || is_letter(c);
  }
  if (letters && !digits && heading_possible)
    return "a heading line is read as a weather record; remove it";
  if (letters)
    return "a letter cannot stand in a number: write digits with at most one point and an "
           "optional exponent (2.5, 1E-3), and put a blank before any remark";
  return "write digits with at most one point and an optional exponent (2.5, 1E-3)";
}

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

// The values option `iFM` reads, in their order.
std::vector<std::string_view> value_names(int iFM) {
  switch (iFM) {
    case 1: return {"P", "ET0", "c3", "wind", "c5", "RHmin"};
    case 2: return {"P", "ET0", "c3", "wind", "c5", "Tmax", "Tmin", "Kcmid"};
    case 3: return {"P", "ET0", "c3", "wind", "c5", "RHmin", "Kcmid"};
    default: return {"P", "ET0", "c3", "wind", "c5", "Tmax", "Tmin"};
  }
}

double* value_of(std::string_view name, run::WeatherValues& w, double& Kcmid) {
  if (name == "P") return &w.P;
  if (name == "ET0") return &w.ET0;
  if (name == "c3") return &w.third;
  if (name == "wind") return &w.wind;
  if (name == "c5") return &w.fifth;
  if (name == "RHmin") return &w.RHmin;
  if (name == "Tmax") return &w.Tmax;
  if (name == "Tmin") return &w.Tmin;
  return &Kcmid;
}

// The daily record's fields after the label, in their order.
std::vector<std::string_view> daily_field_names(int iFM) {
  if (run::reads_RHmin(iFM)) return {"P", "ET0", "c3", "wind", "c5", "RHmin", "theta", "ETa"};
  return {"P", "ET0", "c3", "wind", "c5", "Tmax", "Tmin", "theta", "ETa"};
}

class StringSink final : public textio::RecordSink {
 public:
  void put_record(std::string_view text) override { records.emplace_back(text); }
  std::vector<std::string> records;
};

class Check {
 public:
  CheckResult result;

  void run(std::string_view argument) {
    if (!name_files(argument)) return;
    if (!open_files()) return;
    if (!unforeseen_.empty()) return;
    if (!read_parameters()) return;
    check_weather();
    if (!result.outcome.decided()) result.outcome.kind = Outcome::Kind::finish;
  }

 private:
  // ---- reporting

  void add(Severity severity, const std::string& file, std::size_t line, std::size_t column,
           std::string message, std::string_view line_text = {}, std::string hint = {},
           const std::string& kind = {}) {
    result.diagnostics.add(
        {severity, file, line, column, std::move(message), std::string(line_text), std::move(hint)},
        kind);
  }

  bool decided() const { return result.outcome.decided(); }

  void end_with_report(int report, int unit, std::string place) {
    Outcome& o = result.outcome;
    o.kind = Outcome::Kind::report;
    o.report = report;
    o.unit = unit;
    o.place = std::move(place);
  }

  void end_at_record(int report, int unit, std::size_t record) {
    end_with_report(report, unit, {});
    result.outcome.weather_record = record;
    result.outcome.daily_records = daily_records_;
  }

  static std::string ends_here(int report, int unit) {
    std::string text = "; the run ends here with report " + std::to_string(report) + " on unit " +
                       std::to_string(unit);
    if (unit == 25) text += ", the scratch file that stages this record";
    return text;
  }

  // ---- naming

  bool name_files(std::string_view text) {
    const run::ArgumentValue argument = run::argument_value(text);
    if (text.size() > run::argument_length)
      add(Severity::note, {}, 0, 0, "the run takes only the first 50 characters of its argument");
    switch (run::naming_mode(argument)) {
      case run::NamingMode::usage: {
        const bool has_point = text.substr(0, run::argument_length).find('.') != std::string::npos;
        add(Severity::error, {}, 0, 0,
            has_point ? quoted(text) +
                            " holds a \".\" but neither \".prj\" nor \".lis\": the run refuses it "
                            "as a project file name"
                      : "the argument has no blank in its first 50 characters: the run finds no "
                        "base name in it",
            {},
            has_point ? "give a base name without \".\" (the run then reads inputs/BASE.in and "
                        "inputs/BASE.met) or a project file whose name holds \".prj\" or \".lis\""
                      : "a base name has at most 49 characters");
        result.outcome.kind = Outcome::Kind::usage;
        return false;
      }
      case run::NamingMode::base_name: files_ = run::names_from_base(argument); return true;
      case run::NamingMode::project_file: break;
    }
    files_ = run::default_project_names();
    FoundFile project =
        opens_.open(99, std::string_view(argument.data(), argument.size()), false, true);
    if (project.report != 0) {
      open_failed(project, "project file");
      return false;
    }
    if (!project.regular) {
      not_a_regular_file(project);
      return false;
    }
    warn_byte_order_mark(project);
    ByteLines lines = opens_.lines(project);
    run::read_project_file(lines, files_, overlong_);
    check_project_lines(project);
    return true;
  }

  void check_project_lines(const FoundFile& project) {
    ByteLines lines = opens_.lines(project);
    while (const auto line = lines.next_line_start(project_line_columns)) {
      const std::size_t number = lines.line_number();
      const std::string_view text = *line;
      const std::size_t equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view keys = text.substr(0, equals);
      if (keys.find("in ") != std::string_view::npos ||
          keys.find("met") != std::string_view::npos || keys.find("out") != std::string_view::npos)
        continue;
      add(Severity::warning, project.name, number, equals + 1,
          "this line names no file: none of the keys \"in \", \"met\" and \"out\" stands before "
          "its \"=\"",
          lines.last_line(),
          keys.find("in") != std::string_view::npos
              ? "the parameter file's key is \"in\" followed by a blank: \"in = p.in\""
              : "\"in \" names the parameter file, \"met\" the weather file, \"out\" the listing");
    }
  }

  // ---- opening

  bool open_files() {
    using run::RunFiles;
    const std::array<std::string_view, 4> what = {"parameter file", "weather file", "run listing",
                                                  "daily output file"};
    for (int unit = 1; unit <= 4; ++unit) {
      const auto slot = static_cast<RunFiles::Slot>(unit - 1);
      if (!overlong_[slot].empty()) {
        add(Severity::error, overlong_[slot], 0, 0,
            "the name is longer than the 75 characters of a file name; the run ends here with "
            "report 43 on unit " +
                std::to_string(unit),
            {}, "use a shorter name or path: cut to 75 characters it would name another file");
        end_with_report(43, unit, "when it opens " + overlong_[slot]);
        return false;
      }
      FoundFile found = opens_.open(unit, run::as_text(files_[slot]), unit >= 3, unit <= 2);
      if (found.report != 0) {
        open_failed(found, what[static_cast<std::size_t>(unit - 1)]);
        return false;
      }
      if (unit <= 2 && !found.regular) not_a_regular_file(found);
      found_[static_cast<std::size_t>(unit - 1)] = std::move(found);
    }
    const FoundFile& listing = found_[2];
    const FoundFile& daily = found_[3];
    if (daily.exists && !daily.read_only)
      add(Severity::note, daily.name, 0, 0,
          "the daily output file exists; the run will replace it");
    if (daily.shared_with && daily.holder == 2)
      add(Severity::note, daily.name, 0, 0, "the daily output file is the weather file");
    if (listing.read_only) {
      add(Severity::error, listing.name, 0, 0,
          read_only_reason(listing) + ": the run cannot write the listing's first line" +
              ends_here(47, 3));
      end_with_report(47, 3, "at the listing's first line");
      return false;
    }
    return true;
  }

  void not_a_regular_file(const FoundFile& found) {
    add(Severity::warning, found.name, 0, 0,
        "not a regular file (a pipe or a device): neither its content nor the run's end can be "
        "checked",
        {}, "check a copy of what it gives, saved as a file");
    if (unforeseen_.empty()) unforeseen_ = found.name;
  }

  static std::string read_only_reason(const FoundFile& found) {
    if (found.shared_with)
      return "this file is also unit " + std::to_string(found.holder) +
             "'s, which keeps it from being written";
    return "this file may only be read";
  }

  void open_failed(const FoundFile& found, std::string_view what) {
    std::string place = "when it opens ";
    place += found.name.empty() ? "an empty name" : found.name;
    end_with_report(found.report, found.unit, place);
    const std::string ends = ends_here(found.report, found.unit);
    if (found.name.empty()) {
      add(Severity::error, {}, 0, 0, "the " + std::string(what) + " has an empty name" + ends, {},
          "in a project file, put the name after the \"=\" of its line");
      return;
    }
    if (!found.missing_directory.empty()) {
      add(Severity::error, found.name, 0, 0,
          "the directory " + quoted(found.missing_directory) + " does not exist" + ends, {},
          "create it: the run never creates a directory");
      return;
    }
    if (found.report == 29) {
      std::string hint;
      if (found.name.find("dummy.") != std::string::npos)
        hint = "the project file names no " + std::string(what) + "; it keeps its default name";
      add(Severity::error, found.name, 0, 0, "the " + std::string(what) + " does not exist" + ends,
          {}, hint);
      return;
    }
    add(Severity::error, found.name, 0, 0, "the run cannot open the " + std::string(what) + ends);
  }

  void warn_byte_order_mark(const FoundFile& found) {
    ByteLines lines = opens_.lines(found);
    const auto first = lines.next_line();
    if (!first || !first->starts_with("\xEF\xBB\xBF")) return;
    add(Severity::warning, found.name, 1, 1,
        "the file begins with a UTF-8 byte-order mark: its three bytes are part of the first "
        "line, as characters",
        *first, "save the file without a byte-order mark (\"UTF-8\", not \"UTF-8 with BOM\")");
  }

  // Digits on both sides of a comma: meant as a decimal comma, read as two values.
  void warn_decimal_commas(const std::string& file, std::size_t number, std::string_view line,
                           std::size_t from, std::size_t to) {
    to = std::min(to, line.size());
    for (std::size_t i = from + 1; i + 1 < to; ++i) {
      if (line[i] != ',' || !is_digit(line[i - 1]) || !is_digit(line[i + 1])) continue;
      std::size_t start = i - 1;
      while (start > from && (is_digit(line[start - 1]) || line[start - 1] == '.')) --start;
      std::size_t end = i + 1;
      while (end < to && (is_digit(line[end]) || line[end] == '.')) ++end;
      add(Severity::warning, file, number, i + 1,
          quoted(line.substr(start, end - start)) + " is read as two values", line,
          "a comma separates values here; use a point for decimals", "decimal comma");
    }
  }

  // ---- the parameter file

  bool read_parameters() {
    const FoundFile& file = found_[0];
    warn_byte_order_mark(file);
    ByteLines each = opens_.lines(file);
    while (const auto line = each.next_line())
      warn_decimal_commas(file.name, each.line_number(), *line, 0, line->size());
    run::RunParameters start;
    start.OI = start.FC = start.WP = start.Zr = start.pfrac = start.H = unset();
    start.iFM = unset_integer;
    ByteLines lines = opens_.lines(file);
    run::ParameterRead read;
    try {
      read = run::read_run_parameters(lines, start);
    } catch (const ReadStop& stop) {
      parameter_read_failed(file, lines, stop);
      return false;
    }
    if (!read.stop_message.empty()) {
      parameter_message(file, lines, read);
      return false;
    }
    parameters_ = read.values;
    fill_unset_parameters(file, lines);
    check_parameter_values(file);
    return true;
  }

  void parameter_read_failed(const FoundFile& file, const ByteLines& lines, const ReadStop& stop) {
    end_with_report(
        stop.report, 1,
        "at line " + std::to_string(std::max<std::size_t>(stop.line, 1)) + " of " + file.name);
    const std::string ends = ends_here(stop.report, 1);
    if (stop.report == 24) {
      add(Severity::error, file.name, std::max<std::size_t>(lines.line_number(), 1), 0,
          (file.size == 0 ? std::string("the parameter file is empty")
                          : std::string("the parameter file holds no soil type")) +
              ends);
      return;
    }
    const std::string_view line = lines.last_line();
    const std::size_t at = std::min(stop.offset.value_or(0), line.size());
    const std::string_view token = token_at(line, at, 0);
    add(Severity::error, file.name, stop.line, at + 1, fault_message(stop.report, token) + ends,
        line, fault_hint(stop.report, token, false));
  }

  void parameter_message(const FoundFile& file, const ByteLines& lines,
                         const run::ParameterRead& read) {
    result.outcome.kind = Outcome::Kind::message;
    result.outcome.message = std::string(read.stop_message);
    const std::string ends =
        "; the run stops with the message " + quoted(read.stop_message) + " (status 1)";
    if (read.stop_message == run::wrong_soil_type_message) {
      add(Severity::error, file.name, lines.line_number(), 0,
          "soil type " + std::to_string(read.values.soil_type) + " is neither -1 nor 1 to 9" + ends,
          lines.last_line(), "use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP");
      return;
    }
    const bool contents = read.values.soil_type == -1 && is_unset(read.values.WP);
    add(Severity::error, file.name, lines.next_line_number(), 0,
        std::string("the file ends before ") +
            (contents ? "the water contents OI, FC and WP after the soil type -1"
                      : "Zr, pfrac and H are read") +
            ends,
        {},
        contents ? "write -1 and then OI, FC and WP (m3/m3)"
                 : "the second read takes Zr (m), pfrac and H (m)");
  }

  void fill_unset_parameters(const FoundFile& file, const ByteLines& lines) {
    run::RunParameters& p = parameters_;
    std::vector<std::string> left_out;
    auto fill = [&left_out](std::string_view name, double& value) {
      if (!is_unset(value)) return;
      value = 0;
      left_out.emplace_back(name);
    };
    fill("OI", p.OI);
    fill("FC", p.FC);
    fill("WP", p.WP);
    fill("Zr", p.Zr);
    fill("pfrac", p.pfrac);
    fill("H", p.H);
    if (!left_out.empty()) {
      add(Severity::warning, file.name, 0, 0,
          join(left_out) + (left_out.size() == 1 ? " is" : " are") +
              " not given (a null value or a slash ends the read early): the run uses 0",
          {}, "give every value as a number, separated by blanks");
    }
    if (p.iFM == unset_integer) {
      p.iFM = 0;
      add(Severity::note, file.name, 0, 0,
          "the file gives no iFM: the run reads the weather file as option 4 (P, ET0, c3, wind, "
          "c5, Tmax, Tmin)");
    } else if (p.iFM < 1 || p.iFM > 4) {
      add(Severity::note, file.name, lines.line_number(), 0,
          "iFM " + std::to_string(p.iFM) + " acts as option 4 (P, ET0, c3, wind, c5, Tmax, Tmin)",
          lines.last_line());
    }
    run::derive_available_water(p);
  }

  void check_parameter_values(const FoundFile& file) {
    const run::RunParameters& p = parameters_;
    auto warn = [&](std::string message, std::string hint = {}) {
      add(Severity::warning, file.name, 0, 0, std::move(message), {}, std::move(hint));
    };
    const std::array<std::pair<std::string_view, double>, 6> values = {
        {{"OI", p.OI}, {"FC", p.FC}, {"WP", p.WP}, {"Zr", p.Zr}, {"pfrac", p.pfrac}, {"H", p.H}}};
    for (const auto& [name, value] : values) {
      if (!std::isfinite(value))
        warn(std::string(name) + " is " + number_text(value),
             "every theta of the run becomes NaN or infinite");
    }
    if (p.Zr <= 0)
      warn("Zr is " + number_text(p.Zr) + ": a root depth must be above 0",
           "with Zr 0 the total available water is 0 and every theta is NaN");
    if (p.FC <= p.WP)
      warn("FC " + number_text(p.FC) + " is not above WP " + number_text(p.WP),
           "the field capacity must lie above the wilting point");
    if (p.OI < p.WP || p.OI > p.FC)
      warn("OI " + number_text(p.OI) + " lies outside WP " + number_text(p.WP) + " to FC " +
           number_text(p.FC));
    if (p.pfrac < 0 || p.pfrac > 1) warn("pfrac " + number_text(p.pfrac) + " lies outside 0 to 1");
    if (p.H < 0) warn("H " + number_text(p.H) + " is below 0: a vegetation height cannot be");

    // The listing restates the inputs in narrow fields; one too narrow shows asterisks.
    StringSink listing;
    run::write_listing_inputs(listing, p);
    for (const std::string& record : listing.records) {
      if (record.find('*') == std::string::npos) continue;
      const std::size_t equals = record.find('=');
      std::string label = record.substr(0, equals);
      while (!label.empty() && label.back() == ' ') label.pop_back();
      warn("the listing line " + quoted(label) +
               " cannot show its value in its field: it will be written as asterisks",
           "the value is far outside what the field is made for");
    }
  }

  // ---- the weather file

  void check_weather() {
    const FoundFile& file = found_[1];
    warn_byte_order_mark(file);
    const std::string scratch = RunOpens::scratch_directory();
    if (!RunOpens::is_directory(scratch)) {
      add(Severity::error, scratch, 0, 0,
          "the scratch directory does not exist: the run cannot stage its first weather record" +
              ends_here(43, 25),
          {}, "create it, or set TOPMOIST_SCRATCH_DIR to a directory that exists");
      end_at_record(43, 25, 1);
    }
    Dr_ = parameters_.initial_Dr;
    ByteLines weather = opens_.lines(file);
    run::WeatherLine line;
    std::size_t record = 0;
    for (;;) {
      if (record == run::weather_record_limit) {
        warn_records_beyond_limit(file, weather);
        break;
      }
      if (!run::read_weather_line(weather, line)) {
        if (weather.ended_by_marker()) warn_end_marker(file, weather);
        break;
      }
      ++record;
      check_record(file, weather, line, record);
      if (weather.last_line_goes_on()) {
        warn_line_too_long(file, weather);
        break;
      }
    }
    if (!decided()) result.outcome.daily_records = daily_records_;
  }

  void warn_records_beyond_limit(const FoundFile& file, ByteLines& weather) {
    // Only whether there are more lines is looked at: the file may go on for ever.
    const std::size_t more = weather.count_lines(2);
    if (more == 0) return;
    add(Severity::warning, file.name, weather.next_line_number(), 0,
        "the run reads at most " + std::to_string(run::weather_record_limit) +
            " weather records: " +
            (more == 1 ? std::string("this line is never read")
                       : std::string("this line and those after it are never read")),
        {},
        "split the weather file into runs of at most " + std::to_string(run::weather_record_limit) +
            " days");
  }

  // No weather file holds such a line: the run reads its first 107 columns
  // and passes over the rest, and the checker stops here rather than read on
  // through what is most likely not a weather file at all.
  void warn_line_too_long(const FoundFile& file, const ByteLines& weather) {
    linted_to_end_ = false;
    add(Severity::warning, file.name, weather.line_number(), 0,
        "the line goes on past " + std::to_string(ByteLines::piece_size) +
            " bytes, of which the run reads columns 1-107: the checker reads no further",
        weather.last_line(),
        "a weather file holds one short line per day; is this the right file?");
  }

  void warn_end_marker(const FoundFile& file, ByteLines& weather) {
    const std::size_t number = weather.next_line_number();
    // The marker's line and at most a record limit of lines after it.
    const std::size_t after = weather.count_lines(run::weather_record_limit + 2) - 1;
    if (after == 0) return;
    add(Severity::warning, file.name, number, 1,
        "a line holding only byte 26 ends the file for the run: " +
            (after == 1 ? std::string("the line after it is never read")
             : after > run::weather_record_limit
                 ? "the more than " + std::to_string(run::weather_record_limit) +
                       " lines after it are never read"
                 : "the " + std::to_string(after) + " lines after it are never read"),
        "\x1a", "remove the byte-26 line (an old end-of-file mark)");
  }

  void check_record(const FoundFile& file, const ByteLines& weather, const run::WeatherLine& line,
                    std::size_t record) {
    const std::string_view text = weather.last_line();
    const std::size_t number = weather.line_number();
    const std::string_view data(line.data_part.data(), line.data_part.size());
    warn_label_overrun(file, number, text, line);
    warn_decimal_commas(file.name, number, text, label_columns, last_data_column);

    const std::array<char, 101> staged = run::staged_data_part(line.data_part);
    std::string staged_bytes(staged.data(), staged.size());
    staged_bytes += "\r\n";
    ByteLines staged_lines(staged_bytes);
    run::WeatherValues read;
    read.P = read.ET0 = read.third = read.wind = read.fifth = read.RHmin = read.Tmax = read.Tmin =
        unset();
    double Kcmid_read = unset();
    try {
      run::read_weather_values(staged_lines, parameters_.iFM, read, Kcmid_read);
    } catch (const ReadStop& stop) {
      record_read_failed(file, number, text, data, stop, record);
      return;
    }

    std::vector<std::string> left_out;
    std::vector<std::string_view> given;
    for (std::string_view name : value_names(parameters_.iFM)) {
      double value = *value_of(name, read, Kcmid_read);
      if (is_unset(value)) {
        left_out.emplace_back(name);
      } else {
        *value_of(name, values_, parameters_.Kcmid) = value;
        given.push_back(name);
      }
    }
    if (!left_out.empty()) warn_left_out(file, number, text, left_out, record);
    const std::vector<std::size_t> columns = value_columns(data, label_columns + 1);
    check_weather_values(file, number, text, given, columns);

    if (!run::reads_RHmin(parameters_.iFM))
      values_.RHmin = run::estimate_RHmin(values_.Tmax, values_.Tmin);
    const run::DayBalance day = run::balance_day(
        parameters_, {values_.P, values_.ET0, values_.wind, values_.RHmin, parameters_.Kcmid}, Dr_);
    Dr_ = day.Dr;
    const std::string daily_record = check_daily_record(file, number, text, line, day, columns);

    if (decided()) return;
    const FoundFile& daily = found_[3];
    if (daily.read_only) {
      add(Severity::error, daily.name, 0, 0,
          read_only_reason(daily) + ": the run cannot write daily record " +
              std::to_string(record) + ends_here(47, 4));
      end_at_record(47, 4, record);
      return;
    }
    ++daily_records_;
    daily_output_ += daily_record + "\r\n";
  }

  void warn_label_overrun(const FoundFile& file, std::size_t number, std::string_view text,
                          const run::WeatherLine& line) {
    const char last = line.label[label_columns - 1];
    const char next = line.data_part[0];
    if (last == ' ' || last == '\t' || next == ' ' || next == '\t') return;
    const std::string_view tail = token_at(text, label_columns, label_columns);
    add(Severity::warning, file.name, number, label_columns + 1,
        "the date label runs past column 7: " + quoted(tail) +
            " from column 8 on is read as values",
        text,
        "the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not fit",
        "label overrun");
  }

  void record_read_failed(const FoundFile& file, std::size_t number, std::string_view text,
                          std::string_view data, const ReadStop& stop, std::size_t record) {
    const bool first = !decided();
    if (first) end_at_record(stop.report, 25, record);
    const std::string ends =
        first ? ends_here(stop.report, 25)
              : " (report " + std::to_string(stop.report) + " on unit 25 if the run got here)";
    if (stop.report == 24) {
      const std::size_t needed = value_names(parameters_.iFM).size();
      std::string values =
          std::to_string(needed) + " values of option " +
          std::to_string(parameters_.iFM < 1 || parameters_.iFM > 4 ? 4 : parameters_.iFM);
      std::size_t end = data.find_last_not_of(' ');
      const std::size_t column = end == std::string_view::npos ? 1 : label_columns + end + 2;
      std::string hint = "give every value the option reads, or change iFM in the parameter file";
      if (end == std::string_view::npos) {
        hint =
            "a blank line is read as a weather record (one at the end of the file too); "
            "remove it";
      } else if (text.size() > last_data_column &&
                 text.find_first_not_of(" \t", last_data_column) != std::string_view::npos) {
        hint = "the run reads only columns 8-107; from column 108 on nothing is seen";
      }
      add(Severity::error, file.name, number, column,
          "the record ends before the " + values + " (" + join_names(value_names(parameters_.iFM)) +
              ") are read" + ends,
          text, hint, first ? std::string() : "short record");
      return;
    }
    const std::size_t at = std::min(stop.offset.value_or(1), std::size_t{101});
    const std::size_t column = label_columns + std::max<std::size_t>(at, 1);
    const std::string_view token = token_at(text, column - 1, label_columns);
    add(Severity::error, file.name, number, column, fault_message(stop.report, token) + ends, text,
        fault_hint(stop.report, token, record == 1), first ? std::string() : "unreadable value");
  }

  static std::string join_names(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
  }

  void warn_left_out(const FoundFile& file, std::size_t number, std::string_view text,
                     const std::vector<std::string>& left_out, std::size_t record) {
    const bool none = left_out.size() == value_names(parameters_.iFM).size();
    const std::string kept = record == 1 ? "there is no record before it, so the run uses 0"
                                         : "the previous record's values are used again";
    add(Severity::warning, file.name, number, 0,
        (none ? std::string("the record gives no value (only null values or a slash)")
              : join(left_out) + (left_out.size() == 1 ? " is" : " are") +
                    " left out (a null value or a slash)") +
            ": " + kept,
        text, "give every value of the day as a number; an empty field is no zero",
        "left-out values");
  }

  void check_weather_values(const FoundFile& file, std::size_t number, std::string_view text,
                            const std::vector<std::string_view>& given,
                            const std::vector<std::size_t>& columns) {
    const std::vector<std::string_view> names = value_names(parameters_.iFM);
    auto column_of = [&](std::string_view name) -> std::size_t {
      for (std::size_t i = 0; i < names.size() && i < columns.size(); ++i)
        if (names[i] == name) return columns[i];
      return 0;
    };
    auto warn = [&](std::string_view name, std::string message, std::string hint,
                    const std::string& kind) {
      add(Severity::warning, file.name, number, column_of(name), std::move(message), text,
          std::move(hint), kind);
    };
    auto is_given = [&](std::string_view name) {
      return std::find(given.begin(), given.end(), name) != given.end();
    };
    for (std::string_view name : given) {
      const double value = *value_of(name, values_, parameters_.Kcmid);
      if (!std::isfinite(value)) {
        warn(name, std::string(name) + " is " + number_text(value),
             name == "c3" || name == "c5" ? "it is only echoed to the daily output"
                                          : "theta and ETa are NaN from this day on",
             "not a number");
        continue;
      }
      if ((name == "P" || name == "ET0" || name == "wind") && value < 0)
        warn(name, std::string(name) + " is " + number_text(value) + ", below 0",
             name == "wind" ? "a negative wind is taken as calm"
                            : "rain and evapotranspiration cannot be negative",
             "negative " + std::string(name));
      if (name == "RHmin" && (value < 0 || value > 100))
        warn(name, "RHmin " + number_text(value) + " lies outside 0 to 100 %", {},
             "RHmin out of range");
      if (name == "Kcmid" && (value < 0.1 || value > 2))
        warn(name, "Kcmid " + number_text(value) + " lies outside 0.1 to 2", {},
             "Kcmid out of range");
    }
    if (is_given("Tmin") && is_given("Tmax") && values_.Tmin > values_.Tmax)
      warn("Tmin",
           "Tmin " + number_text(values_.Tmin) + " is above Tmax " + number_text(values_.Tmax),
           "the columns may be swapped; the estimated RHmin is capped at 100", "Tmin above Tmax");
  }

  // The daily record as the checker's own balance gives it, with a warning
  // for every field too narrow for its value.
  std::string check_daily_record(const FoundFile& file, std::size_t number, std::string_view text,
                                 const run::WeatherLine& line, const run::DayBalance& day,
                                 const std::vector<std::size_t>& columns) {
    if (std::isnan(day.theta) && !theta_nan_reported_) {
      theta_nan_reported_ = true;
      add(Severity::warning, file.name, number, 0,
          "theta is NaN from this record on, and so is every later one", text,
          parameters_.Zr == 0 ? "Zr is 0 in the parameter file" : "a value of the day is NaN",
          "theta NaN");
    }
    std::string record = run::format_daily_record(line.label_text(), parameters_.iFM, values_, day);
    const std::vector<std::string_view> names = daily_field_names(parameters_.iFM);
    const std::vector<std::string_view> read_names = value_names(parameters_.iFM);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::size_t start = label_columns + 10 * i;
      if (record.compare(start, 10, "**********") != 0) continue;
      std::size_t column = 0;
      for (std::size_t k = 0; k < read_names.size() && k < columns.size(); ++k)
        if (read_names[k] == names[i]) column = columns[k];
      double value = names[i] == "theta" ? day.theta
                     : names[i] == "ETa" ? day.ETa / 10.0
                                         : *value_of(names[i], values_, parameters_.Kcmid);
      add(Severity::warning, file.name, number, column,
          std::string(names[i]) + " " + number_text(value) +
              " is too wide for its field: the daily output shows **********",
          text, "the field holds 10 characters with its decimals", "too wide");
    }
    return record;
  }

  run::RunFiles files_;
  run::OverlongNames overlong_;
  RunOpens opens_;
  std::array<FoundFile, 4> found_;
  run::RunParameters parameters_;
  run::WeatherValues values_;
  double Dr_ = 0;
  std::size_t daily_records_ = 0;
  std::string daily_output_;  // the records counted in daily_records_, with their line ends
  bool theta_nan_reported_ = false;
  bool linted_to_end_ = true;  // false when the checker stopped reading the weather file early
  std::string unforeseen_;     // the first input that is a pipe or a device

 public:
  const std::string& daily_output() const { return daily_output_; }
  const std::string& unforeseen() const { return unforeseen_; }
  bool linted_to_end() const { return linted_to_end_; }
};

bool same_ending(const Outcome& a, const Outcome& b) {
  return a.kind == b.kind && a.report == b.report && a.unit == b.unit &&
         a.weather_record == b.weather_record && a.daily_records == b.daily_records &&
         a.message == b.message;
}

// The outcome as the run itself met it; where it says less than the reading
// of the files (the line of a parameter report), that reading fills in.
Outcome outcome_of(const DryRun& run, const Outcome& reading) {
  Outcome o;
  o.daily_records = run.daily_records;
  if (run.err.empty()) {
    if (run.exit_status == 0) return o;
    if (run.exit_status == 2) {
      o.kind = Outcome::Kind::usage;
      return o;
    }
    o.kind = Outcome::Kind::message;
    std::string out = run.out;
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    const std::size_t start = out.rfind("\r\n");
    o.message = out.substr(start == std::string::npos ? 1 : start + 3);
    return o;
  }
  o.kind = Outcome::Kind::report;
  o.report = run.exit_status;
  const std::string marker = "kalvex: severe (" + std::to_string(run.exit_status) + "): ";
  const std::size_t line = run.err.find(marker);
  const std::size_t unit = line == std::string::npos ? line : run.err.find(", unit ", line);
  if (unit != std::string::npos) o.unit = std::stoi(run.err.substr(unit + 7));
  // Unit 25 fails only in the daily loop, and unit 4 there when a daily
  // record cannot be written; at its open, unit 4 fails before the loop.
  if (o.unit == 25 || (o.unit == 4 && (o.report == 47 || o.report == 38))) {
    o.weather_record = run.daily_records + 1;
  } else if (reading.report == o.report && reading.unit == o.unit) {
    o.place = reading.place;
  }
  return o;
}

}  // namespace

CheckResult check_run(std::string_view argument) {
  const DryRun run = dry_run(argument);
  Check check;
  check.run(argument);
  CheckResult result = std::move(check.result);
  if (!check.unforeseen().empty()) {
    // The dry run found such an input empty, which says nothing of the run.
    result.outcome = {};
    result.outcome.kind = Outcome::Kind::unforeseen;
    result.outcome.place = check.unforeseen();
    return result;
  }
  const Outcome outcome = outcome_of(run, result.outcome);
  if (!check.linted_to_end()) {
    result.outcome = outcome;
    return result;
  }
  if (same_ending(outcome, result.outcome) && run.daily_output != check.daily_output()) {
    // The warnings about fields and NaN come from the checker's own balance
    // of each day; they are only worth reading if it writes what the run writes.
    const std::string& mine = check.daily_output();
    const auto differs =
        std::mismatch(mine.begin(), mine.end(), run.daily_output.begin(), run.daily_output.end())
            .first;
    const std::size_t record =
        1 + static_cast<std::size_t>(std::count(mine.begin(), differs, '\n'));
    result.diagnostics.add({Severity::note,
                            {},
                            0,
                            0,
                            "the checker's own balance differs from the run's at daily record " +
                                std::to_string(record) +
                                ": its warnings about the daily output may be wrong",
                            {},
                            {}});
  }
  if (!same_ending(outcome, result.outcome)) {
    result.diagnostics.add({Severity::note,
                            {},
                            0,
                            0,
                            "the diagnostics above expect that " +
                                outcome_line(result.outcome).substr(4) +
                                "; the run itself, run without writing anything, ends as the "
                                "last line says",
                            {},
                            {}});
  }
  result.outcome = outcome;
  return result;
}

}  // namespace check
