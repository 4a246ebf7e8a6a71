// Whole runs on a base name: console, listing, daily output, exit status.
#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using Program = ProgramRun;

// Loam, 0.3 m roots, pfrac 0.5, H 0.12 m, option 1.
const std::string loam_option1 = "4\r\n0.3 0.5 0.12\r\n1\r\n";

TEST_F(Program, BaseNameRunWritesNamesDailyRecordsAndListing) {
  // Day 1 by hand: f = (0.12/3)^0.3 = 0.380731, Kc = 1 + f * (0.5*0.04 - 10*0.004)
  // = 0.992385, ETc = 1.2 * Kc = 1.190862 mm = Dr, theta = (75 - Dr) / 300.
  // Day 2: 3 cm of rain refills the root zone: theta = FC.
  auto result = run7(loam_option1,
                     "2024001 0.00 0.12 15.2 250 300.0 55\r\n"
                     "2024002 3.00 0.05 12.0 100 10 80\r\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, plain_names_console("run7") + finish());
  // The last two columns are theta and ETc in cm: day 1 gives (75 - 1.190862) / 300 = 0.246 and
  // 1.190862 mm = 0.119 cm, day 2 gives 75 / 300 = 0.250.
  EXPECT_EQ(read("output/run7.met"), record("2024001      0.00      0.12      15.2      250.     "
                                            "300.0     55.00     0.246     0.119") +
                                         record("2024002      3.00      0.05      12.0      100.   "
                                                "   10.0     80.00     0.250     0.047"));
  // The weather leaves no trace in the listing: the next test has other weather but the same
  // parameters and expects the same bytes.
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out") + listing_inputs({}));
}

TEST_F(Program, RunReplacesOldOutputsFromTheirFirstRecord) {
  write("output/run7.out", std::string(5000, 'x') + "\r\n");
  // The filler is far longer than the one daily record expected below, so an open that kept the
  // old length would leave a tail of it and fail the whole-file comparison.
  write("output/run7.met", std::string(5000, 'y') + "\r\n");
  auto result = run7(loam_option1, quiet_day());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read("output/run7.met"), record("2024001      0.00      0.00       0.0      200.       "
                                            "0.0     45.00     0.250     0.000"));
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out") + listing_inputs({}));
}

TEST_F(Program, WrongNumberOfArgumentsPrintsUsageOnlyAndCreatesNothing) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"run7", "extra"}}) {
    auto result = run(arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "");
    // The number of arguments is checked before the banner is printed; a single refused argument,
    // as in the next test, gets the banner first.
    EXPECT_EQ(result.out, usage());
    EXPECT_TRUE(fs::is_empty(dir() / "output"));
  }
}

TEST_F(Program, ArgumentWithPointButNoProjectExtensionIsRefused) {
  // Case matters in the extension, so .PRJ and .Lis do not count, and the point in a leading ./ or
  // ../ is enough to refuse a base name.
  for (const std::string argument : {"x.txt", "run.PRJ", "data.Lis", "./run", "../base"}) {
    auto result = run({argument});
    EXPECT_EQ(result.exit_status, 2) << argument;
    EXPECT_EQ(result.err, "") << argument;
    EXPECT_EQ(result.out, banner() + usage()) << argument;
  }
}

TEST_F(Program, ArgumentWithoutBlankInItsFirstFiftyCharactersIsRefused) {
  // Fifty letters fill the whole range searched for a blank; the 20-character name in the next
  // test is short enough to pass.
  auto result = run({std::string(50, 'a')});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, banner() + usage());
  EXPECT_TRUE(fs::is_empty(dir() / "output"));
}

TEST_F(Program, LongBaseNameIsAccepted) {
  const std::string base = "a_twenty_char_name_1";
  write("inputs/" + base + ".in", loam_option1);
  // A weather file without records is valid input: the run still finishes with status 0.
  write("inputs/" + base + ".met", "");
  auto result = run({base});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, plain_names_console(base) + finish());
}

TEST_F(Program, BlankLedArgumentGivesAnEmptyBaseName) {
  // The base name ends at the first blank, here the very first character, so "run7" is dropped and
  // the parameter path shrinks to inputs/.in.
  auto result = run({" run7"});
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, plain_names_console(""));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 1, file " +
                                absolute("inputs/.in") + "\r\n");
}

TEST_F(Program, MissingParameterOrWeatherFileIsReportedAfterTheNames) {
  auto result = run({"run7"});
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 1, file " +
                                absolute("inputs/run7.in") + "\r\n");
  // The parameter file is opened before the listing, so its absence stops the run while the
  // listing does not exist yet.
  EXPECT_FALSE(exists("output/run7.out"));

  write("inputs/run7.in", loam_option1);
  result = run({"run7"});
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 2, file " +
                                absolute("inputs/run7.met") + "\r\n");
}

TEST_F(Program, MissingOutputDirectoryIsReportedForTheListing) {
  fs::remove(dir() / "output");
  // Both inputs exist, so units 1 and 2 open and unit 3 is the first to fail.
  auto result = run7(loam_option1, "");
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 3, file " +
                                absolute("output/run7.out") + "\r\n");
  EXPECT_FALSE(exists("output"));
}

}  // namespace
}  // namespace e2e
