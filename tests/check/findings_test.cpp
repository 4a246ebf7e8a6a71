// topmoist-check on the mistakes that new users make and that the run takes
// without a word, or with a word that names another cause: each one a small
// fixture with the checker's whole output, and the unusual inputs that are no
// mistake and must stay clean. The prediction of each is held against the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fields.h"
#include "tests/support/process.h"
#include "tests/support/run_directory.h"
#include "tests/support/run_outcome.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

using testing_support::loam_option1;
using testing_support::quiet_day;
// Shared ending for the cases whose weather file gives one record. It ends in a line feed and has
// to come last in a joined text, because the prediction is the last line the checker prints. Cases
// with two records spell out their own line, since both the number and the plural differ.
const std::string finish_1 = "the run will finish: 1 daily record\n";

// One row of a table, filled by position, so the order of the fields matters to the rows below. A
// row may stop after `status` and then checks base name r with no further preparation; a row that
// needs `prepare` has to write out `argument` before it.
struct Case {
  // Shown only in failure messages, through SCOPED_TRACE; it has no effect on what is run.
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes
  std::string out;                                         // the checker's whole output
  // The checker's exit status, not the run's. In the tables below 0 goes with output that holds
  // only the ending line, 1 with warnings and no error, and 2 with at least one error.
  int status;
  // Handed unchanged to the checker and to the run as a single element of the argument list, so
  // "my field" is one argument with a blank in it, not two. It is a base name or the name of a
  // project file.
  std::string argument = "r";
  // Changes the directory after `files` are written and before the checker starts, for states that
  // a path and its bytes cannot express: links, renamed files, a directory where a file is
  // expected. Left empty, it is skipped.
  std::function<void(const fs::path&)> prepare = {};
};

// The parameter and weather files of a run on base name r.
std::vector<std::pair<std::string, std::string>> r_files(std::string parameters,
                                                         std::string weather) {
  // Both texts are taken by value and moved into the pairs. The two paths belong to base name r,
  // the default argument of a case; a case that passes another base name, such as "my field",
  // therefore finds no files of its own.
  return {{"inputs/r.in", std::move(parameters)}, {"inputs/r.met", std::move(weather)}};
}

// A diagnostic with its line shown and a caret under `column`.
std::string at(const std::string& place, const std::string& message, std::size_t line,
               const std::string& shown, std::size_t column, const std::string& hint = "") {
  // The width of the number sets the gutter of the caret line: "1" gives " 1 | ", five characters,
  // and below it two blanks and " | ", also five, so the caret stays aligned for line numbers of
  // more digits.
  const std::string number = std::to_string(line);
  // `column` counts characters of `shown` from 1; 0 would wrap round in `column - 1` and ask for
  // an impossibly long string. It is separate from the column inside `place`, because a tab or CR
  // is shown as two characters: the tab case below reports column 29 of the file and has its caret
  // under 30.
  std::string text = place + ": " + message + "\n " + number + " | " + shown + "\n" +
                     std::string(number.size() + 1, ' ') + " | " + std::string(column - 1, ' ') +
                     "^\n";
  // Without a hint the block ends at the caret line, with no empty hint line.
  if (!hint.empty()) text += "  hint: " + hint + "\n";
  return text;
}

// A case's output names the working directory as {cwd}.
std::string with_working_directory(std::string text, const fs::path& cwd) {
  // The 5 is the length of "{cwd}". The search goes on from where the path was just put in, not
  // from behind it, so the loop ends only because the path itself does not hold "{cwd}". A text
  // without the mark comes back as it was; `text` is a copy, so the table's row keeps its mark.
  for (std::size_t at = text.find("{cwd}"); at != std::string::npos; at = text.find("{cwd}", at))
    text.replace(at, 5, cwd.string());
  return text;
}

// Runs each row in two stages. First the checker runs and its output, error stream and status are
// compared with the row; then, if that output predicts an ending, the program itself runs in the
// same directory and has to end that way. The expected texts are thus held to the real run and not
// only to the checker's wording.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The checks below are EXPECTs, which do not stop the test, so the loop goes on after a
    // failing row; the trace tells which row a failure belongs to.
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so that a row gets its own directory object, released at the end
    // of its turn. Links, renamed files and output left by one row must not reach the next.
    const testing_support::RunDirectory directory;
    for (const auto& [name, bytes] : c.files) directory.write(name, bytes);
    // Has to come after the writes, because some rows rename or replace what was written, and
    // before the checker, which must see the final state. The filesystem calls used in the rows
    // throw on failure, so a fixture that cannot be built fails the test and is not checked half
    // made.
    if (c.prepare) c.prepare(directory.dir());
    // The same options serve the checker and the run, so that the prediction and the ending it is
    // compared with come from the same surroundings.
    const testing_support::ProcessOptions options = directory.options();
    const ProcessResult checked =
        testing_support::run_process({TOPMOIST_CHECK_BINARY, c.argument}, options);
    // The whole text is compared, not a part of it, so an extra finding, a repeated one or a
    // changed order fails the row as surely as a missing one.
    EXPECT_EQ(checked.out, with_working_directory(c.out, directory.dir()));
    // Looks at what the checker really printed and not at the row's text, so a diagnostic without
    // a hint fails even where the expected text was written to match it.
    EXPECT_EQ(testing_support::diagnostics_without_hint(checked.out), std::vector<std::string>{});
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.exit_status, c.status);
    // Where the end is foreseen, it is the run's.
    const auto predicted = testing_support::parse_predicted_outcome(checked.out);
    // With no prediction there is nothing to compare, and the run is not started. The daily output
    // linked to a device is such a case: its last line says that the end cannot be foreseen.
    if (!predicted) continue;
    // Taken after the checker has finished and before the run starts, so that a difference from
    // this state is the run's doing. `observed_outcome` needs it to judge what the run left
    // behind.
    const auto before = testing_support::snapshot(directory.dir());
    const ProcessResult ran = testing_support::run_process({TOPMOIST_BINARY, c.argument}, options);
    // The comparison is between two outcomes, the observed and the predicted, and not between
    // texts. The run's error stream is added to a failure, since it usually tells why the run
    // ended otherwise.
    EXPECT_TRUE(testing_support::same_ending(
        testing_support::observed_outcome(ran, directory.dir(), before, *predicted), *predicted))
        << ran.err;
  }
}

// The two links test that the checker looks through a link at what it leads to: one reaches a
// device that exists, the other a path whose directory is absent. Only the second foresees an
// ending, report 29, as the device's behaviour cannot be known. The two weather rows expect the
// same text, because a byte 26 alone counts as the end of the file and leaves no records, just as
// an empty file does.
TEST(CheckerFindings, OutputsAndWeatherFilesTheRunTakesWithoutAWord) {
  check_cases({
      {"daily output a device", r_files(loam_option1, quiet_day()),
       "output/r.met: warning: not a regular file (a device, a pipe or a socket): whether it takes "
       "every record the run writes cannot be checked\n"
       "  hint: a device may refuse a write (/dev/full) or a pipe stall it; name a regular file "
       "to know how the run ends\n"
       "the run's end cannot be foreseen: output/r.met is not a regular file, and what it does "
       "with what the run writes cannot be known\n",
       1, "r", [](const fs::path& cwd) { fs::create_symlink("/dev/full", cwd / "output/r.met"); }},
      {"daily output a symbolic link that leads nowhere", r_files(loam_option1, quiet_day()),
       "output/r.met: error: the daily output file is a symbolic link to \"/nonexistent/dir/x\", "
       "which cannot be created: a directory on its way does not exist; the run ends here with "
       "report 29 on unit 4\n"
       "  hint: make the link lead to a file in a directory that exists, or remove it\n"
       "the run will end with report 29 (file not found) on unit 4 when it opens output/r.met\n",
       2, "r",
       [](const fs::path& cwd) { fs::create_symlink("/nonexistent/dir/x", cwd / "output/r.met"); }},
      {"empty weather file", r_files(loam_option1, ""),
       "inputs/r.met: warning: the weather file has no records; the daily output will be empty\n"
       "  hint: put one line per day in it (the date label in columns 1 to 7, then the day's "
       "values), or name the file that holds them\n"
       "the run will finish: 0 daily records\n",
       1},
      {"weather file of byte 26 alone", r_files(loam_option1, "\x1a"),
       "inputs/r.met: warning: the weather file has no records; the daily output will be empty\n"
       "  hint: put one line per day in it (the date label in columns 1 to 7, then the day's "
       "values), or name the file that holds them\n"
       "the run will finish: 0 daily records\n",
       1},
  });
}

// These rows fix where a finding points as well as what it says. In the weather line with a CR,
// "45" stands in columns 21 and 22 and the CR in 23, and the error names 23: the first character
// that cannot be read, not the start of the value. The CR before a final line feed, as in the
// first row, draws no finding.
TEST(CheckerFindings, MisleadingLinesGetTheirRealCause) {
  // The label fills columns 1 to 7, so the comma stands in column 8. The row writes this line
  // twice and expects the warning once, with a count of 2 daily records: a mistake repeated
  // through an exported file must not be reported for each line.
  const std::string csv_line = "2024001,1.10,0.00,5.1,267,1.0,89.2";
  // The first seven characters, "1", the tab, "1.10" and a blank, are all taken as the label. That
  // leaves 0.00, 5.1, 267, 1.0 and 89.2: five values where option 1 reads six, hence the error
  // after the warning. The line has 28 characters, so the error stands at column 29, just past its
  // end.
  const std::string tab_line = "1\t1.10 0.00 5.1 267 1.0 89.2";
  // The same line as the checker displays it: the tab becomes a backslash and a "t", which makes
  // the shown text one character longer than the file's line.
  const std::string tab_shown = "1\\t1.10 0.00 5.1 267 1.0 89.2";
  // 89.2 in columns 105-108.
  const std::string cut_line = "2024001" + std::string(75, ' ') + "1.10 0.00 5.1 267 1.0 89.2";
  check_cases({
      {"value cut at column 107", r_files(loam_option1, cut_line + "\r\n"),
       at("inputs/r.met:1:105",
          "warning: \"89.2\" goes on past column 107, the last the run reads: it reads \"89.\" "
          "and drops \"2\"",
          1, cut_line, 105,
          "end every value by column 107: take out blanks before it or shorten the values") +
           finish_1,
       1},
      {"CSV export: a comma after the label, said once",
       r_files(loam_option1, csv_line + "\n" + csv_line + "\n"),
       at("inputs/r.met:1:8",
          "warning: a comma right after the label leaves P out; put a blank after the label", 1,
          csv_line, 8,
          "the run reads the comma as an empty first value: P keeps the previous record's (0 on "
          "the first) and every value moves one column on") +
           "the run will finish: 2 daily records\n",
       1},
      {"short label ended by a tab", r_files(loam_option1, tab_line + "\n"),
       at("inputs/r.met:1:1",
          "warning: the date label is columns 1-7, \"1\\t1.10 \", whatever they hold: a tab does "
          "not end it, and \"1.10\" in it is part of the label, not the first value",
          1, tab_shown, 1, "write the label in exactly 7 characters (2024001), then the values") +
           at("inputs/r.met:1:29",
              "error: the record ends before the 6 values of option 1 (P, ET0, c3, wind, c5, "
              "RHmin) are read; the run ends here with report 24 on unit 25, the scratch file "
              "that stages this record",
              1, tab_shown, 30,
              "the label takes exactly columns 1-7 (2024001); an ISO date (2024-01-01) does not "
              "fit") +
           "the run will end with report 24 (end-of-file during read) on unit 25 at weather "
           "record 1, after 0 daily records\n",
       2},
      {"lines that end with CR only", r_files("4\r0.30 0.50 0.12\r1\r", quiet_day()),
       at("inputs/r.in:1:2",
          "warning: lines end with CR only; save the file with LF or CR LF line ends", 1,
          "4\\r0.30 0.50 0.12\\r1\\r", 2,
          "the run ends a line at a line feed alone, so it reads all of this as one line") +
           at("inputs/r.in:1:2",
              "error: \"4\\r0.30\" is not a number; the run ends here with report 59 on unit 1", 1,
              "4\\r0.30 0.50 0.12\\r1\\r", 2,
              "write digits with at most one point and an optional exponent (2.5, 1E-3)") +
           "the run will end with report 59 (list-directed I/O syntax error) on unit 1 at line 1 "
           "of inputs/r.in\n",
       2},
      {"a CR inside a weather line", r_files(loam_option1, "2024001 0 0 0 200 0 45\r 9\n"),
       at("inputs/r.met:1:23", "warning: a CR inside the line", 1, "2024001 0 0 0 200 0 45\\r 9",
          23, "the run takes a CR within a line as part of the value or text it stands in") +
           at("inputs/r.met:1:23",
              "error: \"45\\r\" is not a number; the run ends here with report 59 on unit 25, "
              "the scratch file that stages this record",
              1, "2024001 0 0 0 200 0 45\\r 9", 23,
              "write digits with at most one point and an optional exponent (2.5, 1E-3)") +
           "the run will end with report 59 (list-directed I/O syntax error) on unit 25 at "
           "weather record 1, after 0 daily records\n",
       2},
  });
}

TEST(CheckerFindings, ValuesInAnotherUnitAndParameterLinesThatAreNotTheReads) {
  // Shared by the rows in which a read runs over into the next line or leaves part of its own
  // unread; both come from the same rule, so both get the same hint.
  const std::string lines_hint =
      "each read starts on a new line: the soil type (and after -1 its OI, FC and WP) on line 1, "
      "Zr, pfrac and H on line 2, iFM on line 3";
  // The middle part of an error, without a line end: the rows put the place and the cause before
  // it and the hint after it. It covers a parameter file that ends too early, which the run
  // answers with its own message and status 1, not with a numbered report.
  const std::string read_error =
      "the run stops with the message \"Error reading input file, please check inputs\" (status "
      "1)";
  // A fraction is cut off, not rounded: 4.5 becomes soil type 4 and the run goes on, while 0.5
  // becomes 0, which is no soil type, so the warning is followed by an error. Findings about a
  // whole column need every record to agree: RHmin values of 0.45 and 1 still draw the warning, so
  // the bound of 1 is included, and winds of 2 and 3 both lie below 20.
  check_cases({
      {"water contents in percent", r_files("-1 28 32 14\n0.3 0.5 0.12\n1\n", quiet_day()),
       at("inputs/r.in:1:4", "warning: OI 28 lies outside 0 to 1 m3/m3", 1, "-1 28 32 14", 4,
          "write OI as a fraction: 28 % is 0.28") +
           at("inputs/r.in:1:7", "warning: FC 32 lies outside 0 to 1 m3/m3", 1, "-1 28 32 14", 7,
              "write FC as a fraction: 32 % is 0.32") +
           at("inputs/r.in:1:10", "warning: WP 14 lies outside 0 to 1 m3/m3", 1, "-1 28 32 14", 10,
              "write WP as a fraction: 14 % is 0.14") +
           finish_1,
       1},
      {"Zr and H in centimetres, pfrac in percent", r_files("4\n30 50 12\n1\n", quiet_day()),
       at("inputs/r.in:2:1", "warning: Zr 30 lies outside 0 to 3 m", 2, "30 50 12", 1,
          "write Zr in m: 30 cm is 0.3") +
           at("inputs/r.in:2:4", "warning: pfrac 50 lies outside 0 to 1", 2, "30 50 12", 4,
              "write pfrac as a fraction: 50 % is 0.5") +
           at("inputs/r.in:2:7", "warning: H 12 lies outside 0 to 2 m", 2, "30 50 12", 7,
              "write H in m: 12 cm is 0.12") +
           finish_1,
       1},
      {"soil type with a fraction", r_files("4.5\n0.3 0.5 0.12\n1\n", quiet_day()),
       at("inputs/r.in:1:1",
          "warning: \"4.5\" is read as 4: the run reads the soil type as a whole number and drops "
          "the fraction",
          1, "4.5", 1, "write the soil type without a point") +
           finish_1,
       1},
      {"soil type 0.5, read as 0", r_files("0.5\n0.3 0.5 0.12\n1\n", quiet_day()),
       at("inputs/r.in:1:1",
          "warning: \"0.5\" is read as 0: the run reads the soil type as a whole number and drops "
          "the fraction",
          1, "0.5", 1, "write the soil type without a point") +
           "inputs/r.in:1: error: soil type 0 is neither -1 nor 1 to 9; the run stops with the "
           "message \"ERROR: wrong soil type selection (-1,9)\" (status 1)\n 1 | 0.5\n"
           "  hint: use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP\n"
           "the run will end with the message \"ERROR: wrong soil type selection (-1,9)\" "
           "(status 1)\n",
       2},
      {"iFM with a fraction", r_files("4\n0.3 0.5 0.12\n1.5\n", quiet_day()),
       at("inputs/r.in:3:1",
          "warning: \"1.5\" is read as 1: the run reads iFM as a whole number and drops the "
          "fraction",
          3, "1.5", 1, "write iFM without a point") +
           finish_1,
       1},
      {"WP missing on line 1", r_files("-1 0.3 0.25\n0.30 0.50 0.12\n1\n", quiet_day()),
       at("inputs/r.in:1:12",
          "warning: the line ends before the 4 values the run reads from it (soil type, OI, FC "
          "and WP): it takes WP from line 2 (\"0.30\")",
          1, "-1 0.3 0.25", 12, lines_hint) +
           at("inputs/r.in:2:6",
              "warning: the rest of line 2 is not read: the run takes only WP from it, and its "
              "next read starts on the next line",
              2, "0.30 0.50 0.12", 6, lines_hint) +
           "inputs/r.in:4: error: the file ends after Zr (\"1\", line 3), before pfrac and H are "
           "read; " +
           read_error +
           "\n  hint: the second read takes Zr (m), pfrac and H (m)\n"
           "the run will end with the message \"Error reading input file, please check inputs\" "
           "(status 1)\n",
       2},
      {"every value on one line", r_files("4 0.30 0.50 0.12 1\n", quiet_day()),
       at("inputs/r.in:1:3",
          "warning: the rest of line 1 is not read: the run takes only soil type from it, and its "
          "next read starts on the next line",
          1, "4 0.30 0.50 0.12 1", 3, lines_hint) +
           "inputs/r.in:2: error: the file ends before Zr, pfrac and H are read; " + read_error +
           "\n  hint: the second read takes Zr (m), pfrac and H (m)\n"
           "the run will end with the message \"Error reading input file, please check inputs\" "
           "(status 1)\n",
       2},
      {"one value more than the second read takes", r_files("4\n0.3 0.5 0.12 7\n1\n", quiet_day()),
       at("inputs/r.in:2:14",
          "warning: the rest of line 2 is not read: the run takes only Zr, pfrac and H from it, "
          "and its next read starts on the next line",
          2, "0.3 0.5 0.12 7", 14, lines_hint) +
           finish_1,
       1},
      {"an unreadable value on the second line, located there",
       r_files("4\n0.3 x 0.12\n1\n", quiet_day()),
       at("inputs/r.in:2:5",
          "error: \"x\" is not a number; the run ends here with report 59 on unit 1", 2,
          "0.3 x 0.12", 5,
          "a letter cannot stand in a number: write digits with at most one point and an optional "
          "exponent (2.5, 1E-3), and put a blank before any remark") +
           "the run will end with report 59 (list-directed I/O syntax error) on unit 1 at line 2 "
           "of inputs/r.in\n",
       2},
      // The run stops at the soil type; the reads it never makes are placed
      // by reading on with its reader.
      {"a weather file given as the parameter file",
       r_files(quiet_day(1) + quiet_day(2) + quiet_day(3), quiet_day()),
       at("inputs/r.in:1:9",
          "warning: the rest of line 1 is not read: the run takes only soil type from it, and its "
          "next read starts on the next line",
          1, "2024001 0 0 0 200 0 45", 9, lines_hint) +
           at("inputs/r.in:2:13",
              "warning: the rest of line 2 is not read: the run takes only Zr, pfrac and H from "
              "it, and its next read starts on the next line",
              2, "2024002 0 0 0 200 0 45", 13, lines_hint) +
           at("inputs/r.in:3:9",
              "warning: the rest of line 3 is not read: the run takes only iFM from it, and its "
              "next read starts on the next line",
              3, "2024003 0 0 0 200 0 45", 9, lines_hint) +
           "inputs/r.in:1: error: soil type 2024001 is neither -1 nor 1 to 9; the run stops with "
           "the message \"ERROR: wrong soil type selection (-1,9)\" (status 1)\n"
           " 1 | 2024001 0 0 0 200 0 45\n"
           "  hint: use 1 to 9 for a soil of the table, or -1 followed by OI, FC and WP\n" +
           at("inputs/r.in:1:1",
              "warning: line 1 holds a date label and 6 values: this is a weather file, not the "
              "parameter file",
              1, "2024001 0 0 0 200 0 45", 1,
              "the parameter file holds three lines: the soil type (or -1 OI FC WP), then Zr, "
              "pfrac and H, then iFM; give the run that file here (in a project file, \"in =\" "
              "names the parameter file and \"met =\" the weather file)") +
           "the run will end with the message \"ERROR: wrong soil type selection (-1,9)\" "
           "(status 1)\n",
       2},
      // A null value makes the columns of the line's values uncertain: the
      // findings name the line alone.
      {"a null value on a line with a value out of range",
       r_files(loam_option1, "2024001 -1,,0 200 0 45\n"),
       "inputs/r.met:1: warning: ET0 is left out (a null value or a slash): there is no record "
       "before it, so the run uses 0\n"
       " 1 | 2024001 -1,,0 200 0 45\n"
       "  hint: give every value of the day as a number; an empty field is no zero\n"
       "inputs/r.met:1: warning: P is -1, below 0\n"
       " 1 | 2024001 -1,,0 200 0 45\n"
       "  hint: rain and evapotranspiration cannot be negative\n" +
           finish_1,
       1},
      {"RHmin as a fraction",
       r_files(loam_option1, "2024001 0 0 0 200 0 0.45\n2024002 0 0 0 200 0 0.5\n"),
       at("inputs/r.met:1:21",
          "warning: every RHmin of the file is at most 1: the run reads RHmin in %, so these are "
          "all but dry air",
          1, "2024001 0 0 0 200 0 0.45", 21,
          "write RHmin in % (45 for 45 %), not as a fraction (0.45)") +
           "the run will finish: 2 daily records\n",
       1},
      {"RHmin as a fraction with a saturated day, 1 at most",
       r_files(loam_option1, "2024001 0 0 0 200 0 0.45\n2024002 0 0 0 200 0 1\n"),
       at("inputs/r.met:1:21",
          "warning: every RHmin of the file is at most 1: the run reads RHmin in %, so these are "
          "all but dry air",
          1, "2024001 0 0 0 200 0 0.45", 21,
          "write RHmin in % (45 for 45 %), not as a fraction (0.45)") +
           "the run will finish: 2 daily records\n",
       1},
      {"wind in m/s, rain in mm",
       r_files(loam_option1, "2024001 30 0 0 2 0 45\n2024002 0 0 0 3 0 45\n"),
       at("inputs/r.met:1:9", "warning: P 30 lies outside 0 to 25 cm", 1, "2024001 30 0 0 2 0 45",
          9, "more than 25 cm of rain in a day: is P given in mm?") +
           at("inputs/r.met:1:16",
              "warning: every wind of the file is below 20: the run reads wind in hundredths of "
              "m/s, so these are all but calm",
              1, "2024001 30 0 0 2 0 45", 16,
              "write wind in hundredths of m/s (200 for 2 m/s), not in m/s") +
           "the run will finish: 2 daily records\n",
       1},
      {"lines of option 4 read under iFM 1",
       r_files(loam_option1, "2024001 0 0.3 0 200 0 25 12\n2024002 0 0.3 0 200 0 26 13\n"),
       at("inputs/r.met:1:23",
          "warning: the lines hold 7 values, and iFM 1 reads 6 (P, ET0, c3, wind, c5, RHmin): 25 "
          "looks like Tmax and 12 like Tmin: this is option 4 (P, ET0, c3, wind, c5, Tmax, "
          "Tmin); the run takes 25 for RHmin and drops the rest",
          1, "2024001 0 0.3 0 200 0 25 12", 23, "set iFM on line 3 of inputs/r.in to 4") +
           "the run will finish: 2 daily records\n",
       1},
  });
}

// What joins these rows is that the obvious message, a missing file or a bad number, would hide
// the cause. Where a name is wrong, the expected text therefore shows the name as the run takes
// it, with its tab, its quotes or its part before the blank, and the hint says what to change.
TEST(CheckerFindings, EncodingsProjectFilesAndNamesSayTheRealCause) {
  // The two leading bytes are the mark of little-endian UTF-16. The row appends the same text
  // again from offset 2, so that the second record has no mark of its own, and expects one error
  // for the file, not one for each line.
  const std::string utf16_weather = std::string("\xFF\xFE") + [] {
    std::string wide;
    // The text is plain ASCII, so its UTF-16 form is the byte itself followed by a NUL. The NUL
    // has to be added as a character: the literal "\0" would count as an empty string and add
    // nothing. Looping over a std::string also keeps the literal's own closing NUL out.
    for (char c : std::string("2024001 0 0 0 200 0 45\r\n")) wide += std::string(1, c) + '\0';
    return wide;
  }();
  // Puts both input files in place whatever the project text says, so a file reported as missing
  // is missing only because of the name the project file gives or fails to give. Rows built with
  // it have to pass the project file's name as their argument.
  const auto project = [](const std::string& text) {
    return std::vector<std::pair<std::string, std::string>>{
        {"r.prj", text}, {"inputs/r.in", loam_option1}, {"inputs/r.met", quiet_day()}};
  };
  // For the rows whose project text never names the parameter file as far as the run can tell:
  // "parameter" holds "met" from its fifth letter and so names the weather file, and "in:" without
  // an "=" is a comment. The default name is then opened, and the fixture has no such file. The
  // text includes the ending line, so it goes last.
  const std::string dummy_error =
      "inputs/dummy.in: error: the parameter file does not exist; the run ends here with report "
      "29 on unit 1\n  hint: the project file names no parameter file; it keeps its default "
      "name\nthe run will end with report 29 (file not found) on unit 1 when it opens "
      "inputs/dummy.in\n";
  // Report 29 and report 30 are kept apart here: a plain file called "output" makes the path
  // impossible to find, while a directory at output/r.met is found but cannot be opened as a file.
  // The row with R.PRJ has r.prj on disk, but the argument is refused for its spelling, so the
  // ending is the usage text and not a missing file.
  check_cases({
      {"UTF-16 weather file, said once",
       r_files(loam_option1, utf16_weather + utf16_weather.substr(2)),
       "inputs/r.met: error: the file is UTF-16; save it as UTF-8 or plain ASCII; the run ends "
       "here with report 59 on unit 25, the scratch file that stages this record\n"
       "  hint: the run reads bytes, and every other byte of UTF-16 text is a NUL\n"
       "the run will end with report 59 (list-directed I/O syntax error) on unit 25 at weather "
       "record 1, after 0 daily records\n",
       2},
      {"a tab after a project name",
       project("in = inputs/r.in\nmet = inputs/r.met\t\nout = output/r.out\n"),
       at("r.prj:2:19",
          "warning: the name holds a tab, which is part of it: the run opens \"inputs/r.met\\t\"",
          2, "met = inputs/r.met\\t", 19, "remove the tab") +
           at("r.prj:2:19",
              "error: the weather file \"inputs/r.met\\t\" does not exist; the run ends here "
              "with report 29 on unit 2",
              2, "met = inputs/r.met\\t", 19,
              "remove the tab, and the run opens \"inputs/r.met\", which exists") +
           "the run will end with report 29 (file not found) on unit 2 when it opens "
           "inputs/r.met\\t\n",
       2, "r.prj"},
      {"a project name in quotes",
       project("in = \"inputs/r.in\"\nmet = inputs/r.met\nout = output/r.out\n"),
       at("r.prj:1:6",
          "warning: the quotes are part of the name: the run opens \"\"inputs/r.in\"\"", 1,
          "in = \"inputs/r.in\"", 6, "remove the quotes: a name with blanks needs none") +
           "\"inputs/r.in\": error: the directory \"\"inputs\" does not exist; the run ends here "
           "with report 29 on unit 1\n  hint: remove the quotes: a name with blanks needs none\n"
           "the run will end with report 29 (file not found) on unit 1 when it opens "
           "\"inputs/r.in\"\n",
       2, "r.prj"},
      {"\"parameter\" holds \"met\"", project("parameter file = inputs/r.in\n"),
       at("r.prj:1:5",
          "warning: \"parameter file\" holds \"met\", so this line names the weather file", 1,
          "parameter file = inputs/r.in", 5,
          "the parameter file's key is \"in\" followed by a blank: \"in = p.in\"") +
           dummy_error,
       2, "r.prj"},
      {"a colon for the \"=\"", project("in: inputs/r.in\n"),
       at("r.prj:1:3", "warning: the line has no \"=\", so the run reads it as a comment", 1,
          "in: inputs/r.in", 3, "a name follows an \"=\": \"in = p.in\"") +
           dummy_error,
       2, "r.prj"},
      {"a blank in the base name", r_files(loam_option1, quiet_day()),
       "topmoist-check: warning: the base name ends at the first blank: the run takes \"my\" and "
       "reads inputs/my.in and inputs/my.met\n"
       "  hint: give a base name without blanks, or name the files in a project file\n"
       "inputs/my.in: error: the parameter file does not exist; the run ends here with report 29 "
       "on unit 1\n  hint: the run looks for it as {cwd}/inputs/my.in: run from the directory "
       "that holds inputs/ with the files, or give the base name of files that are there\n"
       "the run will end with report 29 (file not found) on unit 1 when it opens "
       "inputs/my.in\n",
       2, "my field"},
      {"a project name in upper case", project("in = inputs/r.in\n"),
       "topmoist-check: error: \"R.PRJ\" holds a \".\" but neither \".prj\" nor \".lis\": the run "
       "refuses it as a project file name\n  hint: the run looks for \".prj\" or \".lis\" in "
       "lower case: rename the file, or give the name so\n"
       "the run will end with its usage text (status 2)\n",
       2, "R.PRJ"},
      {"a weather file saved with .txt added", r_files(loam_option1, ""),
       "inputs/r.met: error: the weather file does not exist; the run ends here with report 29 on "
       "unit 2\n  hint: did you mean \"inputs/r.met.txt\"? a program may have added \".txt\", "
       "which some file browsers do not show\nthe run will end with report 29 (file not found) "
       "on unit 2 when it opens inputs/r.met\n",
       2, "r",
       [](const fs::path& cwd) { fs::rename(cwd / "inputs/r.met", cwd / "inputs/r.met.txt"); }},
      {"\"output\" a file", r_files(loam_option1, quiet_day()),
       "output/r.out: error: \"output\" is a file, not a directory; the run ends here with report "
       "29 on unit 3\n  hint: the run needs a directory of that name, and never makes one\n"
       "the run will end with report 29 (file not found) on unit 3 when it opens output/r.out\n",
       2, "r",
       [](const fs::path& cwd) {
         // Removes a directory only if it is empty and throws otherwise, so this relies on nothing
         // having been put in "output" before. It has to go first, as a file cannot be created
         // where a directory of that name stands.
         fs::remove(cwd / "output");
         // The content does not matter; what the row needs is that "output" exists and is not a
         // directory.
         testing_support::write_file(cwd / "output", "");
       }},
      {"a directory for the daily output", r_files(loam_option1, quiet_day()),
       "output/r.met: error: the run cannot open the daily output file (Is a directory); the run "
       "ends here with report 30 on unit 4\n  hint: a directory of that name stands where the "
       "run needs a file: name a file\nthe run will end with report 30 (open failure) on "
       "unit 4 when it opens output/r.met\n",
       2, "r", [](const fs::path& cwd) { fs::create_directory(cwd / "output/r.met"); }},
      {"-999 and NA for values not measured",
       r_files(loam_option1, "2024001 0 0 0 200 0 -999\n2024002 NA 0 0 200 0 45\n"),
       at("inputs/r.met:1:21",
          "warning: RHmin is -999: the run has no missing-value code and reads it as a number", 1,
          "2024001 0 0 0 200 0 -999", 21,
          "give the day a value measured nearby, or leave the day out") +
           at("inputs/r.met:2:9",
              "error: \"NA\" is not a number; the run ends here with report 59 on unit 25, the "
              "scratch file that stages this record",
              2, "2024002 NA 0 0 200 0 45", 9,
              "the run has no missing-value code: every value of a record must be a number") +
           "the run will end with report 59 (list-directed I/O syntax error) on unit 25 at "
           "weather record 2, after 1 daily record\n",
       2},
  });
}

// A symbolic link that leads back to itself makes the run's open fail with
// the system's "Too many levels of symbolic links": the checker names the
// loop, not a missing directory, and its hint, followed, mends the run.
TEST(CheckerFindings, SymbolicLinkLoopsAreNamedAndTheirHintsMendThem) {
  // Leaves a link called "inputs" whose target is also "inputs". A relative target is looked up
  // from the directory that holds the link, so it leads to itself and never reaches a directory.
  const auto inputs_loop = [](const fs::path& cwd) {
    // The old directory has to go with whatever it holds, since a link cannot be created under a
    // name that is taken. This also removes files a row has written there, so rows that use this
    // lambda give none.
    fs::remove_all(cwd / "inputs");
    fs::create_directory_symlink("inputs", cwd / "inputs");
  };
  // Writes a complete set of inputs for base name r into any directory, creating it if needed. The
  // path must not lead through the looping link, where creating the directory would fail; the rows
  // remove the link or write elsewhere first.
  const auto write_r = [](const fs::path& directory) {
    fs::create_directories(directory);
    testing_support::write_file(directory / "r.in", loam_option1);
    testing_support::write_file(directory / "r.met", quiet_day());
  };
  // The first two rows expect the loop to be named, with report 30 and not the 29 of a missing
  // file. The other three carry out the steps of those hints and expect a clean finish, so a hint
  // whose advice does not work fails here. The lambdas caught by reference live until the end of
  // the test, longer than this call.
  check_cases({
      {"inputs a link to itself",
       {},
       "inputs/r.in: error: \"inputs\" is a symbolic link that leads round in a loop, not to a "
       "directory; the run ends here with report 30 on unit 1\n"
       "  hint: remove the link and create the directory \"inputs\" with the files in it, or make "
       "the link lead to the directory that holds them\n"
       "the run will end with report 30 (open failure) on unit 1 when it opens inputs/r.in\n",
       2,
       "r",
       inputs_loop},
      {"the parameter file a link to itself",
       {{"inputs/r.met", quiet_day()}},
       "inputs/r.in: error: the parameter file is a symbolic link that leads round in a loop, not "
       "to a file; the run ends here with report 30 on unit 1\n"
       "  hint: make the link lead to the file, or put the file in its place\n"
       "the run will end with report 30 (open failure) on unit 1 when it opens inputs/r.in\n",
       2,
       "r",
       [](const fs::path& cwd) { fs::create_symlink("r.in", cwd / "inputs/r.in"); }},
      {"the hint followed: the link removed and the directory created with the files",
       {},
       finish_1,
       0,
       "r",
       [&](const fs::path& cwd) {
         // Starts from the same broken state as the first row, so that the steps after it are
         // exactly those the hint asks for.
         inputs_loop(cwd);
         // Removes the link itself and does not follow it, which is why it works on a loop.
         // Without it `write_r` would meet the loop when it creates the directory.
         fs::remove(cwd / "inputs");
         write_r(cwd / "inputs");
       }},
      {"the hint followed: the link made to lead to the directory that holds the files",
       {},
       finish_1,
       0,
       "r",
       [&](const fs::path& cwd) {
         inputs_loop(cwd);
         // The files go into "field", beside the link and not through it, so this step works while
         // "inputs" is still a loop.
         write_r(cwd / "field");
         // The old link has to be removed before the new one is made: creating a link does not
         // replace an existing entry, it fails.
         fs::remove(cwd / "inputs");
         // "field" is relative to the directory the link stands in, here the working directory,
         // and so reaches the files just written.
         fs::create_directory_symlink("field", cwd / "inputs");
       }},
      {"the file hint followed: the link made to lead to the file",
       {{"inputs/r.met", quiet_day()}},
       finish_1,
       0,
       "r",
       [](const fs::path& cwd) {
         // No looping link is made first here: the row lists only r.met, so the name inputs/r.in
         // is still free for the link. The link's target is "loam.in" without "inputs/", because
         // it is looked up from the directory the link is in.
         testing_support::write_file(cwd / "inputs/loam.in", loam_option1);
         fs::create_symlink("loam.in", cwd / "inputs/r.in");
       }},
  });
}

// Inputs that look odd but that the run reads as meant: a warning about any
// of them would teach users to pass over the checker's warnings.
TEST(CheckerFindings, UnusualInputsThatAreNoMistakeStayClean) {
  std::string ten_thousand;
  // `day` only counts the turns and does not go into the text. The row expects 10000 records, so
  // the count has to include the last line.
  for (int day = 0; day < 10000; ++day) ten_thousand += quiet_day();
  // The counterpart of the cut value above. The text before the blanks is 19 characters long, and
  // 86 blanks bring it to 105, so "45" fills columns 106 and 107 and is read whole. One more blank
  // would push the "5" out of reach.
  const std::string to_column_107 = "2024001 0 0 0 200 0" + std::string(86, ' ') + "45\n";
  // Builds the entire output of a clean case, so a row that uses it also states that there is no
  // warning. Only a count of 1 takes the singular.
  const auto clean = [](std::size_t records) {
    return "the run will finish: " + std::to_string(records) + " daily record" +
           (records == 1 ? "" : "s") + "\n";
  };
  // Several rows sit just beside a mistake tested earlier. A blank label takes 8 blanks, 7 for the
  // label and one before the first value. The long remark starts in column 103 and crosses 107,
  // but the six values are already read, so nothing is lost. The project remark holds "met" and
  // "in:" and has no "=", yet it is meant as a comment and must not be reported as the line "in:
  // inputs/r.in" is.
  check_cases({
      {"exponents with D", r_files(loam_option1, "2024001 0 1D-1 0 2.0D2 0 45\n"), clean(1), 0},
      {"a blank label", r_files(loam_option1, "        0 0 0 200 0 45\n"), clean(1), 0},
      {"a value ending at column 107", r_files(loam_option1, to_column_107), clean(1), 0},
      {"a final byte 26", r_files(loam_option1, quiet_day() + "\x1a"), clean(1), 0},
      {"exactly 10000 lines", r_files(loam_option1, ten_thousand), clean(10000), 0},
      {"no final line end", r_files(loam_option1, "2024001 0 0 0 200 0 45"), clean(1), 0},
      {"a remark running past column 107",
       r_files(loam_option1, "2024001 0 0 0 200 0 45" + std::string(80, ' ') + "remark\n"),
       clean(1), 0},
      {"remarks after the values",
       r_files("4       soil type\n0.3 0.5 0.12    Zr pfrac H\n1   option\n",
               "2024001 0 0 0 200 0 45 sunny, dry\n"),
       clean(1), 0},
      {"a UTF-8 byte-order mark before a project key, a remark with a colon",
       {{"r.prj",
         "\xEF\xBB\xBFin = inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n"
         "# its parameters, in: the soil of the field\n"},
        {"inputs/r.in", loam_option1},
        {"inputs/r.met", quiet_day()}},
       clean(1),
       0,
       "r.prj"},
  });
}

}  // namespace
