// The study engine in-process on a system that refuses chosen calls: each
// field runs on a study system over the one given, so a refusal there ends
// that field as the program would end, in its log and its job log line, and
// the other fields go on. The fields' logs are written through the system
// too, in its working directory.
#include "tests/faults/run_fixture.h"
#include "tools/batch/study.h"
#include "units/interrupt.h"

namespace faults {
namespace {

class StudyFault : public FaultyRun {
 protected:
  // The job log's lines, without the seconds each field took, and the status.
  struct Study {
    std::vector<std::string> lines;
    int status = -1;
    std::string err;
  };
  Study study(testing_support::FaultySystem& system, std::vector<std::string> fields) {
    topmoist::batch::Fields given = topmoist::batch::given_fields(std::move(fields));
    Study result;
    result.status = topmoist::batch::run_study(*given.source, {}, system);
    std::string line;
    for (char c : system.out) {
      if (c != '\n') {
        line += c;
        continue;
      }
      const std::size_t status_end = line.find('\t', line.find('\t') + 1);
      const std::size_t seconds_end = line.find('\t', status_end + 1);
      result.lines.push_back(line.substr(0, status_end) + line.substr(seconds_end));
      line.clear();
    }
    result.err = system.err;
    return result;
  }
};

TEST_F(StudyFault, RefusalsEndTheirFieldAsTheProgramWouldAndTheOthersGoOn) {
  for (const std::string field : {"a", "b"}) {
    write("inputs/" + field + ".in", loam_option1);
    write("inputs/" + field + ".met", quiet_day(1) + quiet_day(2));
  }
  const std::string written = absolute("output/a.met");
  const std::string refused = absolute("inputs/a.in");
  const struct {
    Fault fault;
    std::string line;  // field a's, without its seconds
    std::string report;
    std::string console;
    std::string daily;  // what field a's daily output holds
  } cases[] = {
      // The records are gathered and handed over as the file closes: the
      // close then says they could not be written.
      {{.call = Call::write, .os_error = ENOSPC, .file = "output/a.met"},
       "a\t38\tkalvex: " + topmoist::system::native_system()->os_message(ENOSPC),
       report(os_text_line(ENOSPC) +
              report_line(38, "error during write, unit 4, file " + written)),
       plain_names_console("a") + finish(),
       ""},
      {{.call = Call::open, .refusal = Refusal::permission, .file = "inputs/a.in"},
       "a\t9\tkalvex: severe (9): permission to access file denied, unit 1, file " + refused,
       report(report_line(9, "permission to access file denied, unit 1, file " + refused)),
       plain_names_console("a"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing_support::FaultySystem system(dir(), scratch());
    system.refuse(c.fault);
    const Study result = study(system, {"a", "b"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.lines, (std::vector<std::string>{c.line, "b\t0\t"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("output/a.log"), c.console + c.report);
    EXPECT_EQ(read("output/a.met"), c.daily);
    EXPECT_EQ(read("output/b.met"), quiet_day_record(1) + quiet_day_record(2));
    EXPECT_EQ(read("output/b.log"), plain_names_console("b") + finish());
  }
}

// The interrupt as field b opens its weather: a finished, b ended as an
// interrupted run ends, through its own study system, and c never started.
// The study returns the interrupt's status to its caller, who ends the
// process.
TEST_F(StudyFault, InterruptEndsTheFieldInProgressAndStartsNoMore) {
  for (const std::string field : {"a", "b", "c"}) {
    write("inputs/" + field + ".in", loam_option1);
    write("inputs/" + field + ".met", quiet_day(1) + quiet_day(2));
  }
  testing_support::FaultySystem system(dir(), scratch());
  system.catch_interrupts(topmoist::units::end_runs_on_interrupt);
  system.refuse({.call = Call::open, .interrupt = true, .file = "inputs/b.met"});
  const Study result = study(system, {"a", "b", "c"});
  EXPECT_EQ(result.status, 130);
  const std::string report_200 = "kalvex: error (200): program aborting due to control-C event";
  EXPECT_EQ(result.lines, (std::vector<std::string>{"a\t0\t", "b\t130\t" + report_200}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/b.log"), plain_names_console("b") + report(report_200 + "\r\n"));
  EXPECT_FALSE(fs::exists(dir() / "output/c.log"));
  EXPECT_FALSE(fs::exists(dir() / "output/c.met"));
  EXPECT_EQ(read("output/a.met"), quiet_day_record(1) + quiet_day_record(2));
}

// A field whose line the job log did not take whole is as good as not run, so
// the study says it failed, though both fields ran to their finish.
TEST_F(StudyFault, AJobLogLineNotTakenWholeFailsTheStudy) {
  write("inputs/a.in", loam_option1);
  write("inputs/a.met", quiet_day(1));
  const struct {
    Fault fault;
    int status;
  } cases[] = {
      {{.call = Call::console_write, .from = 2}, 0},  // there is no second line
      {{.call = Call::console_write}, 1},
      {{.call = Call::console_write, .os_error = 0, .bytes_taken = 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    testing_support::FaultySystem system(dir(), scratch());
    system.refuse(c.fault);
    EXPECT_EQ(study(system, {"a"}).status, c.status);
    EXPECT_EQ(read("output/a.met"), quiet_day_record(1));
  }
}

}  // namespace
}  // namespace faults
