// The program under the limits a user or an administrator may set: little
// address space, no thread to be had, a largest file size, and a working
// directory deeper than the system takes in one path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iterator>
#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/support/sanitized.h"

namespace e2e {
namespace {

using testing_support::testing_windows_build;

// 10000 days of varied weather: the longest run, 890000 bytes of daily output.
std::string long_weather() {
  const char* rain[] = {"0", "0", "1.5", "0", "0.2", "0", "0", "0", "3"};
  const char* et0[] = {"0.1", "0.25", "0.4", "0.55"};
  std::string weather;
  for (int day = 0; day < 10000; ++day) {
    std::string label = std::to_string(2000000 + day);
    weather += label + " " + rain[day % 9] + " " + et0[day % 4] + " 0 " +
               std::to_string(100 + day % 7 * 50) + " 0 " + std::to_string(20 + day % 8 * 10) +
               "\n";
  }
  return weather;
}

class Limits : public ProgramRun {
 protected:
  // What the run leaves: its console text and its two output files.
  struct Left {
    std::string out, daily, listing;
    bool operator==(const Left&) const = default;
  };
  Left left(const ProcessResult& result) const {
    return {result.out, read("output/run7.met"), read("output/run7.out")};
  }
  // The long run without limits, whose outcome the limited runs must repeat.
  Left unlimited_long_run() {
    write_inputs("run7", loam_option1, long_weather());
    ProcessResult result = run({"run7"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("output/run7.met").size(), 890000u);
    return left(result);
  }
  void clear_outputs() {
    fs::remove(dir() / "output/run7.met");
    fs::remove(dir() / "output/run7.out");
  }
  // `program` (the program under test) started under `limit` by prlimit.
  static std::vector<std::string> under_prlimit(const std::string& limit,
                                                std::vector<std::string> program) {
    program.insert(program.begin(), {"prlimit", limit});
    return program;
  }

  // An interrupt while the limited run waits on its second weather line: the
  // report, the status and what stays on disk are those of a run without
  // limits, within the same second. `threads`: how many the run has meanwhile
  // (2 when the interrupt has a thread of its own). Where standard error is a
  // pipe nobody reads, the run ends without its report.
  void expect_interrupt_served(std::vector<std::string> argv,
                               const testing_support::ProcessOptions& options, int threads,
                               bool errors_read = true) {
    clear_outputs();
    fs::remove(dir() / "inputs/run7.met");
    const fs::path weather = dir() / "inputs/run7.met";
    ASSERT_EQ(mkfifo(weather.c_str(), 0600), 0);
    // For another user that the run may be.
    const auto everyone_reads_and_writes = fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write |
                                           fs::perms::others_read | fs::perms::others_write;
    fs::permissions(weather, everyone_reads_and_writes);
    int errors = -1;
    if (!errors_read) {
      fs::remove(dir() / "errors");
      errors = filled_fifo(dir() / "errors");
      ASSERT_GE(errors, 0);
      fs::permissions(dir() / "errors", everyone_reads_and_writes);
      argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>errors"});
    }
    testing_support::SpawnedProcess process(argv, options);
    ASSERT_TRUE(process.wait_for_output(name_line("output/run7.met")));
    int pipe = -1;
    ASSERT_NO_FATAL_FAILURE(
        feed_weather_pipe(weather, quiet_day(), "output/run7.met", quiet_day_record(), pipe));
    const fs::path tasks = "/proc/" + std::to_string(process.pid()) + "/task";
    EXPECT_EQ(std::distance(fs::directory_iterator(tasks), fs::directory_iterator()), threads);
    const auto sent = std::chrono::steady_clock::now();
    process.send_signal(SIGINT);
    auto result = process.finish();
    const std::chrono::duration<double> served = std::chrono::steady_clock::now() - sent;
    close(pipe);
    if (errors >= 0) close(errors);
    EXPECT_FALSE(result.killed_at_time_limit) << "the interrupt was never served";
    EXPECT_LT(served.count(), 1.0);
    EXPECT_EQ(result.exit_status, 130) << "signal " << result.signal;
    EXPECT_EQ(result.out, plain_names_console("run7"));
    if (errors_read)
      expect_report(result.err, "kalvex: error (200): program aborting due to control-C event\r\n");
    EXPECT_EQ(read("output/run7.met"), quiet_day_record());
    EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
    EXPECT_TRUE(fs::is_empty(scratch()));
  }
};

// The run needs about 3 MiB; the interrupt's thread must not need the
// default stack of 8 MiB on top.
TEST_F(Limits, LittleAddressSpaceStillRunsAndServesTheInterrupt) {
  if (testing_windows_build()) GTEST_SKIP() << "prlimit limits POSIX processes";
  if (testing_support::sanitized_build)
    GTEST_SKIP() << "a sanitizer's runtime reserves far more address space than the limits";
  const Left unlimited = unlimited_long_run();
  for (const char* mebibytes : {"8", "10", "12"}) {
    SCOPED_TRACE(std::string(mebibytes) + " MiB");
    clear_outputs();
    const std::string limit = "--as=" + std::to_string(std::stoi(mebibytes) << 20);
    auto options = this->options();
    options.time_limit_seconds = 60;
    auto result = testing_support::run_process(under_prlimit(limit, command({"run7"})), options);
    EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 300);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(left(result) == unlimited);
    EXPECT_TRUE(fs::is_empty(scratch()));
  }
  auto options = this->options();
  options.time_limit_seconds = 20;
  expect_interrupt_served(under_prlimit("--as=8388608", command({"run7"})), options, 2);
  expect_interrupt_served(under_prlimit("--as=8388608", command({"run7"})), options, 2, false);
}

// A user at the limit of processes: the interrupt gets no thread of its own.
TEST_F(Limits, NoThreadToBeHadStillRunsAndServesTheInterrupt) {
  if (testing_windows_build()) GTEST_SKIP() << "prlimit limits POSIX processes";
  if (testing_support::sanitized_build)
    GTEST_SKIP() << "a sanitizer's runtime starts threads of its own";
  const Left unlimited = unlimited_long_run();
  clear_outputs();
  // The limit does not bind root, so the run is then another user's, who must
  // reach the program and write the outputs and scratch files.
  auto options = this->options();
  options.time_limit_seconds = 60;
  std::vector<std::string> program = command({"run7"});
  if (geteuid() == 0) {
    for (const char* writable : {"", "output", "scratch"})
      fs::permissions(dir() / writable, fs::perms::all);
    if (!testing_support::others_can_enter(dir()))
      GTEST_SKIP() << "other users cannot enter " << dir().parent_path()
                   << "; set TMPDIR to a directory they can enter";
    options.user_id = 65534;
    program.front() = testing_support::copy_for_other_users(program.front(), dir() / "bin");
  }
  auto result = testing_support::run_process(under_prlimit("--nproc=1", program), options);
  EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 300);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(left(result) == unlimited);
  EXPECT_TRUE(fs::is_empty(scratch()));
  options.time_limit_seconds = 20;
  expect_interrupt_served(under_prlimit("--nproc=1", program), options, 1);
  expect_interrupt_served(under_prlimit("--nproc=1", program), options, 1, false);
}

TEST_F(Limits, FileSizeLimitEndsTheRunWithReport38AsAFullDiskDoes) {
  if (testing_windows_build()) GTEST_SKIP() << "ulimit limits POSIX processes";
  const Left unlimited = unlimited_long_run();
  clear_outputs();
  std::vector<std::string> argv = {"bash", "-c", "ulimit -f 50 && exec \"$0\" \"$@\""};
  for (const auto& word : command({"run7"})) argv.push_back(word);
  auto options = this->options();
  options.time_limit_seconds = 60;
  auto result = testing_support::run_process(argv, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  expect_report(result.err,
                "kalvex: File too large\r\nkalvex: severe (38): error during write, "
                "unit 4, file " +
                    absolute("output/run7.met") + "\r\n");
  // The daily output holds what the limit let in, 50 KiB, as the run wrote it.
  EXPECT_EQ(read("output/run7.met"), unlimited.daily.substr(0, 50 * 1024));
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
  EXPECT_TRUE(fs::is_empty(scratch()));
}

// The test steps down into the directory as the program's user would, since
// no call takes its whole path.
class DeepDirectory {
 public:
  // `rounds` times a chain of steps made with one `mkdir -p`, entered.
  DeepDirectory(const fs::path& top, int rounds) : top_(top) {
    const std::string step(200, 'd');
    std::string chain = step;
    for (int i = 1; i < 8; ++i) chain += "/" + step;
    EXPECT_EQ(::chdir(top.c_str()), 0);
    for (int round = 0; round < rounds; ++round) {
      testing_support::ProcessResult made =
          testing_support::run_process({"mkdir", "-p", chain}, {});
      EXPECT_EQ(made.exit_status, 0) << made.err;
      EXPECT_EQ(::chdir(chain.c_str()), 0);
      path_ /= chain;
    }
  }
  ~DeepDirectory() {
    // Removed by a program that takes such a tree apart step by step.
    EXPECT_EQ(::chdir(top_.c_str()), 0);
    EXPECT_EQ(
        testing_support::run_process({"rm", "-rf", "d" + std::string(199, 'd')}, {}).exit_status,
        0);
    EXPECT_EQ(::chdir(before_.c_str()), 0);
  }
  // Below the directory the test started in.
  fs::path path() const { return top_ / path_; }

 private:
  fs::path before_ = fs::current_path();
  fs::path top_;
  fs::path path_;
};

TEST_F(Limits, WorkingDirectoryDeeperThanPathMaxOpensItsFilesAndReportsThemInFull) {
  if (testing_windows_build()) GTEST_SKIP() << "the test steps into the directory with POSIX calls";
  DeepDirectory deep(dir(), 3);
  ASSERT_GT(deep.path().string().size(), 4096u);  // PATH_MAX on Linux
  // Everything relative to the deep working directory, which the test is in;
  // the scratch files too.
  for (const char* step : {"inputs", "output", "scratch"}) ASSERT_EQ(::mkdir(step, 0755), 0);
  auto options = this->options();
  options.cwd.clear();
  options.env["TOPMOIST_SCRATCH_DIR"] = "scratch";
  testing_support::write_file("inputs/run7.in", loam_option1);
  testing_support::write_file("inputs/run7.met", quiet_day());

  auto result = testing_support::run_process(command({"run7"}), options);
  EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 300);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, plain_names_console("run7") + finish());
  EXPECT_EQ(testing_support::read_file("output/run7.met"), quiet_day_record());
  EXPECT_EQ(testing_support::read_file("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(ListingValues{}));
  EXPECT_TRUE(fs::is_empty("scratch"));

  // A report names the file by its whole absolute path.
  ASSERT_EQ(::rename("inputs/run7.in", "inputs/other.in"), 0);
  result = testing_support::run_process(command({"run7"}), options);
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 1, file " +
                                (deep.path() / "inputs/run7.in").string() + "\r\n");
  EXPECT_EQ(testing_support::read_file("output/run7.met"), quiet_day_record());
  EXPECT_EQ(testing_support::read_file("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(ListingValues{}));
  EXPECT_TRUE(fs::is_empty("scratch"));
}

}  // namespace
}  // namespace e2e
