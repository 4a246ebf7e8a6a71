// topmoist-check on the ordinary mistakes of new users: each one's diagnostic,
// the predicted outcome and the exit status, byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/fields.h"
#include "tests/support/process.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

using testing_support::loam_option1;
using testing_support::quiet_day;

// A diagnostic with the line shown under it and a caret at `column`.
std::string at(const std::string& place, const std::string& message, const std::string& line,
               std::size_t column, const std::string& hint = "") {
  // The line number is fixed at 1, so this helper serves only findings on a file's first line; the
  // cases write out their other lines by hand. `column` counts from 1 in the line as shown, not in
  // the file: with 1 the caret gets no blanks before it, and 0 would wrap around to a huge length.
  std::string text =
      place + ": " + message + "\n 1 | " + line + "\n   | " + std::string(column - 1, ' ') + "^\n";
  // Without a hint nothing is added, not even an empty line. The RHmin case needs this: its first
  // warning stands bare, and the one hint follows the second.
  if (!hint.empty()) text += "  hint: " + hint + "\n";
  return text;
}

// GoogleTest builds a new fixture for each test, so each test starts with its own run directory.
// Inside one test the directory is shared by all its cases: a file that one case leaves behind is
// there for the next, unless it is written again or removed.
class Checker : public testing::Test, protected testing_support::RunDirectory {
 protected:
  // The checker gets the same options() that the tests hand to the run itself, so both programs
  // look at the same files and a prediction can be held against the run.
  ProcessResult check(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TOPMOIST_CHECK_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::run_process(argv, options());
  }
  // Both input files are written afresh before each check, which lets a loop of cases use one
  // directory. They also stay there afterwards, so a test can start the run itself on exactly what
  // was just checked.
  ProcessResult check_r(const std::string& parameters, const std::string& weather) {
    write_inputs("r", parameters, weather);
    return check({"r"});
  }
};

// The whole output is compared, so an extra warning fails a case just as a missing one does. Every
// case uses the same parameters, those of option 1, and so each record should give six values
// after its label: P, ET0, c3, wind, c5 and RHmin.
TEST_F(Checker, EachMistakeOfTheWeatherFileHasItsDiagnostic) {
  struct Case {
    std::string name, weather, out;
    // 1 where there are warnings but the run still finishes, 2 where the run ends with a report.
    int status;
  };
  // Shared by the ISO date and the byte-order mark: both push characters of the label past column
  // 7, one by its length and the other by the three bytes before it.
  const std::string hint_label =
      "the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not fit";
  // Carries its own "  hint: " and line end, unlike the other hints, because it is appended to
  // lines written by hand and does not pass through at().
  const std::string hint_left_out =
      "  hint: give every value of the day as a number; an empty field is no zero\n";
  // Joined to the message itself, ahead of the line end that at() adds, so the diagnostic and its
  // consequence stand on one line.
  const std::string ends_59 =
      "; the run ends here with report 59 on unit 25, the scratch file that stages this record";
  // In the first case "0,12" gives 0 and 12, so the record reads P 0, ET0 0, c3 12, wind 15.2, c5
  // 250 and RHmin 30, and the 55 is left over: six values are found and the run finishes. The ISO
  // date loses "2024-01" to the label, and "-01" becomes P, hence the second warning. With tabs
  // the comma is still column 12 of the file but column 14 of the line shown, since two tabs
  // before it take two characters each. "<U+FEFF>" takes eight characters, which puts the fifth
  // digit of the label at 13.
  const Case cases[] = {
      {"decimal comma", "2024001 0 0,12 15.2 250 30 55\n",
       at("inputs/r.met:1:12", "warning: \"0,12\" is read as two values",
          "2024001 0 0,12 15.2 250 30 55", 12,
          "a comma separates values here; use a point for decimals") +
           "the run will finish: 1 daily record\n",
       1},
      // Tabs show as \t, and the caret stands under the comma all the same.
      {"decimal comma between tabs", "2024001\t0\t0,12\t15.2\t250\t30\t55\n",
       at("inputs/r.met:1:12", "warning: \"0,12\" is read as two values",
          "2024001\\t0\\t0,12\\t15.2\\t250\\t30\\t55", 14,
          "a comma separates values here; use a point for decimals") +
           "the run will finish: 1 daily record\n",
       1},
      {"ISO date", "2024-01-01 0.1 0 200 0 45\n",
       at("inputs/r.met:1:8",
          "warning: the date label runs past column 7: \"-01\" from column 8 on is read as values",
          "2024-01-01 0.1 0 200 0 45", 8, hint_label) +
           at("inputs/r.met:1:8", "warning: P is -1, below 0", "2024-01-01 0.1 0 200 0 45", 8,
              "rain and evapotranspiration cannot be negative") +
           "the run will finish: 1 daily record\n",
       1},
      // The mark is shown by its code point, and the caret under column 8 stands
      // under the "0" of "001", where the run's column 8 is.
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "2024001 0 0.12 15.2 250 30 55\n",
       at("inputs/r.met:1:1",
          "warning: the file begins with a UTF-8 byte-order mark: its three bytes are part of the "
          "first line, as characters",
          "<U+FEFF>2024001 0 0.12 15.2 250 30 55", 1,
          "save the file without a byte-order mark (\"UTF-8\", not \"UTF-8 with BOM\")") +
           at("inputs/r.met:1:8",
              "warning: the date label runs past column 7: \"001\" from column 8 on is read as "
              "values",
              "<U+FEFF>2024001 0 0.12 15.2 250 30 55", 13, hint_label) +
           "the run will finish: 1 daily record\n",
       1},
      {"nan", "2024001 nan 0 0 200 0 45\n" + quiet_day(),
       at("inputs/r.met:1:9", "warning: P is NaN", "2024001 nan 0 0 200 0 45", 9,
          "the run writes theta NaN on this day and every later one, and ETa 0.000 on this day; "
          "on later days ETa is the crop's ETc without water stress, since a NaN depletion never "
          "counts as stress; give the day its measured value") +
           "inputs/r.met:1: warning: theta is NaN from this record on, and so is every later "
           "one\n 1 | 2024001 nan 0 0 200 0 45\n  hint: a value of the day is NaN or infinite\n"
           "the run will finish: 2 daily records\n",
       1},
      {"too few values", "2024001 0 0 0 200\n",
       at("inputs/r.met:1:18",
          "error: the record ends before the 6 values of option 1 (P, ET0, c3, wind, c5, RHmin) "
          "are read; the run ends here with report 24 on unit 25, the scratch file that stages "
          "this record",
          "2024001 0 0 0 200", 18,
          "give every value the option reads, or change iFM in the parameter file") +
           "the run will end with report 24 (end-of-file during read) on unit 25 at weather "
           "record 1, after 0 daily records\n",
       2},
      {"a value left out on the first record", "2024001 0,,0 200 0 45\n",
       "inputs/r.met:1: warning: ET0 is left out (a null value or a slash): there is no record "
       "before it, so the run uses 0\n 1 | 2024001 0,,0 200 0 45\n" +
           hint_left_out + "the run will finish: 1 daily record\n",
       1},
      // Where a null value comes first, the values' columns are not known.
      {"a null value first", "2024001 ,0 0 -5 0 45\n",
       "inputs/r.met:1: warning: P is left out (a null value or a slash): there is no record "
       "before it, so the run uses 0\n 1 | 2024001 ,0 0 -5 0 45\n" +
           hint_left_out +
           "inputs/r.met:1: warning: wind is -5, below 0\n 1 | 2024001 ,0 0 -5 0 45\n"
           "  hint: a negative wind is taken as calm\nthe run will finish: 1 daily record\n",
       1},
      {"RHmin out of range, all but one value left out",
       "2024001 0 0 0 200 0 -5\n2024002 0 0 0 200 0 120\n2024003 0.5 /\n",
       at("inputs/r.met:1:21", "warning: RHmin -5 lies outside 0 to 100 %",
          "2024001 0 0 0 200 0 -5", 21) +
           "inputs/r.met:2:21: warning: RHmin 120 lies outside 0 to 100 %\n"
           " 2 | 2024002 0 0 0 200 0 120\n   |                     ^\n"
           "  hint: a relative humidity is a percentage from 0 to 100\n"
           "inputs/r.met:3: warning: ET0, c3, wind, c5 and RHmin are left out (a null value or a "
           "slash): the previous record's values are used again\n 3 | 2024003 0.5 /\n" +
           hint_left_out + "the run will finish: 3 daily records\n",
       1},
      {"letter in a number", "2024001 0 0.1x 0 200 0 45\n",
       at("inputs/r.met:1:14", "error: \"0.1x\" is not a number" + ends_59,
          "2024001 0 0.1x 0 200 0 45", 14,
          "a letter cannot stand in a number: write digits with at most one point and an "
          "optional exponent (2.5, 1E-3), and put a blank before any remark") +
           "the run will end with report 59 (list-directed I/O syntax error) on unit 25 at "
           "weather record 1, after 0 daily records\n",
       2},
  };
  // The checks in this loop are EXPECT, not ASSERT, so one wrong case does not hide the results of
  // those after it; the case name tells them apart.
  for (const auto& c : cases) {
    ProcessResult result = check_r(loam_option1, c.weather);
    EXPECT_EQ(result.out, c.out) << c.name;
    // Findings about the inputs belong to standard output. Standard error must stay empty even
    // when the run is predicted to fail.
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.exit_status, c.status) << c.name;
  }
}

// The diagnostics of mistakes that need more than one line, by their first
// line, hint and the outcome.
TEST_F(Checker, MistakesOverSeveralLinesAndInTheParameterFile) {
  // One record more than the 10000 the run reads, so that exactly one line, the last, is left
  // unread.
  std::string ten_thousand_and_one;
  for (int i = 0; i < 10001; ++i) ten_thousand_and_one += quiet_day();
  struct Case {
    std::string name, parameters, weather;
    // Only the lines that matter to the case are listed. Other diagnostics may appear between
    // them, and their order is not checked.
    std::vector<std::string> lines;  // each must stand in the output as a whole line
    std::string outcome;
    int status;
  };
  // The decimal commas turn "0,3 0,5 0,12" into 0, 3, 0, 5, 0, 12, of which the read takes three:
  // Zr 0, pfrac 3 and H 0. H 0 is within its range, so only the first two are warned about. In
  // "0.3 / 0.12" the slash ends the read after Zr, and the 0.12 never reaches H. 12345678.9 is
  // itself ten characters long; it is the further decimals of the output field that make it too
  // wide. Options 5 and 0 both act as option 4 and so need seven values; the note alone leaves the
  // status at 0.
  const Case cases[] = {
      {"blank line at the end",
       loam_option1,
       quiet_day() + "\n",
       {"inputs/r.met:2:1: error: the record ends before the 6 values of option 1 (P, ET0, c3, "
        "wind, c5, RHmin) are read; the run ends here with report 24 on unit 25, the scratch "
        "file that stages this record",
        "  hint: a blank line is read as a weather record (one at the end of the file too); "
        "remove it"},
       "the run will end with report 24 (end-of-file during read) on unit 25 at weather record 2, "
       "after 1 daily record",
       2},
      {"slash and null values only",
       loam_option1,
       quiet_day() + "2024002 /\n2024003 ,,,,,,\n",
       {"inputs/r.met:2: warning: the record gives no value (only null values or a slash): the "
        "previous record's values are used again",
        "inputs/r.met:3: warning: the record gives no value (only null values or a slash): the "
        "previous record's values are used again"},
       "the run will finish: 3 daily records",
       1},
      {"decimal commas in the parameters",
       "4\n0,3 0,5 0,12\n1\n",
       quiet_day(),
       {"inputs/r.in:2:2: warning: \"0,3\" is read as two values",
        "inputs/r.in:2:1: warning: Zr is 0: a root depth must be above 0",
        "  hint: with Zr 0 the total available water is 0 and every theta is NaN",
        "inputs/r.in:2:3: warning: pfrac 3 lies outside 0 to 1",
        "inputs/r.met:1: warning: theta is NaN from this record on, and so is every later one"},
       "the run will finish: 1 daily record",
       1},
      {"slash for the whole second line",
       "4\n/\n1\n",
       quiet_day(),
       {"inputs/r.in: warning: Zr, pfrac and H are not given (a null value or a slash ends the "
        "read early): the run uses 0",
        "inputs/r.in: warning: Zr is 0: a root depth must be above 0"},
       "the run will finish: 1 daily record",
       1},
      {"slash in the parameters",
       "4\n0.3 / 0.12\n1\n",
       quiet_day(),
       {"inputs/r.in: warning: pfrac and H are not given (a null value or a slash ends the read "
        "early): the run uses 0"},
       "the run will finish: 1 daily record",
       1},
      {"10001 lines",
       loam_option1,
       ten_thousand_and_one,
       {"inputs/r.met:10001: warning: the run reads at most 10000 weather records: this line is "
        "never read"},
       "the run will finish: 10000 daily records",
       1},
      {"byte 26",
       loam_option1,
       quiet_day() + "\x1a\n" + quiet_day(),
       {"inputs/r.met:2:1: warning: a line holding only byte 26 ends the file for the run: the "
        "line after it is never read"},
       "the run will finish: 1 daily record",
       1},
      {"values too wide and out of range",
       "4\n0.3 0.5 0.12\n2\n",
       "2024001 12345678.9 -0.1 0 -5 0 20 30 2.5\n",
       {"inputs/r.met:1:9: warning: P 12345678.9 is too wide for its field: the daily output "
        "shows **********",
        "  hint: the field holds 10 characters with its decimals",
        "inputs/r.met:1:20: warning: ET0 is -0.1, below 0",
        "inputs/r.met:1:27: warning: wind is -5, below 0",
        "  hint: a negative wind is taken as calm",
        "inputs/r.met:1:35: warning: Tmin 30 is above Tmax 20",
        "inputs/r.met:1:38: warning: Kcmid 2.5 lies outside 0 to 2",
        "  hint: a crop coefficient lies between 0 and about 1.3"},
       "the run will finish: 1 daily record",
       1},
      {"impossible soil",
       "-1 0.5 0.1 0.3\n0 1.5 -1\n1\n",
       quiet_day(),
       {"inputs/r.in:2:1: warning: Zr is 0: a root depth must be above 0",
        "inputs/r.in:1:8: warning: FC 0.1 is not above WP 0.3",
        "inputs/r.in:1:4: warning: OI 0.5 lies outside WP 0.3 to FC 0.1",
        "inputs/r.in:2:3: warning: pfrac 1.5 lies outside 0 to 1",
        "inputs/r.in:2:7: warning: H -1 lies outside 0 to 2 m"},
       "the run will finish: 1 daily record",
       1},
      {"an option beyond 4",
       "4\n0.3 0.5 0.12\n5\n",
       "2024001 0 0 0 200 0 25 12\n",
       {"inputs/r.in:3: note: iFM 5 acts as option 4 (P, ET0, c3, wind, c5, Tmax, Tmin)"},
       "the run will finish: 1 daily record",
       0},
      {"an option of 0, short of option 4's values",
       "4\n0.3 0.5 0.12\n0\n",
       "2024001 0 0 0 200 0\n",
       {"inputs/r.in:3: note: iFM 0 acts as option 4 (P, ET0, c3, wind, c5, Tmax, Tmin)",
        "inputs/r.met:1:20: error: the record ends before the 7 values of option 4 (P, ET0, c3, "
        "wind, c5, Tmax, Tmin) are read; the run ends here with report 24 on unit 25, the "
        "scratch file that stages this record"},
       "the run will end with report 24 (end-of-file during read) on unit 25 at weather record "
       "1, after 0 daily records",
       2},
      {"field capacity at the wilting point",
       "-1 0.2 0.2 0.2\n0.3 0.5 0.12\n1\n",
       quiet_day(),
       {"inputs/r.in:1:8: warning: FC 0.2 is not above WP 0.2"},
       "the run will finish: 1 daily record",
       1},
      {"listing field too narrow",
       "-1 0.9 1.0 0.0\n100 0.5 0\n1\n",
       quiet_day(),
       {"inputs/r.in: warning: the listing line \"Total available water, TAW(mm)\" cannot show its "
        "value in its field: it will be written as asterisks"},
       "the run will finish: 1 daily record",
       1},
  };
  for (const auto& c : cases) {
    ProcessResult result = check_r(c.parameters, c.weather);
    // The newline put before the output lets its first line match too. With one on both sides, the
    // text has to be a whole line and cannot be a part of a longer one.
    for (const auto& line : c.lines)
      EXPECT_NE(("\n" + result.out).find("\n" + line + "\n"), std::string::npos)
          << c.name << ": " << line << "\n"
          << result.out;
    // The outcome must be the last line and must follow at least one other, which holds because
    // each case here expects some diagnostic.
    EXPECT_TRUE(result.out.ends_with("\n" + c.outcome + "\n")) << c.name << "\n" << result.out;
    EXPECT_EQ(result.exit_status, c.status) << c.name;
  }
}

// The hints for a value the balance cannot use say what the run then does:
// each is held against the daily output of the run itself, and the fix the
// hint ends with, applied, gives a clean check and a run without NaN.
TEST_F(Checker, HintsForUnusableValuesSayWhatTheRunDoes) {
  // A dry soil (OI 0.15 between WP 0.1 and FC 0.3) that stresses the crop on
  // every day, so that an ETa without stress stands out: on calm days (wind
  // 2 m/s, RHmin 45 %) Kc is 1 and the unstressed ETa is ET0.
  const std::string dry_soil = "-1 0.15 0.3 0.1\n0.3 0.5 0.12\n1\n";
  // Five days, of which only the second changes from case to case. It is passed without its line
  // end, so the same text can be reused for the line the checker shows under its warning.
  const auto weather = [](const std::string& day_2) {
    return "2024001 0 0.3 0 200 0 45\n" + day_2 + "\n2024003 0 0.3 0 200 0 45\n" +
           "2024004 0.2 0.3 0 200 0 45\n2024005 0 0.3 0 200 0 45\n";
  };
  // The daily output's theta and ETa, day by day, as the run writes them.
  const auto run = [this] {
    // EXPECT is needed here: ASSERT returns without a value, and this lambda returns the days.
    EXPECT_EQ(testing_support::run_process({TOPMOIST_BINARY, "r"}, options()).exit_status, 0);
    std::vector<std::pair<std::string, std::string>> days;
    const std::string daily = read("output/r.met");
    // `at` is the offset where a line starts and hides the function of that name. Each step goes
    // to the character after the next newline, so the last line must end in one too: without it
    // find gives npos, and npos + 1 is 0, the first line again.
    for (std::size_t at = 0; at < daily.size(); at = daily.find('\n', at) + 1) {
      // The fields are ten characters wide and padded on the left, so "     0.100" becomes
      // "0.100". A field must hold something other than blanks, since substr throws when there is
      // no such character.
      const auto field = [&](std::size_t column) {
        std::string text = daily.substr(at + column, 10);
        return text.substr(text.find_first_not_of(' '));
      };
      // Offsets from 0 within the line: theta takes 67 to 76 and ETa the ten characters right
      // after it. They are kept as text, so NaN and -Infinity are compared as the run spells them.
      days.emplace_back(field(67), field(77));
    }
    // So that the next check has no daily output to note.
    fs::remove(dir() / "output/r.met");
    return days;
  };
  // Ends the hint of each case whose theta stays NaN. The case with ET0 infinite goes without it,
  // since there the balance recovers to a finite theta.
  const std::string later_days =
      "; on later days ETa is the crop's ETc without water stress, since a NaN depletion never "
      "counts as stress; give the day its measured value";
  struct Case {
    std::string name, day_2, warning, hint;
    // As printed, with three decimals. Day 1 is left out because it comes before the bad value.
    std::vector<std::pair<std::string, std::string>> theta_and_ETa;  // days 2 to 5
  };
  // A NaN in P spoils only the depletion, so that day's ETa is still ET0 times a Kc of 1, which is
  // 0.300. A NaN in ET0 or wind enters ETc itself, and ETa is NaN on that day; from day 3 on the
  // depletion is still NaN, counts as no stress, and ETa is 0.300 again. With ET0 infinite, theta
  // stops at the wilting point, 0.100, and the later days have no water to give: ETa 0.000.
  const Case cases[] = {
      {"ET0 NaN",
       "2024002 0 nan 0 200 0 45",
       "inputs/r.met:2:11: warning: ET0 is NaN",
       "the run writes theta NaN on this day and every later one, and ETa NaN on this day" +
           later_days,
       {{"NaN", "NaN"}, {"NaN", "0.300"}, {"NaN", "0.300"}, {"NaN", "0.300"}}},
      {"P NaN",
       "2024002 nan 0.3 0 200 0 45",
       "inputs/r.met:2:9: warning: P is NaN",
       "the run writes theta NaN on this day and every later one, and ETa 0.300 on this day" +
           later_days,
       {{"NaN", "0.300"}, {"NaN", "0.300"}, {"NaN", "0.300"}, {"NaN", "0.300"}}},
      {"wind NaN",
       "2024002 0 0.3 0 nan 0 45",
       "inputs/r.met:2:17: warning: wind is NaN",
       "the run writes theta NaN on this day and every later one, and ETa NaN on this day" +
           later_days,
       {{"NaN", "NaN"}, {"NaN", "0.300"}, {"NaN", "0.300"}, {"NaN", "0.300"}}},
      // The day's ETc is infinite: the soil is emptied to the wilting point.
      {"ET0 infinite",
       "2024002 0 inf 0 200 0 45",
       "inputs/r.met:2:11: warning: ET0 is Infinity",
       "the run writes theta 0.100 and ETa NaN on this day: the day's depletion is cut to the "
       "soil's limits, and later days go on from there; give the day its measured value",
       {{"0.100", "NaN"}, {"0.100", "0.000"}, {"0.100", "0.000"}, {"0.100", "0.000"}}},
      // The day's ETc is minus infinity, and so is its ETa.
      {"ET0 minus infinity",
       "2024002 0 -inf 0 200 0 45",
       "inputs/r.met:2:11: warning: ET0 is -Infinity",
       "the run writes theta NaN on this day and every later one, and ETa -Infinity on this day" +
           later_days,
       {{"NaN", "-Infinity"}, {"NaN", "0.300"}, {"NaN", "0.300"}, {"NaN", "0.300"}}},
  };
  for (const Case& c : cases) {
    // The trace also names the case when the check inside run() fails, which has no message of its
    // own.
    SCOPED_TRACE(c.name);
    const ProcessResult result = check_r(dry_soil, weather(c.day_2));
    // The newline after the text makes sure that the message ends there, with nothing added to it.
    EXPECT_NE(result.out.find(c.warning + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n  hint: " + c.hint + "\n"), std::string::npos) << result.out;
    // Must come after check_r, which wrote the input files the run now reads. run() then removes
    // the daily output, so the next case starts without one.
    const auto days = run();
    // Has to stop the test when it fails: with no days at all, begin() + 1 below would point past
    // the end.
    ASSERT_EQ(days.size(), 5u);
    // The parentheses make a vector from the two iterators, that is, a copy of days 2 to 5; braces
    // would make a vector holding the iterators themselves.
    EXPECT_EQ(std::vector(days.begin() + 1, days.end()), c.theta_and_ETa);
    // The warning about the daily records names the cause alike.
    if (c.theta_and_ETa.front().first == "NaN") {
      // Expected only where theta turns NaN. It is a second warning on the same line of the
      // weather file, besides the one about the value, and it shows that line again.
      EXPECT_NE(result.out.find("inputs/r.met:2: warning: theta is NaN from this record on, and "
                                "so is every later one\n 2 | " +
                                c.day_2 + "\n  hint: a value of the day is NaN or infinite\n"),
                std::string::npos)
          << result.out;
    }
  }
  // A parameter that is NaN makes every theta NaN from the first day on.
  EXPECT_NE(check_r("-1 0.15 nan 0.1\n0.3 0.5 0.12\n1\n", weather("2024002 0 0.3 0 200 0 45"))
                .out.find("\n  hint: a value of the parameter file is NaN or infinite\n"),
            std::string::npos);
  // Runs on the files of the check just above, with FC NaN. Here the first day counts, because the
  // bad value is in the soil and not in a day's record.
  EXPECT_EQ(run().front().first, "NaN");
  // Past the record the run ends at, the rules of the balance stand for the
  // records it did not write; the cases above show them to be the run's.
  const ProcessResult past_the_end =
      check_r(dry_soil,
              "2024001 0 0.3x 0 200 0 45\n2024002 0 nan 0 200 0 45\n"
              "2024003 nan 0.3 0 200 0 45\n2024004 0 inf 0 200 0 45\n");
  // The "0.3x" of record 1 ends the run there, so records 2 to 4 have no daily output that a hint
  // could quote. Their hints, in this order, are for ET0 NaN, P NaN and ET0 infinite, and they
  // give the rule without figures for theta or ETa.
  for (const std::string hint :
       {"theta is NaN from this day on and ETa NaN on this day; on later days ETa is the crop's "
        "ETc without water stress, since a NaN depletion never counts as stress; give the day its "
        "measured value",
        "theta is NaN from this day on, while ETa is the crop's ETc without water stress on this "
        "day and every later one, since a NaN depletion never counts as stress; give the day its "
        "measured value",
        "an infinite value makes the day's depletion NaN or cuts it to the soil's limits; give the "
        "day its measured value"})
    EXPECT_NE(past_the_end.out.find("\n  hint: " + hint + "\n"), std::string::npos)
        << hint << "\n"
        << past_the_end.out;

  // Without the NaN the same days are stressed: ETa 0.300 above is no stress.
  ASSERT_EQ(check_r(dry_soil, weather("2024002 0 0.3 0 200 0 45")).out,
            "the run will finish: 5 daily records\n");
  // These are the days of the clean check just above. An ETa printed as 0.300 on any of them would
  // make the 0.300 in the table useless as a sign of missing stress.
  for (const auto& [theta, ETa] : run()) {
    EXPECT_NE(theta, "NaN");
    EXPECT_LT(std::stod(ETa), 0.3) << "the fixture's soil does not stress the crop";
  }

  // A negative Zr: theta is WP (0.100) on every day, the rain day too, and
  // ETa is the same whatever water the soil starts with.
  ProcessResult negative =
      check_r("-1 0.15 0.3 0.1\n-0.3 0.5 0.12\n1\n", weather("2024002 2.0 0.3 0 200 0 45"));
  EXPECT_NE(negative.out.find("inputs/r.in:2:1: warning: Zr is -0.3: a root depth must be above "
                              "0\n 2 | -0.3 0.5 0.12\n   | ^\n  hint: with a negative Zr the "
                              "total available water is negative too: theta is WP on every day "
                              "whatever the rain, and ETa no longer depends on the soil's water\n"),
            std::string::npos)
      << negative.out;
  // Kept for the comparison below, since the next run replaces these days with its own.
  const auto at_negative_Zr = run();
  // 0.100 is the WP of 0.1 as the run prints it; day 2 has rain of 2.0 and must show the same.
  for (const auto& day : at_negative_Zr) EXPECT_EQ(day.first, "0.100");
  // Called only for the files it writes: OI goes from 0.15 to 0.29 and nothing else changes, so a
  // difference in the daily output could come only from the water at the start.
  check_r("-1 0.29 0.3 0.1\n-0.3 0.5 0.12\n1\n", weather("2024002 2.0 0.3 0 200 0 45"));
  // Compares theta and ETa of all the days at once, which is what the hint claims about both.
  EXPECT_EQ(run(), at_negative_Zr);
  // The fix the message gives: a root depth above 0.
  EXPECT_EQ(
      check_r("-1 0.15 0.3 0.1\n0.3 0.5 0.12\n1\n", weather("2024002 2.0 0.3 0 200 0 45")).out,
      "the run will finish: 5 daily records\n");
}

// Mistakes that end the run before its first weather record: the whole
// output, since the error must say which read or name the run stops at.
TEST_F(Checker, MistakesThatEndTheRunBeforeTheWeatherFile) {
  // The end of a diagnostic, with its line end. The case's hint, if it has one, starts the next
  // line.
  const std::string message_ends =
      "; the run stops with the message \"Error reading input file, please check inputs\" "
      "(status 1)\n";
  // The last line of the output in the same cases. It repeats the message because a user may read
  // only the outcome.
  const std::string message_outcome =
      "the run will end with the message \"Error reading input file, please check inputs\" "
      "(status 1)\n";
  // The whole output from the error on, shared by the two cases with 50 letters. The run looks for
  // a blank within 50 characters, so 49 is the longest name that leaves room for one.
  const std::string no_base_name =
      "topmoist-check: error: the argument has no blank in its first 50 characters: the run finds "
      "no base name in it\n  hint: a base name has at most 49 characters\n"
      "the run will end with its usage text (status 2)\n";
  struct Case {
    // An empty `project` means that no project file is written. `argument` is what the checker is
    // given: a base name, a project file or a name the run refuses.
    std::string name, parameters, project, argument, out;
  };
  // The place where the parameters run out decides how the run ends: a missing soil type gives
  // report 24, while a missing second read stops with the program's own message. "in=" lacks the
  // blank of the key "in ", so the default name inputs/dummy.in stays and is not found. The last
  // case is cut to 50 letters before anything else, so its ".txt" is gone and the complaint is
  // about the blank, not about the point.
  const Case cases[] = {
      {"soil -1 without its water contents", "-1\n", "", "r",
       "inputs/r.in:2: error: the file ends before the water contents OI, FC and WP after the "
       "soil type -1" +
           message_ends + "  hint: write -1 and then OI, FC and WP (m3/m3)\n" + message_outcome},
      {"soil -1 with its contents, nothing after", "-1 0.1 0.3 0.1\n", "", "r",
       "inputs/r.in:2: error: the file ends before Zr, pfrac and H are read" + message_ends +
           "  hint: the second read takes Zr (m), pfrac and H (m)\n" + message_outcome},
      {"a blank line where the soil type should be", "\n", "", "r",
       "inputs/r.in:1: error: the parameter file holds no soil type; the run ends here with "
       "report 24 on unit 1\nthe run will end with report 24 (end-of-file during read) on unit 1 "
       "at line 1 of inputs/r.in\n"},
      {"a semicolon after the soil type", "4;\n0.3 0.5 0.12\n1\n", "", "r",
       "inputs/r.in:1:2: error: \"4;\" is not a number; the run ends here with report 59 on unit "
       "1\n 1 | 4;\n   |  ^\n  hint: a semicolon does not separate values; use blanks or "
       "commas\nthe run will end with report 59 (list-directed I/O syntax error) on unit 1 at "
       "line 1 of inputs/r.in\n"},
      {"project key without its blank", loam_option1,
       "in= inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n", "r.prj",
       "r.prj:1:3: warning: this line names no file: none of the keys \"in \", \"met\" and "
       "\"out\" stands before its \"=\"\n 1 | in= inputs/r.in\n   |   ^\n  hint: the parameter "
       "file's key is \"in\" followed by a blank: \"in = p.in\"\n"
       "inputs/dummy.in: error: the parameter file does not exist; the run ends here with report "
       "29 on unit 1\n  hint: the project file names no parameter file; it keeps its default "
       "name\nthe run will end with report 29 (file not found) on unit 1 when it opens "
       "inputs/dummy.in\n"},
      {"a name with a point but no project extension", loam_option1, "", "x.txt",
       "topmoist-check: error: \"x.txt\" holds a \".\" but neither \".prj\" nor \".lis\": the "
       "run refuses it as a project file name\n  hint: give a base name without \".\" (the run "
       "then reads inputs/BASE.in and inputs/BASE.met) or a project file whose name holds "
       "\".prj\" or \".lis\"\nthe run will end with its usage text (status 2)\n"},
      {"50 characters", loam_option1, "", std::string(50, 'a'), no_base_name},
      {"a point after the 50 characters the run takes", loam_option1, "",
       std::string(50, 'a') + ".txt",
       "topmoist-check: note: the run takes only the first 50 characters of its argument\n" +
           no_base_name},
  };
  for (const auto& c : cases) {
    write_inputs("r", c.parameters, quiet_day());
    // The project file stays in the directory for the later cases, which does no harm because none
    // of them names it.
    if (!c.project.empty()) write("r.prj", c.project);
    ProcessResult result = check({c.argument});
    EXPECT_EQ(result.out, c.out) << c.name;
    // Each of these mistakes ends the run early, so the status is the same throughout and needs no
    // place in the table.
    EXPECT_EQ(result.exit_status, 2) << c.name;
  }
}

TEST_F(Checker, MissingOutputDirectoryIsNamedWithTheRunsReport) {
  fs::remove(dir() / "output");
  ProcessResult result = check_r(loam_option1, quiet_day());
  EXPECT_EQ(result.out,
            "output/r.out: error: the directory \"output\" does not exist; the run ends here with "
            "report 29 on unit 3\n"
            "  hint: create it: the run never creates a directory\n"
            "the run will end with report 29 (file not found) on unit 3 when it opens "
            "output/r.out\n");
  EXPECT_EQ(result.exit_status, 2);
  // The checker must not create the directory either; if it did, its own prediction would no
  // longer hold.
  EXPECT_FALSE(fs::exists(dir() / "output"));
}

// Each value at the edge of what its field may hold is clean: a warning here
// would teach users to ignore the checker.
TEST_F(Checker, ValuesAtTheEdgesOfTheirRangesAreClean) {
  struct Case {
    std::string name, parameters, weather;
  };
  // A limit belongs to its range: the checks must compare so that equal values pass, as with OI
  // 0.1 at WP 0.1, pfrac 0 and 1, or Tmax and Tmin both 20. In the last case the tab is the
  // seventh character of the label, so the first value starts in column 8 as it should, and option
  // 4 written as 4 gives no note, unlike 0 or 5.
  const Case cases[] = {
      {"OI at WP, pfrac 1, H 0; RHmin 0 and 100, Kcmid 0.1 and 2, no wind, no rain",
       "-1 0.1 0.3 0.1\n0.3 1 0\n3\n", "2024001 0 0 0 0 0 0 0.1\n2024002 0 0 0 200 0 100 2\n"},
      {"OI at FC, pfrac 0; Tmin equal to Tmax", "-1 0.3 0.3 0.1\n0.3 0 0.12\n2\n",
       "2024001 0 0 0 200 0 20 20 1\n"},
      {"option 4 given; a tab closing the label", "4\n0.3 0.5 0.12\n4\n",
       "202401\t0 0 0 200 0 25 12\n"},
  };
  for (const auto& c : cases) {
    ProcessResult result = check_r(c.parameters, c.weather);
    // The outcome has to be the very first line, which proves that no warning or note came before
    // it.
    EXPECT_TRUE(result.out.starts_with("the run will finish: ")) << c.name << "\n" << result.out;
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

// Not "create it": an inputs/ made empty holds no files for the run.
TEST_F(Checker, MissingInputsDirectoryIsNamed) {
  // Works only while inputs/ is empty, which is why check() is called directly: check_r would
  // first try to write files into it.
  fs::remove(dir() / "inputs");
  ProcessResult result = check({"r"});
  // The full path is built from dir() because each test has its own directory. It tells users
  // which place was searched when they started from the wrong one.
  EXPECT_EQ(result.out,
            "inputs/r.in: error: the directory \"inputs\" does not exist; the run ends here with "
            "report 29 on unit 1\n"
            "  hint: the run looks for it as " +
                (dir() / "inputs").string() +
                ": run from the directory that holds inputs/ with the files, or give the base "
                "name of files that are there\n"
                "the run will end with report 29 (file not found) on unit 1 when it opens "
                "inputs/r.in\n");
  EXPECT_EQ(result.exit_status, 2);
}

// A project file can name the weather file so that the daily output, named
// after the listing, is the same file: the run may then not write it.
TEST_F(Checker, DailyOutputThatIsTheWeatherFileIsNoted) {
  // The three names are chosen to collide: the listing output/w.out gives the daily output the
  // name output/w.met, which the project file also gives as the weather file.
  write("inputs/r.in", loam_option1);
  write("output/w.met", quiet_day());
  write("w.prj", "in = inputs/r.in\nmet = output/w.met\nout = output/w.out\n");
  ProcessResult result = check({"w.prj"});
  // The note names the cause and the error its effect. The file is already open as unit 2 when
  // unit 4 should write to it, so the run fails at the first daily record and not when it opens
  // the file.
  EXPECT_EQ(result.out,
            "output/w.met: note: the daily output file is the weather file\n"
            "output/w.met: error: this file is also unit 2's, which keeps it from being written: "
            "the run cannot write daily record 1; the run ends here with report 47 on unit 4\n"
            "the run will end with report 47 (write to READONLY file) on unit 4 at weather record "
            "1, after 0 daily records\n");
  EXPECT_EQ(result.exit_status, 2);
  // The weather file is still whole, and the listing was not made: the checker predicts the clash
  // without trying it.
  EXPECT_EQ(read("output/w.met"), quiet_day());
  EXPECT_FALSE(fs::exists(dir() / "output/w.out"));
}

// A user checks before every run, so a full weather file must take little
// time beside the run itself: at most a fifth of it. What is compared is the
// processor time each process took (user and system, the run's many system
// calls included), the best of a few of each: other work on the machine
// stretches the elapsed time of either by any amount, but hardly the time
// each spends computing. Sanitized and unoptimised builds are far slower by
// design.
TEST_F(Checker, TenThousandWeatherLinesAreCheckedInAFifthOfTheRunsTime) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Returns from the test at once. The rest is still compiled in such builds, so it cannot fall
  // out of step with the helpers it uses.
  GTEST_SKIP() << "timed only in an optimised build without sanitizers";
#endif
  std::string weather;
  // Every line must be clean and complete, so that the run reads all 10000. The first is "2024001
  // 0.3 0.41 15.2 150 30 25.5 12.25", the seven values of option 4. The label stays at seven
  // digits, 2024001 to 2024365, and Tmax, 25.5 to 29.5, stays above Tmin.
  for (int i = 0; i < 10000; ++i)
    weather += std::to_string(2024001 + i % 365) + " 0.3 0.41 15.2 " +
               std::to_string(150 + i % 90) + " 30 " + std::to_string(25 + i % 5) + ".5 12.25\n";
  write_inputs("r", "4\n0.3 0.5 0.12\n4\n", weather);
  // The processor time of this process's children that have ended so far.
  auto children_seconds = [] {
    rusage usage{};
    // The system counts a child here only once it has ended and been waited for, so run_process
    // must have done that before the second reading. The figure is a running total, of use only as
    // a difference.
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  };
  // Takes the least time of the attempts, as other work can only add to it. Each figure is the
  // total after the task less the total before, so children of earlier attempts cancel out.
  auto best = [&](auto&& task, int attempts) {
    // Any real measurement is below this, so the first attempt always replaces it.
    double shortest = std::numeric_limits<double>::max();
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const double before = children_seconds();
      task();
      shortest = std::min(shortest, children_seconds() - before);
    }
    return shortest;
  };
  const double checking = best(
      [this] {
        // A failed ASSERT leaves only this lambda, not the test, so the remaining attempts still
        // go on. The output is compared to make sure that all 10000 records were checked and the
        // time is not that of an early exit.
        ASSERT_EQ(check({"--quiet", "r"}).out, "the run will finish: 10000 daily records\n");
      },
      5);
  const double running = best(
      [this] {
        // The status must be 0 for the same reason: a run that broke off early would be quick and
        // make the limit too strict.
        ASSERT_EQ(testing_support::run_process({TOPMOIST_BINARY, "r"}, options()).exit_status, 0);
      },
      3);
  // For a run that takes 1 s of processor time, the check must stay under 0.2 s.
  EXPECT_LT(checking, 0.2 * running)
      << "checked in " << checking << " s, run in " << running << " s of processor time";
}

// A pipe gives its content once, to whoever reads it first, and opening one
// can wait for a writer: the checker leaves it to the run and says it cannot
// tell how the run ends.
TEST_F(Checker, PipeAsInputIsLeftToTheRun) {
  write("inputs/r.in", loam_option1);
  // The pipe must really exist, or the checker would report a missing file instead. Nothing ever
  // writes to it, so a checker that opened it for reading in the ordinary way would wait for ever
  // and the test would hang.
  ASSERT_EQ(mkfifo((dir() / "inputs/w.met").c_str(), 0600), 0);
  write("w.prj", "in = inputs/r.in\nmet = inputs/w.met\nout = output/w.out\n");
  ProcessResult result = check({"w.prj"});
  EXPECT_EQ(result.out,
            "inputs/w.met: warning: not a regular file (a pipe or a device): neither its content "
            "nor the run's end can be checked\n"
            "  hint: check a copy of what it gives, saved as a file\n"
            "the run's end cannot be foreseen: inputs/w.met is not a regular file, and only the "
            "run reads it\n");
  // Status 1, not 2: an outcome that cannot be foreseen counts as a warning, not as a run known to
  // fail.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(fs::exists(dir() / "output/w.out"));
}

// The two checks differ only in the old daily output, so the note in the second can come from
// nothing else. A note does not raise the status above 0.
TEST_F(Checker, CleanRunIsStatusZeroAndNotesAnOutputItWillReplace) {
  ProcessResult result = check_r(loam_option1, quiet_day() + quiet_day());
  EXPECT_EQ(result.out, "the run will finish: 2 daily records\n");
  EXPECT_EQ(result.exit_status, 0);

  // The old content is unlike anything the run writes, so the comparison at the end would show if
  // the checker had replaced or changed it.
  write("output/r.met", "old\r\n");
  result = check({"r"});
  EXPECT_EQ(result.out,
            "output/r.met: note: the daily output file exists; the run will replace it\n"
            "the run will finish: 2 daily records\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read("output/r.met"), "old\r\n");
  // The listing does not appear either: a check leaves no output files behind, even when the run
  // would finish.
  EXPECT_FALSE(fs::exists(dir() / "output/r.out"));
}

// --quiet hides the diagnostics but not their effect on the status, so a script can still tell a
// clean input from one with warnings.
TEST_F(Checker, QuietGivesTheOutcomeLineOnly) {
  // Record 1 has a decimal comma but still yields six values, and record 2 is clean. The "x" of
  // record 3 falls in the label's columns, so it is no bad number: the record simply has no
  // values, which is report 24 and not 59.
  write_inputs("r", loam_option1, "2024001 0 0,12 0 200 0 45\n" + quiet_day() + "x\n");
  ProcessResult result = check({"--quiet", "r"});
  EXPECT_EQ(result.out,
            "the run will end with report 24 (end-of-file during read) on unit 25 at weather "
            "record 3, after 2 daily records\n");
  EXPECT_EQ(result.exit_status, 2);
  write("inputs/r.met", "2024001 0 0,12 0 200 0 45\n");
  // The option is accepted after the base name as well as before it.
  result = check({"r", "--quiet"});
  EXPECT_EQ(result.out, "the run will finish: 1 daily record\n");
  // The warning about the comma is not shown, yet the status is 1.
  EXPECT_EQ(result.exit_status, 1);
}

TEST_F(Checker, OnlyTheFirstTenOfOneKindAreShown) {
  std::string weather;
  for (int i = 0; i < 12; ++i) weather += "2024001 0 0,12 0 200 0 45\n";
  ProcessResult result = check_r(loam_option1, weather);
  EXPECT_NE(result.out.find("inputs/r.met:10:12: warning"), std::string::npos);
  // Looks for the place of the 11th warning, which must be absent, while the 10th above must be
  // there: together they fix the limit at exactly ten.
  EXPECT_EQ(result.out.find("inputs/r.met:11:12: warning"), std::string::npos);
  EXPECT_NE(result.out.find("topmoist-check: note: 2 more warnings of the kind \"decimal comma\" "
                            "not shown\n"),
            std::string::npos)
      << result.out;
}

// Help that was asked for goes to standard output with status 0; a wrong command line gives the
// usage on standard error with status 2 and leaves standard output empty. That keeps it apart from
// a predicted failure, which also has status 2 but prints an outcome line.
TEST_F(Checker, CommandLine) {
  ProcessResult help = check({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: topmoist-check [--quiet] BASE\n")) << help.out;
  ProcessResult version = check({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out,
            "topmoist-check 0.7 (checks the inputs of TOPMOIST v0.7, 11/2022)\n"
            "topmoist developers (open-source soil water tools), topmoist@example.org\n");
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {"a", "b"}, {"--loud", "r"}}) {
    ProcessResult result = check(arguments);
    EXPECT_EQ(result.exit_status, 2);
    // A caller that reads the outcome from standard output must not find usage text there.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: topmoist-check"), std::string::npos);
  }
  // After "--" a name may begin with dashes; the run would refuse this one.
  ProcessResult dashed = check({"--", "--x.txt"});
  // The name is taken as a base name and judged by the run's own rule: it holds a point but no
  // project extension. The result is therefore a prediction on standard output, not a complaint
  // about an unknown option.
  EXPECT_TRUE(dashed.out.ends_with("the run will end with its usage text (status 2)\n"));
  EXPECT_EQ(dashed.exit_status, 2);
}

}  // namespace
