// topmoist-check and the run on the same cases: the shared table of small
// runs, one of each way a run ends, and the cases that need more than files
// (the scratch directory, file permissions, a directory where a file should
// be). Both programs run on each case; the prediction must be what the run
// then does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fields.h"
#include "tests/support/process.h"
#include "tests/support/run_cases.h"
#include "tests/support/run_directory.h"
#include "tests/support/run_outcome.h"

namespace {

namespace fs = std::filesystem;

// The user ID that Linux systems by custom give to the unprivileged user "nobody".
constexpr unsigned nobody = 65534;

struct Case {
  std::string name;
  std::function<void(const fs::path& cwd, testing_support::ProcessOptions&)> prepare;
  topmoist::run::RunOutcome expected;
  bool as_another_user = false;  // permissions do not stop root
  std::string out = {};          // the checker's whole output, where it is given
};

using testing_support::same_ending;
using testing_support::endings::finish;
using testing_support::endings::report;
using testing_support::endings::report_at_record;

// The programs under test; a test run may aim them at another build (see
// process.h), such as the Windows one under Wine.
std::vector<std::string> checker_command() {
  return testing_support::program_command(TOPMOIST_CHECK_BINARY, "TOPMOIST_E2E_CHECKER");
}
std::vector<std::string> program_command() {
  return testing_support::program_command(TOPMOIST_BINARY, "TOPMOIST_E2E_BINARY");
}

TEST(CheckerAndRun, AgreeOnTheSharedCases) {
  if (testing_support::testing_windows_build() && std::getenv("TOPMOIST_E2E_CHECKER") == nullptr)
    GTEST_SKIP() << "the program under test has no checker of its build named";
  for (const testing_support::RunCase& c : testing_support::run_cases()) {
    SCOPED_TRACE(c.name);
    const testing_support::RunDirectory directory;
    const fs::path& cwd = directory.dir();
    if (c.without_output_directory) fs::remove(cwd / "output");
    for (const auto& [name, bytes] : c.files) directory.write(name, bytes);
    testing_support::ProcessOptions options = directory.options();
    options.env["TOPMOIST_SCRATCH_DIR"] =
        testing_support::path_seen_by_program(directory.scratch());
    const auto before = testing_support::snapshot(cwd);

    std::vector<std::string> argv = checker_command();
    argv.push_back(c.argument);
    const auto checked = testing_support::run_process(argv, options);
    EXPECT_EQ(testing_support::snapshot(cwd), before) << "topmoist-check changed a file";
    EXPECT_EQ(checked.err, "");
    const std::optional<topmoist::run::RunOutcome> predicted =
        testing_support::parse_predicted_outcome(checked.out);
    ASSERT_TRUE(predicted) << checked.out;
    EXPECT_TRUE(same_ending(*predicted, c.expected));
    if (predicted->ending == topmoist::run::RunOutcome::Ending::finish)
      EXPECT_TRUE(checked.exit_status == 0 || checked.exit_status == 1) << checked.exit_status;
    else
      EXPECT_EQ(checked.exit_status, 2);

    argv = program_command();
    argv.push_back(c.argument);
    const auto ran = testing_support::run_process(argv, options);
    EXPECT_TRUE(
        same_ending(testing_support::observed_outcome(ran, cwd, before, *predicted), *predicted))
        << ran.err;
  }
}

// The content goes in before the write permission is taken away, because an ordinary user could
// not write the file afterwards.
void make_read_only(const fs::path& file) {
  testing_support::write_file(file, "old\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(CheckerAndRun, AgreeOnScratchDirectoryPermissionsAndDirectories) {
  const Case cases[] = {
      {"missing scratch directory",
       [](const fs::path& cwd, testing_support::ProcessOptions& options) {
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
         fs::create_symlink("../elsewhere.met", cwd / "output/r.met");
       },
       finish(1)},
      {"read-only listing",
       [](const fs::path& cwd, testing_support::ProcessOptions&) {
         make_read_only(cwd / "output/r.out");
       },
       report(47, 3), true},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::RunDirectory directory;
    const fs::path& cwd = directory.dir();
    directory.write_inputs("r", testing_support::loam_option1, testing_support::quiet_day());
    testing_support::ProcessOptions options = directory.options();
    std::string checker = TOPMOIST_CHECK_BINARY;
    std::string program = TOPMOIST_BINARY;
    if (c.as_another_user && geteuid() == 0 &&
        !directory.prepare_for_another_user(options, {&checker, &program})) {
      skipped.push_back(c.name);
      continue;
    }
    c.prepare(cwd, options);
    const auto before = testing_support::snapshot(cwd);

    const auto checked = testing_support::run_process({checker, "r"}, options);
    ASSERT_NE(checked.exit_status, 126) << "could not change user";
    EXPECT_EQ(testing_support::snapshot(cwd), before) << "topmoist-check changed a file";
    const std::optional<topmoist::run::RunOutcome> predicted =
        testing_support::parse_predicted_outcome(checked.out);
    ASSERT_TRUE(predicted) << checked.out << checked.err;
    EXPECT_TRUE(same_ending(*predicted, c.expected));
    if (!c.out.empty()) {
      EXPECT_EQ(checked.out, c.out);
    }

    const auto ran = testing_support::run_process({program, "r"}, options);
    EXPECT_TRUE(
        same_ending(testing_support::observed_outcome(ran, cwd, before, *predicted), *predicted))
        << ran.err;
  }
  if (!skipped.empty())
    GTEST_SKIP() << "other users cannot enter " << fs::temp_directory_path()
                 << ", so these cases need another TMPDIR: " << testing::PrintToString(skipped);
}

}  // namespace

// Files that are regular by their kind but not by their content: the system
// makes them up as they are read (/proc, /sys), reports 0 bytes or a page for
// them, gives each reader its own bytes, and some never end or wait. The
// checker must not predict them from what it reads itself, and must never
// wait on one. Where the run ends, its end is held against the table; where
// it would read for ever or wait, it is not started. The hint, followed (the
// bytes saved as a regular file, and that file named), gives a prediction
// that the run keeps.
TEST(CheckerAndRun, FilesTheSystemMakesAsTheyAreReadAreNotPredicted) {
  struct SystemFileCase {
    std::string name;
    int unit;  // the run's unit that names the file: 1, 2, 3 or 99
    std::string file;
    std::vector<int> run_statuses;  // those the run may end with; none: the run is not started
    bool copy = false;  // a copy of the file's bytes as this test reads them can be made
  };
  const std::string sys_file = "/sys/kernel/mm/transparent_hugepage/enabled";
  std::vector<SystemFileCase> cases = {
      // The run's own status, whose first line is "Name:\ttopmoist".
      {"weather file /proc/self/status", 2, "/proc/self/status", {59}, true},
      // Its first variable's name begins with a letter or "_": 64 where that
      // letter is T or F, read as a logical value.
      {"parameter file /proc/self/environ", 1, "/proc/self/environ", {59, 64}, true},
      // Eight bytes for every page of the address space: the run reads on
      // through them for hours.
      {"weather file /proc/self/pagemap", 2, "/proc/self/pagemap", {}},
      // Address 0 of the reader's memory, which no read may reach.
      {"weather file /proc/self/mem", 2, "/proc/self/mem", {39}},
      // No line holds "=": the run looks for the default names.
      {"project file /proc/self/status", 99, "/proc/self/status", {29}},
      // The daily output is named after the listing, which no directory
      // holds: the run's open of it fails before it writes the listing.
      {"listing /proc/self/oom_score_adj", 3, "/proc/self/oom_score_adj", {29}},
  };
  // The run as root waits on /proc/kmsg for the kernel's next message (and
  // anyone else may not open it, which the next test's table would show).
  if (geteuid() == 0) cases.push_back({"weather file /proc/kmsg", 2, "/proc/kmsg", {}});
  // A page reported, 23 bytes read.
  if (fs::exists(sys_file)) cases.push_back({"weather file in /sys", 2, sys_file, {59}, true});
  for (const SystemFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::RunDirectory directory;
    directory.write_inputs("r", testing_support::loam_option1, testing_support::quiet_day());
    const auto project = [&](const std::string& file) {
      directory.write("s.prj", "in = " + (c.unit == 1 ? file : "inputs/r.in") +
                                   "\nmet = " + (c.unit == 2 ? file : "inputs/r.met") +
                                   "\nout = " + (c.unit == 3 ? file : "output/s.out") + "\n");
    };
    if (c.unit == 99)
      fs::create_symlink(c.file, directory.dir() / "s.prj");
    else
      project(c.file);
    testing_support::ProcessOptions options = directory.options();
    options.time_limit_seconds = 30;
    // Of the working directory: the project file may be a link into /proc.
    const auto before = testing_support::snapshot(directory.dir() / "output");
    const auto checked = testing_support::run_process({TOPMOIST_CHECK_BINARY, "s.prj"}, options);
    ASSERT_FALSE(checked.killed_at_time_limit) << "topmoist-check waited on " << c.name;
    EXPECT_TRUE(checked.out.ends_with(
        "the run's end cannot be foreseen: " + (c.unit == 99 ? "s.prj" : c.file) +
        " does not read as the " + (c.file == sys_file ? "4096" : "0") +
        " bytes the system reports for it, and " +
        (c.unit == 3 ? "what it does with what the run writes cannot be known\n"
                     : "only the run reads it\n")))
        << checked.out;
    EXPECT_NE(checked.out.find(
                  c.unit == 3 ? "\n  hint: the system may refuse what the run writes there; name a "
                                "regular file to know how the run ends\n"
                              : "\n  hint: the system makes such a file for each reader, the run's "
                                "own differing from the checker's: save what the run is meant to "
                                "read as a regular file, and name that\n"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.exit_status, 1);
    EXPECT_EQ(testing_support::snapshot(directory.dir() / "output"), before)
        << "topmoist-check wrote an output";
    if (!c.run_statuses.empty()) {
      const auto ran = testing_support::run_process({TOPMOIST_BINARY, "s.prj"}, options);
      ASSERT_FALSE(ran.killed_at_time_limit);
      EXPECT_NE(std::find(c.run_statuses.begin(), c.run_statuses.end(), ran.exit_status),
                c.run_statuses.end())
          << ran.exit_status << "\n"
          << ran.err;
    }
    if (!c.copy) continue;
    // The hint followed.
    directory.write("inputs/copy", testing_support::read_file(c.file));
    project("inputs/copy");
    fs::remove_all(directory.dir() / "output");
    fs::create_directories(directory.dir() / "output");
    const auto copied = testing_support::run_process({TOPMOIST_CHECK_BINARY, "s.prj"}, options);
    const std::optional<topmoist::run::RunOutcome> predicted =
        testing_support::parse_predicted_outcome(copied.out);
    ASSERT_TRUE(predicted) << copied.out;
    const auto saved = testing_support::snapshot(directory.dir());
    const auto ran = testing_support::run_process({TOPMOIST_BINARY, "s.prj"}, options);
    EXPECT_TRUE(same_ending(
        testing_support::observed_outcome(ran, directory.dir(), saved, *predicted), *predicted))
        << ran.err;
  }
}

// /proc/kmsg is for root alone: anyone else's open of it is refused, and both
// programs know how the run then ends.
TEST(CheckerAndRun, KernelMessagesRefusedToOtherUsersArePredicted) {
  const testing_support::RunDirectory directory;
  const fs::path& cwd = directory.dir();
  directory.write("inputs/r.in", testing_support::loam_option1);
  directory.write("k.prj", "in = inputs/r.in\nmet = /proc/kmsg\nout = output/k.out\n");
  testing_support::ProcessOptions options = directory.options();
  options.time_limit_seconds = 30;
  std::string checker = TOPMOIST_CHECK_BINARY;
  std::string program = TOPMOIST_BINARY;
  if (geteuid() == 0) {
    for (const fs::path& folder : {cwd, cwd / "inputs", cwd / "output", directory.scratch()})
      fs::permissions(folder, fs::perms::all);
    fs::permissions(cwd / "inputs/r.in", fs::perms::all);
    fs::permissions(cwd / "k.prj", fs::perms::all);
    if (!testing_support::others_can_enter(cwd))
      GTEST_SKIP() << "other users cannot enter " << fs::temp_directory_path();
    options.user_id = nobody;
    checker = testing_support::copy_for_other_users(checker, cwd / "bin");
    program = testing_support::copy_for_other_users(program, cwd / "bin");
  }
  const auto checked = testing_support::run_process({checker, "k.prj"}, options);
  ASSERT_FALSE(checked.killed_at_time_limit);
  EXPECT_TRUE(
      checked.out.ends_with("the run will end with report 9 (permission to access file "
                            "denied) on unit 2 when it opens /proc/kmsg\n"))
      << checked.out << checked.err;
  const auto ran = testing_support::run_process({program, "k.prj"}, options);
  ASSERT_FALSE(ran.killed_at_time_limit);
  EXPECT_EQ(ran.exit_status, 9) << ran.err;
}
