// A run is a value: every stored case run at once, each on a thread of this
// process and on an operating system of its own, leaves exactly what the
// program leaves as a process of its own. The thread sanitizer build runs it
// too, so any state the runs shared would show.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run/driver.h"
#include "tests/support/faulty_system.h"
#include "tests/support/process.h"
#include "tests/support/stored_runs.h"
#include "units/units.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

// What a run left, with what differs between any two runs by nature made
// alike: the working directory in reports, the generated scratch names, and
// the code addresses after the stack-trace header.
struct Left {
  std::string out;
  std::string err;
  int exit_status = -1;
  std::map<std::string, std::string> files;
  bool operator==(const Left&) const = default;
};

std::string alike(std::string text, const fs::path& dir) {
  const std::string directory = dir.string();
  for (std::size_t at = text.find(directory); at != std::string::npos;
       at = text.find(directory, at))
    text.replace(at, directory.size(), "@DIR@");
  text = std::regex_replace(text, std::regex("tpm[0-9A-F]{1,4}\\.tmp"), "tpm@.tmp");
  const std::size_t header = text.find("Image              PC");
  if (header != std::string::npos) text.resize(text.find('\n', header) + 1);
  return text;
}

struct Case {
  std::string argument;
  testing_support::TempDir dir;
  fs::path scratch() const { return dir.path() / "scratch"; }
  fs::path cwd() const { return dir.path() / "run"; }

  explicit Case(const fs::path& stored) : argument(testing_support::stored_argument(stored)) {
    testing_support::prepare_working_directory(stored, cwd());
    fs::create_directories(scratch());
  }

  Left left(std::string out, std::string err, int exit_status) const {
    Left result{
        alike(std::move(out), dir.path()), alike(std::move(err), dir.path()), exit_status, {}};
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file())
        result.files[fs::relative(entry.path(), dir.path()).generic_string()] =
            read_file(entry.path());
    return result;
  }
};

Left as_process(const Case& c) {
  testing_support::ProcessOptions options;
  options.cwd = c.cwd();
  options.env["TOPMOIST_SCRATCH_DIR"] = c.scratch().string();
  std::vector<std::string> command =
      testing_support::program_command(TOPMOIST_BINARY, "TOPMOIST_E2E_BINARY");
  command.push_back(c.argument);
  const testing_support::ProcessResult run = testing_support::run_process(command, options);
  return c.left(run.out, run.err, run.exit_status);
}

TEST(RunsInThreads, EachGivesWhatItsOwnProcessGives) {
  if (testing_support::testing_windows_build())
    GTEST_SKIP() << "the runs in threads are this build's";
  std::vector<std::unique_ptr<Case>> processes, threads;
  for (const fs::path& stored : testing_support::stored_cases(TOPMOIST_STORED_RUNS)) {
    processes.push_back(std::make_unique<Case>(stored));
    threads.push_back(std::make_unique<Case>(stored));
  }
  ASSERT_GE(threads.size(), 2u);

  // The threads only run; what they left is looked at once all have ended.
  std::vector<std::unique_ptr<testing_support::FaultySystem>> systems;
  for (const auto& c : threads)  // no call refused
    systems.push_back(std::make_unique<testing_support::FaultySystem>(c->cwd(), c->scratch()));
  std::vector<int> exit_statuses(threads.size(), -1);
  {
    std::latch all_ready(static_cast<std::ptrdiff_t>(threads.size()));
    std::vector<std::jthread> running;
    for (std::size_t i = 0; i < threads.size(); ++i) {
      running.emplace_back([&, i] {
        topmoist::units::Units units(*systems[i]);
        const std::vector<std::string_view> arguments = {threads[i]->argument};
        all_ready.arrive_and_wait();
        exit_statuses[i] = topmoist::run::run_topmoist(arguments, units).exit_status;
      });
    }
  }
  std::vector<Left> in_threads;
  for (std::size_t i = 0; i < threads.size(); ++i)
    in_threads.push_back(threads[i]->left(systems[i]->out, systems[i]->err, exit_statuses[i]));
  for (std::size_t i = 0; i < threads.size(); ++i) {
    SCOPED_TRACE(threads[i]->argument);
    const Left process = as_process(*processes[i]);
    EXPECT_EQ(in_threads[i].exit_status, process.exit_status);
    EXPECT_EQ(in_threads[i].out, process.out);
    EXPECT_EQ(in_threads[i].err, process.err);
    EXPECT_EQ(in_threads[i].files, process.files);
  }
}

}  // namespace
