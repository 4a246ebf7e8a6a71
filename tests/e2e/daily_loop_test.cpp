// The daily loop over the weather file: options, columns, staging, limits.
#include <regex>

#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using DailyLoop = ProgramRun;

// Loam, 0.3 m, pfrac 0.5; without vegetation height Kc is Kcmid, which keeps
// the expected columns hand-computable.
std::string loam_without_height(int iFM) { return "4\n0.3 0.5 0\n" + std::to_string(iFM) + "\n"; }

// Options 1 and 3 get the same weather line, and so do options 2 and 4, so any difference in the
// results comes from the option alone. With option 4 the trailing 1.2 must be ignored: theta is
// 0.242, where option 2 gives 0.240.
TEST_F(DailyLoop, EachOptionReadsItsColumnsAndShowsTheRightOnes) {
  struct Case {
    // Written as the last line of the soil input; it selects which columns are taken after the
    // first five values.
    int iFM;
    std::string line, daily, option, Kcmid;
  };
  const Case cases[] = {
      // Options 2 and 3 read Kcmid 1.2: ETc = 2.5 mm x 1.2 = 3 mm, theta =
      // (75 - 3) / 300, ETa 0.3 cm. Options 1 and 4 keep Kcmid 1: ETc = 2.5 mm,
      // theta = (75 - 2.5) / 300 = 0.2417, ETa 0.25 cm.
      {2, "2024001 0 0.25 1.5 300 7 25 15 1.2\n",
       "2024001      0.00      0.25       1.5      300.       7.0     25.00     15.00     0.240    "
       " 0.300",
       "    last 3 columns Tmax,Tmin,cKmid", ""},
      {3, "2024001 0 0.25 1.5 300 7 55 1.2\n",
       "2024001      0.00      0.25       1.5      300.       7.0     55.00     0.240     0.300",
       "     last 2 columns RHmin,cKmid   ", ""},
      {1, "2024001 0 0.25 1.5 300 7 55 1.2\n",
       "2024001      0.00      0.25       1.5      300.       7.0     55.00     0.242     0.250",
       "     last column RHmin            ", "    1.00"},
      {4, "2024001 0 0.25 1.5 300 7 25 15 1.2\n",
       "2024001      0.00      0.25       1.5      300.       7.0     25.00     15.00     0.242    "
       " 0.250",
       "    last 2 columns Tmax,Tmin      ", "    1.00"},
  };
  for (const auto& c : cases) {
    auto result = run7(loam_without_height(c.iFM), c.line);
    EXPECT_EQ(result.exit_status, 0) << c.iFM;
    EXPECT_EQ(result.err, "") << c.iFM;
    EXPECT_EQ(read("output/run7.met"), record(c.daily)) << c.iFM;
    // The listing must name the option's columns as well as use them, so each case sets its own
    // option text and Kcmid. H is 0.00 because the soil input gives no vegetation height.
    ListingValues values;
    values.H = "    0.00";
    values.iFM = " " + std::to_string(c.iFM);
    values.option = c.option;
    values.Kcmid = c.Kcmid;
    EXPECT_EQ(read("output/run7.out"),
              listing_first_line("output/run7.out") + listing_inputs(values))
        << c.iFM;
  }
}

TEST_F(DailyLoop, EstimatedHumidityIsCappedAtOneHundred) {
  // H = 3 m makes the height factor 1; with RHmin 100 and 2 m/s Kc = 0.78, so
  // 1 cm of ET0 gives ETc = 7.8 mm (below RAW: no stress). An uncapped RHmin
  // (Tmin above Tmax) would lower Kc further.
  for (const std::string temperatures : {"20 20", "20 30"}) {
    // The two temperatures are Tmax then Tmin. The second pair has Tmin above Tmax, and both pairs
    // must give the same record.
    auto result = run7("4\n0.3 0.5 3\n4\n", "2024001 0 1 0 200 0 " + temperatures + "\n");
    EXPECT_EQ(result.exit_status, 0);
    // The label takes 7 columns and the seven input values 10 each, so column offset 77 starts at
    // theta and ETa: (75 - 7.8) / 300 = 0.224 and 0.78 cm.
    EXPECT_EQ(read("output/run7.met").substr(77), "     0.224     0.780\r\n") << temperatures;
  }
}

// The first record has no predecessor, so its slash leaves zeros. In the third, the two null
// values keep 0.5 and 0.2, 11 replaces 10, and the slash keeps 300, 5 and 60.
TEST_F(DailyLoop, NullValuesAndSlashKeepThePreviousRecordsValues) {
  auto result = run7(loam_without_height(1),
                     "2024000 /\n"
                     "2024001 0.5 0.2 10 300 5 60\n"
                     "2024002 ,,11/\n");
  // Theta stays at 0.250 on the later days because 5 mm of rain exceeds the 2 mm of ETc.
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read("output/run7.met"), record("2024000      0.00      0.00       0.0        0.       "
                                            "0.0      0.00     0.250     0.000") +
                                         record("2024001      0.50      0.20      10.0      300.   "
                                                "    5.0     60.00     0.250     0.200") +
                                         record("2024002      0.50      0.20      11.0      300.   "
                                                "    5.0     60.00     0.250     0.200"));
}

TEST_F(DailyLoop, DateLabelIsSevenColumnsAndDataPartEndsAtColumn107) {
  // An eighth label character becomes the first value; extra values are
  // ignored; a value whose last digit stands in column 107 is read whole.
  const std::string to_column_107 = "2024003 0 0 0 200 0" + std::string(86, ' ') + "46\n";
  auto result = run7(loam_without_height(1),
                     "20240011 0.00 0.12 15.2 250 300.0 55\n"
                     "2024002 0 0 0 200 0 45 99 99 99\n" +
                         to_column_107);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read("output/run7.met"),
            record("2024001      1.00      0.00       0.1       15.     "
                   "250.0    300.00     0.250     0.000") +
                quiet_day_record(2) +
                record("2024003      0.00      0.00       0.0      200.       0.0     46.00     "
                       "0.250     0.000"));
}

// Gives the first line of the report with its CRLF. If there is no CRLF, npos + 2 wraps to 1 and
// at most one character comes back, so the callers' checks on the line fail.
std::string scratch_report_line(const std::string& err) {
  return err.substr(0, err.find("\r\n") + 2);
}

TEST_F(DailyLoop, RecordWithTooFewValuesEndsWithReportOnTheScratchUnit) {
  // The sixth value starts in column 108, where nothing is read any more.
  const std::string beyond = "2024002 0 0 0 200 0" + std::string(88, ' ') + "45\n";
  for (const std::string& bad : {std::string("2024002 0 0 0\n"), beyond}) {
    auto result = run7(loam_without_height(1), quiet_day() + bad);
    EXPECT_EQ(result.exit_status, 24);
    // The console text has no finish() part here, unlike that of a run that completes.
    EXPECT_EQ(result.out, plain_names_console("run7"));
    const std::string line = scratch_report_line(result.err);
    // The scratch file's name is matched by pattern, so the expected report is built from the
    // actual line once its form has been checked.
    EXPECT_TRUE(std::regex_match(
        line, std::regex("kalvex: severe \\(24\\): end-of-file during read, unit 25, file " +
                         testing_support::directory_pattern(scratch()) +
                         "[A-Za-z]{3}[0-9A-Fa-f]{1,4}\\.tmp\r\n")))
        << line;
    expect_report(result.err, line);
    // The good day before the bad record stays in the daily output, while the listing stops after
    // its first line, without the inputs a completed run shows.
    EXPECT_EQ(read("output/run7.met"), quiet_day_record());
    EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
  }
}

TEST_F(DailyLoop, HeadingLineFailsOnTheFirstRecord) {
  // The label takes the first seven columns, so reading starts just before RAIN, which is no
  // number. The valid day after it is never reached.
  auto result = run7(loam_without_height(1), "DATE    RAIN ET0 T WIND X RH\n" + quiet_day());
  EXPECT_EQ(result.exit_status, 59);
  const std::string line = scratch_report_line(result.err);
  // Only the directory is compared; the scratch file's name after it is left open.
  EXPECT_TRUE(
      line.starts_with("kalvex: severe (59): list-directed I/O syntax error, unit 25, file " +
                       testing_support::path_seen_by_program(scratch() / "")))
      << line;
  expect_report(result.err, line);
  EXPECT_EQ(read("output/run7.met"), "");
}

TEST_F(DailyLoop, ValueTooWideForItsFieldIsStarredAndTheRunGoesOn) {
  // With two decimals the rain needs 11 characters, 12345678.90, but the field has 10, so ten
  // stars replace it and the other fields are unaffected.
  auto result = run7(loam_without_height(1), "2024001 12345678.9 0 0 200 0 45\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), record("2024001**********      0.00       0.0      200.       "
                                            "0.0     45.00     0.250     0.000"));
}

// Old records left in place would pass for this run's results.
TEST_F(DailyLoop, EmptyWeatherFileEmptiesAnOldDailyOutput) {
  write("output/run7.met", "an old\r\ndaily file\r\n");
  auto result = run7(loam_without_height(1), "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, plain_names_console("run7") + finish());
  EXPECT_EQ(read("output/run7.met"), "");
  // Even with no records the inputs are listed; only H differs from the defaults of ListingValues.
  ListingValues values;
  values.H = "    0.00";
  EXPECT_EQ(read("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(values));
}

TEST_F(DailyLoop, AtMostTenThousandRecordsAreRead) {
  std::string weather;
  for (int i = 0; i < 10000; ++i) weather += quiet_day();
  // Reading this line as record 10001 would end the run with an error, so exit status 0 shows that
  // it was not read.
  weather += "not a weather line at all\n";
  auto result = run7(loam_without_height(1), weather);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, plain_names_console("run7") + finish());
  const std::string daily = read("output/run7.met");
  const std::string one = quiet_day_record();
  // This must stop the test on a mismatch: with output shorter than one record the subtraction
  // below would wrap and substr would throw.
  ASSERT_EQ(daily.size(), 10000 * one.size());
  EXPECT_EQ(daily.substr(daily.size() - one.size()), one);
}

}  // namespace
}  // namespace e2e
