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

}  // namespace
}  // namespace faults
