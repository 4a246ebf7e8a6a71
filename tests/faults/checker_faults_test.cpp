// The checker in-process on a system that refuses chosen calls: the dry run
// and the passes read through the system they are given, so a refusal there
// is the run's own ending in the prediction, and nothing is written.
#include "tests/faults/run_fixture.h"
#include "tools/check/checker.h"

namespace faults {
namespace {

using CheckerFault = FaultyRun;

TEST_F(CheckerFault, RefusalsOfTheGivenSystemArePredictedAsTheRunsEndings) {
  const std::string weather = quiet_day(1) + quiet_day(2) + quiet_day(3);
  write("inputs/run7.in", loam_option1);
  write("inputs/run7.met", weather);
  const struct {
    Fault fault;
    int report;
    int unit;
  } cases[] = {
      {{.call = Call::open, .refusal = Refusal::permission, .file = "inputs/run7.in"}, 9, 1},
      {{.call = Call::open, .os_error = EIO, .file = "inputs/run7.met"}, 30, 2},
      // The dry run reads a file's last byte and one past it as it opens it:
      // the run's own first read of the weather file is the third.
      {{.call = Call::read, .from = 3, .os_error = EIO, .file = "inputs/run7.met"}, 39, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.file);
    testing_support::FaultySystem system(dir(), scratch());
    system.refuse(c.fault);
    const topmoist::check::CheckResult result = topmoist::check::check_run(system, "run7");
    EXPECT_EQ(result.outcome.kind, topmoist::check::Outcome::Kind::report);
    EXPECT_EQ(result.outcome.report, c.report);
    EXPECT_EQ(result.outcome.unit, c.unit);
    EXPECT_TRUE(system.out.empty() && system.err.empty());
    EXPECT_TRUE(fs::is_empty(dir() / "output")) << "the check wrote a file";
    EXPECT_EQ(read("inputs/run7.in"), loam_option1);
    EXPECT_EQ(read("inputs/run7.met"), weather);
  }
}

TEST_F(CheckerFault, WithoutRefusalsTheCheckPredictsTheFinish) {
  write("inputs/run7.in", loam_option1);
  write("inputs/run7.met", quiet_day(1) + quiet_day(2));
  testing_support::FaultySystem system(dir(), scratch());
  const topmoist::check::CheckResult result = topmoist::check::check_run(system, "run7");
  EXPECT_EQ(topmoist::check::outcome_line(result.outcome), "the run will finish: 2 daily records");
  EXPECT_TRUE(fs::is_empty(dir() / "output"));
}

// The lints judge what the dry run saw and read a file themselves only past
// the run's stop: beside the dry run's own open that it keeps for reading,
// each input is opened once more at most, however many records it holds.
TEST_F(CheckerFault, TheLintsOpenEachInputOnceAtMost) {
  write("inputs/run7.in", loam_option1);
  std::string weather;
  for (int day = 1; day <= 50; ++day) weather += quiet_day(day);
  write("inputs/run7.met", weather + "2024051 0 0 0 200 0 x\n2024052 0 0 0 200 0 y\n");
  testing_support::FaultySystem system(dir(), scratch());
  const topmoist::check::CheckResult result = topmoist::check::check_run(system, "run7");
  EXPECT_EQ(result.outcome.weather_record, 51U);
  // The record after the run's stop is read on, and its fault found too.
  EXPECT_EQ(result.diagnostics.count(topmoist::check::Severity::error), 2);
  EXPECT_NE(result.diagnostics.text().find("run7.met:52:21: error: \"y\""), std::string::npos)
      << result.diagnostics.text();
  for (const std::string file : {"inputs/run7.in", "inputs/run7.met"}) {
    const auto kept_for_reading =
        std::count_if(system.opens.begin(), system.opens.end(), [&file](const auto& open) {
          return open.first.ends_with(file) &&
                 open.second == topmoist::system::Access::read_only_no_wait;
        });
    EXPECT_LE(kept_for_reading, 2) << file;
  }
}

// The run creates a file named by a symbolic link that leads nowhere where
// the link leads: relative to the link's own directory, or absolute.
TEST_F(CheckerFault, ALinkThatLeadsNowhereIsCreatedWhereItLeads) {
  write("inputs/run7.in", loam_option1);
  write("inputs/run7.met", quiet_day(1) + quiet_day(2));
  const struct {
    std::string target;
    topmoist::check::Outcome::Kind kind;
  } cases[] = {
      {"made.out", topmoist::check::Outcome::Kind::finish},
      {absolute("output/made.out"), topmoist::check::Outcome::Kind::finish},
      {absolute("absent/made.out"), topmoist::check::Outcome::Kind::report},
      {"../absent/made.out", topmoist::check::Outcome::Kind::report},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    fs::remove(dir() / "output/run7.out");
    fs::create_symlink(c.target, dir() / "output/run7.out");
    testing_support::FaultySystem system(dir(), scratch());
    const topmoist::check::CheckResult result = topmoist::check::check_run(system, "run7");
    EXPECT_EQ(result.outcome.kind, c.kind);
    if (c.kind == topmoist::check::Outcome::Kind::report) {
      EXPECT_EQ(result.outcome.report, 29);
      EXPECT_EQ(result.outcome.unit, 3);
    }
    EXPECT_FALSE(fs::exists(dir() / "output/made.out"));
  }
}

}  // namespace
}  // namespace faults
