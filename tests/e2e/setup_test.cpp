// Project-file mode: how lines name the files, and the daily output beside the listing.
#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using ProjectFile = ProgramRun;

// The console shows names with their outer blanks, while the files on disk go without them. For "
// p.in" first is 1 and last is 4, which gives substr(1, 4) = "p.in". A name of blanks alone has no
// first character to start from and becomes empty.
std::string trimmed(const std::string& name) {
  auto first = name.find_first_not_of(' ');
  auto last = name.find_last_not_of(' ');
  return first == std::string::npos ? "" : name.substr(first, last - first + 1);
}

TEST_F(ProjectFile, LinesNameTheFilesByKeysBeforeTheFirstEquals) {
  const std::string name72 = std::string(72, 'x') + ".in";
  struct Case {
    std::string project;
    std::vector<std::string> names;  // the four name lines, before padding
  };
  // In row 2 "parameter" contains "met" and so sets the weather name; in row 3 "rain " contains
  // "in " and sets the parameter name. Row 4 has its keys after the equals sign, where they do not
  // count. In row 6 the later out line wins. In the last row the equals sign stands in column 224,
  // too far right to be seen, so the default parameter name stays.
  const Case cases[] = {
      {"in = p.in\nmet=w.met\nout=o.out\n", {" p.in", "w.met", "o.out", "o.met"}},
      {"parameter file = w.met\nin =p.in\nout=o.out\n", {"p.in", " w.met", "o.out", "o.met"}},
      {"rain = r.in\nmet=w.met\nout=o.out\n", {" r.in", "w.met", "o.out", "o.met"}},
      {"in =p.in\nmet=w.met\nout=o.out\nx = in met out\n", {"p.in", "w.met", "o.out", "o.met"}},
      {"in =" + name72 + "   \nmet=w.met\nout=o.out\n", {name72, "w.met", "o.out", "o.met"}},
      {"out=first.out\nin =p.in\nmet=w.met\nout=sub/o.lst\n",
       {"p.in", "w.met", "sub/o.lst", "sub/o.met"}},
      {"in =p.in=2\nmet=w.met\nout=o\n", {"p.in=2", "w.met", "o", "o.met"}},
      {"met=w.met\nout=o.out\n" + std::string(220, ' ') + "in = never\n",
       {"inputs/dummy.in ", "w.met", "o.out", "o.met"}},
  };
  for (const auto& c : cases) {
    // All rows share one directory, so this has to succeed when sub already exists; only the row
    // with sub/o.lst needs it.
    fs::create_directories(dir() / "sub");
    write("run.prj", c.project);
    write(trimmed(c.names[0]), loam_option1);
    write(trimmed(c.names[1]), quiet_day());
    auto result = run({"run.prj"});
    EXPECT_EQ(result.exit_status, 0) << c.project << result.err;
    EXPECT_EQ(result.out, banner() + opening(c.names) + finish()) << c.project;
    // No project line names the daily output: it is the listing's name with its extension replaced
    // by .met, or with .met added when it has none, as "o" becomes "o.met".
    EXPECT_EQ(read(trimmed(c.names[3])), record("2024001      0.00      0.00       0.0      200.   "
                                                "    0.0     45.00     0.250     0.000"))
        << c.project;
    EXPECT_EQ(read(trimmed(c.names[2])).substr(0, 60),
              listing_first_line(trimmed(c.names[2])).substr(0, 60));
  }
}

TEST_F(ProjectFile, InWithoutFollowingBlankIsNoKey) {
  // The key is "in" with a blank after it. Here the equals sign follows directly, so the line sets
  // nothing and the run looks for the default parameter file, which this test does not create.
  write("run.prj", "in= p.in\nmet=w.met\nout=o.out\n");
  auto result = run({"run.prj"});
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, banner() + opening({"inputs/dummy.in ", "w.met", "o.out", "o.met"}));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 1, file " +
                                absolute("inputs/dummy.in") + "\r\n");
}

TEST_F(ProjectFile, ProjectNamesMayHoldTheirExtensionAnywhere) {
  for (const std::string project : {"a.prj.old", "my.lis.txt"}) {
    write(project, "in =p.in\nmet=w.met\nout=o.out\n");
    write("p.in", loam_option1);
    write("w.met", quiet_day());
    auto result = run({project});
    EXPECT_EQ(result.exit_status, 0) << project;
  }
}

TEST_F(ProjectFile, FileWithoutAssignmentsKeepsTheDefaultsWhoseOutputIsTheWeatherFile) {
  // The default daily output, output/dummy.met, is the default weather file:
  // the later open may only read it, and the first daily record is refused
  // before anything is overwritten.
  for (const std::string project : {"", "no assignment here\nnor here\n"}) {
    write("run.prj", project);
    write("inputs/dummy.in", loam_option1);
    // The weather goes into output/ because the default weather name points there.
    write("output/dummy.met", quiet_day());
    auto result = run({"run.prj"});
    EXPECT_EQ(result.exit_status, 47);
    EXPECT_EQ(result.out, banner() + opening({"inputs/dummy.in ", "output/dummy.met",
                                              "output/dummy.out", "output/dummy.met"}));
    expect_report(result.err, "kalvex: severe (47): write to READONLY file, unit 4, file " +
                                  absolute("output/dummy.met") + "\r\n");
    EXPECT_EQ(read("output/dummy.met"), quiet_day());
    // The refused daily record ends the run before the inputs part that follows the first line in
    // a finished run's listing.
    EXPECT_EQ(read("output/dummy.out"), listing_first_line("output/dummy.out"));
  }
}

TEST_F(ProjectFile, OneLineNamingAllThreeFilesMakesTheListingReadOnly) {
  // All three keys stand before the equals sign, so each of the three names becomes " all.txt";
  // the daily output derived from it loses the leading blank.
  write("run.prj", "in met out = all.txt\n");
  write("all.txt", loam_option1);
  auto result = run({"run.prj"});
  EXPECT_EQ(result.exit_status, 47);
  EXPECT_EQ(result.out, banner() + opening({" all.txt", " all.txt", " all.txt", "all.met"}));
  expect_report(result.err, "kalvex: severe (47): write to READONLY file, unit 3, file " +
                                absolute("all.txt") + "\r\n");
  EXPECT_EQ(read("all.txt"), loam_option1);
}

TEST_F(ProjectFile, EqualsInColumn200GivesEmptyNames) {
  // Padding to 199 characters puts the equals sign in column 200, where it still counts. Nothing
  // follows it, so the three names are set to empty instead of keeping their defaults, and the
  // daily output is just ".met".
  write("run.prj", padded("in met out", 199) + "=\n");
  auto result = run({"run.prj"});
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.out, banner() + opening({"", "", "", ".met"}));
  expect_report(result.err, "kalvex: severe (29): file not found, unit 1, file \r\n");
}

TEST_F(ProjectFile, MissingProjectFileIsReportedAfterTheBanner) {
  auto result = run({"nothere.prj"});
  EXPECT_EQ(result.exit_status, 29);
  // The file names depend on the project file, so none can be printed before it is open.
  EXPECT_EQ(result.out, banner());
  expect_report(result.err, "kalvex: severe (29): file not found, unit 99, file " +
                                absolute("nothere.prj") + "\r\n");
}

}  // namespace
}  // namespace e2e
