// The console interrupt in the middle of a run, and while a report of the
// run's own is on its way out: one report, and no scratch file left.
#include <array>
#include <string_view>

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

// As the last file closes, every statement done: the run ended by the
// interrupt is no finished run, and nothing is written after report 200.
TEST_F(InterruptDuringRun, AsTheLastFileClosesEndsTheRunAsInterrupted) {
  refuse({.call = Call::close, .interrupt = true, .file = "output/run7.met"});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 130);
  EXPECT_EQ(result.ending, topmoist::run::RunOutcome::Ending::report);
  EXPECT_TRUE(result.out.ends_with(finish())) << result.out;
  EXPECT_EQ(result.err, report("kalvex: error (200): program aborting due to control-C event\r\n"));
  EXPECT_EQ(read("output/run7.met"), quiet_day_record(1));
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
    EXPECT_FALSE(units.end_run(ending.report()).has_value());
    EXPECT_EQ(system.err, ending.report());
  }
}

// A run the interrupt has ended goes no further: its next statement, whether
// or not the system would still serve it, brings it back to its entry point
// with the interrupt's status and nothing done.
TEST(InterruptedRun, GoesNoFurtherThanItsNextStatement) {
  using topmoist::units::Unit;
  const struct {
    std::string name;
    void (*statement)(topmoist::units::Units&);
  } cases[] = {
      {"truncate", [](topmoist::units::Units& units) { units.truncate(Unit::daily_output); }},
      {"write",
       [](topmoist::units::Units& units) { units.output(Unit::daily_output).put_record("x"); }},
      {"console",
       [](topmoist::units::Units& units) { units.output(Unit::console).put_record("x"); }},
      {"open",
       [](topmoist::units::Units& units) {
         units.open(Unit::listing, "listing.out", topmoist::units::OpenStatus::unknown);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    testing_support::write_file(dir.path() / "daily.out", "day 1\r\nday 2\r\n");
    testing_support::FaultySystem system(dir.path(), dir.path());
    topmoist::units::Units units(system);
    units.start();
    units.open(Unit::daily_output, "daily.out", topmoist::units::OpenStatus::old);
    system.interrupt();
    try {
      c.statement(units);
      ADD_FAILURE() << "the statement was carried out";
    } catch (const topmoist::units::RunEnding& ending) {
      EXPECT_EQ(ending.raised().number, 200);
      EXPECT_EQ(ending.report(), "");
      const auto interrupt = units.end_run(ending.report());
      ASSERT_TRUE(interrupt.has_value());
      EXPECT_EQ(interrupt->exit_status, 130);
    }
    EXPECT_EQ(system.out, "");
    EXPECT_EQ(testing_support::read_file(dir.path() / "daily.out"), "day 1\r\nday 2\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "listing.out"));
  }
}

// A run that starts once the interrupt has come, while another run of the
// process is still ending, does not start: its report 200 is all it writes.
TEST(InterruptBeforeARunStarts, EndsItBeforeItsFirstStatement) {
  testing_support::TempDir dir;
  testing_support::FaultySystem first_system(dir.path(), dir.path());
  topmoist::units::Units first(first_system);
  first.start();
  first_system.interrupt();
  EXPECT_EQ(first_system.err,
            report("kalvex: error (200): program aborting due to control-C event\r\n"));

  testing_support::FaultySystem system(dir.path(), dir.path());
  topmoist::units::Units units(system);
  const std::array<std::string_view, 1> arguments = {"run7"};
  const topmoist::run::RunOutcome outcome = topmoist::run::run_topmoist(arguments, units);
  EXPECT_EQ(outcome.exit_status, 130);
  EXPECT_EQ(outcome.ending, topmoist::run::RunOutcome::Ending::report);
  EXPECT_EQ(outcome.report.number, 200);
  EXPECT_EQ(system.out, "");
  EXPECT_EQ(system.err, report("kalvex: error (200): program aborting due to control-C event\r\n"));
  EXPECT_TRUE(system.opens.empty());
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
