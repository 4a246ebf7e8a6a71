// Writes, cuts and reads the system refuses in the middle of a run: the
// report, the status, and exactly what the files hold afterwards.
#include "tests/faults/run_fixture.h"

namespace faults {
namespace {

using TransferFault = FaultyRun;

// Days count up from 2024001. Even 6000 of them end at 2030000, still seven digits, so all lines,
// and the records made from them, keep one length.
std::string quiet_days(int count) {
  std::string text;
  for (int day = 1; day <= count; ++day) text += quiet_day(day);
  return text;
}

std::string quiet_daily_records(int count) {
  std::string text;
  for (int day = 1; day <= count; ++day) text += quiet_day_record(day);
  return text;
}

// The system's text comes as a finished line with its line end, or empty when the system gave no
// error.
std::string daily_write_report(const std::string& path, const std::string& os_text) {
  return report(os_text + report_line(38, "error during write, unit 4, file " + path));
}

TEST_F(TransferFault, DiskFullAtARecordKeepsTheRecordsBefore) {
  refuse({.call = Call::write, .from = 3, .os_error = ENOSPC, .file = "output/run7.met"});
  RunResult result = run7(loam_option1, quiet_days(5));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  EXPECT_EQ(result.err, daily_write_report(absolute("output/run7.met"), os_text_line(ENOSPC)));
  EXPECT_EQ(read("output/run7.met"), quiet_daily_records(2));
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
}

TEST_F(TransferFault, RecordTakenInPartIsAWriteError) {
  const std::string second = quiet_day_record(2);
  const struct {
    int os_error;  // 0: the system called the part a success
    std::string os_text;
  } cases[] = {{ENOSPC, os_text_line(ENOSPC)}, {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.os_error);
    refuse({.call = Call::write,
            .from = 2,
            .os_error = c.os_error,
            .bytes_taken = 10,
            .file = "output/run7.met"});
    RunResult result = run7(loam_option1, quiet_days(3));
    EXPECT_EQ(result.exit_status, 38);
    EXPECT_EQ(result.err, daily_write_report(absolute("output/run7.met"), c.os_text));
    EXPECT_EQ(read("output/run7.met"), quiet_daily_records(1) + second.substr(0, 10));
  }
}

TEST_F(TransferFault, FailedCutLeavesTheOldTailAfterTheFirstRecord) {
  const std::string old(300, 'o');
  write("output/run7.met", old);
  refuse({.call = Call::truncate, .os_error = EIO, .file = "output/run7.met"});
  RunResult result = run7(loam_option1, quiet_days(2));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.err, daily_write_report(absolute("output/run7.met"), os_text_line(EIO)));
  const std::string first = quiet_day_record(1);
  EXPECT_EQ(read("output/run7.met"), first + old.substr(first.size()));
}

TEST_F(TransferFault, ReadErrorIsReport39ForTheFileRead) {
  // Large enough that the weather file takes more than one read.
  const int days = 6000;
  refuse({.call = Call::read, .from = 2, .os_error = EIO, .file = "inputs/run7.met"});
  RunResult result = run7(loam_option1, quiet_days(days));
  EXPECT_EQ(result.exit_status, 39);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  EXPECT_EQ(result.err,
            report(os_text_line(EIO) + report_line(39, "error during read, unit 2, file " +
                                                           absolute("inputs/run7.met"))));
  // The days read before the refusal are written, whole, and no more.
  const std::string daily = read("output/run7.met");
  const std::size_t record_size = quiet_day_record(1).size();
  ASSERT_EQ(daily.size() % record_size, 0u);
  const int written = static_cast<int>(daily.size() / record_size);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, days);
  EXPECT_EQ(daily, quiet_daily_records(written));
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
}

TEST_F(TransferFault, ReadErrorOnTheParameterFile) {
  refuse({.call = Call::read, .os_error = EIO, .file = "inputs/run7.in"});
  RunResult result = run7(loam_option1, quiet_days(1));
  EXPECT_EQ(result.exit_status, 39);
  EXPECT_EQ(result.err,
            report(os_text_line(EIO) + report_line(39, "error during read, unit 1, file " +
                                                           absolute("inputs/run7.in"))));
  EXPECT_EQ(read("output/run7.met"), "");
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
}

// A file system that holds records back until the close (over a network)
// learns only there that it could not write them: the finished run then ends
// with the write's report on that unit, and the files after it still close.
TEST_F(TransferFault, RefusedCloseAtTheFinishIsAWriteError) {
  const struct {
    std::string file;
    int unit;
    int os_error;  // 0: the system gave no reason
  } cases[] = {{"output/run7.met", 4, ENOSPC}, {"output/run7.out", 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    refuse({.call = Call::close, .os_error = c.os_error, .file = c.file});
    RunResult result = run7(loam_option1, quiet_days(2));
    EXPECT_EQ(result.exit_status, 38);
    EXPECT_EQ(result.out, plain_names_console("run7") + finish());
    EXPECT_EQ(result.err,
              report((c.os_error != 0 ? os_text_line(c.os_error) : "") +
                     report_line(38, "error during write, unit " + std::to_string(c.unit) +
                                         ", file " + absolute(c.file))));
    EXPECT_EQ(read("output/run7.met"), quiet_daily_records(2));
  }
}

}  // namespace
}  // namespace faults
