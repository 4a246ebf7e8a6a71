// A scratch file that cannot be created ends the run with report 43; the unit
// has no name yet, so the report calls its file "Unknown".
#include "tests/faults/run_fixture.h"

namespace faults {
namespace {

using ScratchFault = FaultyRun;

const std::string no_scratch_report =
    report(report_line(43, "file name specification error, unit 25, file \"Unknown\""));

TEST_F(ScratchFault, RefusedCreationIsReport43WithAnUnknownFile) {
  refuse({.call = Call::scratch, .from = 2});
  RunResult result = run7(loam_parameters, quiet_day(1) + quiet_day(2));
  EXPECT_EQ(result.exit_status, 43);
  EXPECT_EQ(result.out, console_before_opens("run7"));
  EXPECT_EQ(result.err, no_scratch_report);
  EXPECT_EQ(read("output/run7.met"), quiet_daily_record(1));
}

TEST_F(ScratchFault, EveryNameTakenIsReport43AfterTryingThemAll) {
  refuse({.call = Call::scratch, .times = 0x10000, .name_taken = true});
  RunResult result = run7(loam_parameters, quiet_day(1));
  EXPECT_EQ(result.exit_status, 43);
  EXPECT_EQ(result.err, no_scratch_report);
  EXPECT_EQ(read("output/run7.met"), "");
}

TEST_F(ScratchFault, ANameTakenIsPassedForTheNext) {
  refuse({.call = Call::scratch, .times = 0xFFFF, .name_taken = true});
  RunResult result = run7(loam_parameters, quiet_day(1));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), quiet_daily_record(1));
}

}  // namespace
}  // namespace faults
