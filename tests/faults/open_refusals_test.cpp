// Opens the system refuses: each reason has its report, and the run ends
// with nothing more written and no scratch file left.
#include "tests/faults/run_fixture.h"

namespace faults {
namespace {

using OpenRefusal = FaultyRun;

// The cases run in turn in one directory. The daily output is the last file opened, so by then the
// inputs and the listing are open, and the assertions can show what a late refusal leaves of them.
TEST_F(OpenRefusal, EachReasonHasItsReport) {
  const struct {
    Refusal refusal;
    int os_error;
    int times;  // a permission refusal is asked again for reading only
    // Both the number in the report line and the run's exit status.
    int number;
    std::string text;
    // Whether the system's own message comes as a line before the report line. EBUSY, for example,
    // gives its message and then "severe (30): open failure", while EMFILE gives the second line
    // alone.
    bool os_text;
  } cases[] = {
      {Refusal::not_found, ENOENT, 1, 29, "file not found", false},
      {Refusal::permission, EACCES, 2, 9, "permission to access file denied", false},
      {Refusal::other, ETXTBSY, 1, 30, "open failure", true},
      {Refusal::held_by_other, EBUSY, 2, 30, "open failure", true},
      {Refusal::too_many_open_files, EMFILE, 1, 30, "open failure", false},
      {Refusal::no_such_device, ENXIO, 1, 42, "no such device", false},
      {Refusal::malformed_name, ENAMETOOLONG, 1, 43, "file name specification error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    write("output/run7.out", "an old listing\r\n");
    // The fixture drops its faults at each run, so every case sets its own. The count must cover
    // the second try too: with one refusal fewer, a permission case would go on with a read-only
    // unit, as in the next test.
    refuse({.call = Call::open,
            .times = c.times,
            .os_error = c.os_error,
            .refusal = c.refusal,
            .file = "output/run7.met"});
    RunResult result = run7(loam_option1, quiet_day(1));
    EXPECT_EQ(result.exit_status, c.number);
    EXPECT_EQ(result.out, plain_names_console("run7"));
    EXPECT_EQ(result.err, report((c.os_text ? os_text_line(c.os_error) : "") +
                                 report_line(c.number, c.text + ", unit 4, file " +
                                                           absolute("output/run7.met"))));
    // Opened before, and nothing written to it yet: an old listing stays whole.
    EXPECT_EQ(read("output/run7.out"), "an old listing\r\n");
    // No daily output was there before, so a refused open must not create one.
    EXPECT_FALSE(exists("output/run7.met"));
    EXPECT_EQ(read("inputs/run7.met"), quiet_day(1));
  }
}

// The second open, for reading only, succeeds, so the run goes on until it has a record to write.
// Report 47 comes with no system message line.
TEST_F(OpenRefusal, PermissionRefusedOnceGivesAReadOnlyUnitThatRefusesItsFirstRecord) {
  write("output/run7.met", "old daily output\r\n");
  refuse({.call = Call::open, .refusal = Refusal::permission, .file = "output/run7.met"});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 47);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  EXPECT_EQ(result.err, report(report_line(47, "write to READONLY file, unit 4, file " +
                                                   absolute("output/run7.met"))));
  EXPECT_EQ(read("output/run7.met"), "old daily output\r\n");
  // Unlike after a refused open, the listing has been started by the time the first daily record
  // fails.
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
}

// The parameter file is opened before both outputs, so ending there means neither output is ever
// created.
TEST_F(OpenRefusal, TheFirstOpenRefusedLeavesNoFileBehind) {
  refuse({.call = Call::open,
          .os_error = ENOENT,
          .refusal = Refusal::not_found,
          .file = "inputs/run7.in"});
  RunResult result = run7(loam_option1, quiet_day(1));
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.err,
            report(report_line(29, "file not found, unit 1, file " + absolute("inputs/run7.in"))));
  EXPECT_FALSE(exists("output/run7.out"));
  EXPECT_FALSE(exists("output/run7.met"));
}

}  // namespace
}  // namespace faults
