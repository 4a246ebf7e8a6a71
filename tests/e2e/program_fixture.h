// A working directory with inputs/ and output/, the built program run in it,
// and the exact console and file texts the tests expect (expected_console.h).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_console.h"
#include "tests/support/fields.h"
#include "tests/support/process.h"
#include "tests/support/report_check.h"
#include "tests/support/run_directory.h"

namespace e2e {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

using namespace expected_console;

using testing_support::expect_report;
using testing_support::loam_option1;
using testing_support::quiet_day;
using testing_support::quiet_day_record;

// A named pipe with a reader that never reads (the test), filled up: the next
// write to it waits for ever. Returns the test's descriptor, to be closed.
inline int filled_fifo(const fs::path& path) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  const std::string block(4096, 'x');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  return errno == EAGAIN ? fd : -1;
}

class ProgramRun : public testing_support::RunTest<ProcessResult> {
 protected:
  // As the program under test shows it in a report.
  std::string absolute(const std::string& relative) const {
    return testing_support::path_seen_by_program(dir() / relative);
  }

  // The program under test with `arguments`, and how it is started here.
  std::vector<std::string> command(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv =
        testing_support::program_command(TOPMOIST_BINARY, "TOPMOIST_E2E_BINARY");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  testing_support::ProcessOptions options() const {
    testing_support::ProcessOptions options = RunDirectory::options();
    options.env["TOPMOIST_SCRATCH_DIR"] = testing_support::path_seen_by_program(scratch());
    return options;
  }

  // A run of the program under test in the working directory. Whether
  // topmoist-check predicts such runs is the checker suite's test, over its
  // own table of cases (tests/support/run_cases.h) and the stored runs.
  ProcessResult run(const std::vector<std::string>& arguments) override {
    ProcessResult result = testing_support::run_process(command(arguments), options());
    expect_no_scratch_left();
    // Every run prints its banner first: a run without it never started (Wine
    // that refuses to start one ends with status 1 and says why on standard
    // error) or was killed, and the comparisons of its texts alone would not
    // say which.
    if (result.out.empty() || result.signal != 0 || result.killed_at_time_limit)
      ADD_FAILURE() << "the program left no console text: " << ending(result);
    return result;
  }

  // How a process ended, for a failure message.
  static std::string ending(const ProcessResult& result) {
    std::string text = result.signal != 0 ? "ended by signal " + std::to_string(result.signal)
                                          : "exit status " + std::to_string(result.exit_status);
    if (result.killed_at_time_limit) text += ", killed at its time limit";
    text += "; standard output " + (result.out.empty() ? "empty" : "\"" + result.out + "\"");
    text += "; standard error " + (result.err.empty() ? "empty" : "\"" + result.err + "\"");
    return text;
  }

  // Loam on base name "run7" with a named pipe for its weather file, and an
  // empty output/: the run waits on the pipe for the lines the test writes.
  // Made afresh for each case of a table. The pipe's path; empty where it
  // could not be made.
  fs::path run7_on_weather_pipe() {
    fs::remove_all(dir() / "output");
    fs::create_directories(dir() / "output");
    const fs::path weather = dir() / "inputs/run7.met";
    fs::remove(weather);
    write("inputs/run7.in", loam_option1);
    return mkfifo(weather.c_str(), 0600) == 0 ? weather : fs::path();
  }

  // Makes the named pipe `fifo` and opens it for the test to write into before
  // the program starts. A POSIX program's open of a named pipe waits for a
  // writer, but under Wine the open goes on at once and the first read finds
  // the end of the file if no writer has come yet: on a busy machine the run
  // then finishes with no records before the test writes any.
  int held_weather_pipe(const fs::path& fifo) {
    if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
    // A reader as well, so that the open does not wait; no program started
    // later holds it.
    return ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  }

  // Writes `lines` into the named pipe `fifo` that a running program reads as
  // its weather file, and waits until its daily output `daily` holds
  // `records`: the run is then blocked on the line after them. `pipe` gets
  // the writing end, which the test closes when it wants the run to go on.
  // The wait ends as soon as the records are there; its bound is for a run
  // that never writes them, and is wide, since on a busy machine of two cores
  // a run (under Wine above all) can take seconds over what takes
  // milliseconds on an idle one.
  void feed_weather_pipe(const fs::path& fifo, const std::string& lines, const std::string& daily,
                         const std::string& records, int& pipe) {
    pipe = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // no program started later holds it
    ASSERT_GE(pipe, 0);
    feed_weather_pipe(pipe, lines, daily, records);
  }
  // The same through `pipe`, a writing end the test already holds.
  void feed_weather_pipe(int pipe, const std::string& lines, const std::string& daily,
                         const std::string& records) {
    ASSERT_EQ(::write(pipe, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read(daily) != records && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(read(daily), records);
  }
};

}  // namespace e2e
