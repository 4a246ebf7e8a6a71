// Complete runs kept under tests/stored/, one directory per case, each
// compared byte for byte with what the run left last time it was checked:
// standard output, the exit status, standard error and every file of output/.
// tests/stored/README.md describes the layout and how the bytes were checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report_check.h"
#include "tests/support/stored_runs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

const fs::path stored_root = TOPMOIST_STORED_RUNS;
// Standard error names a scratch file by this word: its name is generated.
const std::string scratch_placeholder = "@SCRATCH@";

std::vector<std::string> stored_cases() {
  std::vector<std::string> names;
  for (const fs::path& stored : testing_support::stored_cases(stored_root))
    names.push_back(stored.filename());
  return names;
}

// Every regular file below `directory`, by its path relative to it.
std::map<std::string, std::string> files_below(const fs::path& directory) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(directory)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), directory).generic_string()] = read_file(entry.path());
  return files;
}

// Where two texts part, for a failure message that does not print whole files.
std::string first_difference(const std::string& actual, const std::string& expected) {
  const auto a =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
  const std::size_t at = static_cast<std::size_t>(a - actual.begin());
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(actual.begin(), a, '\n'));
  const std::size_t start = actual.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
  auto line_at = [from](const std::string& text) {
    return from >= text.size() ? std::string("(end of file)")
                               : text.substr(from, text.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + "\n  run:    " + line_at(actual) +
         "\n  stored: " + line_at(expected);
}

// The expected report lines with the scratch placeholder replaced by the path
// the run showed, once that path is seen to name a file of the scratch
// directory.
std::string report_lines_seen(std::string expected, const std::string& err,
                              const fs::path& scratch) {
  const std::size_t at = expected.find(scratch_placeholder);
  if (at == std::string::npos) return expected;
  const std::size_t end = err.find("\r\n", at);
  if (err.compare(0, at, expected, 0, at) != 0 || end == std::string::npos) {
    ADD_FAILURE() << "standard error does not open with the stored report:\n" << err;
    return expected;
  }
  const std::string path = err.substr(at, end - at);
  EXPECT_TRUE(std::regex_match(
      path, std::regex(testing_support::directory_pattern(scratch) + "[^\\\\/]+\\.tmp")))
      << "not a scratch file of the run: " << path;
  return expected.replace(at, scratch_placeholder.size(), path);
}

class StoredRun : public testing::TestWithParam<std::string> {};

TEST_P(StoredRun, LeavesTheStoredBytes) {
  const fs::path stored = stored_root / GetParam();
  const fs::path expected = stored / "expected";
  testing_support::TempDir temp;
  const fs::path cwd = temp.path() / "run";
  const fs::path scratch = temp.path() / "scratch";
  testing_support::prepare_working_directory(stored, cwd);
  fs::create_directory(scratch);
  const auto inputs_before = files_below(cwd);

  std::vector<std::string> argv =
      testing_support::program_command(TOPMOIST_BINARY, "TOPMOIST_E2E_BINARY");
  argv.push_back(testing_support::stored_argument(stored));
  testing_support::ProcessOptions options;
  options.cwd = cwd;
  options.env["TOPMOIST_SCRATCH_DIR"] = testing_support::path_seen_by_program(scratch);
  const auto result = testing_support::run_process(argv, options);

  EXPECT_EQ(result.out, read_file(expected / "stdout"));
  EXPECT_EQ(result.exit_status,
            testing_support::exit_status_seen(std::stoul(read_file(expected / "status"))));
  const std::string stored_err = read_file(expected / "stderr");
  if (stored_err.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    ASSERT_TRUE(stored_err.ends_with(testing_support::stack_trace_header()))
        << "a stored report must end with the stack-trace header";
    const std::string lines =
        stored_err.substr(0, stored_err.size() - testing_support::stack_trace_header().size());
    testing_support::expect_report(result.err, report_lines_seen(lines, result.err, scratch));
  }

  // output/ holds exactly the stored files; nothing else was changed.
  auto after = files_below(cwd);
  std::map<std::string, std::string> outputs;
  for (auto it = after.begin(); it != after.end();) {
    if (it->first.starts_with("output/")) {
      outputs.insert(*it);
      it = after.erase(it);
    } else {
      ++it;
    }
  }
  std::map<std::string, std::string> inputs_kept;
  for (const auto& [name, bytes] : inputs_before)
    if (!name.starts_with("output/")) inputs_kept[name] = bytes;
  const auto expected_outputs = files_below(expected / "output");
  for (const auto& [name, bytes] : expected_outputs) {
    const auto found = outputs.find("output/" + name);
    if (found == outputs.end())
      ADD_FAILURE() << "output/" << name << " was not written";
    else
      EXPECT_TRUE(found->second == bytes)
          << "output/" << name << " differs from the stored bytes at "
          << first_difference(found->second, bytes);
  }
  for (const auto& [name, bytes] : outputs)
    EXPECT_TRUE(expected_outputs.contains(name.substr(7))) << name << " is not a stored output";
  EXPECT_TRUE(after == inputs_kept) << "the run changed files outside output/";
  EXPECT_TRUE(fs::is_empty(scratch)) << "a scratch file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredRun, testing::ValuesIn(stored_cases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(StoredRuns, AreFound) { EXPECT_GE(stored_cases().size(), 10u) << stored_root; }

}  // namespace
