// An interrupted run: the report, the status and what stays on disk.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/program_fixture.h"
#include "tests/support/sanitized.h"

namespace e2e {
namespace {

using Interrupt = ProgramRun;

TEST_F(Interrupt, ControlCEndsTheRunWithReport200AndKeepsWhatWasWritten) {
  write("inputs/run7.in", loam_option1);
  // A named pipe as the weather file: the run blocks on its second line, so
  // the interrupt arrives at a known point.
  const int pipe = held_weather_pipe(dir() / "inputs/run7.met");
  ASSERT_GE(pipe, 0);
  testing_support::SpawnedProcess process(command({"run7"}), options());
  ASSERT_TRUE(process.wait_for_output("output/run7.met"));

  ASSERT_NO_FATAL_FAILURE(
      feed_weather_pipe(pipe, quiet_day(), "output/run7.met", quiet_day_record()));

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
  EXPECT_EQ(read("output/run7.met"), quiet_day_record());
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
  EXPECT_TRUE(fs::is_empty(scratch())) << "the open scratch unit was not removed";
}

#ifndef _WIN32
// Writes `bytes` to a pipe whose reader may have ended, without this process
// ending by SIGPIPE for it.
bool write_unless_ended(int pipe, const std::string& bytes) {
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &broken_pipe, &before);
  const bool whole = ::write(pipe, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  const timespec no_wait{};
  while (sigtimedwait(&broken_pipe, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return whole;
}

// Waits up to `seconds` for process `pid` (a child) to end, leaving it to be
// collected; false if it is still running.
bool ended_within(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The interrupt asks the run's thread for its frames with a real-time signal.
// Sent by anyone else, with any value, that signal must change nothing, and a
// flood of it must keep neither the run nor the interrupt waiting.
TEST_F(Interrupt, StrayFrameSignalsAreIgnoredAndAFloodOfThemDelaysNothing) {
  if (testing_support::testing_windows_build()) GTEST_SKIP() << "real-time signals are POSIX";
  constexpr int later_days = 2000;
  std::string later;
  std::string all_records = quiet_day_record();
  for (int i = 0; i < later_days; ++i) {
    later += quiet_day();
    all_records += quiet_day_record();
  }
  struct Case {
    std::string name;
    std::string sending;  // the signal sender's mode
    int interrupt;        // sent at the end, or 0: the weather ends instead
    int exit_status;
  };
  const Case cases[] = {
      {"one of each kind", "once", 0, 0},
      {"a flood", "flood", 0, 0},
      {"a flood, then SIGTERM", "flood", SIGTERM, 143},
  };
  // The sanitizers' runtimes end a process slowly.
  const double interrupt_bound_seconds = testing_support::sanitized_build ? 5.0 : 1.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path weather = run7_on_weather_pipe();
    ASSERT_FALSE(weather.empty());
    auto options = this->options();
    options.time_limit_seconds = 30;
    testing_support::SpawnedProcess process(command({"run7"}), options);
    ASSERT_TRUE(process.wait_for_output("output/run7.met"));
    int pipe = -1;
    ASSERT_NO_FATAL_FAILURE(
        feed_weather_pipe(weather, quiet_day(), "output/run7.met", quiet_day_record(), pipe));

    // The run waits on its weather with the interrupt caught.
    testing_support::ProcessOptions sender_options;
    sender_options.time_limit_seconds = 60;
    testing_support::SpawnedProcess sender(
        {TOPMOIST_SIGNAL_SENDER, std::to_string(process.pid()), c.sending}, sender_options);
    if (c.sending == "once") {
      const auto sent = sender.finish();
      ASSERT_EQ(sent.exit_status, 0) << sent.err;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const bool fed = write_unless_ended(pipe, later);
    for (int wait = 0; wait < 1000 && read("output/run7.met") != all_records; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fed);
    EXPECT_EQ(read("output/run7.met").size(), all_records.size()) << "the run did not go on";

    const auto ended = std::chrono::steady_clock::now();
    if (c.interrupt != 0)
      process.send_signal(c.interrupt);
    else
      close(pipe);
    EXPECT_TRUE(ended_within(process.pid(), 30)) << "the run never ended";
    const std::chrono::duration<double> served = std::chrono::steady_clock::now() - ended;
    // The flood stops while the run's process id cannot yet be another's.
    if (c.sending == "flood") {
      sender.send_signal(SIGTERM);
      EXPECT_EQ(sender.finish().signal, SIGTERM) << "the flood stopped by itself";
    }
    auto result = process.finish();
    if (c.interrupt != 0) close(pipe);

    EXPECT_FALSE(result.killed_at_time_limit);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.exit_status);
    if (c.interrupt != 0) {
      EXPECT_LT(served.count(), interrupt_bound_seconds);
      EXPECT_EQ(result.out, plain_names_console("run7"));
      expect_report(result.err,
                    "kalvex: error (200): program aborting due to window-CLOSE event\r\n");
      EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
    } else {
      EXPECT_EQ(result.out, plain_names_console("run7") + finish());
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(read("output/run7.out"),
                listing_first_line("output/run7.out") + listing_inputs(ListingValues{}));
    }
    EXPECT_EQ(read("output/run7.met"), all_records);
    EXPECT_TRUE(fs::is_empty(scratch())) << "a scratch file was left behind";
  }
}

// Whether process `pid` ignores `signal`, as /proc/PID/status shows it.
bool ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigIgn:\t"))
      return (std::stoull(line.substr(8), nullptr, 16) >> (signal - 1) & 1U) != 0;
  return false;
}

// Signals nobody sends to interrupt the run (a real-time signal, SIGUSR1, a
// timer's) are ignored from the program's start on: queued as it starts and
// again while it waits on its weather, they change nothing.
TEST_F(Interrupt, StraySignalsAreIgnoredFromTheStartOn) {
  if (testing_support::testing_windows_build()) GTEST_SKIP() << "these signals are POSIX";
  const int signals[] = {SIGRTMIN + 1, SIGRTMIN, SIGRTMAX,  SIGUSR1,
                         SIGUSR2,      SIGALRM,  SIGVTALRM, SIGPROF};
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    const fs::path weather = run7_on_weather_pipe();
    ASSERT_FALSE(weather.empty());
    auto options = this->options();
    options.time_limit_seconds = 30;
    testing_support::SpawnedProcess process(command({"run7"}), options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ignores(process.pid(), signal) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(ignores(process.pid(), signal)) << "not ignored at the start";
    ASSERT_EQ(sigqueue(process.pid(), signal, sigval{}), 0);
    ASSERT_TRUE(process.wait_for_output("output/run7.met"));
    int pipe = -1;
    ASSERT_NO_FATAL_FAILURE(
        feed_weather_pipe(weather, quiet_day(), "output/run7.met", quiet_day_record(), pipe));
    ASSERT_EQ(sigqueue(process.pid(), signal, sigval{}), 0);
    EXPECT_TRUE(write_unless_ended(pipe, quiet_day()));
    close(pipe);
    const auto result = process.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, plain_names_console("run7") + finish());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("output/run7.met"), quiet_day_record() + quiet_day_record());
  }
}
#endif

}  // namespace
}  // namespace e2e
