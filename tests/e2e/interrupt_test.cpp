// An interrupted run: the report, the status and what stays on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using Interrupt = ProgramRun;

TEST_F(Interrupt, ControlCEndsTheRunWithReport200AndKeepsWhatWasWritten) {
  write("inputs/run7.in", "4\n0.3 0.5 0.12\n1\n");
  // A named pipe as the weather file: the run blocks on its second line, so
  // the interrupt arrives at a known point.
  const int pipe = held_weather_pipe(dir() / "inputs/run7.met");
  ASSERT_GE(pipe, 0);
  testing_support::SpawnedProcess process(command({"run7"}), options());
  ASSERT_TRUE(process.wait_for_output("output/run7.met"));

  const std::string day = record(
      "2024001      0.00      0.00       0.0      200.       0.0     45.00     0.250     0.000");
  ASSERT_NO_FATAL_FAILURE(
      feed_weather_pipe(pipe, "2024001 0 0 0 200 0 45\n", "output/run7.met", day));

  process.send_signal(SIGINT);
  auto result = process.finish();
  close(pipe);
  // Under Wine the signal arrives as the console's control-C event.
  constexpr unsigned control_c_exit = 0xC000013A;
  EXPECT_EQ(result.exit_status, testing_support::testing_windows_build()
                                    ? testing_support::exit_status_seen(control_c_exit)
                                    : 130);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  expect_report(result.err, "kalvex: error (200): program aborting due to control-C event\r\n");
#ifndef __SANITIZE_THREAD__  // the thread sanitizer holds the run's answer back
  if (!testing_support::testing_windows_build()) {
    // The frames are where the run was, not those of the thread that took the
    // signal: the run's thread starts in the program itself, every other
    // thread in the C library.
    const std::string last_frame =
        result.err.substr(result.err.rfind("\r\n", result.err.size() - 3) + 2);
    EXPECT_TRUE(last_frame.starts_with("topmoist ")) << result.err;
  }
#endif
  EXPECT_EQ(read("output/run7.met"), day);
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
  EXPECT_TRUE(fs::is_empty(scratch())) << "the open scratch unit was not removed";
}

}  // namespace
}  // namespace e2e
