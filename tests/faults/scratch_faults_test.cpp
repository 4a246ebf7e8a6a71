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
  RunResult result = run7(loam_option1, quiet_day(1) + quiet_day(2));
  EXPECT_EQ(result.exit_status, 43);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  EXPECT_EQ(result.err, no_scratch_report);
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1));
}

TEST_F(ScratchFault, EveryNameTakenIsReport43AfterTryingThemAll) {
  refuse({.call = Call::scratch, .times = 0x10000, .name_taken = true});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 43);
  EXPECT_EQ(result.err, no_scratch_report);
  EXPECT_EQ(read("output/run7.met"), "");
}

TEST_F(ScratchFault, ANameTakenIsPassedForTheNext) {
  refuse({.call = Call::scratch, .times = 0xFFFF, .name_taken = true});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1));
}

// Where the file system cannot make a file without a name, the scratch file
// keeps its generated name; every ending removes it by that name (the fixture
// checks the scratch directory is empty after each run).
TEST_F(ScratchFault, FilesThatKeepTheirNameAreRemovedByEveryEnding) {
  scratch_keeps_name = true;
  const std::string two_days = quiet_day(1) + quiet_day(2);
  // The finished run, whose last scratch unit is still open at the stop.
  RunResult result = run7(loam_option1, two_days);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.scratch_names_given, 3);
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1) + quiet_day_record(2));

  // A report raised while the scratch unit is open.
  result = run7(loam_option1, quiet_day(1) + "2024002 x\n");
  EXPECT_EQ(result.exit_status, 59);
  EXPECT_EQ(result.scratch_names_given, 2);

  // The interrupt, as the second record is staged.
  refuse({.call = Call::write, .from = 2, .interrupt = true, .file = ".tmp"});
  result = run7(loam_option1, two_days);
  EXPECT_EQ(result.exit_status, 130);
  EXPECT_EQ(result.scratch_names_given, 2);
  EXPECT_EQ(result.err, report("kalvex: error (200): program aborting due to control-C event\r\n"));
}

}  // namespace
}  // namespace faults
