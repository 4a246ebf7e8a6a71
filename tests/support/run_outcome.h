// How a run ended, in the terms topmoist-check predicts it: read from the
// checker's outcome line, and from what a real run left (its status, its
// streams and its daily output file), so that the two can be compared.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/process.h"

namespace testing_support {

struct RunOutcome {
  enum class Kind { finish, report, message, usage };
  Kind kind = Kind::finish;
  int report = 0;
  int unit = 0;
  std::size_t weather_record = 0;  // for reports in the daily loop
  std::size_t daily_records = 0;   // written before the end
  std::string message;

  bool operator==(const RunOutcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RunOutcome& outcome);

// The checker's last line of standard output; nothing when it is not one of
// the outcome lines.
std::optional<RunOutcome> parse_predicted_outcome(const std::string& checker_out);

// Every file under `directory` with its content.
using DirectorySnapshot = std::map<std::filesystem::path, std::string>;
DirectorySnapshot snapshot(const std::filesystem::path& directory);

// The outcome of a run of the program in `directory`, whose files were
// `before` it ran. The daily output file is the fourth name the run printed.
// Daily records count only for a run that wrote to that file: when `expected`
// says none were written, the file must have kept its old content or be empty,
// and the outcome then carries `expected`'s count.
RunOutcome observed_outcome(const ProcessResult& run, const std::filesystem::path& directory,
                            const DirectorySnapshot& before, const RunOutcome& expected);

}  // namespace testing_support
