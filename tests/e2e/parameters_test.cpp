// The parameter file: soil types, user-defined contents, early ends, bad values.
#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using Parameters = ProgramRun;

// Weather line for option 4: it ends in two temperatures, which the daily record repeats as two
// columns where the other options' records here show a single 45.00. Both are 20, so a swap of the
// two would go unnoticed.
const std::string calm_day_option4 = "2024001 0 0 0 200 0 20 20\n";

// With a soil from the table no initial content is given, so the listing's OI equals its FC and
// the first day's water content is 0.120 as well.
TEST_F(Parameters, SandFromTheSoilTableStartsAtFieldCapacity) {
  auto result = run7("1\n0.3 0.5 0.12\n4\n", calm_day_option4);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("output/run7.met"), record("2024001      0.00      0.00       0.0      200.       "
                                            "0.0     20.00     20.00     0.120     0.000"));
  ListingValues sand;
  sand.soil = "Sand         ";
  sand.FC = "    0.120";
  sand.WP = "    0.045";
  sand.OI = "    0.120";
  // (0.120 - 0.045) x 1000 x 0.3 m = 22.50 mm.
  sand.TAW = "   22.50";
  sand.iFM = " 4";
  sand.option = "    last 2 columns Tmax,Tmin      ";
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out") + listing_inputs(sand));
}

// The file gives the contents in the order initial, field capacity, wilting point, while the
// listing values are set as FC, WP, OI. TAW = (0.30 - 0.10) x 1000 x 0.5 m = 100 mm.
TEST_F(Parameters, UserSoilIsReadOnOneLineOrAcrossTwo) {
  ListingValues user;
  user.soil = "         User";
  user.FC = "    0.300";
  user.WP = "    0.100";
  user.OI = "    0.250";
  user.Zr = "    0.50";
  user.TAW = "  100.00";
  // A list-directed read that lacks values goes on to the next line, so both layouts must give
  // identical output.
  for (const std::string first_lines : {"-1 0.25 0.30 0.10\n", "-1\n0.25 0.30 0.10\n"}) {
    auto result = run7(first_lines + "0.5 0.5 0.12\n1\n", quiet_day());
    EXPECT_EQ(result.exit_status, 0);
    // The initial depletion of 25 mm shows at once: theta = (150 - 25) / 500.
    EXPECT_EQ(read("output/run7.met"), record("2024001      0.00      0.00       0.0      200.     "
                                              "  0.0     45.00     0.250     0.000"));
    EXPECT_EQ(read("output/run7.out"),
              listing_first_line("output/run7.out") + listing_inputs(user));
  }
}

// 2.9 selects type 2, loamy sand; rounding would have selected type 3. The surplus values on each
// line are dropped with the rest of that line, so 99, 7 and 5 must not turn up as the next line's
// values. TAW = (0.150 - 0.065) x 1000 x 0.3 m = 25.50 mm.
TEST_F(Parameters, PointedSoilTypeIsTruncatedAndExtraValuesAreIgnored) {
  auto result = run7("2.9 99 99\n0.3 0.5 0.12 7 7\n1 5\n", quiet_day());
  EXPECT_EQ(result.exit_status, 0);
  ListingValues loamy_sand;
  loamy_sand.soil = "LoamySand    ";
  loamy_sand.FC = "    0.150";
  loamy_sand.WP = "    0.065";
  loamy_sand.OI = "    0.150";
  loamy_sand.TAW = "   25.50";
  EXPECT_EQ(read("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(loamy_sand));
}

// Unlike a missing root depth, a missing option does not stop the run. The listing shows option 0,
// yet the weather line is read and recorded with two temperatures, as under option 4.
TEST_F(Parameters, MissingOptionLineRunsAsOptionFour) {
  auto result = run7("4\n0.3 0.5 0.12\n", calm_day_option4);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read("output/run7.met"), record("2024001      0.00      0.00       0.0      200.       "
                                            "0.0     20.00     20.00     0.250     0.000"));
  ListingValues option0;
  option0.iFM = " 0";
  option0.option = "    last 2 columns Tmax,Tmin      ";
  EXPECT_EQ(read("output/run7.out"),
            listing_first_line("output/run7.out") + listing_inputs(option0));
}

TEST_F(Parameters, InvalidSoilTypeStopsWithMessageAndStatusOne) {
  // 10 and -2 lie just outside the accepted range, and 0 lies inside it but names no soil.
  for (const std::string type : {"10", "0", "-2"}) {
    // An earlier run's daily output must survive: the check on the soil type comes before that
    // file is replaced.
    write("output/run7.met", "kept\r\n");
    auto result = run7(type + "\n0.3 0.5 0.12\n1\n", quiet_day());
    EXPECT_EQ(result.exit_status, 1) << type;
    EXPECT_EQ(result.err, "") << type;
    EXPECT_EQ(result.out,
              plain_names_console("run7") + list_line("ERROR: wrong soil type selection (-1,9)"));
    EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
    EXPECT_EQ(read("output/run7.met"), "kept\r\n");
  }
}

TEST_F(Parameters, FileEndingBeforeRootDepthOrContentsStopsWithMessage) {
  // The files end, in turn, before the root depth line, before any user content, after one content
  // of three, and after two values of the second line's three.
  for (const std::string parameters : {"4\n", "-1\n", "-1 0.25\n", "4\n0.3 0.5\n"}) {
    auto result = run7(parameters, quiet_day());
    EXPECT_EQ(result.exit_status, 1) << parameters;
    EXPECT_EQ(result.err, "") << parameters;
    // The program handles this end of file itself: its message goes to the console with status 1,
    // and standard error stays empty.
    EXPECT_EQ(result.out, plain_names_console("run7") +
                              list_line("Error reading input file, please check inputs"));
    EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
  }
}

// Here the run ends with a runtime report on standard error instead of the program's own message.
// That holds for an end of file only when it comes before the soil type; later ones are covered by
// the test above.
TEST_F(Parameters, EmptyFileOrUnreadableValueEndsWithReport) {
  struct Case {
    std::string parameters;
    int report;
    std::string text;
  };
  // Blank lines are skipped in search of a value, so a file of two empty lines ends like an empty
  // one. A word where a real number is due gives 59, while a T for the integer option gives 64.
  const Case cases[] = {
      {"", 24, "end-of-file during read"},
      {"\n\n", 24, "end-of-file during read"},
      {"4\n0.3 abc 0.12\n1\n", 59, "list-directed I/O syntax error"},
      {"4\n0.3 0.5 0.12\nT\n", 64, "input conversion error"},
  };
  for (const auto& c : cases) {
    auto result = run7(c.parameters, quiet_day());
    // The report's number is also the exit status, so one field of the case serves both checks.
    EXPECT_EQ(result.exit_status, c.report) << c.parameters;
    EXPECT_EQ(result.out, plain_names_console("run7"));
    expect_report(result.err, "kalvex: severe (" + std::to_string(c.report) + "): " + c.text +
                                  ", unit 1, file " + absolute("inputs/run7.in") + "\r\n");
  }
}

}  // namespace
}  // namespace e2e
