// The run's own rules at its edges, seen from inside: how each file is asked
// of the system, and the end of a run whose daily output must be emptied.
#include "tests/faults/run_fixture.h"

namespace faults {
namespace {

using EdgeRun = FaultyRun;
using topmoist::system::Access;

// The files the run only reads are asked for reading alone, so the system
// keeps them as they are; the two it writes are asked for writing.
TEST_F(EdgeRun, FilesOnlyReadAreOpenedForReadingOnly) {
  write("run.prj", "in = inputs/a.in\nmet = inputs/a.met\nout = output/a.out\n");
  write("inputs/a.in", loam_option1);
  write("inputs/a.met", quiet_day(1));
  RunResult result = run({"run.prj"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::pair<std::string, Access>> expected = {
      {absolute("run.prj"), Access::read_only},
      {absolute("inputs/a.in"), Access::read_only},
      {absolute("inputs/a.met"), Access::read_only},
      {absolute("output/a.out"), Access::read_write},
      {absolute("output/a.met"), Access::read_write},
  };
  EXPECT_EQ(result.opens, expected);
}

TEST_F(EdgeRun, EmptyWeatherEmptiesTheDailyOutputAsItIsClosed) {
  const std::string old = "an old\r\ndaily file\r\n";
  write("output/run7.met", old);
  RunResult result = run7(loam_option1, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), "");

  // A cut the system refuses is a failed write of the daily output, after the
  // finish lines; the old records stay, and the status says the run failed.
  write("output/run7.met", old);
  refuse({.call = Call::truncate, .os_error = EIO, .file = "output/run7.met"});
  result = run7(loam_option1, "");
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.err,
            report(os_text_line(EIO) + report_line(38, "error during write, unit 4, file " +
                                                           absolute("output/run7.met"))));
  EXPECT_EQ(read("output/run7.met"), old);
}

// A daily output the run may only read is left alone, and nothing is reported.
TEST_F(EdgeRun, ReadOnlyDailyOutputIsNotCut) {
  const std::string old = "an old\r\ndaily file\r\n";
  write("output/run7.met", old);
  refuse({.call = Call::open,
          .os_error = EACCES,
          .refusal = Refusal::permission,
          .file = "output/run7.met"});
  RunResult result = run7(loam_option1, "");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), old);
}

}  // namespace
}  // namespace faults
