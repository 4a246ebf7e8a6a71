// topmoist-check and the run on the same cases: the shared table of small
// runs, one of each way a run ends, and the cases that need more than files
// (the scratch directory, file permissions, a directory where a file should
// be). Both programs run on each case; the prediction must be what the run
// then does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_cases.h"
#include "tests/support/run_outcome.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOutcome;

// The user ID that Linux systems by custom give to the unprivileged user "nobody".
constexpr unsigned nobody = 65534;

struct Case {
  std::string name;
  // Runs after the standard inputs and options are set up and before the snapshot, so it can
  // override either, and what it creates counts as the starting state.
  std::function<void(const fs::path& cwd, testing_support::ProcessOptions&)> prepare;
  RunOutcome expected;
  bool as_another_user = false;  // permissions do not stop root
  // Empty means that only the parsed prediction is compared, not the text.
  std::string out = {};          // the checker's whole output, where it is given
};

using testing_support::run_case_parts::finish;
using testing_support::run_case_parts::report;
using testing_support::run_case_parts::report_at_record;

// The programs under test; a test run may aim them at another build (see
// process.h), such as the Windows one under Wine.
std::vector<std::string> checker_command() {
  return testing_support::program_command(TOPMOIST_CHECK_BINARY, "TOPMOIST_E2E_CHECKER");
}
std::vector<std::string> program_command() {
  return testing_support::program_command(TOPMOIST_BINARY, "TOPMOIST_E2E_BINARY");
}

// Each case runs the checker first and the program second in the same directory. The prediction is
// compared with the expected outcome and then with what the run did, so a failure shows which of
// the two is out of step.
TEST(CheckerAndRun, AgreeOnTheSharedCases) {
  // A checker from this build would say nothing about a Windows program, so the test is skipped
  // unless a matching checker is named.
  if (testing_support::testing_windows_build() && std::getenv("TOPMOIST_E2E_CHECKER") == nullptr)
    GTEST_SKIP() << "the program under test has no checker of its build named";
  for (const testing_support::RunCase& c : testing_support::run_cases()) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir temp;
    const fs::path cwd = temp.path() / "run";
    // The scratch directory lies beside the working directory, not in it, so scratch files do not
    // show up in the snapshots of `cwd`.
    const fs::path scratch = temp.path() / "scratch";
    fs::create_directories(cwd / "inputs");
    if (!c.without_output_directory) fs::create_directories(cwd / "output");
    fs::create_directories(scratch);
    for (const auto& [name, bytes] : c.files) testing_support::write_file(cwd / name, bytes);
    testing_support::ProcessOptions options;
    options.cwd = cwd;
    options.env["TOPMOIST_SCRATCH_DIR"] = testing_support::path_seen_by_program(scratch);
    // Serves twice: the checker must leave this state unchanged, and the run's effects are then
    // judged against it.
    const auto before = testing_support::snapshot(cwd);

    std::vector<std::string> argv = checker_command();
    argv.push_back(c.argument);
    const auto checked = testing_support::run_process(argv, options);
    EXPECT_EQ(testing_support::snapshot(cwd), before) << "topmoist-check changed a file";
    EXPECT_EQ(checked.err, "");
    const std::optional<RunOutcome> predicted =
        testing_support::parse_predicted_outcome(checked.out);
    // Fatal, because the prediction is dereferenced from here on.
    ASSERT_TRUE(predicted) << checked.out;
    EXPECT_EQ(*predicted, c.expected);
    // A run foreseen to finish allows status 0 or 1, since warnings do not stop it; any other end
    // requires 2.
    if (predicted->kind == RunOutcome::Kind::finish)
      EXPECT_TRUE(checked.exit_status == 0 || checked.exit_status == 1) << checked.exit_status;
    else
      EXPECT_EQ(checked.exit_status, 2);

    argv = program_command();
    argv.push_back(c.argument);
    const auto ran = testing_support::run_process(argv, options);
    EXPECT_EQ(testing_support::observed_outcome(ran, cwd, before, *predicted), *predicted)
        << ran.err;
  }
}

// The content goes in before the write permission is taken away, because an ordinary user could
// not write the file afterwards.
void make_read_only(const fs::path& file) {
  testing_support::write_file(file, "old\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Each case starts from one valid run on base name r with a single weather record, and `prepare`
// then spoils or alters one thing about its surroundings. Without that change the run would finish
// with one daily record.
TEST(CheckerAndRun, AgreeOnScratchDirectoryPermissionsAndDirectories) {
  const Case cases[] = {
      {"missing scratch directory",
       [](const fs::path& cwd, testing_support::ProcessOptions& options) {
         // Replaces the scratch directory that the loop below has already put into the options;
         // this path is never created.
         options.env["TOPMOIST_SCRATCH_DIR"] = (cwd / "no-such-directory").string();
       },
       report_at_record(43, 25, 1)},
      {"read-only daily output",
       [](const fs::path& cwd, testing_support::ProcessOptions&) {
         make_read_only(cwd / "output/r.met");
       },
       report_at_record(47, 4, 1), true,
       // and no note that the run will replace it
       "output/r.met: error: this file may only be read: the run cannot write daily record 1; the "
       "run ends here with report 47 on unit 4\nthe run will end with report 47 (write to "
       "READONLY file) on unit 4 at weather record 1, after 0 daily records\n"},
      {"daily output is a directory",
       [](const fs::path& cwd, testing_support::ProcessOptions&) {
         // A directory gives report 30, an open failure, where the link that leads nowhere gives
         // 29.
         fs::create_directory(cwd / "output/r.met");
       },
       report(30, 4)},
      {"daily output a symbolic link that leads nowhere",
       [](const fs::path& cwd, testing_support::ProcessOptions&) {
         fs::create_symlink("/nonexistent/directory/x", cwd / "output/r.met");
       },
       report(29, 4)},
      {"daily output a symbolic link into a directory that exists",
       [](const fs::path& cwd, testing_support::ProcessOptions&) {
         // The target is resolved from the link's own directory, output, so it is elsewhere.met in
         // the working directory. That file does not exist yet but can be created, so the run
         // finishes.
         fs::create_symlink("../elsewhere.met", cwd / "output/r.met");
       },
       finish(1)},
      {"read-only listing",
       [](const fs::path& cwd, testing_support::ProcessOptions&) {
         // The listing is unit 3, and its failure is expected without a record number, unlike that
         // of the daily output on unit 4.
         make_read_only(cwd / "output/r.out");
       },
       report(47, 3), true},
  };
  // Cases that cannot run here are noted by name while the others still run.
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir temp;
    const fs::path cwd = temp.path() / "run";
    const fs::path scratch = temp.path() / "scratch";
    for (const fs::path& directory : {cwd / "inputs", cwd / "output", scratch})
      fs::create_directories(directory);
    testing_support::write_file(cwd / "inputs/r.in", "4\n0.3 0.5 0.12\n1\n");
    testing_support::write_file(cwd / "inputs/r.met", "2024001 0 0 0 200 0 45\n");
    testing_support::ProcessOptions options;
    options.cwd = cwd;
    options.env["TOPMOIST_SCRATCH_DIR"] = scratch.string();
    std::string checker = TOPMOIST_CHECK_BINARY;
    std::string program = TOPMOIST_BINARY;
    // Only root needs to change user: for an ordinary user the permissions already hold.
    if (c.as_another_user && geteuid() == 0) {
      // Root created these directories, so they are opened up to let the other user enter them and
      // create output and scratch files.
      const auto open = fs::perms::all;
      for (const fs::path& directory : {temp.path(), cwd, cwd / "inputs", cwd / "output", scratch})
        fs::permissions(directory, open);
      // Opening the directories made here does not help if one above them is closed to other
      // users.
      if (!testing_support::others_can_enter(temp.path())) {
        skipped.push_back(c.name);
        continue;
      }
      options.user_id = nobody;
      // The build tree may lie where the other user cannot reach it (a clone
      // in a private directory): that user runs copies made reachable here.
      checker = testing_support::copy_for_other_users(checker, temp.path() / "bin");
      program = testing_support::copy_for_other_users(program, temp.path() / "bin");
    }
    c.prepare(cwd, options);
    const auto before = testing_support::snapshot(cwd);

    const auto checked = testing_support::run_process({checker, "r"}, options);
    // Status 126 is how a failed change of user shows up; going on would blame the checker for it.
    ASSERT_NE(checked.exit_status, 126) << "could not change user";
    EXPECT_EQ(testing_support::snapshot(cwd), before) << "topmoist-check changed a file";
    const std::optional<RunOutcome> predicted =
        testing_support::parse_predicted_outcome(checked.out);
    ASSERT_TRUE(predicted) << checked.out << checked.err;
    EXPECT_EQ(*predicted, c.expected);
    if (!c.out.empty()) {
      EXPECT_EQ(checked.out, c.out);
    }

    const auto ran = testing_support::run_process({program, "r"}, options);
    EXPECT_EQ(testing_support::observed_outcome(ran, cwd, before, *predicted), *predicted)
        << ran.err;
  }
  // Comes after the loop because GTEST_SKIP returns from the test at once, which would drop the
  // cases still to run.
  if (!skipped.empty())
    GTEST_SKIP() << "other users cannot enter " << fs::temp_directory_path()
                 << ", so these cases need another TMPDIR: " << testing::PrintToString(skipped);
}

}  // namespace
