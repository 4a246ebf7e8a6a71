// A console line the system refuses is report 38 on the console unit; the
// files stay as the run left them.
#include "tests/faults/run_fixture.h"

namespace faults {
namespace {

using ConsoleFault = FaultyRun;

std::string console_report() {
  return report(os_text_line(EIO) +
                report_line(38, "error during write, unit -1, file " +
                                    std::string(topmoist::system::console_name)));
}

TEST_F(ConsoleFault, FirstLineRefusedEndsTheRunBeforeAnyFile) {
  refuse({.call = Call::console_write});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, console_report());
  EXPECT_FALSE(exists("output/run7.out"));
  EXPECT_FALSE(exists("output/run7.met"));
}

TEST_F(ConsoleFault, FinishLineRefusedKeepsTheCompleteFiles) {
  // Nine lines before the opens, then the empty line before "...FINISHED!...".
  refuse({.call = Call::console_write, .from = 11});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.out, plain_names_console("run7") + list_line());
  EXPECT_EQ(result.err, console_report());
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1));
  const std::string listing = read("output/run7.out");
  EXPECT_TRUE(listing.starts_with(listing_first_line("output/run7.out"))) << listing;
  EXPECT_TRUE(listing.ends_with(list_line(" "))) << listing;
}

// Standard error that takes a report only in part, calling it a success (a
// pipe or terminal may): the rest follows, so the report reaches its reader
// whole; one that refuses outright leaves the run's status to name it.
TEST_F(ConsoleFault, ReportTakenInPartIsWrittenOnToItsEnd) {
  const struct {
    Fault fault;
    bool whole;
  } cases[] = {
      {{.call = Call::error_write, .os_error = 0, .bytes_taken = 10}, true},
      {{.call = Call::error_write, .times = 2, .os_error = 0, .bytes_taken = 3}, true},
      {{.call = Call::error_write, .os_error = EPIPE, .bytes_taken = 10}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.bytes_taken);
    refuse({.call = Call::console_write});
    refuse(c.fault);
    RunResult result = run7(loam_option1, quiet_day(1));
    EXPECT_EQ(result.exit_status, 38);
    EXPECT_EQ(result.err, c.whole ? console_report() : console_report().substr(0, 10));
  }
}

}  // namespace
}  // namespace faults
