// topmoist-check on the mistakes whose cause only the values show: a column in
// another unit, lines of another option, records that are not one day each,
// a parameter file that is something else. Each fixture holds the checker's
// whole output, its prediction is held against the run, and its hint is
// applied: the checker is then clean, and the run's numbers are those of the
// fixed input, not those of the mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_directory.h"
#include "tests/support/run_outcome.h"

namespace {

using testing_support::ProcessResult;

const std::string field = "4\n0.3 0.5 0.12\n";
const std::string iFM_0 = field + "0\n";
// Option 1 reads six values after the label: P, ET0, c3, wind, c5 and RHmin. A seventh value is
// dropped without ending the run, while a record with only five ends it with report 24. In
// "2024001 0 0.3 5 200 0 45" the 45 is RHmin.
const std::string iFM_1 = field + "1\n";
// Option 2 reads the longest record, eight values: the five common ones, then Tmax, Tmin and
// Kcmid. Lines written for option 4 hold seven, so under this iFM the run ends at the first
// record, short of Kcmid.
const std::string iFM_2 = field + "2\n";
// Option 3 reads seven values, the last two being RHmin and Kcmid. Option 4 also reads seven, so
// the number of values cannot tell the two apart; only their sizes can, as with 45 and 1.1 against
// 25 and 12.
const std::string iFM_3 = field + "3\n";
// Option 4 reads seven values, the last two being Tmax and Tmin in °C. The kelvin and Fahrenheit
// fixtures need it: under option 1 the run would take Tmax for RHmin and drop Tmin, and the
// mistake would be a different one.
const std::string iFM_4 = field + "4\n";
// iFM 5 lies above the four options and acts as option 4, as iFM 0 does. Its fixture makes sure
// that the messages give the number as the file has it and also the option the run falls back on.
const std::string iFM_5 = field + "5\n";

// One mistake with everything expected of it, on both sides of the fix. The tables fill it by
// position, so the order of the members is part of every entry: four of them are plain strings in
// a row, and swapping two would still compile but would compare the wrong texts. A new member is
// best added at the end, where an entry that leaves it out gets an empty value.
struct Case {
  // Shown by the trace when an expectation fails, and used for nothing else. It is the quickest
  // way to the entry at fault, since many fixtures share nearly the same weather lines, so keep it
  // distinct within its table.
  std::string name;
  std::string parameters;
  // The text of inputs/r.met, where blanks count: the label takes columns 1-7, and the messages
  // give line and column. In "2024001 0.5 0 5.1 200 0 45" the value 0.5 fills columns 9 to 11 and
  // the zero ET0 stands in column 13, hence "inputs/r.met:1:13". Widening one number moves each
  // later position, so the text and the expected output have to be edited together.
  std::string weather;
  // Compared character by character, so the order of the messages, the quoted lines and the place
  // of each caret are all held fixed. A tab is quoted as the two characters \t, which moves the
  // caret away from the reported column: with four tabs before it, column 17 has its caret under
  // the 21st character of the quoted line.
  std::string out;  // the checker's whole output
  // The checker's own exit status, not the run's. In these tables it is 1 where there are warnings
  // but the run finishes, and 2 where the run ends early. The two programs differ: for a wrong
  // soil type the run itself stops with status 1, while the checker's status is 2.
  int status;
  // The hint applied: the files as the user then has them; no weather for
  // the same weather file.
  std::string fixed_parameters;
  // Left empty, or written as {}, where only the parameter file changes. Because empty stands for
  // "unchanged", an entry cannot ask for an empty weather file as its fix. Where the fix lies in
  // the weather alone, fixed_parameters still has to be given in full, since it has no such
  // shorthand.
  std::string fixed_weather;
};

// What check_and_run hands back, so that its caller can hold two input sets against each other.
// The expectations that apply to any input have been made by then; what is left to compare here
// depends on the case.
struct Ran {
  // The checker's output, error stream and exit status, taken before the run started. The callers
  // compare the output with a fixture or look at how it begins.
  ProcessResult checked;
  // The run's result on the same inputs. Its exit status decides in check_cases whether a
  // mistake's daily output has to differ from the fixed one, or whether ending early is difference
  // enough.
  ProcessResult ran;
  // The whole text of output/r.met, or empty if the run left no such file. It is compared only for
  // being different, so no fixture has to spell out the run's numbers.
  std::string daily;  // the daily output the run wrote
};

// The checker, then the run, on a base-name run's files; the run's ending is
// the one the checker foresaw.
Ran check_and_run(const std::string& parameters, const std::string& weather) {
  // Local to this call, so check_cases gets one directory object for the mistake and another for
  // the fixed files. The test depends on that: daily output left over from the mistake's run could
  // otherwise be read as that of the fixed one.
  const testing_support::RunDirectory directory;
  // The base name "r" ties several places together: both programs get it as their argument, the
  // daily output is looked for under it, and the fixtures spell out inputs/r.in and inputs/r.met
  // in their messages. Changing it here alone would break them all.
  directory.write_inputs("r", parameters, weather);
  // Taken once and given to both programs, so that the checker and the run work under the same
  // conditions. A prediction made under other options would say nothing about this run.
  const testing_support::ProcessOptions options = directory.options();
  // Filled step by step. If the run writes no daily output, the daily member keeps the empty
  // string it starts with, and the callers compare that.
  Ran result;
  // The checker goes first, while the directory holds the inputs but no results. Its prediction
  // therefore comes from the files alone, as it does for a user who checks before running.
  result.checked = testing_support::run_process({TOPMOIST_CHECK_BINARY, "r"}, options);
  // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
  // messages that lack a hint. The notes on iFM 0, on iFM 5 and on a missing iFM carry no hint in
  // the fixtures and pass through here as well, so a note must not count as one of these. This
  // also covers the fixed files and the clean ones, for which no full output is written down.
  EXPECT_EQ(testing_support::diagnostics_without_hint(result.checked.out),
            std::vector<std::string>{});
  // The prediction is read back from the same text the user sees, such as "the run will finish: 3
  // daily records" or "the run will end with report 24 ... at weather record 1, after 0 daily
  // records". Rewording that closing line in the checker therefore means changing the parser as
  // well as the fixtures.
  const auto predicted = testing_support::parse_predicted_outcome(result.checked.out);
  // An EXPECT and not an ASSERT, because an ASSERT returns from the function without a value and
  // so cannot be used in one that returns a Ran. The run still goes ahead after a failure here,
  // which is why the prediction is tested again before it is used. The checker's text is added to
  // the message, as it is what could not be parsed.
  EXPECT_TRUE(predicted.has_value()) << result.checked.out;
  // This has to stand between the two programs. Taken after the run, it would already hold the
  // run's own files, and nothing would seem to have been written; taken before the checker, it
  // would lay anything the checker left behind at the run's door.
  const auto before = testing_support::snapshot(directory.dir());
  // The run is started whatever the checker foresaw, including where it foresaw an early end: a
  // predicted report 24 or 59 is only worth something if the run really ends that way. It gets the
  // same argument and options, and its inputs have not been rewritten since the check.
  result.ran = testing_support::run_process({TOPMOIST_BINARY, "r"}, options);
  // Reading an empty optional is undefined behaviour, so without a prediction the comparison is
  // left out. The missing prediction has been recorded as a failure already, so the test cannot
  // pass by skipping this.
  if (predicted) {
    // The observed ending is worked out from the run's result and from the directory as compared
    // with the snapshot, then held against the prediction. For a logger's file cut in its fourth
    // line, the prediction to meet is report 24 on unit 25 at weather record 4, after 3 daily
    // records. The run's error stream is added to a failure.
    EXPECT_TRUE(testing_support::same_ending(
        testing_support::observed_outcome(result.ran, directory.dir(), before, *predicted),
        *predicted))
        << result.ran.err;
  }
  // A run that ends early may leave no daily output, so the file is read only if it is there. Its
  // absence is no failure at this point: whether the run should have got that far has been settled
  // by comparing the endings.
  if (directory.exists("output/r.met")) result.daily = directory.read("output/r.met");
  // The result comes back even if an expectation above has failed, since an EXPECT records the
  // failure and goes on. A caller can therefore report further failures that follow from the
  // first; the earliest message is the one to start from.
  return result;
}

// Takes each entry through check_and_run twice, first with the mistake and then with the files as
// the hint leaves them, and compares the two. Five of the tests are nothing but a table passed to
// this function; the clean files at the end have a loop of their own, as they have no fix. A new
// mistake needs only a new entry.
void check_cases(const std::vector<Case>& cases) {
  // The checks in the loop are EXPECTs, so a failing entry does not keep the later ones from being
  // tried. After a change of wording, one pass over a table shows each entry that it touches.
  for (const Case& c : cases) {
    // The trace lasts until the end of this turn of the loop, so it also labels failures raised
    // inside check_and_run, which does not know the name. Both calls share it: to tell the mistake
    // from the fixed files, look at the checker output in the message or at the trace of the line
    // that failed.
    SCOPED_TRACE(c.name);
    // The mistake goes through the actual run as well as the checker. This yields the daily output
    // and exit status that the last expectation of the loop needs, and shows that the closing line
    // of the fixture is true and not merely what the checker prints.
    const Ran mistake = check_and_run(c.parameters, c.weather);
    // Equality, not a search for a phrase: an extra warning, a missing one or a change of order
    // fails here. Some fixtures hold several messages for one cause, as ET0 3.2 among values near
    // 0.3 does: one says that it lies outside 0 to 2.5 cm, the next that it is about ten times the
    // usual. Both are expected, in that order.
    EXPECT_EQ(mistake.checked.out, c.out);
    // The messages belong on standard output, errors in the inputs included. Text on the error
    // stream would mean that the checker itself had trouble, and the comparison of the output
    // alone would not notice it.
    EXPECT_EQ(mistake.checked.err, "");
    // Scripts see only this number, so it is held separately from the text. A checker that printed
    // the right warnings but exited with 0 would pass the comparison above and still fail here.
    EXPECT_EQ(mistake.checked.exit_status, c.status);
    // Following the hint: nothing left to say, and the run finishes with
    // numbers other than the mistake's, or where the mistake's run ended early.
    const Ran fixed =
        check_and_run(c.fixed_parameters, c.fixed_weather.empty() ? c.weather : c.fixed_weather);
    // The output has to begin with the prediction, so a warning, an error or even a note ahead of
    // it fails the test. That is how a hint is shown to be enough: had following it left a second
    // problem, or caused one, its message would stand first. The number of records is not looked
    // at here, as it is part of the ending compared in check_and_run.
    EXPECT_TRUE(fixed.checked.out.starts_with("the run will finish: ")) << fixed.checked.out;
    // Zero belongs to a file with nothing to report. Together with the beginning of the output,
    // this keeps a fix from merely turning an early end into a warning.
    EXPECT_EQ(fixed.checked.exit_status, 0);
    // States outright that the run succeeds on the fixed files. The comparison of endings shows
    // only that run and checker agree, which would also be so if both took the fixed files for bad
    // ones.
    EXPECT_EQ(fixed.ran.exit_status, 0);
    // Guards against fixtures that prove nothing. If the mistake's run finished, its daily output
    // must differ from the fixed one, so the mistake has to be one that changes results. If it
    // ended with another status than 0, that is difference enough, and the outputs need not be
    // compared. An entry whose fix leaves the output the same fails here even though the checker
    // did its part.
    EXPECT_TRUE(fixed.daily != mistake.daily || mistake.ran.exit_status != 0);
  }
}

// Values in another unit or scale on some rows, or in range but wrong: each value alone is
// plausible, and the series gives it away.
TEST(CheckerEvidence, ValuesInAnotherUnitOrScaleAreToldFromTheSeries) {
  // The fixes are the hints worked out. Kelvin: 293.15 - 273.15 = 20. Fahrenheit: (77 - 32) × 5/9
  // = 25. Wind: 7.2 km/h × 27.78 is about 200, and 25.2 gives 700. Running total: 0, 1.2, 1.2,
  // 2.5, 4.0, 5.1 becomes 0, 1.2, 0, 1.3, 1.5, 1.1, each less the one before. Rain of 18 counts as
  // mm because a tenth of it, 1.8, lies between the other rainy days' 0.5 and 2.1. Where one row
  // is wrong, only that row changes.
  check_cases({
      {"ET0 left 0 by a script that never filled it", iFM_1,
       "2024001 0.5 0 5.1 200 0 45\n"
       "2024002 0 0 7.2 250 0 50\n"
       "2024003 0.2 0 6.0 180 0 55\n",
       "inputs/r.met:1:13: warning: ET0 is 0 on every record: the run takes ET0 as given and never "
       "computes it, so no water leaves the soil\n"
       " 1 | 2024001 0.5 0 5.1 200 0 45\n"
       "   |             ^\n"
       "  hint: give each day's reference evapotranspiration in cm as the second value (a weather "
       "service's ET0, or one computed from the day's weather)\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0.5 0.31 5.1 200 0 45\n"
       "2024002 0 0.35 7.2 250 0 50\n"
       "2024003 0.2 0.29 6.0 180 0 55\n"},
      {"P and ET0 in the wrong order from a spreadsheet", iFM_1,
       "2024001 0.31 0 5.1 200 0 45\n"
       "2024002 0.35 0.8 7.2 250 0 50\n"
       "2024003 0.28 0 6.0 180 0 55\n"
       "2024004 0.40 0 6.5 220 0 48\n",
       "inputs/r.met:1:14: warning: ET0 is 0 on 3 of the 4 records while P is never 0: the first "
       "two values look swapped, since rain falls on some days and evapotranspiration takes water "
       "on every one\n"
       " 1 | 2024001 0.31 0 5.1 200 0 45\n"
       "   |              ^\n"
       "  hint: swap the first two values of every line: P (rain, cm) first, then ET0 (cm)\n"
       "the run will finish: 4 daily records\n",
       1, iFM_1,
       "2024001 0 0.31 5.1 200 0 45\n"
       "2024002 0.8 0.35 7.2 250 0 50\n"
       "2024003 0 0.28 6.0 180 0 55\n"
       "2024004 0 0.40 6.5 220 0 48\n"},
      {"a rain gauge's running total", iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 1.2 0.3 5 200 0 60\n"
       "2024003 1.2 0.3 5 200 0 50\n"
       "2024004 2.5 0.3 5 200 0 70\n"
       "2024005 4.0 0.3 5 200 0 65\n"
       "2024006 5.1 0.3 5 200 0 55\n",
       "inputs/r.met:1:9: warning: P never decreases over the 6 records, from 0 to 5.1: it looks "
       "like a running total, and the run takes each for one day's P\n"
       " 1 | 2024001 0 0.3 5 200 0 45\n"
       "   |         ^\n"
       "  hint: give each day's own P: the total less that of the day before (here 0, 1.2, 0, "
       "...)\n"
       "the run will finish: 6 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 1.2 0.3 5 200 0 60\n"
       "2024003 0 0.3 5 200 0 50\n"
       "2024004 1.3 0.3 5 200 0 70\n"
       "2024005 1.5 0.3 5 200 0 65\n"
       "2024006 1.1 0.3 5 200 0 55\n"},
      {"ET0 in mm on a hand-typed row", iFM_1,
       "2024001 0 0.31 5 200 0 45\n"
       "2024002 0 0.29 5 200 0 50\n"
       "2024003 0 3.2 5 200 0 48\n"
       "2024004 0 0.33 5 200 0 52\n"
       "2024005 0 0.30 5 200 0 47\n",
       "inputs/r.met:3:11: warning: ET0 3.2 lies outside 0 to 2.5 cm\n"
       " 3 | 2024003 0 3.2 5 200 0 48\n"
       "   |           ^\n"
       "  hint: more than 2.5 cm of ET0 in a day: is ET0 given in mm?\n"
       "inputs/r.met:3:11: warning: ET0 3.2 is about ten times the file's usual 0.31 (on line 3): "
       "these look like mm among cm\n"
       " 3 | 2024003 0 3.2 5 200 0 48\n"
       "   |           ^\n"
       "  hint: divide ET0 by 10 on those lines: 3.2 mm is 0.32 cm\n"
       "the run will finish: 5 daily records\n",
       1, iFM_1,
       "2024001 0 0.31 5 200 0 45\n"
       "2024002 0 0.29 5 200 0 50\n"
       "2024003 0 0.32 5 200 0 48\n"
       "2024004 0 0.33 5 200 0 52\n"
       "2024005 0 0.30 5 200 0 47\n"},
      {"RHmin as a fraction on one pasted row", iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 52\n"
       "2024003 0 0.3 5 200 0 0.48\n"
       "2024004 0 0.3 5 200 0 60\n",
       "inputs/r.met:3:23: warning: RHmin 0.48 is a fraction on 1 of the 4 records, whose others "
       "are in % (usually 52): the run reads all but dry air on those days\n"
       " 3 | 2024003 0 0.3 5 200 0 0.48\n"
       "   |                       ^\n"
       "  hint: write RHmin in % on those lines: 48 for 0.48\n"
       "the run will finish: 4 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 52\n"
       "2024003 0 0.3 5 200 0 48\n"
       "2024004 0 0.3 5 200 0 60\n"},
      {"temperatures in kelvin from a model's output", iFM_4,
       "2024001 0 0.3 5 200 0 293.15 283.15\n"
       "2024002 0 0.3 5 200 0 295.15 284.15\n",
       "inputs/r.met:1:23: warning: Tmax and Tmin lie between 200 and 340 on every record: they "
       "are in kelvin, and the run reads °C\n"
       " 1 | 2024001 0 0.3 5 200 0 293.15 283.15\n"
       "   |                       ^\n"
       "  hint: subtract 273.15 from every Tmax and Tmin (293.15 K is 20 °C)\n"
       "the run will finish: 2 daily records\n",
       1, iFM_4,
       "2024001 0 0.3 5 200 0 20 10\n"
       "2024002 0 0.3 5 200 0 22 11\n"},
      {"temperatures in Fahrenheit from a US station", iFM_4,
       "2024001 0 0.3 5 200 0 77 59\n"
       "2024002 0 0.3 5 200 0 86 68\n",
       "inputs/r.met:1:23: warning: Tmax and Tmin reach above 55 but stay within the usual range "
       "in °F: they are in °F, and the run reads °C\n"
       " 1 | 2024001 0 0.3 5 200 0 77 59\n"
       "   |                       ^\n"
       "  hint: convert every Tmax and Tmin to °C, (°F - 32) × 5/9 (77 °F is 25 °C)\n"
       "the run will finish: 2 daily records\n",
       1, iFM_4,
       "2024001 0 0.3 5 200 0 25 15\n"
       "2024002 0 0.3 5 200 0 30 20\n"},
      {"kelvin rows pasted from a model into a file in degrees C", iFM_4,
       "2024001 0 0.3 5 200 0 20 10\n"
       "2024002 0 0.3 5 200 0 22 11\n"
       "2024003 0 0.3 5 200 0 309.15 291.15\n"
       "2024004 0 0.3 5 200 0 21 12\n",
       "inputs/r.met:3:23: warning: Tmax and Tmin lie between 200 and 340 on line 3, and the "
       "file's other records are in °C: those are in kelvin\n"
       " 3 | 2024003 0 0.3 5 200 0 309.15 291.15\n"
       "   |                       ^\n"
       "  hint: subtract 273.15 from Tmax and Tmin on those lines (309.15 K is 36 °C)\n"
       "the run will finish: 4 daily records\n",
       1, iFM_4,
       "2024001 0 0.3 5 200 0 20 10\n"
       "2024002 0 0.3 5 200 0 22 11\n"
       "2024003 0 0.3 5 200 0 36 18\n"
       "2024004 0 0.3 5 200 0 21 12\n"},
      {"one row in Fahrenheit typed from a US report", iFM_4,
       "2024001 0 0.3 5 200 0 20 10\n"
       "2024002 0 0.3 5 200 0 22 11\n"
       "2024003 0 0.3 5 200 0 75 54\n"
       "2024004 0 0.3 5 200 0 21 12\n"
       "2024005 0 0.3 5 200 0 23 13\n",
       "inputs/r.met:3:23: warning: Tmax 75 is above any day's °C on line 3 but a usual day in °F, "
       "and the file's other records are in °C: those are in °F\n"
       " 3 | 2024003 0 0.3 5 200 0 75 54\n"
       "   |                       ^\n"
       "  hint: convert Tmax and Tmin to °C on those lines, (°F - 32) × 5/9 (75 °F is 23.8889 "
       "°C)\n"
       "the run will finish: 5 daily records\n",
       1, iFM_4,
       "2024001 0 0.3 5 200 0 20 10\n"
       "2024002 0 0.3 5 200 0 22 11\n"
       "2024003 0 0.3 5 200 0 23.8889 12.2222\n"
       "2024004 0 0.3 5 200 0 21 12\n"
       "2024005 0 0.3 5 200 0 23 13\n"},
      {"a file in Fahrenheit through a cool spring", iFM_4,
       "2024001 0 0.3 5 200 0 60 45\n"
       "2024002 0 0.3 5 200 0 50 35\n"
       "2024003 0 0.3 5 200 0 40 28\n",
       "inputs/r.met:1:23: warning: Tmax and Tmin reach above 55 but stay within the usual range "
       "in °F: they are in °F, and the run reads °C\n"
       " 1 | 2024001 0 0.3 5 200 0 60 45\n"
       "   |                       ^\n"
       "  hint: convert every Tmax and Tmin to °C, (°F - 32) × 5/9 (60 °F is 15.5556 °C)\n"
       "the run will finish: 3 daily records\n",
       1, iFM_4,
       "2024001 0 0.3 5 200 0 15.5556 7.2222\n"
       "2024002 0 0.3 5 200 0 10 1.6667\n"
       "2024003 0 0.3 5 200 0 4.4444 -2.2222\n"},
      {"a day's rain typed in mm", iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 1.2 0.3 5 200 0 60\n"
       "2024003 0 0.3 5 200 0 50\n"
       "2024004 18 0.3 5 200 0 70\n"
       "2024005 0.5 0.3 5 200 0 65\n"
       "2024006 2.1 0.3 5 200 0 55\n",
       "inputs/r.met:4:9: warning: P 18 is more than any day's rain in cm (on line 4), and a tenth "
       "of it lies within the file's other rainy days: these look like mm among cm\n"
       " 4 | 2024004 18 0.3 5 200 0 70\n"
       "   |         ^\n"
       "  hint: divide P by 10 on those lines: 18 mm is 1.8 cm\n"
       "the run will finish: 6 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 1.2 0.3 5 200 0 60\n"
       "2024003 0 0.3 5 200 0 50\n"
       "2024004 1.8 0.3 5 200 0 70\n"
       "2024005 0.5 0.3 5 200 0 65\n"
       "2024006 2.1 0.3 5 200 0 55\n"},
      {"wind in km/h", iFM_1,
       "2024001 0 0.3 5 7.2 0 45\n"
       "2024002 0 0.3 5 25.2 0 50\n"
       "2024003 0 0.3 5 14.4 0 55\n",
       "inputs/r.met:1:17: warning: every wind of the file is below 100, and the run reads wind in "
       "hundredths of m/s: every day would be calmer than 1 m/s\n"
       " 1 | 2024001 0 0.3 5 7.2 0 45\n"
       "   |                 ^\n"
       "  hint: write wind in hundredths of m/s: m/s times 100 (2 m/s is 200), or km/h times 27.78 "
       "(7.2 km/h is 200)\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 700 0 50\n"
       "2024003 0 0.3 5 400 0 55\n"},
      {"RHmin as a fraction on a saturated day, 1", iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 52\n"
       "2024003 0.5 0.1 5 200 0 1\n"
       "2024004 0 0.3 5 200 0 60\n",
       "inputs/r.met:3:25: warning: RHmin 1 is a fraction on 1 of the 4 records, whose others are "
       "in % (usually 52): the run reads all but dry air on those days\n"
       " 3 | 2024003 0.5 0.1 5 200 0 1\n"
       "   |                         ^\n"
       "  hint: write RHmin in % on those lines: 100 for 1\n"
       "the run will finish: 4 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 52\n"
       "2024003 0.5 0.1 5 200 0 100\n"
       "2024004 0 0.3 5 200 0 60\n"},
  });
}

// Columns out of place: the date no longer takes columns 1-7, and every value is another's.
TEST(CheckerEvidence, ColumnsOutOfPlaceAreNamed) {
  // The label takes exactly seven characters, and the rest of the line is read as values.
  // "2024-02-28" leaves "-28", so P becomes -28; "17 2024001" leaves "001", so P becomes 1 and the
  // true values move one place on. The day of the year for 28 February is 31 + 28 = 59, hence
  // 2024059. A comma also separates values: "1,250" gives wind 1 and c5 250, while "2,500" gives P
  // 2 and ET0 500. An empty cell between tabs works the other way, leaving five values where six
  // are needed.
  check_cases({
      {"ISO dates from a spreadsheet", iFM_1,
       "2024-02-28 0 0.3 5 200 0 45\n"
       "2024-02-29 0 0.3 5 200 0 50\n",
       "inputs/r.met:1:8: warning: the date label runs past column 7: \"-28\" from column 8 on is "
       "read as values\n"
       " 1 | 2024-02-28 0 0.3 5 200 0 45\n"
       "   |        ^\n"
       "  hint: write each date as its year and day of the year in columns 1-7: 2024-02-28 is "
       "2024059, then the values\n"
       "inputs/r.met:1:8: warning: P is -28, below 0\n"
       " 1 | 2024-02-28 0 0.3 5 200 0 45\n"
       "   |        ^\n"
       "  hint: rain and evapotranspiration cannot be negative\n"
       "inputs/r.met:2:8: warning: the date label runs past column 7: \"-29\" from column 8 on is "
       "read as values\n"
       " 2 | 2024-02-29 0 0.3 5 200 0 50\n"
       "   |        ^\n"
       "  hint: write each date as its year and day of the year in columns 1-7: 2024-02-29 is "
       "2024060, then the values\n"
       "inputs/r.met:2:8: warning: P is -29, below 0\n"
       " 2 | 2024-02-29 0 0.3 5 200 0 50\n"
       "   |        ^\n"
       "  hint: rain and evapotranspiration cannot be negative\n"
       "inputs/r.met:1:8: warning: the dates are ISO dates, longer than the label's 7 columns: "
       "columns 1-7 hold \"2024-02\", the run takes -28 (the day) for P, and every value after "
       "it for the one the run reads next\n"
       " 1 | 2024-02-28 0 0.3 5 200 0 45\n"
       "   |        ^\n"
       "  hint: write each date as its year and day of the year in columns 1-7: 2024-02-28 is "
       "2024059, then the values\n"
       "the run will finish: 2 daily records\n",
       1, iFM_1,
       "2024059 0 0.3 5 200 0 45\n"
       "2024060 0 0.3 5 200 0 50\n"},
      {"a station id in front of the date", iFM_1,
       "17 2024001 0 0.3 0 200 0 45\n"
       "17 2024002 0.4 0.25 0 250 0 60\n"
       "17 2024003 0 0.35 0 180 0 40\n",
       "inputs/r.met:1:8: warning: the date label runs past column 7: \"001\" from column 8 on is "
       "read as values\n"
       " 1 | 17 2024001 0 0.3 0 200 0 45\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:2:8: warning: the date label runs past column 7: \"002\" from column 8 on is "
       "read as values\n"
       " 2 | 17 2024002 0.4 0.25 0 250 0 60\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:3:8: warning: the date label runs past column 7: \"003\" from column 8 on is "
       "read as values\n"
       " 3 | 17 2024003 0 0.35 0 180 0 40\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:1:1: warning: a column stands before the date: \"17\", then the date 2024001, "
       "which the run cuts at column 7\n"
       " 1 | 17 2024001 0 0.3 0 200 0 45\n"
       "   | ^\n"
       "  hint: remove the first column (a station id or a row number) from every line, so that "
       "the date takes columns 1-7\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"lines indented by an editor", iFM_1,
       "  2024001 0 0.3 0 200 0 45\n"
       "  2024002 0.4 0.25 0 250 0 60\n"
       "  2024003 0 0.35 0 180 0 40\n",
       "inputs/r.met:1:8: warning: the date label runs past column 7: \"01\" from column 8 on is "
       "read as values\n"
       " 1 |   2024001 0 0.3 0 200 0 45\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:2:8: warning: the date label runs past column 7: \"02\" from column 8 on is "
       "read as values\n"
       " 2 |   2024002 0.4 0.25 0 250 0 60\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:3:8: warning: the date label runs past column 7: \"03\" from column 8 on is "
       "read as values\n"
       " 3 |   2024003 0 0.35 0 180 0 40\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:1:3: warning: the line is indented: the date starts in column 3, so columns "
       "1-7 hold \"  20240\" and the values shift\n"
       " 1 |   2024001 0 0.3 0 200 0 45\n"
       "   |   ^\n"
       "  hint: remove the blanks before the date on every line\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"a pandas index column in a CSV export", iFM_1,
       "0,2024001,0,0.3,0,200,0,45\n"
       "1,2024002,0.4,0.25,0,250,0,60\n"
       "2,2024003,0,0.35,0,180,0,40\n",
       "inputs/r.met:1:8: warning: the date label runs past column 7: \"01\" from column 8 on is "
       "read as values\n"
       " 1 | 0,2024001,0,0.3,0,200,0,45\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:2:8: warning: the date label runs past column 7: \"02\" from column 8 on is "
       "read as values\n"
       " 2 | 1,2024002,0.4,0.25,0,250,0,60\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:3:8: warning: the date label runs past column 7: \"03\" from column 8 on is "
       "read as values\n"
       " 3 | 2,2024003,0,0.35,0,180,0,40\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:1:1: warning: a column stands before the date: \"0\", then the date 2024001, "
       "which the run cuts at column 7\n"
       " 1 | 0,2024001,0,0.3,0,200,0,45\n"
       "   | ^\n"
       "  hint: remove the first column (a station id or a row number) and its comma from every "
       "line, and put a blank after the date: a comma right after it is an empty first value\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0,0.3,0,200,0,45\n"
       "2024002 0.4,0.25,0,250,0,60\n"
       "2024003 0,0.35,0,180,0,40\n"},
      {"a thousands separator in a spreadsheet's wind", iFM_1,
       "2024001 0 0.3 5 1,250 0 45\n"
       "2024002 0 0.3 5 980 0 50\n"
       "2024003 0.2 0.2 5 1,100 0 60\n",
       "inputs/r.met:1:18: warning: \"1,250\" is read as two values, 1 for wind and 250 for the "
       "next: the comma is a thousands separator, and every later value moves one column on\n"
       " 1 | 2024001 0 0.3 5 1,250 0 45\n"
       "   |                  ^\n"
       "  hint: write 1250 without the comma\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 1250 0 45\n"
       "2024002 0 0.3 5 980 0 50\n"
       "2024003 0.2 0.2 5 1100 0 60\n"},
      {"an empty cell between tabs", iFM_1,
       "2024001\t0\t0.3\t5\t \t0\t45\n"
       "2024002\t0\t0.3\t5\t200\t0\t50\n",
       "inputs/r.met:1:17: warning: an empty cell between tabs (wind): a tab is a blank to the "
       "run, so the cell is no value and every later value moves one column to the left\n"
       " 1 | 2024001\\t0\\t0.3\\t5\\t \\t0\\t45\n"
       "   |                     ^\n"
       "  hint: write the day's value in the cell (0 for a day without rain)\n"
       "inputs/r.met:1:23: error: the record ends before the 6 values of option 1 (P, ET0, c3, "
       "wind, c5, RHmin) are read; the run ends here with report 24 on unit 25, the scratch file "
       "that stages this record\n"
       " 1 | 2024001\\t0\\t0.3\\t5\\t \\t0\\t45\n"
       "   |                             ^\n"
       "  hint: write the day's value in the cell (0 for a day without rain)\n"
       "the run will end with report 24 (end-of-file during read) on unit 25 at weather record 1, "
       "after 0 daily records\n",
       2, iFM_1,
       "2024001\t0\t0.3\t5\t200\t0\t45\n"
       "2024002\t0\t0.3\t5\t200\t0\t50\n"},
      {"a decimal comma before three decimals", iFM_1,
       "2024001 2,500 0.3 5 250 0 45\n"
       "2024002 0 0.3 5 980 0 50\n",
       "inputs/r.met:1:10: warning: \"2,500\" is read as two values\n"
       " 1 | 2024001 2,500 0.3 5 250 0 45\n"
       "   |          ^\n"
       "  hint: a comma separates values here; use a point for decimals\n"
       "inputs/r.met:1:11: warning: ET0 500 lies outside 0 to 2.5 cm\n"
       " 1 | 2024001 2,500 0.3 5 250 0 45\n"
       "   |           ^\n"
       "  hint: more than 2.5 cm of ET0 in a day: is ET0 given in mm?\n"
       "the run will finish: 2 daily records\n",
       1, iFM_1,
       "2024001 2.500 0.3 5 250 0 45\n"
       "2024002 0 0.3 5 980 0 50\n"},
  });
}

// Records that are not one day each: the run takes every line for the next day.
TEST(CheckerEvidence, RecordsThatAreNotOneDayEach) {
  // The run does not use labels to find repeated, missing or misplaced days, so six lines give six
  // daily records whatever their dates. The logger's fix shows how rows join into a day: P 0 + 0 +
  // 0.2 = 0.2, ET0 3 × 0.1 = 0.3, wind the mean of 200, 210 and 190, and RHmin the lowest, 45. A
  // last line without a line end is suspect only beside the others: a final 5 where they end in
  // two digits, or 6 values where they hold 7. The fix completes such a line or removes it.
  check_cases({
      {"a file appended to itself", iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.met:4:1: warning: from line 4 on the file repeats its lines from line 1: it was "
       "appended to itself, and the run takes those days twice\n"
       " 4 | 2024001 0 0.3 0 200 0 45\n"
       "   | ^\n"
       "  hint: remove lines 4 to 6\n"
       "the run will finish: 6 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"a logger's rows, three to a day", iFM_1,
       "2024001 0 0.1 5 200 0 45\n"
       "2024001 0 0.1 5 210 0 47\n"
       "2024001 0.2 0.1 5 190 0 49\n"
       "2024002 0 0.1 5 200 0 50\n"
       "2024002 0 0.1 5 220 0 52\n"
       "2024002 0 0.1 5 230 0 51\n",
       "inputs/r.met:2:1: warning: the label \"2024001\" stands on 3 lines in a row: the run takes "
       "each line for one day\n"
       " 2 | 2024001 0 0.1 5 210 0 47\n"
       "   | ^\n"
       "  hint: give one line per day: if the lines are the same day twice, keep one; if they are "
       "a logger's hourly rows, give the day's sum of P and ET0 and its daily wind, RHmin or Tmax "
       "and Tmin\n"
       "the run will finish: 6 daily records\n",
       1, iFM_1,
       "2024001 0.2 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 216 0 50\n"},
      {"days in reverse order", iFM_1,
       "2024003 0 0.35 0 180 0 40\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024001 0 0.3 0 200 0 45\n",
       "inputs/r.met:1:1: warning: the labels decrease from \"2024003\" to \"2024001\": the days "
       "are in reverse order, and the run balances them so\n"
       " 1 | 2024003 0 0.35 0 180 0 40\n"
       "   | ^\n"
       "  hint: sort the lines by date, earliest first\n"
       "the run will finish: 3 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"two days on one line", iFM_1,
       "2024001 0 0.3 0 200 0 45 2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.met:1:26: warning: the line holds two days: 2024002 among the values is the next "
       "day's label, and the run reads only the first day and drops the second\n"
       " 1 | 2024001 0 0.3 0 200 0 45 2024002 0.4 0.25 0 250 0 60\n"
       "   |                          ^\n"
       "  hint: break the line before 2024002 (its line end was lost)\n"
       "the run will finish: 2 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"a TOTAL row at the end", iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"
       "TOTAL   0.4 0.9 0 630 0 145\n",
       "inputs/r.met:4:25: warning: RHmin 145 lies outside 0 to 100 %\n"
       " 4 | TOTAL   0.4 0.9 0 630 0 145\n"
       "   |                         ^\n"
       "  hint: a relative humidity is a percentage from 0 to 100\n"
       "inputs/r.met:4:1: warning: \"TOTAL\" is no date: the line looks like a summary row or a "
       "heading, which the run takes as one more day\n"
       " 4 | TOTAL   0.4 0.9 0 630 0 145\n"
       "   | ^\n"
       "  hint: remove line 4\n"
       "the run will finish: 4 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"a web page saved as the weather file", iFM_1,
       "<!DOCTYPE html>\n"
       "<html><head><title>Station 17</title></head>\n"
       "<body><pre>\n"
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"
       "</pre></body></html>\n",
       "inputs/r.met:1:8: warning: the date label runs past column 7: \"PE\" from column 8 on is "
       "read as values\n"
       " 1 | <!DOCTYPE html>\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:1:8: error: \"PE\" is not a number; the run ends here with report 59 on unit "
       "25, the scratch file that stages this record\n"
       " 1 | <!DOCTYPE html>\n"
       "   |        ^\n"
       "  hint: a heading line is read as a weather record; remove it\n"
       "inputs/r.met:2:8: warning: the date label runs past column 7: \"head><title>Station\" from "
       "column 8 on is read as values\n"
       " 2 | <html><head><title>Station 17</title></head>\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:2:8: error: \"head><title>Station\" is not a number (report 59 on unit 25 if "
       "the run got here)\n"
       " 2 | <html><head><title>Station 17</title></head>\n"
       "   |        ^\n"
       "  hint: a letter cannot stand in a number: write digits with at most one point and an "
       "optional exponent (2.5, 1E-3), and put a blank before any remark\n"
       "inputs/r.met:3:8: warning: the date label runs past column 7: \"pre>\" from column 8 on is "
       "read as values\n"
       " 3 | <body><pre>\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:3:8: error: \"pre>\" is not a number (report 59 on unit 25 if the run got "
       "here)\n"
       " 3 | <body><pre>\n"
       "   |        ^\n"
       "  hint: a letter cannot stand in a number: write digits with at most one point and an "
       "optional exponent (2.5, 1E-3), and put a blank before any remark\n"
       "inputs/r.met:7:8: warning: the date label runs past column 7: \"/\" from column 8 on is "
       "read as values\n"
       " 7 | </pre></body></html>\n"
       "   |        ^\n"
       "  hint: the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
       "fit\n"
       "inputs/r.met:7: warning: the record gives no value (only null values or a slash): the "
       "previous record's values are used again\n"
       " 7 | </pre></body></html>\n"
       "  hint: give every value of the day as a number; an empty field is no zero\n"
       "inputs/r.met:1:1: warning: the file is a web page (HTML), not weather records: the run "
       "reads its lines as records\n"
       " 1 | <!DOCTYPE html>\n"
       "   | ^\n"
       "  hint: save the data itself (the page's download link or its export as text), not the "
       "page\n"
       "the run will end with report 59 (list-directed I/O syntax error) on unit 25 at weather "
       "record 1, after 0 daily records\n",
       2, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
      {"one day out of place in a hand-sorted file", iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 50\n"
       "2024004 0 0.3 5 200 0 55\n"
       "2024003 0.4 0.2 5 200 0 70\n"
       "2024005 0 0.3 5 200 0 60\n",
       "inputs/r.met:4:1: warning: the label goes back from 2024004 to 2024003: the days are out "
       "of order\n"
       " 4 | 2024003 0.4 0.2 5 200 0 70\n"
       "   | ^\n"
       "  hint: put the lines in order of date, or correct this label\n"
       "the run will finish: 5 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 50\n"
       "2024003 0.4 0.2 5 200 0 70\n"
       "2024004 0 0.3 5 200 0 55\n"
       "2024005 0 0.3 5 200 0 60\n"},
      {"copied while a number of the last line was being written", iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"
       "2024004 0.1 0.3 0 200 0 5",
       "inputs/r.met:4:25: warning: the last line has no line end, and its last value 5 is shorter "
       "than on every other line: it was cut inside a number, as the copy of a file still being "
       "written is; the run takes the line for a day all the same, with 5 for RHmin\n"
       " 4 | 2024004 0.1 0.3 0 200 0 5\n"
       "   |                         ^\n"
       "  hint: copy the file again once the program or logger writing it has finished the day, or "
       "remove the last line\n"
       "the run will finish: 4 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"
       "2024004 0.1 0.3 0 200 0 51\n"},
      {"cut before a column the run drops", iFM_1,
       "2024001 0 0.3 0 200 0 45 1\n"
       "2024002 0.4 0.25 0 250 0 60 2\n"
       "2024003 0 0.35 0 180 0 40 3\n"
       "2024004 0.1 0.3 0 200 0 55",
       "inputs/r.met:4:27: warning: the last line holds 6 values, and no line end, where every "
       "other holds 7: it was cut short, as the copy of a file still being written is; the run "
       "takes the line for a day all the same, with 55 for RHmin\n"
       " 4 | 2024004 0.1 0.3 0 200 0 55\n"
       "   |                           ^\n"
       "  hint: copy the file again once the program or logger writing it has finished the day, or "
       "remove the last line\n"
       "the run will finish: 4 daily records\n",
       1, iFM_1,
       "2024001 0 0.3 0 200 0 45 1\n"
       "2024002 0.4 0.25 0 250 0 60 2\n"
       "2024003 0 0.35 0 180 0 40 3\n"},
      {"a logger's file copied while it was being written", iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"
       "2024004 0.1 0.3",
       "inputs/r.met:4:16: error: the record ends before the 6 values of option 1 (P, ET0, c3, "
       "wind, c5, RHmin) are read; the run ends here with report 24 on unit 25, the scratch file "
       "that stages this record\n"
       " 4 | 2024004 0.1 0.3\n"
       "   |                ^\n"
       "  hint: give the line's missing c3, wind, c5 and RHmin\n"
       "inputs/r.met:4:16: warning: the last line holds 2 values, and no line end, where every "
       "other holds 6: it was cut short, as the copy of a file still being written is\n"
       " 4 | 2024004 0.1 0.3\n"
       "   |                ^\n"
       "  hint: copy the file again once the program or logger writing it has finished the day, or "
       "remove the last line\n"
       "the run will end with report 24 (end-of-file during read) on unit 25 at weather record 4, "
       "after 3 daily records\n",
       2, iFM_1,
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n"},
  });
}

// Lines of another option: the values after the fifth say which one, and the run takes
// them for what iFM reads, drops them, or ends short of values.
TEST(CheckerEvidence, LinesOfAnotherOptionNameTheOptionTheyFit) {
  // Option 1's lines read as option 4's: both records end short of Tmin.
  const std::string short_of_Tmin =
      "inputs/r.met:1:25: error: the record ends before the 7 values of option 4 (P, ET0, c3, "
      "wind, c5, Tmax, Tmin) are read; the run ends here with report 24 on unit 25, the scratch "
      "file that stages this record\n"
      " 1 | 2024001 0 0.3 5 200 0 45\n"
      "   |                         ^\n"
      "  hint: give the line's missing Tmin, or, if no line of the file gives them, set iFM in the "
      "parameter file to 1 (P, ET0, c3, wind, c5, RHmin)\n"
      "inputs/r.met:2:27: error: the record ends before the 7 values of option 4 (P, ET0, c3, "
      "wind, c5, Tmax, Tmin) are read (report 24 on unit 25 if the run got here)\n"
      " 2 | 2024002 0 0.3 5 200 0 51.1\n"
      "   |                           ^\n"
      "  hint: give the line's missing Tmin, or, if no line of the file gives them, set iFM in the "
      "parameter file to 1 (P, ET0, c3, wind, c5, RHmin)\n";
  // Six values point to option 1 and eight to option 2; seven need a look at the sixth and
  // seventh. 45 and 1.1 are RHmin and Kcmid, 25 and 12 are Tmax and Tmin, but 25 and 1.0 fit both,
  // so that hint offers 3 or 4 and the fixture takes 4. The file is judged as a whole: a dry day
  // with RHmin 15 among 40 to 48 does not change the answer. The weather is right in these
  // entries, hence {} for its fix; only iFM changes. Column 23 is where the sixth value starts.
  check_cases({
      {"lines of option 3 under iFM 1",
       iFM_1,
       "2024001 0 0.3 5 200 0 45 1.1\n"
       "2024002 0 0.3 5 200 0 51.1 1.15\n",
       "inputs/r.met:1:23: warning: the lines hold 7 values, and iFM 1 reads 6 (P, ET0, c3, wind, "
       "c5, RHmin): 45 looks like RHmin and 1.1 like Kcmid: this is option 3 (P, ET0, c3, wind, "
       "c5, RHmin, Kcmid); the run takes 45 for RHmin and drops the rest\n"
       " 1 | 2024001 0 0.3 5 200 0 45 1.1\n"
       "   |                       ^\n"
       "  hint: set iFM on line 3 of inputs/r.in to 3\n"
       "the run will finish: 2 daily records\n",
       1,
       iFM_3,
       {}},
      {"lines of option 3 under iFM 0, acting as 4",
       iFM_0,
       "2024001 0 0.3 5 200 0 45 1.1\n"
       "2024002 0 0.3 5 200 0 51.1 1.15\n",
       "inputs/r.in:3: note: iFM 0 acts as option 4 (P, ET0, c3, wind, c5, Tmax, Tmin)\n"
       " 3 | 0\n"
       "inputs/r.met:1:23: warning: the lines hold 7 values, and iFM 0, which acts as option 4, "
       "reads 7 (P, ET0, c3, wind, c5, Tmax, Tmin): 45 looks like RHmin and 1.1 like Kcmid: this "
       "is option 3 (P, ET0, c3, wind, c5, RHmin, Kcmid); the run takes 45 for Tmax and 1.1 for "
       "Tmin\n"
       " 1 | 2024001 0 0.3 5 200 0 45 1.1\n"
       "   |                       ^\n"
       "  hint: set iFM on line 3 of inputs/r.in to 3\n"
       "the run will finish: 2 daily records\n",
       1,
       iFM_3,
       {}},
      {"lines of option 1 under iFM 4",
       iFM_4,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 51.1\n",
       short_of_Tmin + "inputs/r.met:1:23: warning: the lines hold 6 values, and iFM 4 reads 7 (P, "
                       "ET0, c3, wind, "
                       "c5, Tmax, Tmin): 45 looks like RHmin: this is option 1 (P, ET0, c3, wind, "
                       "c5, RHmin); the "
                       "run ends at the first record, short of values\n"
                       " 1 | 2024001 0 0.3 5 200 0 45\n"
                       "   |                       ^\n"
                       "  hint: set iFM on line 3 of inputs/r.in to 1\n"
                       "the run will end with report 24 (end-of-file during read) on unit 25 at "
                       "weather record 1, "
                       "after 0 daily records\n",
       2,
       iFM_1,
       {}},
      {"lines of option 1 under iFM 5, acting as 4",
       iFM_5,
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 51.1\n",
       "inputs/r.in:3: note: iFM 5 acts as option 4 (P, ET0, c3, wind, c5, Tmax, Tmin)\n"
       " 3 | 5\n" +
           short_of_Tmin +
           "inputs/r.met:1:23: warning: the lines hold 6 values, and iFM 5, which acts as option "
           "4, "
           "reads 7 (P, ET0, c3, wind, c5, Tmax, Tmin): 45 looks like RHmin: this is option 1 (P, "
           "ET0, "
           "c3, wind, c5, RHmin); the run ends at the first record, short of values\n"
           " 1 | 2024001 0 0.3 5 200 0 45\n"
           "   |                       ^\n"
           "  hint: set iFM on line 3 of inputs/r.in to 1\n"
           "the run will end with report 24 (end-of-file during read) on unit 25 at weather record "
           "1, "
           "after 0 daily records\n",
       2,
       iFM_1,
       {}},
      {"lines of option 2 under iFM 3",
       iFM_3,
       "2024001 0 0.3 5 200 0 25 12 1.1\n"
       "2024002 0 0.3 5 200 0 27 14 1.15\n",
       "inputs/r.met:1:26: warning: Kcmid 12 lies outside 0 to 2\n"
       " 1 | 2024001 0 0.3 5 200 0 25 12 1.1\n"
       "   |                          ^\n"
       "  hint: a crop coefficient lies between 0 and about 1.3\n"
       "inputs/r.met:2:26: warning: Kcmid 14 lies outside 0 to 2\n"
       " 2 | 2024002 0 0.3 5 200 0 27 14 1.15\n"
       "   |                          ^\n"
       "  hint: a crop coefficient lies between 0 and about 1.3\n"
       "inputs/r.met:1:23: warning: the lines hold 8 values, and iFM 3 reads 7 (P, ET0, c3, wind, "
       "c5, RHmin, Kcmid): 25 looks like Tmax, 12 like Tmin and 1.1 like Kcmid: this is option 2 "
       "(P, ET0, c3, wind, c5, Tmax, Tmin, Kcmid); the run takes 25 for RHmin and 12 for Kcmid and "
       "drops the rest\n"
       " 1 | 2024001 0 0.3 5 200 0 25 12 1.1\n"
       "   |                       ^\n"
       "  hint: set iFM on line 3 of inputs/r.in to 2\n"
       "the run will finish: 2 daily records\n",
       1,
       iFM_2,
       {}},
      {"lines of option 4 under iFM 2",
       iFM_2,
       "2024001 0 0.3 5 200 0 25 12\n"
       "2024002 0 0.3 5 200 0 27 14\n",
       "inputs/r.met:1:28: error: the record ends before the 8 values of option 2 (P, ET0, c3, "
       "wind, c5, Tmax, Tmin, Kcmid) are read; the run ends here with report 24 on unit 25, the "
       "scratch file that stages this record\n"
       " 1 | 2024001 0 0.3 5 200 0 25 12\n"
       "   |                            ^\n"
       "  hint: give the line's missing Kcmid, or, if no line of the file gives them, set iFM in "
       "the "
       "parameter file to 3 (P, ET0, c3, wind, c5, RHmin, Kcmid) or 4 (P, ET0, c3, wind, c5, "
       "Tmax, Tmin)\n"
       "inputs/r.met:2:28: error: the record ends before the 8 values of option 2 (P, ET0, c3, "
       "wind, c5, Tmax, Tmin, Kcmid) are read (report 24 on unit 25 if the run got here)\n"
       " 2 | 2024002 0 0.3 5 200 0 27 14\n"
       "   |                            ^\n"
       "  hint: give the line's missing Kcmid, or, if no line of the file gives them, set iFM in "
       "the "
       "parameter file to 3 (P, ET0, c3, wind, c5, RHmin, Kcmid) or 4 (P, ET0, c3, wind, c5, "
       "Tmax, Tmin)\n"
       "inputs/r.met:1:23: warning: the lines hold 7 values, and iFM 2 reads 8 (P, ET0, c3, wind, "
       "c5, Tmax, Tmin, Kcmid): 25 looks like Tmax and 12 like Tmin: this is option 4 (P, ET0, c3, "
       "wind, c5, Tmax, Tmin); the run ends at the first record, short of values\n"
       " 1 | 2024001 0 0.3 5 200 0 25 12\n"
       "   |                       ^\n"
       "  hint: set iFM on line 3 of inputs/r.in to 4\n"
       "the run will end with report 24 (end-of-file during read) on unit 25 at weather record 1, "
       "after 0 daily records\n",
       2,
       iFM_4,
       {}},
      {"lines of option 4 or 3 under iFM 1",
       iFM_1,
       "2024001 0 0.3 5 200 0 25 1.0\n"
       "2024002 0 0.3 5 200 0 26 0.9\n",
       "inputs/r.met:1:23: warning: the lines hold 7 values, and iFM 1 reads 6 (P, ET0, c3, wind, "
       "c5, RHmin): they fit option 3 (25 looks like RHmin and 1 like Kcmid) and option 4 (25 "
       "looks like Tmax and 1 like Tmin); the run takes 25 for RHmin and drops the rest\n"
       " 1 | 2024001 0 0.3 5 200 0 25 1.0\n"
       "   |                       ^\n"
       "  hint: set iFM on line 3 of inputs/r.in to 3 if they hold RHmin and Kcmid, "
       "or 4 if they hold Tmax and Tmin\n"
       "the run will finish: 2 daily records\n",
       1,
       iFM_4,
       {}},
      {"lines of option 3 under iFM 1, one of them a dry day",
       iFM_1,
       "2024001 0 0.3 5 200 0 40 1.1\n"
       "2024002 0 0.3 5 200 0 41 1.1\n"
       "2024003 0 0.3 5 200 0 42 1.1\n"
       "2024004 0 0.3 5 200 0 43 1.1\n"
       "2024005 0 0.3 5 200 0 44 1.1\n"
       "2024006 0 0.3 5 200 0 45 1.1\n"
       "2024007 0 0.3 5 200 0 46 1.1\n"
       "2024008 0 0.3 5 200 0 47 1.1\n"
       "2024009 0 0.3 5 200 0 48 1.1\n"
       "2024010 0 0.4 5 200 0 15 1.1\n",
       "inputs/r.met:1:23: warning: the lines hold 7 values, and iFM 1 reads 6 (P, ET0, c3, wind, "
       "c5, RHmin): 40 looks like RHmin and 1.1 like Kcmid: this is option 3 (P, ET0, c3, wind, "
       "c5, RHmin, Kcmid); the run takes 40 for RHmin and drops the rest\n"
       " 1 | 2024001 0 0.3 5 200 0 40 1.1\n"
       "   |                       ^\n"
       "  hint: set iFM on line 3 of inputs/r.in to 3\n"
       "the run will finish: 10 daily records\n",
       1,
       iFM_3,
       {}},
      {"lines of option 1 and a parameter file without iFM",
       "4\n"
       "0.3 0.5 0.12\n",
       "2024001 0 0.3 5 200 0 45\n"
       "2024002 0 0.3 5 200 0 51.1\n",
       "inputs/r.in: note: the file gives no iFM: the run reads the weather file as option 4 (P, "
       "ET0, c3, wind, c5, Tmax, Tmin)\n" +
           short_of_Tmin +
           "inputs/r.met:1:23: warning: the lines hold 6 values, and iFM 0, which acts as option "
           "4, "
           "reads 7 (P, ET0, c3, wind, c5, Tmax, Tmin): 45 looks like RHmin: this is option 1 (P, "
           "ET0, "
           "c3, wind, c5, RHmin); the run ends at the first record, short of values\n"
           " 1 | 2024001 0 0.3 5 200 0 45\n"
           "   |                       ^\n"
           "  hint: add iFM to inputs/r.in, on a line of its own after Zr, pfrac and H: 1\n"
           "the run will end with report 24 (end-of-file during read) on unit 25 at weather record "
           "1, "
           "after 0 daily records\n",
       2,
       iFM_1,
       {}},
  });
}

// Parameter files that are something else, or a soil of one's own written wrong.
TEST(CheckerEvidence, ParameterFilesThatAreSomethingElse) {
  check_cases({
      {"the weather file named as the parameter file",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.in:1:9: warning: the rest of line 1 is not read: the run takes only soil type "
       "from it, and its next read starts on the next line\n"
       " 1 | 2024001 0 0.3 0 200 0 45\n"
       "   |         ^\n"
       "  hint: each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on "
       "line 1, Zr, pfrac and H on line 2, iFM on line 3\n"
       "inputs/r.in:2:18: warning: the rest of line 2 is not read: the run takes only Zr, pfrac "
       "and H from it, and its next read starts on the next line\n"
       " 2 | 2024002 0.4 0.25 0 250 0 60\n"
       "   |                  ^\n"
       "  hint: each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on "
       "line 1, Zr, pfrac and H on line 2, iFM on line 3\n"
       "inputs/r.in:3:9: warning: the rest of line 3 is not read: the run takes only iFM from it, "
       "and its next read starts on the next line\n"
       " 3 | 2024003 0 0.35 0 180 0 40\n"
       "   |         ^\n"
       "  hint: each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on "
       "line 1, Zr, pfrac and H on line 2, iFM on line 3\n"
       "inputs/r.in:1: error: soil type 2024001 is neither -1 nor 1 to 9; the run stops with the "
       "message \"ERROR: wrong soil type selection (-1,9)\" (status 1)\n"
       " 1 | 2024001 0 0.3 0 200 0 45\n"
       "  hint: use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP\n"
       "inputs/r.in:1:1: warning: line 1 holds a date label and 6 values: this is a weather file, "
       "not the parameter file\n"
       " 1 | 2024001 0 0.3 0 200 0 45\n"
       "   | ^\n"
       "  hint: the parameter file holds three lines: the soil type (or -1 OI FC WP), then Zr, "
       "pfrac and H, then iFM; give the run that file here (in a project file, \"in =\" names the "
       "parameter file and \"met =\" the weather file)\n"
       "the run will end with the message \"ERROR: wrong soil type selection (-1,9)\" (status 1)\n",
       2,
       iFM_1,
       {}},
      {"a comment line above the values",
       "# loam, roots 30 cm\n"
       "4\n"
       "0.3 0.5 0.12\n"
       "1\n",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.in:1:1: error: \"#\" is not a number; the run ends here with report 59 on unit 1\n"
       " 1 | # loam, roots 30 cm\n"
       "   | ^\n"
       "  hint: write digits with at most one point and an optional exponent (2.5, 1E-3)\n"
       "inputs/r.in:1:1: warning: line 1 is a comment or a heading, and the parameter file has "
       "none: the run reads it for a value\n"
       " 1 | # loam, roots 30 cm\n"
       "   | ^\n"
       "  hint: remove line 1: the file holds only the values, one read to a line, and a remark "
       "may follow the values on their line\n"
       "the run will end with report 59 (list-directed I/O syntax error) on unit 1 at line 1 of "
       "inputs/r.in\n",
       2,
       iFM_1,
       {}},
      {"a heading over the second line",
       "4\n"
       "Zr pfrac H\n"
       "0.3 0.5 0.12\n"
       "1\n",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.in:2:1: error: \"Zr\" is not a number; the run ends here with report 59 on unit "
       "1\n"
       " 2 | Zr pfrac H\n"
       "   | ^\n"
       "  hint: a letter cannot stand in a number: write digits with at most one point and an "
       "optional exponent (2.5, 1E-3), and put a blank before any remark\n"
       "inputs/r.in:2:1: warning: line 2 is a comment or a heading, and the parameter file has "
       "none: the run reads it for a value\n"
       " 2 | Zr pfrac H\n"
       "   | ^\n"
       "  hint: remove line 2: the file holds only the values, one read to a line, and a remark "
       "may follow the values on their line\n"
       "the run will end with report 59 (list-directed I/O syntax error) on unit 1 at line 2 of "
       "inputs/r.in\n",
       2,
       iFM_1,
       {}},
      {"a soil of one's own without -1",
       "0 0.28 0.30 0.12\n"
       "0.3 0.5 0.12\n"
       "1\n",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.in:1:3: warning: the rest of line 1 is not read: the run takes only soil type "
       "from it, and its next read starts on the next line\n"
       " 1 | 0 0.28 0.30 0.12\n"
       "   |   ^\n"
       "  hint: each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on "
       "line 1, Zr, pfrac and H on line 2, iFM on line 3\n"
       "inputs/r.in:1: error: soil type 0 is neither -1 nor 1 to 9; the run stops with the message "
       "\"ERROR: wrong soil type selection (-1,9)\" (status 1)\n"
       " 1 | 0 0.28 0.30 0.12\n"
       "  hint: use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP\n"
       "inputs/r.in:1:3: warning: 0.28, 0.30 and 0.12 after the soil type look like OI, FC and WP: "
       "a soil of one's own is written -1 OI FC WP\n"
       " 1 | 0 0.28 0.30 0.12\n"
       "   |   ^\n"
       "  hint: for a soil of one's own write \"-1 0.28 0.30 0.12\" on line 1\n"
       "the run will end with the message \"ERROR: wrong soil type selection (-1,9)\" (status 1)\n",
       2,
       "-1 0.28 0.30 0.12\n"
       "0.3 0.5 0.12\n"
       "1\n",
       {}},
      {"water contents after a soil of the table",
       "4 0.22 0.25 0.12\n"
       "0.3 0.5 0.12\n"
       "1\n",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.in:1:3: warning: the rest of line 1 is not read: the run takes only soil type "
       "from it, and its next read starts on the next line\n"
       " 1 | 4 0.22 0.25 0.12\n"
       "   |   ^\n"
       "  hint: each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on "
       "line 1, Zr, pfrac and H on line 2, iFM on line 3\n"
       "inputs/r.in:1:3: warning: 0.22, 0.25 and 0.12 after the soil type look like OI, FC and WP: "
       "the run takes soil 4 of the table (Loam) and leaves them unread\n"
       " 1 | 4 0.22 0.25 0.12\n"
       "   |   ^\n"
       "  hint: for a soil of one's own write \"-1 0.22 0.25 0.12\" on line 1; for the table's "
       "soil, remove 0.22, 0.25 and 0.12\n"
       "the run will finish: 3 daily records\n",
       1,
       "-1 0.22 0.25 0.12\n"
       "0.3 0.5 0.12\n"
       "1\n",
       {}},
      {"a soil of one's own given FC and WP only",
       "0 0.30 0.12\n"
       "0.3 0.5 0.12\n"
       "1\n",
       "2024001 0 0.3 0 200 0 45\n"
       "2024002 0.4 0.25 0 250 0 60\n"
       "2024003 0 0.35 0 180 0 40\n",
       "inputs/r.in:1:3: warning: the rest of line 1 is not read: the run takes only soil type "
       "from it, and its next read starts on the next line\n"
       " 1 | 0 0.30 0.12\n"
       "   |   ^\n"
       "  hint: each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on "
       "line 1, Zr, pfrac and H on line 2, iFM on line 3\n"
       "inputs/r.in:1: error: soil type 0 is neither -1 nor 1 to 9; the run stops with the message "
       "\"ERROR: wrong soil type selection (-1,9)\" (status 1)\n"
       " 1 | 0 0.30 0.12\n"
       "  hint: use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP\n"
       "inputs/r.in:1:3: warning: 0.30 and 0.12 after the soil type look like FC and WP: a soil of "
       "one's own is written -1 OI FC WP\n"
       " 1 | 0 0.30 0.12\n"
       "   |   ^\n"
       "  hint: for a soil of one's own write \"-1 0.30 0.30 0.12\" on line 1 (OI first: here the "
       "soil starts at field capacity)\n"
       "the run will end with the message \"ERROR: wrong soil type selection (-1,9)\" (status 1)\n",
       2,
       "-1 0.30 0.30 0.12\n"
       "0.3 0.5 0.12\n"
       "1\n",
       {}},
  });
}

// Files that look odd beside the usual but are what their user meant: a
// desert's humidity, a cold spell's temperatures, a wet week, a year's end.
TEST(CheckerEvidence, UsualFilesThatLookOddStayClean) {
  // Smaller than Case, since there is no mistake: no message to expect, no status other than 0 and
  // no fix. Being local, it cannot be passed to check_cases by accident, where an empty expected
  // output would fail against the closing prediction.
  struct Clean {
    // Filled in this order by the table below, and all three are strings, so a swap would compile.
    // The weather of several days is written with line ends inside one literal, which makes a lost
    // \n easy to overlook: two days would then share a line, and that is a mistake the checker
    // reports.
    std::string name, parameters, weather;
  };
  // Several entries lie close to a warning tested above. Rain of 20 resembles the 18 taken for mm,
  // but a tenth of it, 2.0, exceeds the other rainy days' 0.5 and 1.0. A heat wave reaches 48,
  // below the 55 that the Fahrenheit message names. The values 25 and 1.0, open to two readings
  // under iFM 1, are fine under iFM 3. ET0 may rise from 0.30 to 0.55 without being a running
  // total. When a new warning is added, these entries show whether it reaches too far.
  const Clean cases[] = {
      {"desert humidity below the usual", iFM_1,
       "2024001 0 0.9 5 300 0 12\n2024002 0 1.0 5 350 0 9\n2024003 0 0.8 5 280 0 15\n"},
      {"a cold spell under option 4", iFM_4,
       "2024001 0 0.05 5 200 0 3 -2\n2024002 0 0.04 5 200 0 1.2 0.8\n"
       "2024003 0.1 0.03 5 200 0 -1 -6\n"},
      {"option 3 with values that also fit option 4", iFM_3,
       "2024001 0 0.3 5 200 0 25 1.0\n2024002 0 0.3 5 200 0 26 0.9\n"},
      {"a wet week whose rain only grows", iFM_1,
       "2024001 0.1 0.2 5 200 0 60\n2024002 0.2 0.2 5 200 0 70\n2024003 0.3 0.1 5 200 0 80\n"
       "2024004 0.5 0.1 5 200 0 85\n2024005 0.8 0.1 5 200 0 90\n"},
      {"a year's end and a windy day", iFM_1,
       "2023364 0 0.3 5 200 0 45\n2023365 0 0.3 5 1500 0 40\n2024001 0.4 0.2 5 600 0 70\n"},
      {"ET0 rising through a warm spring week", iFM_1,
       "2024091 0 0.30 5 200 0 45\n2024092 0 0.35 5 200 0 45\n2024093 0 0.40 5 200 0 45\n"
       "2024094 0 0.45 5 200 0 45\n2024095 0 0.50 5 200 0 45\n2024096 0 0.55 5 200 0 45\n"},
      {"a last line with no line end but whole", iFM_1,
       "2024001 0 0.3 5 200 0 45\n2024002 0 0.3 5 200 0 52\n2024003 0 0.3 5 200 0 60"},
      {"a storm among days of light rain", iFM_1,
       "2024001 0 0.3 5 200 0 45\n2024002 0.5 0.3 5 200 0 60\n2024003 20 0.1 5 200 0 95\n"
       "2024004 1.0 0.2 5 200 0 80\n2024005 0 0.3 5 200 0 50\n"},
      {"a heat wave in degrees C", iFM_4,
       "2024201 0 0.5 5 200 0 35 22\n2024202 0 0.6 5 200 0 41 26\n2024203 0 0.7 5 200 0 48 30\n"
       "2024204 0 0.6 5 200 0 44 28\n2024205 0 0.5 5 200 0 36 23\n"},
      {"dry days with ET0 and a day of rain", iFM_1,
       "2024001 0 0.3 5 200 0 45\n2024002 1.5 0 5 200 0 90\n2024003 0 0.4 5 200 0 40\n"},
  };
  // One pass for each file, with no second set of inputs to compare. Changing the checker so that
  // it catches more mistakes can break this loop while the tables above still pass, so the two
  // have to be read together.
  for (const Clean& c : cases) {
    // Needed here as in check_cases, because the expectations inside check_and_run do not know
    // which file they are looking at.
    SCOPED_TRACE(c.name);
    // The run is made here as well, so a clean verdict is tested against what really happens: a
    // file that the checker passes but that ends the run early fails on the comparison of endings
    // inside this call.
    const Ran clean = check_and_run(c.parameters, c.weather);
    // Nothing may come before the prediction, so one needless warning is enough to fail. The whole
    // output is put into the message, which then shows the warning that was raised without cause.
    EXPECT_TRUE(clean.checked.out.starts_with("the run will finish: ")) << clean.checked.out;
    // Checked apart from the text, since a script that stops on any status but 0 would otherwise
    // refuse a good file even though nothing was printed against it.
    EXPECT_EQ(clean.checked.exit_status, 0);
  }
}

}  // namespace
