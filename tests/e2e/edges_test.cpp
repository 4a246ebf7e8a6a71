// The program at its edges: closed standard streams, pipes and devices as
// files, interrupts while blocked, endless lines, hard kills, a crowded scratch
// directory, a vanished working directory, and names a slot cannot hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/e2e/program_fixture.h"
#include "tests/support/sanitized.h"

namespace e2e {
namespace {

using testing_support::testing_windows_build;

std::string nul(std::string text) {
  for (char& c : text)
    if (c == '#') c = '\0';
  return text;
}

// The program is built as the tests are.
constexpr bool sanitized = testing_support::sanitized_build;
constexpr bool memory_is_measurable = !sanitized;
constexpr long memory_bound_kib = 8 * 1024;
constexpr double interrupt_bound_seconds = sanitized ? 5.0 : 1.0;

// The peak resident memory of a running process, in KiB.
long peak_memory_kib(pid_t pid) {
  std::istringstream status(testing_support::read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

class Edges : public ProgramRun {
 protected:
  // The scratch-unit report line of a run, whatever number its file got.
  std::string scratch_report(int number, const std::string& text) const {
    return "kalvex: severe \\(" + std::to_string(number) + "\\): " + text + ", unit 25, file " +
           testing_support::directory_pattern(scratch()) + "tpm[0-9A-F]{1,4}\\.tmp\r\n";
  }
  // A run on run7 and its peak resident memory in KiB. GNU time starts the
  // program from a small process of its own, so the peak is the program's.
  ProcessResult measured_run7(long& peak_kib) {
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", (dir() / "peak").string()};
    for (const auto& word : command({"run7"})) argv.push_back(word);
    ProcessResult result = testing_support::run_process(argv, options());
    // The last line; a failing run's status comes first.
    const std::string peak = read("peak");
    const auto last = peak.find_last_of('\n', peak.size() - 2);
    peak_kib = std::stol(peak.substr(last == std::string::npos ? 0 : last + 1));
    return result;
  }
  bool report_matches(const std::string& err, const std::string& pattern) const {
    return std::regex_search(err, std::regex("^" + pattern));
  }
};

TEST_F(Edges, ClosedStandardStreamsNeverReceiveAFileOfTheRun) {
  if (testing_windows_build())
    GTEST_SKIP() << "Wine started without a stream hands the program a handle that refuses writes";
  const std::string weather = quiet_day() + "2024002 x\n";
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    write_inputs("run7", loam_option1, weather);
    auto options = this->options();
    options.closed_descriptors = closed;
    options.time_limit_seconds = 20;
    auto result = testing_support::run_process(command({"run7"}), options);
    auto is_closed = [&](int fd) {
      return std::find(closed.begin(), closed.end(), fd) != closed.end();
    };
    EXPECT_EQ(result.exit_status, 59);
    EXPECT_EQ(result.out, is_closed(1) ? "" : plain_names_console("run7"));
    if (is_closed(2)) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_TRUE(report_matches(result.err, scratch_report(59, "list-directed I/O syntax error")))
          << result.err;
    }
    EXPECT_EQ(read("inputs/run7.in"), loam_option1);
    EXPECT_EQ(read("inputs/run7.met"), weather);
    EXPECT_EQ(read("output/run7.met"), quiet_day_record());
    EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
    EXPECT_TRUE(fs::is_empty(scratch()));
  }
}

// The unit layer alone, where the first file opened is one that is written.
TEST_F(Edges, ClosedStandardStreamsNeverReceiveAWrittenFile) {
  if (testing_windows_build())
    GTEST_SKIP() << "Wine started without a stream hands the program a handle that refuses writes";
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{1}, {2}, {0, 1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    std::vector<std::string> argv =
        testing_support::program_command(TOPMOIST_UNIT_PROBE, "TOPMOIST_E2E_UNIT_PROBE");
    for (std::string statement :
         {"open",  "3",     "unknown", "a.met",  "open",  "4",   "unknown",
          "b.met", "write", "3",       "kept a", "write", "4",   "kept b",
          "write", "-1",    "console", "open",   "1",     "old", "missing.in"})
      argv.push_back(statement);
    auto options = this->options();
    options.closed_descriptors = closed;
    options.time_limit_seconds = 20;
    auto result = testing_support::run_process(argv, options);
    EXPECT_EQ(result.exit_status, 29);
    EXPECT_EQ(read("a.met"), "kept a\r\n");
    EXPECT_EQ(read("b.met"), "kept b\r\n");
  }
}

TEST_F(Edges, ClosedStandardOutputStillLetsTheRunFinish) {
  if (testing_windows_build())
    GTEST_SKIP() << "Wine started without a stream hands the program a handle that refuses writes";
  write_inputs("run7", loam_option1, quiet_day());
  auto options = this->options();
  options.closed_descriptors = {0, 1};
  options.time_limit_seconds = 20;
  auto result = testing_support::run_process(command({"run7"}), options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("inputs/run7.in"), loam_option1);
  EXPECT_EQ(read("output/run7.met"), quiet_day_record());
}

TEST_F(Edges, WeatherFromAPipeThroughStandardInputReachesItsEnd) {
  if (testing_windows_build()) GTEST_SKIP() << "/dev/stdin is a name of POSIX systems";
  write("inputs/a.in", loam_option1);
  write("run.prj", "in = inputs/a.in\nmet = /dev/stdin\nout = output/a.out\n");
  auto options = this->options();
  options.standard_input = quiet_day() + quiet_day();
  options.time_limit_seconds = 20;
  auto result = testing_support::run_process(command({"run.prj"}), options);
  EXPECT_FALSE(result.killed_at_time_limit) << "the run never saw the end of the pipe";
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            banner() + opening({" inputs/a.in", " /dev/stdin", " output/a.out", "output/a.met"}) +
                finish());
  EXPECT_EQ(read("output/a.met"), quiet_day_record() + quiet_day_record());
  EXPECT_TRUE(fs::is_empty(scratch()));
}

TEST_F(Edges, InputsOpenedForReadingOnlyKeepTheirOtherOutcomes) {
  // A directory as weather file is still refused with the system's text.
  if (!testing_windows_build()) {
    write("inputs/a.in", loam_option1);
    fs::create_directories(dir() / "inputs/w.met");
    write("run.prj", "in = inputs/a.in\nmet = inputs/w.met\nout = output/a.out\n");
    auto result = run({"run.prj"});
    EXPECT_EQ(result.exit_status, 30);
    expect_report(result.err,
                  "kalvex: Is a directory\r\nkalvex: severe (30): open failure, unit 2, "
                  "file " +
                      absolute("inputs/w.met") + "\r\n");
  }
  // A weather file that the listing also names: the listing is the one that
  // may only read, and the weather file is left as it was.
  write("inputs/a.in", loam_option1);
  write("inputs/same.txt", quiet_day());
  write("run.prj", "in = inputs/a.in\nmet out = inputs/same.txt\n");
  auto result = run({"run.prj"});
  EXPECT_EQ(result.exit_status, 47);
  expect_report(result.err, "kalvex: severe (47): write to READONLY file, unit 3, file " +
                                absolute("inputs/same.txt") + "\r\n");
  EXPECT_EQ(read("inputs/same.txt"), quiet_day());

  // Inputs that may only be read run as any other. Root is not stopped by
  // file permissions, so this part runs as an ordinary user.
  if (testing_windows_build()) return;  // see PermissionRefusalsGiveReadOnlyConnectionOrReport9
  write_inputs("run7", loam_option1, quiet_day());
  const auto everyone = fs::perms::all;
  const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(dir(), everyone);
  fs::permissions(dir() / "output", everyone);
  fs::permissions(scratch(), everyone);
  fs::permissions(dir() / "inputs/run7.in", readable);
  fs::permissions(dir() / "inputs/run7.met", readable);
  if (!testing_support::others_can_enter(dir()))
    GTEST_SKIP() << "other users cannot enter " << dir().parent_path()
                 << "; set TMPDIR to a directory they can enter";
  auto options = this->options();
  options.user_id = 65534;
  // The program of the build tree may lie where other users cannot reach it.
  std::vector<std::string> argv = command({"run7"});
  argv.front() = testing_support::copy_for_other_users(argv.front(), dir() / "program-bin");
  result = testing_support::run_process(argv, options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), quiet_day_record());
}

TEST_F(Edges, InterruptIsServedWhateverTheRunIsBlockedIn) {
  if (testing_windows_build()) GTEST_SKIP() << "named pipes are POSIX files";
  std::string long_weather;
  for (int day = 0; day < 3000; ++day) long_weather += quiet_day();
  struct Case {
    std::string name;
    std::string weather;
    bool daily_blocked;   // the daily output is a named pipe nobody reads
    bool errors_blocked;  // and so is standard error, full
    int signal;
    int exit_status;
    std::string report;  // when standard error is read
  };
  const Case cases[] = {
      {"a daily record", long_weather, true, false, SIGINT, 130,
       "kalvex: error (200): program aborting due to control-C event\r\n"},
      {"a daily record, then the interrupt's report", long_weather, true, true, SIGTERM, 143, ""},
      {"the run's own report", "2024001 x\n", false, true, SIGTERM, 143, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir() / "output");
    fs::create_directories(dir() / "output");
    write_inputs("run7", loam_option1, c.weather);
    if (c.daily_blocked) {
      ASSERT_EQ(mkfifo((dir() / "output/run7.met").c_str(), 0600), 0);
    }
    std::vector<std::string> argv = command({"run7"});
    int errors = -1;
    if (c.errors_blocked) {
      fs::remove(dir() / "errors");
      errors = filled_fifo(dir() / "errors");
      ASSERT_GE(errors, 0);
      argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>errors"});
    }
    auto options = this->options();
    options.time_limit_seconds = 20;
    testing_support::SpawnedProcess process(argv, options);
    ASSERT_TRUE(process.wait_for_output(name_line("output/run7.met")));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto sent = std::chrono::steady_clock::now();
    process.send_signal(c.signal);
    auto result = process.finish();
    const std::chrono::duration<double> served = std::chrono::steady_clock::now() - sent;
    if (errors >= 0) close(errors);
    EXPECT_FALSE(result.killed_at_time_limit) << "the interrupt was never served";
    EXPECT_LT(served.count(), interrupt_bound_seconds);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.out, plain_names_console("run7"));
    if (!c.errors_blocked) expect_report(result.err, c.report);
    EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
    EXPECT_TRUE(fs::is_empty(scratch()));
  }
}

TEST_F(Edges, DeviceWithoutLineEndsIsReadInBoundedMemoryUntilInterrupted) {
  if (testing_windows_build()) GTEST_SKIP() << "/dev/zero is a device of POSIX systems";
  write("inputs/a.in", loam_option1);
  write("run.prj", "in = inputs/a.in\nmet = /dev/zero\nout = output/a.out\n");
  auto options = this->options();
  options.time_limit_seconds = 20;
  testing_support::SpawnedProcess process(command({"run.prj"}), options);
  ASSERT_TRUE(process.wait_for_output(name_line("output/a.met")));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const long peak = peak_memory_kib(process.pid());
  process.send_signal(SIGINT);
  auto result = process.finish();
  EXPECT_EQ(result.exit_status, 130) << result.err;
  expect_report(result.err, "kalvex: error (200): program aborting due to control-C event\r\n");
  if (memory_is_measurable) {
    EXPECT_GT(peak, 0);
    EXPECT_LE(peak, memory_bound_kib);
  }
  EXPECT_EQ(read("output/a.met"), "");
  EXPECT_TRUE(fs::is_empty(scratch()));
}

TEST_F(Edges, LongLinesAreReadInMemoryThatDoesNotGrowWithThem) {
  const std::size_t length = 40u << 20;
  struct Case {
    std::string name;
    std::string parameters;
    std::string weather;
    int exit_status;
    std::string daily;
  };
  const Case cases[] = {
      // Columns past 107 of a weather line are never looked at.
      // The last value ends in column 107.
      {"weather line", loam_option1,
       quiet_day().substr(0, 20) + std::string(85, ' ') + "45" + std::string(length, '7') + "\n" +
           quiet_day(),
       0, quiet_day_record() + quiet_day_record()},
      // Free-form values after a very long gap.
      {"free-form gap", std::string(length, ' ') + loam_option1, quiet_day(), 0,
       quiet_day_record()},
      {"free-form NULs", std::string(length, '\0'), quiet_day(), 59, ""},
      // A number too long to fit what is left of a piece.
      {"free-form long number", std::string(60000, ' ') + std::string(6000, '0') + loam_option1,
       quiet_day(), 0, quiet_day_record()},
      // Values that straddle the end of a piece, on a line read again from its
      // start after the soil type -1.
      {"free-form across pieces",
       std::string(65534, ' ') + "-1 0.25 0.25 0.12\n" + std::string(65530, ' ') +
           "0.3 0.5 0.12\n1\n",
       quiet_day(), 0, quiet_day_record()},
  };
  // Under Wine the peak is Wine's as well: the bound is then what a run of
  // short lines takes, and a little more.
  long bound = memory_bound_kib;
  if (testing_windows_build()) {
    write_inputs("run7", loam_option1, quiet_day());
    ASSERT_EQ(measured_run7(bound).exit_status, 0);
    bound += 2048;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_inputs("run7", c.parameters, c.weather);
    write("output/run7.met", "");
    long peak = 0;
    auto result = measured_run7(peak);
    EXPECT_EQ(result.exit_status, c.exit_status);
    if (c.exit_status == 59) {
      expect_report(result.err,
                    "kalvex: severe (59): list-directed I/O syntax error, unit 1, file " +
                        absolute("inputs/run7.in") + "\r\n");
    } else {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(read("output/run7.met"), c.daily);
    if (memory_is_measurable) {
      EXPECT_LE(peak, bound);
    }
  }
}

TEST_F(Edges, ScratchFilesDoNotOutliveAKilledRun) {
  if (testing_windows_build()) GTEST_SKIP() << "named pipes are POSIX files";
  const fs::path weather = run7_on_weather_pipe();
  ASSERT_FALSE(weather.empty());
  auto options = this->options();
  options.time_limit_seconds = 20;

  // A hard kill while the scratch unit of the second record is open.
  {
    testing_support::SpawnedProcess process(command({"run7"}), options);
    ASSERT_TRUE(process.wait_for_output(name_line("output/run7.met")));
    int pipe = -1;
    ASSERT_NO_FATAL_FAILURE(
        feed_weather_pipe(weather, quiet_day(), "output/run7.met", quiet_day_record(), pipe));
    process.send_signal(SIGKILL);
    auto result = process.finish();
    close(pipe);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(fs::is_empty(scratch())) << "a killed run left its scratch file";
  }
  // Standard output closed by its reader (`topmoist run7 | head -n 9`): the
  // finish lines end the run by SIGPIPE while the last scratch unit is open.
  {
    testing_support::SpawnedProcess process(command({"run7"}), options);
    ASSERT_TRUE(process.wait_for_output(name_line("output/run7.met")));
    process.close_output();
    const int pipe = open(weather.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(::write(pipe, quiet_day().data(), quiet_day().size()), ssize_t(quiet_day().size()));
    close(pipe);
    auto result = process.finish();
    EXPECT_EQ(result.signal, SIGPIPE);
    EXPECT_EQ(read("output/run7.met"), quiet_day_record());
    EXPECT_TRUE(fs::is_empty(scratch())) << "a run ended by SIGPIPE left its scratch file";
  }
}

// Where the file system cannot make a file without a name, the scratch file
// is created under its generated name and unlinked at once: while the run
// waits for its next weather line, the scratch directory is already empty.
TEST_F(Edges, ScratchFilesAreUnlinkedAtOnceWhereTheyCannotBeMadeWithoutAName) {
  if (testing_windows_build()) GTEST_SKIP() << "named pipes are POSIX files";
  if (sanitized) GTEST_SKIP() << "a sanitizer's runtime must be the first library loaded";
  const fs::path weather = run7_on_weather_pipe();
  ASSERT_FALSE(weather.empty());
  auto options = this->options();
  options.time_limit_seconds = 20;
  options.env["LD_PRELOAD"] = TOPMOIST_NO_TMPFILE_SHIM;
  options.env["TOPMOIST_TEST_REFUSALS"] = (dir() / "refusals").string();
  testing_support::SpawnedProcess process(command({"run7"}), options);
  ASSERT_TRUE(process.wait_for_output(name_line("output/run7.met")));
  int pipe = -1;
  ASSERT_NO_FATAL_FAILURE(
      feed_weather_pipe(weather, quiet_day(), "output/run7.met", quiet_day_record(), pipe));
  // The second record's scratch file is open now, waiting for its line: the
  // run holds it under its generated name, already removed, for its user alone.
  EXPECT_TRUE(fs::is_empty(scratch())) << "the open scratch file kept its name";
  const std::regex held(testing_support::directory_pattern(scratch()) +
                        "tpm[0-9A-F]{1,4}\\.tmp \\(deleted\\)");
  int scratch_files_held = 0;
  for (const fs::path& descriptor :
       testing_support::scratch_files_held_by(process.pid(), scratch())) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(descriptor, unreadable);
    if (unreadable || !std::regex_match(target.string(), held)) continue;
    ++scratch_files_held;
    EXPECT_EQ(fs::status(descriptor).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(scratch_files_held, 1);
  const std::string bad_day = "2024002 x\n";
  ASSERT_EQ(::write(pipe, bad_day.data(), bad_day.size()), ssize_t(bad_day.size()));
  close(pipe);
  auto result = process.finish();
  EXPECT_EQ(result.exit_status, 59);
  // Reports name the file by its generated path all the same.
  EXPECT_TRUE(report_matches(result.err, scratch_report(59, "list-directed I/O syntax error")))
      << result.err;
  EXPECT_EQ(read("refusals"), "O_TMPFILE\nO_TMPFILE\n") << "the file system was not as meant";
  EXPECT_TRUE(fs::is_empty(scratch()));
}

TEST_F(Edges, ScratchNamesTakenByOthersDoNotStopTheRun) {
  if (testing_windows_build()) GTEST_SKIP() << "the Windows build creates named scratch files";
  // Every name the scratch files could be given exists already.
  const fs::path crowded = dir() / "crowded";
  fs::create_directory(crowded);
  char name[16];
  for (unsigned number = 0; number < 0x10000; ++number) {
    std::snprintf(name, sizeof name, "tpm%X.tmp", number);
    const int fd = ::open((crowded / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  write_inputs("run7", loam_option1, quiet_day());
  auto options = this->options();
  options.env["TOPMOIST_SCRATCH_DIR"] = crowded.string();
  auto result = testing_support::run_process(command({"run7"}), options);
  EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 200);
  EXPECT_EQ(result.out, plain_names_console("run7") + finish());
  EXPECT_EQ(read("output/run7.met"), quiet_day_record());
  EXPECT_EQ(std::distance(fs::directory_iterator(crowded), fs::directory_iterator()), 0x10000);
  for (const auto& entry : fs::directory_iterator(crowded))
    ASSERT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
}

TEST_F(Edges, RemovedWorkingDirectoryGivesNotFoundForTheNamesAsGiven) {
  if (testing_windows_build()) GTEST_SKIP() << "Windows keeps a working directory in use";
  // The root holds the names the run would otherwise take for its own.
  auto options = this->options();
  options.cwd = dir() / "gone";
  options.remove_cwd = true;
  struct Case {
    std::string argument;
    std::string console;
    std::string report;
  };
  const Case cases[] = {
      {"base", plain_names_console("base"),
       "kalvex: severe (29): file not found, unit 1, file inputs/base.in\r\n"},
      {"run.prj", banner(), "kalvex: severe (29): file not found, unit 99, file run.prj\r\n"},
  };
  for (const auto& c : cases) {
    fs::create_directory(dir() / "gone");
    auto result = testing_support::run_process(command({c.argument}), options);
    EXPECT_EQ(result.exit_status, 29);
    EXPECT_EQ(result.out, c.console);
    expect_report(result.err, c.report);
  }
  EXPECT_TRUE(fs::is_empty(scratch()));
}

TEST_F(Edges, FinishedRunWithoutDailyRecordsLeavesAnEmptyDailyOutput) {
  write_inputs("run7", loam_option1, quiet_day());
  ASSERT_EQ(run({"run7"}).exit_status, 0);
  ASSERT_EQ(read("output/run7.met"), quiet_day_record());

  // A failed run keeps what it did not replace.
  write("inputs/run7.met", "2024002 x\n");
  auto result = run({"run7"});
  EXPECT_EQ(result.exit_status, 59);
  EXPECT_EQ(read("output/run7.met"), quiet_day_record());

  write("inputs/run7.met", "");
  result = run({"run7"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, plain_names_console("run7") + finish());
  EXPECT_TRUE(exists("output/run7.met"));
  EXPECT_EQ(read("output/run7.met"), "");
  EXPECT_EQ(read("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(ListingValues{}));
}

// Project-file values of exactly 75 characters fit their slot; one more and
// the unit is refused rather than opened under the cut name.
TEST_F(ProgramRun, ProjectNamesTooLongForTheirSlotAreRefused) {
  const auto name_of_length = [](const std::string& head, std::size_t length,
                                 const std::string& tail) {
    return head + std::string(length - head.size() - tail.size(), 'n') + tail;
  };
  struct Case {
    std::string key;     // "daily": the listing's name, which the daily output's follows
    std::size_t length;  // of the value, the blank after "=" included
    int refused_unit;    // or 0
  };
  const Case cases[] = {
      {"in ", 75, 0}, {"in ", 76, 1}, {"met", 75, 0},   {"met", 76, 2},
      {"out", 75, 0}, {"out", 76, 3}, {"daily", 75, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + std::to_string(c.length));
    fs::remove_all(dir() / "output");
    fs::remove_all(dir() / "inputs");
    fs::create_directories(dir() / "output");
    fs::create_directories(dir() / "inputs");
    std::vector<std::string> names = {"inputs/a.in", "inputs/a.met", "output/a.out"};
    const std::size_t slot = c.key == "in " ? 0 : c.key == "met" ? 1 : 2;
    const std::string extension = c.key == "in " ? ".in" : c.key == "met" ? ".met" : ".out";
    names[slot] = name_of_length(slot < 2 ? "inputs/" : "output/", c.length - 1,
                                 c.key == "daily" ? ".o" : extension);
    const std::string& listing = names[2];
    const std::string daily = listing.substr(0, listing.rfind('.')) + ".met";
    write("inputs/a.in", loam_option1);
    write("inputs/a.met", quiet_day());
    if (slot < 2) write(names[slot], slot == 0 ? loam_option1 : quiet_day());
    // The slots: the blank after "=" and the first 74 characters of the name.
    std::vector<std::string> slots;
    for (const auto& name : names) slots.push_back((" " + name).substr(0, 75));
    slots.push_back(daily.substr(0, 75));
    // What the run would open if it took the cut name: a file that works.
    const std::string cut = c.refused_unit == 4 ? slots[3] : slots[slot].substr(1);
    if (c.refused_unit == 1 || c.refused_unit == 2)
      write(cut, c.refused_unit == 1 ? loam_option1 : quiet_day());

    write("run.prj", "in = " + names[0] + "\nmet = " + names[1] + "\nout = " + names[2] + "\n");
    auto result = run({"run.prj"});
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(dir() / "output"))
      outputs.push_back("output/" + entry.path().filename().string());
    std::sort(outputs.begin(), outputs.end());
    if (c.refused_unit == 0) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.out, banner() + opening(slots) + finish());
      EXPECT_EQ(read(daily), quiet_day_record());
      continue;
    }
    EXPECT_EQ(result.exit_status, 43);
    EXPECT_EQ(result.out, banner() + opening(slots));
    const std::string whole = c.refused_unit == 4 ? daily : names[slot];
    expect_report(result.err, "kalvex: severe (43): file name specification error, unit " +
                                  std::to_string(c.refused_unit) + ", file " + absolute(whole) +
                                  "\r\n");
    // The units before it were opened, and nothing took the cut name.
    if (c.refused_unit == 4) {
      EXPECT_EQ(outputs, std::vector<std::string>{listing});
      EXPECT_EQ(read(listing), "");
    } else {
      EXPECT_EQ(outputs, std::vector<std::string>{});
    }
    if (c.refused_unit < 3) {
      EXPECT_EQ(read(cut), c.refused_unit == 1 ? loam_option1 : quiet_day());
    }
  }

  // NULs after a name, like blanks, do not count towards its length.
  write("inputs/a.in", loam_option1);
  write("inputs/a.met", quiet_day());
  write("run.prj",
        "in = inputs/a.in" + std::string(80, '\0') + "\nmet = inputs/a.met\nout = output/a.out\n");
  auto result = run({"run.prj"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(read("output/a.met"), quiet_day_record());
}

// A NUL inside a name ends it only for the operating system: the whole name is
// resolved, shown in the echo lines and the listing, and named by reports.
TEST_F(ProgramRun, NamesWithANulInsideAreResolvedAndReportedWhole) {
  // The system is asked for a directory in two cases: POSIX refuses it with its
  // own text, Windows as a denied access.
  const bool windows = testing_windows_build();
  auto directory_refused = [windows](int unit, const std::string& path) {
    return windows ? "kalvex: severe (9): permission to access file denied, unit " +
                         std::to_string(unit) + ", file " + path + "\r\n"
                   : "kalvex: Is a directory\r\nkalvex: severe (30): open failure, unit " +
                         std::to_string(unit) + ", file " + path + "\r\n";
  };
  struct Case {
    std::string project;
    std::vector<std::string> slots;
    int exit_status;
    std::string report;
    std::string listing_file;  // what the system opened as the listing, or none
  };
  const Case cases[] = {
      {nul("in = inpu#ts/a.in\nmet = inputs/a.met\nout = output/a.out\n"),
       {nul(" inpu#ts/a.in"), " inputs/a.met", " output/a.out", "output/a.met"},
       29,
       "kalvex: severe (29): file not found, unit 1, file " + absolute(nul("inpu#ts/a.in")) +
           "\r\n",
       ""},
      {nul("in = inputs/a.in\nmet = inputs/a.met\nout = output/z#x.out\n"),
       {" inputs/a.in", " inputs/a.met", nul(" output/z#x.out"), nul("output/z#x.met")},
       47,
       "kalvex: severe (47): write to READONLY file, unit 4, file " +
           absolute(nul("output/z#x.met")) + "\r\n",
       "output/z"},
      {nul("in = inputs/a.in\nmet =# inputs/a.met\nout = output/a.out\n"),
       {" inputs/a.in", nul("# inputs/a.met"), " output/a.out", "output/a.met"},
       windows ? 9 : 30,
       directory_refused(2, absolute(nul("# inputs/a.met"))),
       ""},
      // A name of NULs and blanks alone is the one empty name.
      {nul("in = inputs/a.in\nmet = # #  #\nout = output/a.out\n"),
       {" inputs/a.in", nul(" # #  #"), " output/a.out", "output/a.met"},
       29,
       "kalvex: severe (29): file not found, unit 2, file \r\n",
       ""},
      // A NUL is an ordinary character of its step when steps are folded: the
      // system is asked for inputs/.., a directory.
      {nul("in = inputs/..#/a.in\nmet = inputs/a.met\nout = output/a.out\n"),
       {nul(" inputs/..#/a.in"), " inputs/a.met", " output/a.out", "output/a.met"},
       windows ? 9 : 30,
       directory_refused(1, absolute(nul("inputs/..#/a.in"))),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    fs::remove_all(dir() / "output");
    fs::create_directories(dir() / "output");
    write("inputs/a.in", loam_option1);
    write("inputs/a.met", quiet_day());
    write("run.prj", c.project);
    auto result = run({"run.prj"});
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.out, banner() + opening(c.slots));
    expect_report(result.err, c.report);
    if (!c.listing_file.empty()) {
      EXPECT_EQ(read(c.listing_file), listing_first_line(c.slots[2]));
    }
  }
}

}  // namespace
}  // namespace e2e
