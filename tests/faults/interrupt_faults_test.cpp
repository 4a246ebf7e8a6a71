// The console interrupt in the middle of a run, and while a report of the
// run's own is on its way out: one report, and no scratch file left.
#include "tests/faults/run_fixture.h"
#include "units/units.h"

namespace faults {
namespace {

using InterruptDuringRun = FaultyRun;

TEST_F(InterruptDuringRun, ReportIs200AndTheOpenScratchFileGoes) {
  // Just before the second weather record is staged: its scratch file is open.
  refuse({.call = Call::write, .from = 2, .interrupt = true, .file = ".tmp"});
  RunResult result = run7(loam_option1, quiet_day(1) + quiet_day(2));
  EXPECT_EQ(result.exit_status, 130);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  EXPECT_EQ(result.err, report("kalvex: error (200): program aborting due to control-C event\r\n"));
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1));
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
}

TEST_F(InterruptDuringRun, IsLetPassOnceTheRunIsEndingWithAReport) {
  refuse({.call = Call::write, .from = 2, .os_error = ENOSPC, .file = "output/run7.met"});
  refuse({.call = Call::error_write, .interrupt = true});
  RunResult result = run7(loam_option1, quiet_day(1) + quiet_day(2));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.err,
            report(os_text_line(ENOSPC) + report_line(38, "error during write, unit 4, file " +
                                                              absolute("output/run7.met"))));
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1));
}

// From the moment a report is raised, before it reaches the run's top.
TEST(InterruptAfterAReportIsRaised, IsLetPass) {
  testing_support::TempDir dir;
  testing_support::FaultySystem system(dir.path(), dir.path());
  topmoist::units::Units units(system);
  units.start();
  try {
    units.raise_severe(29, topmoist::units::Unit::parameters, "/x.in");
  } catch (const topmoist::units::RunEnding& ending) {
    system.interrupt();  // would end the process with its own report
    EXPECT_EQ(system.err, "");
    EXPECT_EQ(ending.exit_status(), 29);
    units.end_run(ending.report());
    EXPECT_EQ(system.err, ending.report());
  }
}

// A run that ends without a report: from its top on.
TEST(InterruptAfterARunHasEnded, IsLetPass) {
  testing_support::TempDir dir;
  testing_support::FaultySystem system(dir.path(), dir.path());
  topmoist::units::Units units(system);
  units.start();
  units.end_run({});
  system.interrupt();
  EXPECT_EQ(system.err, "");
}

}  // namespace
}  // namespace faults
