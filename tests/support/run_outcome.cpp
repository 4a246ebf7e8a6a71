#include "tests/support/run_outcome.h"

#include <regex>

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

}  // namespace

std::ostream& operator<<(std::ostream& out, const RunOutcome& o) {
  switch (o.kind) {
    case RunOutcome::Kind::finish: return out << "finish with " << o.daily_records << " records";
    case RunOutcome::Kind::usage: return out << "usage";
    case RunOutcome::Kind::message: return out << "message \"" << o.message << "\"";
    case RunOutcome::Kind::report: break;
  }
  return out << "report " << o.report << " on unit " << o.unit << " at weather record "
             << o.weather_record << " after " << o.daily_records << " records";
}

std::optional<RunOutcome> parse_predicted_outcome(const std::string& checker_out) {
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
  RunOutcome o;
  if (std::regex_match(line, m, finish)) {
    o.daily_records = std::stoul(m[1]);
  } else if (std::regex_match(line, m, usage)) {
    o.kind = RunOutcome::Kind::usage;
  } else if (std::regex_match(line, m, message)) {
    o.kind = RunOutcome::Kind::message;
    o.message = m[1];
  } else if (std::regex_match(line, m, report)) {
    o.kind = RunOutcome::Kind::report;
    o.report = std::stoi(m[1]);
    o.unit = std::stoi(m[2]);
    if (m[3].matched) {
      o.weather_record = std::stoul(m[3]);
      o.daily_records = std::stoul(m[4]);
    }
  } else {
    return std::nullopt;
  }
  return o;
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

RunOutcome observed_outcome(const ProcessResult& run, const std::filesystem::path& directory,
                            const DirectorySnapshot& before, const RunOutcome& expected) {
  RunOutcome o;
  static const std::regex report_line("kalvex: severe \\((\\d+)\\): [^\r\n]*, unit (-?\\d+), file");
  std::smatch m;
  if (run.exit_status == 2) {
    o.kind = RunOutcome::Kind::usage;
    return o;
  }
  if (run.exit_status == 1) {
    o.kind = RunOutcome::Kind::message;
    std::string out = run.out;
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    // The message is the last console line, after the list line's blank. A
    // status 1 without such a line (a program that could not even start)
    // shows what came instead, so the comparison says what happened.
    const std::size_t line_end = out.rfind("\r\n");
    if (line_end != std::string::npos && line_end + 3 <= out.size())
      o.message = out.substr(line_end + 3);
    else
      o.message = "no message line; standard output \"" + run.out + "\", standard error \"" +
                  run.err + "\"";
    return o;
  }
  if (run.exit_status != 0) {
    o.kind = RunOutcome::Kind::report;
    // The status is the report's number; a report line that says another
    // number is no ending the checker could predict.
    if (std::regex_search(run.err, m, report_line) && std::stoi(m[1]) == run.exit_status) {
      o.report = run.exit_status;
      o.unit = std::stoi(m[2]);
    }
    // Unit 4 fails in the daily loop only when a record cannot be written;
    // a read-only daily output refuses the first one.
    if (o.unit == 4 && o.report == 47) {
      o.weather_record = 1;
      return o;
    }
    if (o.unit != 25 && !(o.unit == 4 && o.report == 38)) return o;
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
  if (o.kind == RunOutcome::Kind::report) o.weather_record = o.daily_records + 1;
  return o;
}

}  // namespace testing_support
