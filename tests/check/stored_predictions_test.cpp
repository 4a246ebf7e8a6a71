// topmoist-check and the program on every stored run (tests/stored/<case>/):
// the prediction must be the outcome the stored bytes show and the outcome of
// the program run on the same files now (report, unit, record and the number
// of daily records).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_outcome.h"
#include "tests/support/stored_runs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

const fs::path stored_root = TOPMOIST_STORED_RUNS;

TEST(StoredRuns, CheckerPredictsTheStoredOutcomeOfEachRun) {
  const std::vector<fs::path> cases = testing_support::stored_cases(stored_root);
  if (cases.empty()) GTEST_SKIP() << "no stored runs under " << stored_root;
  for (const fs::path& stored : cases) {
    SCOPED_TRACE(stored.filename().string());
    const std::string argument = testing_support::stored_argument(stored);
    testing_support::TempDir temp;
    const fs::path cwd = temp.path() / "run";
    const fs::path scratch = temp.path() / "scratch";
    testing_support::prepare_working_directory(stored, cwd);
    fs::create_directory(scratch);
    const auto before = testing_support::snapshot(cwd);

    testing_support::ProcessOptions options;
    options.cwd = cwd;
    options.env["TOPMOIST_SCRATCH_DIR"] = scratch.string();
    const auto checked =
        testing_support::run_process({TOPMOIST_CHECK_BINARY, "--quiet", argument}, options);
    EXPECT_EQ(testing_support::snapshot(cwd), before) << "topmoist-check changed a file";
    const auto predicted = testing_support::parse_predicted_outcome(checked.out);
    ASSERT_TRUE(predicted) << checked.out << checked.err;
    if (predicted->ending == topmoist::run::RunOutcome::Ending::finish)
      EXPECT_TRUE(checked.exit_status == 0 || checked.exit_status == 1) << checked.exit_status;
    else
      EXPECT_EQ(checked.exit_status, 2);

    // The program itself, on the same files.
    const auto ran = testing_support::run_process({TOPMOIST_BINARY, argument}, options);
    EXPECT_TRUE(testing_support::same_ending(
        testing_support::observed_outcome(ran, cwd, before, *predicted), *predicted))
        << "the program's run\n"
        << ran.err;

    // The stored run's ending, read as the end-to-end hook reads a live one:
    // its streams and status, and output/ as the run left it.
    const fs::path stored_cwd = temp.path() / "stored";
    testing_support::prepare_working_directory(stored, stored_cwd);
    testing_support::ProcessResult stored_run;
    stored_run.out = read_file(stored / "expected/stdout");
    stored_run.err = read_file(stored / "expected/stderr");
    stored_run.exit_status = std::stoi(read_file(stored / "expected/status"));
    const auto stored_before = testing_support::snapshot(stored_cwd);
    if (fs::is_directory(stored / "expected/output")) {
      fs::create_directories(stored_cwd / "output");
      fs::copy(stored / "expected/output", stored_cwd / "output",
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(testing_support::same_ending(
        testing_support::observed_outcome(stored_run, stored_cwd, stored_before, *predicted),
        *predicted))
        << "the stored run";
  }
}

}  // namespace
