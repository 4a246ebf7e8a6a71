#include "tests/support/run_outcome.h"

#include <algorithm>
#include <regex>
#include <tuple>

namespace testing_support {
namespace {

std::size_t record_count(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2))
    ++count;
  return count;
}

// The name as the run opens it: leading blanks, trailing blanks and NULs off.
std::string name_of(std::string line) {
  line = line.substr(0, line.find('\0'));
  auto first = line.find_first_not_of(' ');
  auto last = line.find_last_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

std::optional<std::string> daily_output_name(const std::string& out) {
  const std::string opening = " ...Opening files...\r\n";
  auto at = out.find(opening);
  if (at == std::string::npos) return std::nullopt;
  at += opening.size();
  for (int skip = 0; skip < 3; ++skip) {
    at = out.find("\r\n", at);
    if (at == std::string::npos) return std::nullopt;
    at += 2;
  }
  auto end = out.find("\r\n", at);
  if (end == std::string::npos) return std::nullopt;
  return name_of(out.substr(at, end - at));
}

// The stop whose message `text` is; none for another text.
topmoist::model::ParameterStop stop_of(const std::string& text) {
  for (const topmoist::model::ParameterStop stop : {topmoist::model::ParameterStop::wrong_soil_type,
                                                    topmoist::model::ParameterStop::read_error})
    if (text == topmoist::model::stop_message(stop)) return stop;
  return topmoist::model::ParameterStop::none;
}

}  // namespace

namespace endings {

topmoist::run::RunOutcome finish(std::size_t daily_records) {
  topmoist::run::RunOutcome o;
  o.daily_records = daily_records;
  return o;
}

topmoist::run::RunOutcome report(int number, int unit) {
  topmoist::run::RunOutcome o;
  o.ending = topmoist::run::RunOutcome::Ending::report;
  o.exit_status = number;
  o.report.number = number;
  o.report.unit = unit;
  return o;
}

topmoist::run::RunOutcome report_at_record(int number, int unit, std::size_t record) {
  topmoist::run::RunOutcome o = report(number, unit);
  o.weather_record = record;
  o.daily_records = record - 1;
  return o;
}

topmoist::run::RunOutcome message(topmoist::model::ParameterStop stop) {
  topmoist::run::RunOutcome o;
  o.ending = topmoist::run::RunOutcome::Ending::message;
  o.exit_status = 1;
  o.stop = stop;
  return o;
}

topmoist::run::RunOutcome usage() {
  topmoist::run::RunOutcome o;
  o.ending = topmoist::run::RunOutcome::Ending::usage;
  o.exit_status = 2;
  return o;
}

}  // namespace endings

std::string describe(const topmoist::run::RunOutcome& o) {
  const std::string status = " (status " + std::to_string(o.exit_status) + ")";
  switch (o.ending) {
    case topmoist::run::RunOutcome::Ending::finish:
      return "finish with " + std::to_string(o.daily_records) + " records" + status;
    case topmoist::run::RunOutcome::Ending::usage: return "usage" + status;
    case topmoist::run::RunOutcome::Ending::message:
      return o.stop == topmoist::model::ParameterStop::none
                 ? "a message that is none of the parameter file's" + status
                 : "message \"" + std::string(topmoist::model::stop_message(o.stop)) + "\"" +
                       status;
    case topmoist::run::RunOutcome::Ending::report: break;
  }
  return "report " + std::to_string(o.report.number) + " on unit " + std::to_string(o.report.unit) +
         " at weather record " + std::to_string(o.weather_record) + " after " +
         std::to_string(o.daily_records) + " records" + status;
}

::testing::AssertionResult same_ending(const topmoist::run::RunOutcome& actual,
                                       const topmoist::run::RunOutcome& expected) {
  const auto key = [](const topmoist::run::RunOutcome& o) {
    return std::tuple(o.ending, o.exit_status, o.report.number, o.report.unit, o.weather_record,
                      o.daily_records, o.stop);
  };
  if (key(actual) == key(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the run ends with " << describe(actual) << ", not " << describe(expected);
}

std::optional<topmoist::run::RunOutcome> parse_predicted_outcome(const std::string& checker_out) {
  std::string text = checker_out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string line = text.substr(text.find_last_of('\n') + 1);
  static const std::regex finish("the run will finish: (\\d+) daily records?");
  static const std::regex usage("the run will end with its usage text \\(status 2\\)");
  static const std::regex message("the run will end with the message \"(.*)\" \\(status 1\\)");
  static const std::regex report(
      "the run will end with report (\\d+) \\([^)]*\\) on unit (-?\\d+)"
      "(?: at weather record (\\d+), after (\\d+) daily records?| .*)?");
  std::smatch m;
  if (std::regex_match(line, m, finish)) return endings::finish(std::stoul(m[1]));
  if (std::regex_match(line, m, usage)) return endings::usage();
  // A message that is none of the parameter file's is no ending of the run.
  if (std::regex_match(line, m, message)) {
    const topmoist::model::ParameterStop stop = stop_of(m[1]);
    if (stop == topmoist::model::ParameterStop::none) return std::nullopt;
    return endings::message(stop);
  }
  if (!std::regex_match(line, m, report)) return std::nullopt;
  if (m[3].matched) {
    topmoist::run::RunOutcome o = endings::report(std::stoi(m[1]), std::stoi(m[2]));
    o.weather_record = std::stoul(m[3]);
    o.daily_records = std::stoul(m[4]);
    return o;
  }
  return endings::report(std::stoi(m[1]), std::stoi(m[2]));
}

DirectorySnapshot snapshot(const std::filesystem::path& directory) {
  DirectorySnapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // A link that leads round in a loop is neither a file nor a directory.
    std::error_code error;
    if (entry.is_regular_file(error))
      files[entry.path()] = read_file(entry.path());
    else if (entry.is_directory(error))
      files[entry.path()] = "<directory>";
    else if (entry.is_symlink(error))
      files[entry.path()] =
          "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
  }
  return files;
}

topmoist::run::RunOutcome observed_outcome(const ProcessResult& run,
                                           const std::filesystem::path& directory,
                                           const DirectorySnapshot& before,
                                           const topmoist::run::RunOutcome& expected) {
  using Ending = topmoist::run::RunOutcome::Ending;
  topmoist::run::RunOutcome o;
  o.exit_status = run.exit_status;
  static const std::regex report_line("kalvex: severe \\((\\d+)\\): [^\r\n]*, unit (-?\\d+), file");
  std::smatch m;
  if (run.exit_status == 2) {
    o.ending = Ending::usage;
    return o;
  }
  if (run.exit_status == 1) {
    o.ending = Ending::message;
    std::string out = run.out;
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    // The message is the last console line, after the list line's blank. A
    // status 1 without such a line (a program that could not even start) is
    // the message of no stop.
    const std::size_t line_end = out.rfind("\r\n");
    if (line_end != std::string::npos && line_end + 3 <= out.size())
      o.stop = stop_of(out.substr(line_end + 3));
    return o;
  }
  if (run.exit_status != 0) {
    o.ending = Ending::report;
    // The status is the report's number; a report line that says another
    // number is no ending the checker could predict.
    if (std::regex_search(run.err, m, report_line) && std::stoi(m[1]) == run.exit_status) {
      o.report.number = run.exit_status;
      o.report.unit = std::stoi(m[2]);
    }
    // Unit 4 fails in the daily loop only when a record cannot be written;
    // a read-only daily output refuses the first one.
    if (o.report.unit == 4 && o.report.number == 47) {
      o.weather_record = 1;
      return o;
    }
    if (o.report.unit != 25 && !(o.report.unit == 4 && o.report.number == 38)) return o;
  }
  // The daily loop ran: its records are in the daily output file.
  const auto name = daily_output_name(run.out);
  if (!name) return o;
  const std::filesystem::path daily = directory / *name;
  const std::string now = std::filesystem::exists(daily) ? read_file(daily) : "";
  const auto old = before.find(daily);
  const bool untouched = old != before.end() ? now == old->second : now.empty();
  if (expected.daily_records == 0 && (untouched || now.empty())) {
    o.daily_records = 0;
  } else {
    o.daily_records = record_count(now);
  }
  if (o.ending == Ending::report) o.weather_record = o.daily_records + 1;
  return o;
}

std::vector<std::string> diagnostics_without_hint(const std::string& checker_out) {
  static const std::regex diagnostic(R"(^\S.*: (error|warning): .*$)");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < checker_out.size();) {
    const std::size_t end = std::min(checker_out.find('\n', start), checker_out.size());
    lines.push_back(checker_out.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> without;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_match(lines[i], diagnostic)) continue;
    bool hinted = false;
    for (std::size_t j = i + 1; j < lines.size() && lines[j].starts_with(' '); ++j)
      hinted = hinted || lines[j].starts_with("  hint: ");
    if (!hinted) without.push_back(lines[i]);
  }
  return without;
}

}  // namespace testing_support
