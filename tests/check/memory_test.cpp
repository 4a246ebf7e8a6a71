// topmoist-check on inputs far larger than any the run is made for: it reads
// them as a stream, as the run does, so its peak memory stays bounded whatever
// they hold, and its prediction is still the run's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fields.h"
#include "tests/support/process.h"
#include "tests/support/run_directory.h"
#include "tests/support/run_outcome.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool memory_is_measurable = false;  // the sanitizers' own memory comes first
#else
constexpr bool memory_is_measurable = true;
#endif

constexpr long bound_kib = 16 * 1024;
constexpr std::uintmax_t gigabyte = 1'000'000'000;

// `start` followed by NULs up to a gigabyte. Made by setting the length, so
// it takes no disk space where the file system keeps such files sparse, and
// no time to write.
void make_large_file(const fs::path& path, const std::string& start) {
  testing_support::write_file(path, start);
  fs::resize_file(path, gigabyte);
}

TEST(CheckerMemory, StaysBoundedOnAGigabyteInEachFile) {
  if (!memory_is_measurable) GTEST_SKIP() << "peak memory is not the checker's own here";
  if (!fs::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time (/usr/bin/time) is not installed";
  struct Case {
    std::string name, argument, large_file, start;
    std::string outcome;  // the checker's last line
  };
  std::string ten_thousand_days;
  for (int day = 0; day < 10000; ++day) ten_thousand_days += testing_support::quiet_day();
  const Case cases[] = {
      {"weather file", "r", "inputs/r.met", "",
       "the run will end with report 59 (list-directed I/O syntax error) on unit 25 at weather "
       "record 1, after 0 daily records"},
      {"weather file past its last record", "r", "inputs/r.met", ten_thousand_days,
       "the run will finish: 10000 daily records"},
      {"parameter file", "r", "inputs/r.in", "",
       "the run will end with report 59 (list-directed I/O syntax error) on unit 1 at line 1 of "
       "inputs/r.in"},
      {"old daily output file", "r", "output/r.met", "", "the run will finish: 1 daily record"},
      {"old run listing", "r", "output/r.out", "", "the run will finish: 1 daily record"},
      {"project file", "r.prj", "r.prj", "",
       "the run will end with report 29 (file not found) on unit 1 when it opens inputs/dummy.in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::RunDirectory directory;
    directory.write_inputs("r", testing_support::loam_option1, testing_support::quiet_day());
    make_large_file(directory.dir() / c.large_file, c.start);
    const testing_support::ProcessOptions options = directory.options();
    const fs::path peak_file = directory.dir() / "peak";
    const auto checked =
        testing_support::run_process({"/usr/bin/time", "-f", "%M", "-o", peak_file.string(),
                                      TOPMOIST_CHECK_BINARY, "--quiet", c.argument},
                                     options);
    EXPECT_EQ(checked.out, c.outcome + "\n");
    EXPECT_EQ(checked.err, "");
    // A failing command's status comes first; the figure is the last line.
    std::string peak = testing_support::read_file(peak_file);
    while (!peak.empty() && peak.back() == '\n') peak.pop_back();
    const long peak_kib = std::stol(peak.substr(peak.find_last_of('\n') + 1));
    EXPECT_LE(peak_kib, bound_kib);

    const auto predicted = testing_support::parse_predicted_outcome(checked.out);
    ASSERT_TRUE(predicted);
    const auto ran = testing_support::run_process({TOPMOIST_BINARY, c.argument}, options);
    // No file's old content is needed: the daily output is replaced or left empty.
    EXPECT_TRUE(testing_support::same_ending(
        testing_support::observed_outcome(ran, directory.dir(), {}, *predicted), *predicted))
        << ran.err;
  }
}

}  // namespace
