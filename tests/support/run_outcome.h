// How a run ended, as the run's own outcome: read from the checker's outcome
// line, and from what a run of the program left (its status, its streams and
// its daily output file), so that the two can be compared.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/driver.h"
#include "tests/support/process.h"

namespace testing_support {

// The endings a case may expect, with the exit status each has.
namespace endings {
topmoist::run::RunOutcome finish(std::size_t daily_records);
topmoist::run::RunOutcome report(int number, int unit);
// A report in the daily loop, at weather record `record` (from 1).
topmoist::run::RunOutcome report_at_record(int number, int unit, std::size_t record);
topmoist::run::RunOutcome message(topmoist::model::ParameterStop stop);
topmoist::run::RunOutcome usage();
}  // namespace endings

// Whether two runs end alike, as the checker predicts an ending: the same
// way, status, report and unit, weather record and number of daily records,
// and the same message. The names the run gave its files are not compared.
::testing::AssertionResult same_ending(const topmoist::run::RunOutcome& actual,
                                       const topmoist::run::RunOutcome& expected);
std::string describe(const topmoist::run::RunOutcome& outcome);

// The checker's last line of standard output; nothing when it is not one of
// the outcome lines.
std::optional<topmoist::run::RunOutcome> parse_predicted_outcome(const std::string& checker_out);

// The checker's errors and warnings that have no hint line under them (after
// the lines they show): every one of them is to say what to do.
std::vector<std::string> diagnostics_without_hint(const std::string& checker_out);

// Every file under `directory` with its content.
using DirectorySnapshot = std::map<std::filesystem::path, std::string>;
DirectorySnapshot snapshot(const std::filesystem::path& directory);

// The outcome of a run of the program in `directory`, whose files were
// `before` it ran. The daily output file is the fourth name the run printed.
// Daily records count only for a run that wrote to that file: when `expected`
// says none were written, the file must have kept its old content or be empty,
// and the outcome then carries `expected`'s count.
topmoist::run::RunOutcome observed_outcome(const ProcessResult& run,
                                           const std::filesystem::path& directory,
                                           const DirectorySnapshot& before,
                                           const topmoist::run::RunOutcome& expected);

}  // namespace testing_support
