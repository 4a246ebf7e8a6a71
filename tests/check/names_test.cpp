// topmoist-check on the names users give, the project files they write and
// the permissions and scratch place of the user who runs: each fixture with
// the checker's whole output, its prediction held against the run, and its
// hint applied as written, after which the check is clean and the run
// finishes.
#include <gtest/gtest.h>
#include <unistd.h>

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
using testing_support::ProcessOptions;
using testing_support::ProcessResult;

// The last line of a check that foresees a completed run. Cases that only warn append it to their
// diagnostics, and the check after each hint must end with it, trailing newline included.
const std::string finish_1 = "the run will finish: 1 daily record\n";
// Names the two input files that check_cases writes for base name "r". It serves both as a fixture
// and as the corrected file that several hints lead to, so changing a name here changes both sides
// of those cases.
const std::string project_r = "in = inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n";

// What a case may change before the check, and what its hint changes after.
struct Setting {
  // The root of the case's run directory. It stays put even when a case points options.cwd at a
  // subdirectory, so a hint can still build paths from it.
  const fs::path& cwd;
  // This refers to check_cases' local copy, as `options` does, so what a case assigns reaches the
  // next check and the next run alike. A Setting must not outlive the loop iteration that made it.
  std::string& argument;
  ProcessOptions& options;
};

// The cases are written as positional initialisers, so the order of these fields is part of the
// format: a field added in the middle shifts the values that follow it.
struct Case {
  std::string name;
  std::string argument;
  // May be empty, for a case whose argument alone is the fixture, as with the base name that ends
  // in CR.
  std::function<void(Setting&)> prepare;
  std::string out;  // {cwd} stands for the run's directory, {owner} for its owner
  // The exit status expected of the first check: in these cases 1 where it only warns and 2 where
  // it reports an error, with or without a warning beside it. After the hint, 0 is expected
  // instead.
  int status;
  // Called without a test for emptiness, unlike `prepare`, so a case must supply it; an empty
  // std::function would throw std::bad_function_call.
  std::function<void(Setting&)> apply_hint;
};

// Takes the text by value and edits that copy, so the expected output stored in the case keeps its
// marks.
std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  // The search resumes one character after the start of the last replacement, thus inside the
  // inserted text. `by` must therefore not contain `mark` beyond its first character, or the loop
  // would keep finding what it has just inserted.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    text.replace(at, mark.size(), by);
  return text;
}

// A diagnostic with its line shown and a caret under `column`.
std::string at(const std::string& place, const std::string& message, std::size_t line,
               const std::string& shown, std::size_t column, const std::string& hint) {
  // Kept as text because its width sets the indent of the caret line: a two-digit line number
  // moves the bar one place to the right on both lines.
  const std::string number = std::to_string(line);
  return place + ": " + message + "\n " + number + " | " + shown + "\n" +
         std::string(number.size() + 1, ' ') + " | " + std::string(column - 1, ' ') + "^\n" +
         "  hint: " + hint + "\n";
}

void write(const fs::path& file, const std::string& bytes) {
  testing_support::write_file(file, bytes);
}

// The two steps of a case live here: check_cases drives the checker and compares its text, then
// hands that same output to expect_run_as_predicted, which runs the program and compares the
// endings. A prediction is thus tested against the program, not only against the wording expected
// in the case.
class NamesAndPermissions : public testing::Test {
 protected:
  // Runs each case: the check, then the run; the hint applied, both again.
  // `as_another_user`: as root, both run as user 65534, for whom the
  // permissions of root's files bite; otherwise they run as this user.
  void check_cases(const std::vector<Case>& cases, bool as_another_user = false) {
    // Skipped cases are gathered and reported after the loop, since GTEST_SKIP returns from the
    // function and would drop the cases still to come.
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Made anew for each case, so that files, links and modes left by one case cannot reach the
      // next.
      const testing_support::RunDirectory directory;
      const fs::path& cwd = directory.dir();
      directory.write_inputs("r", testing_support::loam_option1, testing_support::quiet_day());
      ProcessOptions options = directory.options();
      // Held in variables rather than used as macros because prepare_for_another_user gets
      // pointers to both paths and may change them; the later calls must use the strings as it
      // leaves them.
      std::string checker = TOPMOIST_CHECK_BINARY;
      std::string program = TOPMOIST_BINARY;
      // For a user other than root the && stops before the helper is called, and the case runs as
      // that user. This step comes before c.prepare, so the modes a case sets are applied after
      // the helper has done its work.
      if (as_another_user && geteuid() == 0 &&
          !directory.prepare_for_another_user(options, {&checker, &program})) {
        skipped.push_back(c.name);
        continue;
      }
      // A copy, because the cases are const and a hint may replace the argument, as when "r\r"
      // becomes "r".
      std::string argument = c.argument;
      Setting setting{cwd, argument, options};
      if (c.prepare) c.prepare(setting);

      // The argument is passed as one element of a vector, with no shell command line composed
      // here, so a CR or a no-break space in it is part of the name under test.
      const ProcessResult checked = testing_support::run_process({checker, argument}, options);
      // Status 126 is taken as the sign that the change of user failed. Stopping here keeps that
      // from showing up as a puzzling difference in the checker's text; the ASSERT leaves
      // check_cases, so later cases do not run either.
      ASSERT_NE(checked.exit_status, 126) << "could not change user";
      // The output is compared whole, so a diagnostic too many fails as surely as one missing.
      // {owner} becomes the user who runs the tests, who made the files, even when the checker
      // itself runs as another user.
      EXPECT_EQ(checked.out, replaced(replaced(c.out, "{cwd}", cwd.string()), "{owner}",
                                      testing_support::this_user()));
      // Diagnostics are expected on standard output, together with the outcome line, and nothing
      // on standard error.
      EXPECT_EQ(checked.err, "");
      EXPECT_EQ(checked.exit_status, c.status);
      // The check has to come before the run, since the run can create files in the same directory
      // and so change what a check would find. An ASSERT that fails in the helper returns only
      // from the helper; the hint is still tried.
      expect_run_as_predicted(checked, program, argument, options);
      EXPECT_EQ(testing_support::diagnostics_without_hint(checked.out), std::vector<std::string>{});

      // The hint is applied in the same directory, on top of what the first check and run left
      // there, as a user would do it.
      c.apply_hint(setting);
      const ProcessResult fixed = testing_support::run_process({checker, argument}, options);
      // Only the end is compared, so a failure shows the remaining diagnostics through the
      // message. The next two expectations then rule out warnings and a status other than 0.
      EXPECT_TRUE(fixed.out.ends_with(finish_1)) << "with the hint applied:\n" << fixed.out;
      EXPECT_EQ(fixed.out.find("warning:"), std::string::npos) << fixed.out;
      EXPECT_EQ(fixed.exit_status, 0) << fixed.out;
      expect_run_as_predicted(fixed, program, argument, options);
    }
    if (!skipped.empty())
      GTEST_SKIP() << "other users cannot enter " << fs::temp_directory_path()
                   << ", so these cases need another TMPDIR: " << testing::PrintToString(skipped);
  }

 private:
  static void expect_run_as_predicted(const ProcessResult& checked, const std::string& program,
                                      const std::string& argument, const ProcessOptions& options) {
    // Read from the checker's own text, not from the case, so the comparison holds for the fixture
    // and for the state after the hint. The ASSERT guards the dereferences of `predicted` below,
    // and returns from this function alone.
    const auto predicted = testing_support::parse_predicted_outcome(checked.out);
    ASSERT_TRUE(predicted) << checked.out;
    // Must be taken just before the run: observed_outcome gets it to compare the directory before
    // and after. It covers options.cwd, which a case may have moved to a subdirectory, not the
    // root of the run directory.
    const auto before = testing_support::snapshot(options.cwd);
    const ProcessResult ran = testing_support::run_process({program, argument}, options);
    EXPECT_TRUE(testing_support::same_ending(
        testing_support::observed_outcome(ran, options.cwd, before, *predicted), *predicted))
        << ran.err;
  }
};

// Names as a shell, a word processor or a script written on Windows leaves
// them: the run takes every byte as it stands.
TEST_F(NamesAndPermissions, NamesSayWhatTheRunTakesAndWhatWasMeant) {
  // The tail of an error's first line, without a newline, because at() adds one before the shown
  // line; cases that do not use at() put their own before the hint. Cases that fail on another
  // unit spell the text out.
  const std::string ends_29_1 = "; the run ends here with report 29 on unit 1";
  // Ends in a blank so that the file name can follow directly. The case adds the name, as the
  // checker displays it, and the newline.
  const std::string opens_29_1 =
      "the run will end with report 29 (file not found) on unit 1 when it opens ";
  check_cases({
      {"~ in a project file, not expanded", "t.prj",
       [](Setting& s) {
         // The name starts at column 6, after the five characters of "in = ". The hint must give
         // the absolute path that a shell would have made of it.
         write(s.cwd / "t.prj", "in = ~/inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n");
         // With HOME at the run directory, "~/inputs/r.in" would lead to a file that is there,
         // which is what lets the hint say "which exists".
         s.options.env["HOME"] = s.cwd.string();
       },
       at("t.prj:1:6", "error: the directory \"~\" does not exist" + ends_29_1, 1,
          "in = ~/inputs/r.in", 6,
          "the run does not expand ~ as a shell does: write \"{cwd}/inputs/r.in\", which exists") +
           opens_29_1 + "~/inputs/r.in\n",
       2,
       [](Setting& s) {
         write(s.cwd / "t.prj",
               "in = " + s.cwd.string() + "/inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n");
       }},
      {"$FIELD in a project file, set in the environment", "v.prj",
       [](Setting& s) {
         write(s.cwd / "v.prj", "in = $FIELD/r.in\nmet = inputs/r.met\nout = output/r.out\n");
         // The value makes $FIELD/r.in come out as the existing inputs/r.in, so the hint can offer
         // a finished name. The next case has no value and can only ask for the directory's path.
         s.options.env["FIELD"] = "inputs";
       },
       at("v.prj:1:6", "error: the directory \"$FIELD\" does not exist" + ends_29_1, 1,
          "in = $FIELD/r.in", 6,
          "the run does not expand $FIELD as a shell does: write \"inputs/r.in\", which exists") +
           opens_29_1 + "$FIELD/r.in\n",
       2, [](Setting& s) { write(s.cwd / "v.prj", project_r); }},
      {"${FIELD} in a project file, set nowhere", "v.prj",
       [](Setting& s) {
         write(s.cwd / "v.prj", "in = inputs/r.in\nmet = ${FIELD}/r.met\nout = output/r.out\n");
         // Keeps a FIELD in the tester's own environment from reaching the checker, which would
         // turn "not set here either" into an offer of a name.
         s.options.unset_env.push_back("FIELD");
       },
       at("v.prj:2:7",
          "error: the directory \"${FIELD}\" does not exist; the run ends here with report 29 on "
          "unit 2",
          2, "met = ${FIELD}/r.met", 7,
          "the run does not expand ${FIELD} as a shell does, and FIELD is not set here either: "
          "write the directory's path in its place") +
           "the run will end with report 29 (file not found) on unit 2 when it opens "
           "${FIELD}/r.met\n",
       2, [](Setting& s) { write(s.cwd / "v.prj", project_r); }},
      {"a project file whose names were written from its own directory", "p/r.prj",
       [](Setting& s) {
         // The inputs must be gone from the working directory, or the names in p/r.prj would
         // resolve from there and nothing would be reported.
         fs::remove_all(s.cwd / "inputs");
         fs::create_directories(s.cwd / "p/output");
         fs::create_directories(s.cwd / "p/inputs");
         write(s.cwd / "p/r.prj", project_r);
         write(s.cwd / "p/inputs/r.in", testing_support::loam_option1);
         write(s.cwd / "p/inputs/r.met", testing_support::quiet_day());
       },
       at("p/r.prj:1:6", "error: the directory \"inputs\" does not exist" + ends_29_1, 1,
          "in = inputs/r.in", 6,
          "names are relative to the working directory {cwd}, not to the project file's "
          "directory {cwd}/p; inputs/ is there: write \"p/inputs/r.in\", or run from there (cd "
          "p, then topmoist r.prj) if all its names are written from there") +
           opens_29_1 + "inputs/r.in\n",
       2,
       [](Setting& s) {
         // Follows the second way the hint offers, running from p. The argument has to change too,
         // since from p the old "p/r.prj" would mean p/p/r.prj.
         s.options.cwd = s.cwd / "p";
         s.argument = "r.prj";
       }},
      // Its inputs named from the working directory, its listing from its own.
      {"a project file's output directory beside it", "p/r.prj",
       [](Setting& s) {
         // Only output/ moves under p; inputs/ stays in the working directory. Units 1 and 2
         // therefore open, and the error falls on unit 3.
         fs::remove_all(s.cwd / "output");
         fs::create_directories(s.cwd / "p/output");
         write(s.cwd / "p/r.prj", project_r);
       },
       at("p/r.prj:3:7",
          "error: the directory \"output\" does not exist; the run ends here with report 29 on "
          "unit 3",
          3, "out = output/r.out", 7,
          "names are relative to the working directory {cwd}, not to the project file's "
          "directory {cwd}/p; output/ is there: write \"p/output/r.out\", or run from there (cd "
          "p, then topmoist r.prj) if all its names are written from there") +
           "the run will end with report 29 (file not found) on unit 3 when it opens "
           "output/r.out\n",
       2,
       [](Setting& s) {
         // Rewrites the name instead of changing directory as the case before does: the inputs are
         // not under p, so a run from there would fail on unit 1.
         write(s.cwd / "p/r.prj", "in = inputs/r.in\nmet = inputs/r.met\nout = p/output/r.out\n");
       }},
      {"started inside inputs/", "r", [](Setting& s) { s.options.cwd = s.cwd / "inputs"; },
       "inputs/r.in: error: the directory \"inputs\" does not exist" + ends_29_1 +
           "\n  hint: the run is started inside inputs/ ({cwd}/inputs), and names are relative to "
           "the working directory: run from {cwd}, where inputs/r.in is\n" +
           opens_29_1 + "inputs/r.in\n",
       2, [](Setting& s) { s.options.cwd = s.cwd; }},
      {"a no-break space after a name copied from a document", "a.prj",
       [](Setting& s) {
         // C2 A0 is U+00A0 in UTF-8. "in = inputs/r.in" takes 16 columns, so the caret belongs
         // under column 17, where the displayed <U+00A0> begins.
         write(s.cwd / "a.prj",
               "in = inputs/r.in\xC2\xA0\nmet = inputs/r.met\nout = output/r.out\n");
       },
       at("a.prj:1:17",
          "error: the parameter file \"inputs/r.in<U+00A0>\" does not exist" + ends_29_1, 1,
          "in = inputs/r.in<U+00A0>", 17,
          "the name holds U+00A0 (no-break space), which passes for a blank but is another "
          "character: write it in plain characters, \"inputs/r.in\", which exists") +
           opens_29_1 + "inputs/r.in<U+00A0>\n",
       2, [](Setting& s) { write(s.cwd / "a.prj", project_r); }},
      {"curly quotes from a word processor", "q.prj",
       [](Setting& s) {
         // Each quote mark is three bytes of UTF-8 and becomes part of the name. The opening one
         // joins the directory, so the error names the directory "<U+201C>inputs" and not the
         // weather file, and the caret points to column 7, where the name begins.
         write(
             s.cwd / "q.prj",
             "in = inputs/r.in\nmet = \xE2\x80\x9Cinputs/r.met\xE2\x80\x9D\nout = output/r.out\n");
       },
       at("q.prj:2:7",
          "error: the directory \"<U+201C>inputs\" does not exist; the run ends here with report "
          "29 on unit 2",
          2, "met = <U+201C>inputs/r.met<U+201D>", 7,
          "the name holds U+201C (left double quotation mark), which passes for a quote but is "
          "another character: write it in plain characters, \"inputs/r.met\", which exists") +
           "the run will end with report 29 (file not found) on unit 2 when it opens "
           "<U+201C>inputs/r.met<U+201D>\n",
       2, [](Setting& s) { write(s.cwd / "q.prj", project_r); }},
      {"a U+2212 minus in a base name",
       "r\xE2\x88\x92"
       "1",
       [](Setting& s) {
         // The files exist under a plain hyphen, so the hint can name one that is there. The
         // argument above is split into two literals because a "1" straight after \x92 would be
         // read as a further hex digit of the escape.
         write(s.cwd / "inputs/r-1.in", testing_support::loam_option1);
         write(s.cwd / "inputs/r-1.met", testing_support::quiet_day());
       },
       "inputs/r<U+2212>1.in: error: the parameter file does not exist" + ends_29_1 +
           "\n  hint: the name holds U+2212 (minus sign), which passes for a minus or a hyphen but "
           "is "
           "another character: type the base name again in plain characters, and the run opens "
           "\"inputs/r-1.in\", which exists\n" +
           opens_29_1 + "inputs/r<U+2212>1.in\n",
       2, [](Setting& s) { s.argument = "r-1"; }},
      {"a project file named with a no-break space at its end", "r.prj\xC2\xA0",
       [](Setting& s) { write(s.cwd / "r.prj", project_r); },
       "r.prj<U+00A0>: error: the project file does not exist; the run ends here with report 29 "
       "on unit 99\n  hint: the name holds U+00A0 (no-break space), which passes for a blank but "
       "is another character: write it in plain characters, \"r.prj\", which exists\nthe run "
       "will end with report 29 (file not found) on unit 99 when it opens r.prj<U+00A0>\n",
       2, [](Setting& s) { s.argument = "r.prj"; }},
      {"a Windows network path", "u.prj",
       [](Setting& s) {
         // The doubled backslashes are C++ escapes: the file holds two before "fileserver" and one
         // before "field". The expected text shows them as they stand in the file, whereas a CR is
         // shown as \r.
         write(s.cwd / "u.prj",
               "in = \\\\fileserver\\field\\r.in\nmet = inputs/r.met\nout = output/r.out\n");
       },
       at("u.prj:1:6", "error: the directory \"\\\\fileserver\" does not exist" + ends_29_1, 1,
          "in = \\\\fileserver\\field\\r.in", 6,
          "a Windows network path names no share here: give the path at which the share is "
          "mounted on this system, or run on Windows") +
           opens_29_1 + "\\\\fileserver\\field\\r.in\n",
       2,
       [](Setting& s) {
         // The absolute path to the run's own inputs plays the part of the path at which the share
         // is mounted.
         write(s.cwd / "u.prj",
               "in = " + s.cwd.string() + "/inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n");
       }},
      {"a base name ending in the CR of a script written on Windows",
       "r\r",
       {},
       "inputs/r\\r.in: error: the parameter file does not exist" + ends_29_1 +
           "\n  hint: the name holds a CR (\\r), which a line end written on Windows leaves "
           "behind: save the script or file with LF line ends (dos2unix), and the run opens "
           "\"inputs/r.in\", which exists\n" +
           opens_29_1 + "inputs/r\\r.in\n",
       2,
       [](Setting& s) { s.argument = "r"; }},
      {"a name in other case than the file", "r",
       [](Setting& s) { fs::rename(s.cwd / "inputs/r.in", s.cwd / "inputs/R.in"); },
       "inputs/r.in: error: the parameter file does not exist" + ends_29_1 +
           "\n  hint: the system tells upper from lower case, and \"inputs/R.in\" is there: "
           "rename it, or name it so\n" +
           opens_29_1 + "inputs/r.in\n",
       2, [](Setting& s) { fs::rename(s.cwd / "inputs/R.in", s.cwd / "inputs/r.in"); }},
      // Not "create it": mkdir inputs would fail on the link.
      {"inputs/ a symbolic link to a directory that is gone", "r",
       [](Setting& s) {
         // The rename frees the name "inputs" for the link and keeps the files in field/, to which
         // the hint can lead the link later.
         fs::rename(s.cwd / "inputs", s.cwd / "field");
         // A relative target is resolved from the link's own directory, so this one points at
         // "gone" in the run directory, which the case does not create.
         fs::create_directory_symlink("gone", s.cwd / "inputs");
       },
       "inputs/r.in: error: \"inputs\" is a symbolic link to \"gone\", which does not exist" +
           ends_29_1 +
           "\n  hint: creating \"inputs\" would fail on the link itself: make it lead to the "
           "directory that holds the files (ln -sfn DIRECTORY inputs), or remove the link\n" +
           opens_29_1 + "inputs/r.in\n",
       2,
       [](Setting& s) {
         // fs::remove takes away the link itself and does not follow it. The new link then leads
         // to field/, with the same result as the hint's ln -sfn.
         fs::remove(s.cwd / "inputs");
         fs::create_directory_symlink("field", s.cwd / "inputs");
       }},
  });
}

// What a hand-edited project file says other than the user meant, at its line.
TEST_F(NamesAndPermissions, ProjectFilesSayWhatTheRunMakesOfTheirLines) {
  check_cases({
      {"a name given twice: the later line wins", "r.prj",
       [](Setting& s) {
         write(s.cwd / "r.prj",
               "out = output/a.out\nin = inputs/r.in\nmet = inputs/r.met\n"
               "out = output/r.out\n");
       },
       at("r.prj:4:7",
          "warning: the run listing is named again: line 1's \"output/a.out\" is lost, and the "
          "run takes \"output/r.out\"",
          4, "out = output/r.out", 7,
          "keep one line for each file; for a second run, write a second project file") +
           finish_1,
       1, [](Setting& s) { write(s.cwd / "r.prj", project_r); }},
      {"a remark after a name", "r.prj",
       [](Setting& s) {
         // Two blanks part the name from the remark, so the remark begins at column 19: 16
         // characters of "in = inputs/r.in", then the blanks. The check reports twice at that
         // spot, a warning on how the name is taken and an error because no such file exists, and
         // the error sets the status to 2. The hint's remedy puts the remark first in the file,
         // which also shows that a line without "=" does no harm.
         write(s.cwd / "r.prj",
               "in = inputs/r.in  loam, 30 cm\nmet = inputs/r.met\nout = output/r.out\n");
       },
       at("r.prj:1:19",
          "warning: the run takes what follows the name as part of it: it opens "
          "\"inputs/r.in  loam, 30 cm\"",
          1, "in = inputs/r.in  loam, 30 cm", 19,
          "write \"inputs/r.in\" alone after the \"=\", and put the remark on a line of its own "
          "without \"=\"") +
           at("r.prj:1:19",
              "error: the parameter file \"inputs/r.in  loam, 30 cm\" does not exist; the run "
              "ends here with report 29 on unit 1",
              1, "in = inputs/r.in  loam, 30 cm", 19,
              "write \"inputs/r.in\" (which exists) alone after the \"=\", and put the remark "
              "on a line of its own without \"=\"") +
           "the run will end with report 29 (file not found) on unit 1 when it opens "
           "inputs/r.in  loam, 30 cm\n",
       2, [](Setting& s) { write(s.cwd / "r.prj", "loam, 30 cm\n" + project_r); }},
      // The run creates the listing under the name as it stands, without a word.
      {"a zero-width space in the listing's name", "r.prj",
       [](Setting& s) {
         // E2 80 8B is U+200B, which takes no room on screen. It follows the 14 characters of "out
         // = output/r", hence column 15. Unlike an input with an odd name, a listing need not
         // exist beforehand, so the case is a warning and the run finishes.
         write(s.cwd / "r.prj",
               "in = inputs/r.in\nmet = inputs/r.met\nout = output/r\xE2\x80\x8B.out\n");
       },
       at("r.prj:3:15",
          "warning: the name holds U+200B (zero-width space), which is part of it: the run opens "
          "\"output/r<U+200B>.out\"",
          3, "out = output/r<U+200B>.out", 15, "write it in plain characters, \"output/r.out\"") +
           finish_1,
       1, [](Setting& s) { write(s.cwd / "r.prj", project_r); }},
      {"no listing named: the outputs keep their default names", "r.prj",
       [](Setting& s) { write(s.cwd / "r.prj", "in = inputs/r.in\nmet = inputs/r.met\n"); },
       "r.prj: warning: the project file names no run listing: the run writes "
       "\"output/dummy.out\" and the daily output \"output/dummy.met\"\n  hint: add a line "
       "\"out = NAME\" to name the run listing, and the daily output is named after it\n" +
           finish_1,
       1,
       [](Setting& s) {
         // Adds the "out" line the hint asks for, which moves the listing and the daily output
         // away from their default names.
         write(s.cwd / "r.prj", "in = inputs/r.in\nmet = inputs/r.met\nout = output/r.out\n");
       }},
  });
}

// The check runs as the user who will run, and predicts what the system
// lets that user do; the tests make the files root's and run as another user.
TEST_F(NamesAndPermissions, PermissionsAndTheScratchPlaceNameWhatRefused) {
  // fs::permissions replaces the whole mode by default, so a literal such as 0555 also takes away
  // bits that were set before. The cases capture this lambda by reference, which holds because
  // check_cases finishes before the test body ends.
  const auto mode = [](const fs::path& path, fs::perms perms) { fs::permissions(path, perms); };
  // The outcome line of a run whose first weather record finds no scratch place.
  const std::string scratch_refused =
      "the run will end with report 43 (file name specification error) on unit 25 at weather "
      "record 1, after 0 daily records\n";
  // The `true` at the end of this call asks for another user when the tests run as root, whom such
  // modes would not stop. The modes withhold the permission in question from the owner too, so the
  // cases also work for an ordinary user, and the hints' a+ forms restore it for both.
  check_cases(
      {
          {"an output directory this user may not write", "r",
           [&](Setting& s) { mode(s.cwd / "output", static_cast<fs::perms>(0555)); },
           "output/r.out: error: the directory \"output\" (owner {owner}, mode 0555) does not let "
           "this user create the run listing in it; the run ends here with report 9 on unit 3\n"
           "  hint: give this user write permission on it (as its owner: chmod a+w output), or "
           "run where this user may write\nthe run will end with report 9 (permission to access "
           "file denied) on unit 3 when it opens output/r.out\n",
           2, [&](Setting& s) { mode(s.cwd / "output", fs::perms::all); }},
          {"an inputs directory without search permission", "r",
           [&](Setting& s) { mode(s.cwd / "inputs", static_cast<fs::perms>(0666)); },
           "inputs/r.in: error: the directory \"inputs\" (owner {owner}, mode 0666) does not let "
           "this user reach the files in it; the run ends here with report 9 on unit 1\n"
           "  hint: give this user search permission on it (as its owner: chmod a+x inputs), or "
           "run as a user who may enter it\nthe run will end with report 9 (permission to "
           "access file denied) on unit 1 when it opens inputs/r.in\n",
           2, [&](Setting& s) { mode(s.cwd / "inputs", fs::perms::all); }},
          {"a weather file this user may not read", "r",
           [&](Setting& s) { mode(s.cwd / "inputs/r.met", static_cast<fs::perms>(0200)); },
           "inputs/r.met: error: the weather file (owner {owner}, mode 0200) does not let this "
           "user read it; the run ends here with report 9 on unit 2\n  hint: give this user "
           "permission to read it (as its owner: chmod a+r inputs/r.met)\nthe run will end with "
           "report 9 (permission to access file denied) on unit 2 when it opens inputs/r.met\n",
           2, [&](Setting& s) { mode(s.cwd / "inputs/r.met", static_cast<fs::perms>(0644)); }},
          {"a listing this user may only read", "r",
           [&](Setting& s) {
             // The listing must already exist: the run can then open it and fails only on writing
             // the first line, with report 47. With no file there, a directory that refuses gives
             // report 9 at the open, as in the first case.
             write(s.cwd / "output/r.out", "old\r\n");
             // Set after the write, since an ordinary user could not write the file once its mode
             // is 0444.
             mode(s.cwd / "output/r.out", static_cast<fs::perms>(0444));
           },
           "output/r.out: error: this file may only be read (owner {owner}, mode 0444): the run "
           "cannot write the listing's first line; the run ends here with report 47 on unit 3\n"
           "  hint: give this user write permission on it (as its owner: chmod a+w "
           "output/r.out)\nthe run will end with report 47 (write to READONLY file) on unit 3 at "
           "the listing's first line\n",
           2, [&](Setting& s) { mode(s.cwd / "output/r.out", static_cast<fs::perms>(0666)); }},
          {"TOPMOIST_SCRATCH_DIR names a directory that is not there", "r",
           [](Setting& s) {
             s.options.env["TOPMOIST_SCRATCH_DIR"] = (s.cwd / "scratch-gone").string();
             // TMPDIR leads to a usable directory, so the hint can add that unsetting
             // TOPMOIST_SCRATCH_DIR is enough and say which directory the run would take.
             s.options.env["TMPDIR"] = (s.cwd / "scratch").string();
           },
           "topmoist-check: error: TOPMOIST_SCRATCH_DIR is \"{cwd}/scratch-gone\", which does not "
           "exist: the run cannot stage its first weather record; the run ends here with report "
           "43 on unit 25, the scratch file that stages this record\n  hint: set "
           "TOPMOIST_SCRATCH_DIR to a directory that exists and this user may write, or unset "
           "it: the run then takes \"{cwd}/scratch\"\n" +
               scratch_refused,
           2,
           [](Setting& s) {
             s.options.env.erase("TOPMOIST_SCRATCH_DIR");
             // Erasing drops only the value this case put into `env`; the entry in unset_env is
             // there for one the tester's own environment may hold.
             s.options.unset_env.push_back("TOPMOIST_SCRATCH_DIR");
           }},
          {"TOPMOIST_SCRATCH_DIR names a directory this user may not write", "r",
           [&](Setting& s) {
             fs::create_directory(s.cwd / "shared");
             mode(s.cwd / "shared", static_cast<fs::perms>(0555));
             // Both variables name the refused directory, so unsetting this one would not help,
             // and the expected hint leaves out the fallback that the case before offers.
             s.options.env["TOPMOIST_SCRATCH_DIR"] = (s.cwd / "shared").string();
             s.options.env["TMPDIR"] = (s.cwd / "shared").string();
           },
           "topmoist-check: error: TOPMOIST_SCRATCH_DIR is \"{cwd}/shared\", in which this user "
           "may not create a file (owner {owner}, mode 0555): the run cannot stage its first "
           "weather record; the run ends here with report 43 on unit 25, the scratch file that "
           "stages this record\n  hint: set TOPMOIST_SCRATCH_DIR to a directory that exists and "
           "this user may write\n" +
               scratch_refused,
           2,
           [](Setting& s) {
             s.options.env["TOPMOIST_SCRATCH_DIR"] = (s.cwd / "scratch").string();
           }},
          {"TMPDIR names a directory that is not there", "r",
           [](Setting& s) {
             // TOPMOIST_SCRATCH_DIR has to be out of the way here: while it is set it decides the
             // scratch place, and the bad TMPDIR would go unreported.
             s.options.env.erase("TOPMOIST_SCRATCH_DIR");
             s.options.unset_env.push_back("TOPMOIST_SCRATCH_DIR");
             s.options.env["TMPDIR"] = (s.cwd / "tmp").string();
           },
           "topmoist-check: error: TMPDIR is \"{cwd}/tmp\", which does not exist: the run cannot "
           "stage its first weather record; the run ends here with report 43 on unit 25, the "
           "scratch file that stages this record\n  hint: set TMPDIR to a directory that exists "
           "and this user may write\n" +
               scratch_refused,
           2, [](Setting& s) { s.options.env["TMPDIR"] = (s.cwd / "scratch").string(); }},
      },
      true);
}

}  // namespace
