// Files, reports and run endings as a process shows them: the streams, the
// exit status and the files left behind, driven through the unit probe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report_check.h"

namespace {

namespace fs = std::filesystem;
using testing_support::expect_report;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::read_file;
using testing_support::scratch_files_held_by;
using testing_support::testing_windows_build;
using testing_support::write_file;

// Ten lines are more than the tests write back, so leftovers show whether a write cut the rest of
// the file or kept it.
std::string ten_lines() {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "old line " + std::to_string(i) + "\r\n";
  return text;
}

// Lists direct entries of any kind in no fixed order, so callers test for emptiness or check the
// count before they use an element.
std::vector<fs::path> files_in(const fs::path& directory) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path());
  return files;
}

// Gives each test a fresh working directory and runs the probe in it. The statements are plain
// arguments, a verb followed by its operands: "open", "3", "unknown", "a.txt" connects unit 3, and
// "write", "-1", "text" goes to standard output. Tests then compare the streams, the exit status
// and the files left in cwd_ and scratch_.
class UnitsTest : public testing::Test {
 protected:
  // The canonical path matters because reports show full paths; a temporary directory reached
  // through a symbolic link could otherwise differ from the expected text.
  UnitsTest() : cwd_(fs::canonical(dir_.path())), scratch_(cwd_ / "scratch") {
    fs::create_directory(scratch_);
  }

  // Runs the statements to the end of the process and returns what it left. Options set by the
  // test win; the working and scratch directories are filled in where the test gave none.
  ProcessResult probe(std::vector<std::string> statements, ProcessOptions options = {}) {
    std::vector<std::string> argv = probe_command();
    // The program is the last word of the command at this point. Once the statements are appended,
    // back() would be one of them, so the swap has to come first.
    if (options.user_id) argv.back() = probe_for_other_users();
    argv.insert(argv.end(), statements.begin(), statements.end());
    if (options.cwd.empty()) options.cwd = cwd_;
    // The test is for the key, not for a value: a test that sets an empty scratch directory keeps
    // it and does not get the default.
    if (!options.env.contains("TOPMOIST_SCRATCH_DIR"))
      options.env["TOPMOIST_SCRATCH_DIR"] = seen(scratch_);
    return testing_support::run_process(argv, options);
  }

  // The probe of the build tree may lie where other users cannot reach it.
  std::string probe_for_other_users() {
    return testing_support::copy_for_other_users(probe_command().back(), cwd_ / "probe-bin");
  }

  static std::vector<std::string> probe_command() {
    return testing_support::program_command(TOPMOIST_UNIT_PROBE, "TOPMOIST_E2E_UNIT_PROBE");
  }
  // Expected paths go through this conversion because a Windows build shows a path with a drive in
  // front, where the test itself holds the Unix form.
  static std::string seen(const fs::path& path) {
    return testing_support::path_seen_by_program(path);
  }
  std::string in_cwd(const std::string& name) const { return seen(cwd_ / name); }
  // A scratch file's path in `directory`, as the probe shows it.
  static std::regex scratch_path(const fs::path& directory) {
    // Three letters, one to four uppercase hexadecimal digits and .tmp, as in abc1F.tmp. Callers
    // match the whole path, so a file in a subdirectory does not pass.
    return std::regex(testing_support::directory_pattern(directory) +
                      "[A-Za-z]{3}[0-9A-F]{1,4}\\.tmp");
  }

  // The order of these three fields matters: members are initialised as declared, cwd_ is computed
  // from dir_, and scratch_ from cwd_.
  testing_support::TempDir dir_;
  fs::path cwd_;
  fs::path scratch_;
};

// The names must be tidied before they are reported: outer blanks go, backslashes count as
// separators, and "inputs\..\inputs\.\p.prj" becomes inputs/p.prj. Status "unknown" may create a
// file, but not the directory above it, so a missing output/ gives 29 as well.
TEST_F(UnitsTest, MissingFilesAreReport29WithTheAbsolutePath) {
  fs::create_directory(cwd_ / "inputs");
  struct Case {
    std::vector<std::string> statements;
    std::string line;
  } cases[] = {
      {{"open", "1", "OLD", "inputs/run7.in " + std::string(60, ' ')},
       "file not found, unit 1, file " + in_cwd("inputs/run7.in")},
      {{"open", "99", "old", "  inputs\\..\\inputs\\.\\p.prj   "},
       "file not found, unit 99, file " + in_cwd("inputs/p.prj")},
      {{"open", "3", "unknown", "output/run7.met"},
       "file not found, unit 3, file " + in_cwd("output/run7.met")},
  };
  for (const auto& c : cases) {
    ProcessResult result = probe(c.statements);
    EXPECT_EQ(result.exit_status, 29);
    EXPECT_EQ(result.out, "");
    expect_report(result.err, "kalvex: severe (29): " + c.line + "\r\n");
  }
  EXPECT_FALSE(fs::exists(cwd_ / "output"));
}

TEST_F(UnitsTest, WindowsNamesResolveToFullPaths) {
  if (!testing_windows_build()) GTEST_SKIP() << "drive letters are names of the Windows build";
  const std::string unix_form = cwd_.string();
  const std::string expected = in_cwd("a.txt");
  const std::string drive = expected.substr(0, 2);  // "Z:", where Wine puts "/"
  // All the spellings have to come out as the same path. The directory sub is not created, so
  // "sub/.." must be resolved in the text of the name and not by walking the disk.
  for (const std::string& name : {
           drive + unix_form + "/sub/../a.txt",           // a drive and "/" steps
           drive + "\\..\\..\\" + unix_form + "\\a.txt",  // ".." stops at the root
           unix_form + "/./a.txt",                        // rooted: the working drive's root
           std::string("z:a.txt"),                        // the working directory of drive Z
           std::string(".\\sub\\..\\.\\a.txt"),
           "..\\" + cwd_.filename().string() + "\\a.txt",
       }) {
    ProcessResult result = probe({"open", "3", "unknown", name, "path", "3"});
    EXPECT_EQ(result.exit_status, 0) << name << result.err;
    EXPECT_EQ(result.out, "path:" + expected + "\r\n") << name;
  }
}

TEST_F(UnitsTest, PathsLongerThan260CharactersAreOpened) {
  fs::path directory = cwd_;
  std::string relative;
  // Five steps of 60 letters make the path long while each single step stays within what file
  // systems allow for one name.
  for (char step : {'a', 'b', 'c', 'd', 'e'}) {
    directory /= std::string(60, step);
    relative += std::string(60, step) + "/";
  }
  fs::create_directories(directory);
  ProcessResult result =
      probe({"open", "3", "unknown", relative + "long.met", "path", "3", "write", "3", "far down"});
  // Guards the premise of the test: five times 61 characters plus the 8 of long.met is 313, even
  // before the working directory is added.
  ASSERT_GT(in_cwd(relative + "long.met").size(), 300u);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "path:" + seen(directory / "long.met") + "\r\n");
  EXPECT_EQ(read_file(directory / "long.met"), "far down\r\n");
}

TEST_F(UnitsTest, EmptyNameIsReport29WithAnEmptyFilePart) {
  // Blanks and "#" characters, alone or mixed, count as no name at all, so the report ends right
  // after "file ".
  for (const std::string& name :
       {std::string(75, ' '), std::string(75, '#'), std::string("  # #  ##")}) {
    // The line "before" appears and "after" does not, which shows that the failed open ends the
    // run at once and that output written earlier is not lost.
    ProcessResult result = probe({"open", "3", "unknown", "made.met", "write", "-1", "before",
                                  "open", "4", "unknown", name, "write", "-1", "after"});
    EXPECT_EQ(result.exit_status, 29);
    EXPECT_EQ(result.out, "before\r\n");
    expect_report(result.err, "kalvex: severe (29): file not found, unit 4, file \r\n");
    // The earlier open created its file, and it stays, empty.
    EXPECT_TRUE(fs::exists(cwd_ / "made.met"));
    EXPECT_EQ(fs::file_size(cwd_ / "made.met"), 0u);
  }
}

TEST_F(UnitsTest, RefusedOpensAreReportedByTheirReason) {
  fs::create_directory(cwd_ / "adir");
  // A single step of 300 characters exceeds the usual limit of 255 for one name. That is a fault
  // of the name, unlike a long path made of short steps, which opens.
  std::string long_step(300, 'n');
  struct Case {
    std::string name;
    std::string lines;
    int exit_status;
  };
  std::vector<Case> cases = {
      {long_step,
       "kalvex: severe (43): file name specification error, unit 3, file " + in_cwd(long_step), 43},
  };
  if (testing_windows_build()) {
    // Windows refuses a directory as access denied, and has drives and
    // characters no name may hold.
    cases.push_back(
        {"adir",
         "kalvex: severe (9): permission to access file denied, unit 3, file " + in_cwd("adir"),
         9});
    cases.push_back({"Q:\\no\\drive.met",
                     "kalvex: severe (42): no such device, unit 3, file Q:\\no\\drive.met", 42});
    cases.push_back(
        {"a<b>.met",
         "kalvex: severe (43): file name specification error, unit 3, file " + in_cwd("a<b>.met"),
         43});
  } else {
    // Number 30 is the general open failure, so the system's own text goes on a line before it.
    // The more specific numbers 9, 42 and 43 in the other cases come without such a line.
    cases.push_back({"adir",
                     "kalvex: Is a directory\r\nkalvex: severe (30): open failure, unit 3, file " +
                         in_cwd("adir"),
                     30});
  }
  for (const auto& c : cases) {
    ProcessResult result = probe({"open", "3", "unknown", c.name});
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name;
    expect_report(result.err, c.lines + "\r\n");
  }
}

TEST_F(UnitsTest, FirstRecordWrittenEndsTheFile) {
  write_file(cwd_ / "listing.met", ten_lines());
  // Opening alone leaves the ten old lines; the first write cuts them off, and the next two add to
  // the file without cutting again. The status is accepted with a capital letter and trailing
  // blanks.
  ProcessResult result = probe({"open", "3", "Unknown  ", "listing.met", "write", "3", "one",
                                "write", "3", "two", "write", "3", "three"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(cwd_ / "listing.met"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(UnitsTest, FileThatReceivesNoRecordKeepsItsContent) {
  // An unfinished last line and trailing 0x1A bytes would be the first to change if closing
  // rewrote or trimmed the file.
  const std::string content = ten_lines() + "no line end \x1a\x1a";
  for (std::string status : {"unknown", "old", "OLD"}) {
    write_file(cwd_ / "daily.out", content);
    ProcessResult result = probe({"open", "4", status, "daily.out", "read", "4", "backspace", "4",
                                  "rewind", "4", "read", "4", "close", "4", "open", "4", status,
                                  "daily.out"});  // the stop closes this one
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "line:old line 1\r\nline:old line 1\r\n");
    EXPECT_EQ(read_file(cwd_ / "daily.out"), content) << status;
  }
}

TEST_F(UnitsTest, RewindAndBackspaceSetTheCutMark) {
  write_file(cwd_ / "a.txt", ten_lines());
  ProcessResult result = probe({"open", "1", "old", "a.txt", "read", "1", "read", "1", "backspace",
                                "1", "read", "1", "backspace", "1", "write", "1", "new two"});
  EXPECT_EQ(result.out, "line:old line 1\r\nline:old line 2\r\nline:old line 2\r\n");
  EXPECT_EQ(read_file(cwd_ / "a.txt"), "old line 1\r\nnew two\r\n");

  write_file(cwd_ / "a.txt", ten_lines());
  result = probe({"open", "1",      "old",    "a.txt", "read",  "1",      "write",
                  "1",    "second", "write",  "1",     "third", "rewind", "1",
                  "read", "1",      "rewind", "1",     "write", "1",      "first"});
  EXPECT_EQ(result.out, "line:old line 1\r\nline:old line 1\r\n");
  EXPECT_EQ(read_file(cwd_ / "a.txt"), "first\r\n");
}

TEST_F(UnitsTest, LinesAreReadAsTheFileRulesSay) {
  std::string long_line(200000, 'x');
  // Both kinds of line end are accepted, a carriage return inside a line is data, and a last line
  // without an end still counts. The 200000 characters would show any fixed buffer.
  write_file(cwd_ / "w.met", "a\r\n\r\nb\rc\n" + long_line + "\nlast");
  // The 0x1A at the start of the second line ends the file for reading: "after" is not reached,
  // and a second attempt gives end of file again.
  write_file(cwd_ / "z.met", "one\n\x1a\r\nafter\n");
  ProcessResult result =
      probe({"open", "2", "old",         "w.met", "read",        "2", "read", "2", "read", "2",
             "read", "2", "read",        "2",     "read-or-eof", "2", "open", "1", "old",  "z.met",
             "read", "1", "read-or-eof", "1",     "read-or-eof", "1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "line:a\r\nline:\r\nline:b\rc\r\nline:" + long_line +
                            "\r\nline:last\r\neof\r\nline:one\r\neof\r\neof\r\n");
}

TEST_F(UnitsTest, SourceFailuresNameTheResolvedPath) {
  fs::create_directory(cwd_ / "inputs");
  write_file(cwd_ / "inputs/empty.in", "");
  // A plain read on an empty file ends the run with 24, where read-or-eof would print "eof" and go
  // on. The listing is written first so that its record can be looked for afterwards.
  ProcessResult result = probe({"open", "3", "unknown", "listing.met", "write", "3", "kept", "open",
                                "1", "OLD", " inputs/empty.in", "read", "1"});
  EXPECT_EQ(result.exit_status, 24);
  expect_report(result.err, "kalvex: severe (24): end-of-file during read, unit 1, file " +
                                in_cwd("inputs/empty.in") + "\r\n");
  // Written before the report, so already in the file.
  EXPECT_EQ(read_file(cwd_ / "listing.met"), "kept\r\n");

  // The fail statement ends the run with the number it is given. The record is read back first,
  // which shows that the scratch file was in use when the failure came.
  for (int number : {59, 64}) {
    result = probe({"scratch", "25", "write", "25", "1.5 2 x", "rewind", "25", "read", "25", "fail",
                    "25", std::to_string(number)});
    EXPECT_EQ(result.exit_status, number);
    EXPECT_EQ(result.out, "line:1.5 2 x\r\n");
    std::smatch match;
    // The message text is left open here; the number and the file path are captured and checked
    // below.
    std::regex line("kalvex: severe \\((\\d+)\\): [^,]+, unit 25, file (.*)\r\n");
    ASSERT_TRUE(std::regex_search(result.err, match, line)) << result.err;
    EXPECT_EQ(match[1], std::to_string(number));
    EXPECT_TRUE(std::regex_match(match[2].str(), scratch_path(scratch_))) << match[2];
    // The scratch file has to be gone even though the run ended in a failure.
    EXPECT_TRUE(files_in(scratch_).empty());
  }
}

TEST_F(UnitsTest, WriteToAFullDeviceIsReport38AfterTheSystemsText) {
  // On Linux /dev/full opens normally and refuses data for lack of space, so the failure belongs
  // to the write and not to the open.
  ProcessResult result = probe({"open", "3", "unknown", "/dev/full", "write", "3", "x"});
  EXPECT_EQ(result.exit_status, 38);
  const std::string report =
      "kalvex: severe (38): error during write, unit 3, file " + seen("/dev/full") + "\r\n";
  if (!testing_windows_build()) {
    expect_report(result.err, "kalvex: No space left on device\r\n" + report);
    return;
  }
  // Wine hands the device on; the disk-full text is whatever this system says.
  std::smatch os_line;
  ASSERT_TRUE(std::regex_search(result.err, os_line, std::regex("^kalvex: [^\r\n]+\r\n")))
      << result.err;
  expect_report(result.err, os_line.str() + report);
}

// Too many open files has a number of its own, so the system's text is not shown.
TEST_F(UnitsTest, TooManyOpenFilesIsReport30WithoutTheSystemsText) {
  if (testing_windows_build()) GTEST_SKIP() << "Wine does not pass on the limit of open files";
#ifdef __SANITIZE_ADDRESS__
  // The undefined-behaviour checker tries each object's memory through a pipe
  // of its own; with no descriptor left it takes the run's ending for a broken
  // object and ends the probe before the report.
  GTEST_SKIP() << "the sanitizers need descriptors of their own once the limit is reached";
#endif
  std::vector<std::string> opens;
  for (int unit = 1; unit <= 24; ++unit) {
    const std::string name = "f" + std::to_string(unit) + ".txt";
    // Status "old" needs an existing file, so each one is created beforehand; otherwise the run
    // would end with 29 before the limit is reached.
    write_file(cwd_ / name, "");
    opens.insert(opens.end(), {"open", std::to_string(unit), "old", name});
  }
  ProcessOptions options;
  options.open_file_limit = 16;  // room for the streams and a few units, never for 24
  ProcessResult result = probe(opens, options);
  EXPECT_EQ(result.exit_status, 30);
  std::smatch unit;
  // Which unit fails depends on how many descriptors the process already holds. Its number is
  // therefore taken from the report and used to build the expected text, f7.txt for unit 7, before
  // the whole report is compared.
  ASSERT_TRUE(std::regex_search(result.err, unit,
                                std::regex("^kalvex: severe \\(30\\): open "
                                           "failure, unit ([0-9]+), file ")))
      << result.err;
  expect_report(result.err, "kalvex: severe (30): open failure, unit " + unit[1].str() + ", file " +
                                in_cwd("f" + unit[1].str() + ".txt") + "\r\n");
}

TEST_F(UnitsTest, SecondUnitOnTheSameFileIsReadOnly) {
  write_file(cwd_ / "same.txt", "first\r\n");
  // The second name is spelled "./same.txt" to show that the match does not depend on spelling.
  // Unit 4 reads "first" before unit 3 writes, because that write cuts the old content; the
  // refused write must then leave "by three" alone.
  ProcessResult result =
      probe({"open", "3", "unknown", "same.txt", "open", "4", "unknown", "./same.txt", "read", "4",
             "write", "3", "by three", "write", "4", "by four"});
  EXPECT_EQ(result.exit_status, 47);
  EXPECT_EQ(result.out, "line:first\r\n");
  expect_report(result.err, "kalvex: severe (47): write to READONLY file, unit 4, file " +
                                in_cwd("same.txt") + "\r\n");
  EXPECT_EQ(read_file(cwd_ / "same.txt"), "by three\r\n");

  // Once the writer has closed, the file may be written again.
  result = probe({"open", "3", "unknown", "same.txt", "close", "3", "open", "4", "unknown",
                  "same.txt", "write", "4", "by four"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(cwd_ / "same.txt"), "by four\r\n");
}

// Root is not stopped by file permissions, so these run as an ordinary user.
TEST_F(UnitsTest, PermissionRefusalsGiveReadOnlyConnectionOrReport9) {
  if (testing_windows_build())
    GTEST_SKIP() << "Wine needs a prefix owned by the user it runs as, so the probe cannot be run "
                    "as another user, and as root Wine ignores the read-only mode";
  constexpr unsigned nobody = 65534;
  // Others may enter and list the directory but not create files in it. The second half of the
  // test depends on that.
  fs::permissions(cwd_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // The mode of cwd_ is not enough, because every directory above it must let the other user
  // through too.
  if (!testing_support::others_can_enter(cwd_))
    GTEST_SKIP() << "other users cannot enter " << cwd_.parent_path()
                 << ", so no probe can run there as user " << nobody
                 << "; set TMPDIR to a directory they can enter";
  write_file(cwd_ / "locked.out", ten_lines());
  // Readable but not writable: the open falls back to a read-only connection, the read works, and
  // the refusal comes with the first write as 47.
  fs::permissions(cwd_ / "locked.out",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ProcessOptions options;
  options.user_id = nobody;
  ProcessResult result =
      probe({"open", "4", "unknown", "locked.out", "read", "4", "write", "4", "x"}, options);
  EXPECT_EQ(result.exit_status, 47);
  EXPECT_EQ(result.out, "line:old line 1\r\n");
  expect_report(result.err, "kalvex: severe (47): write to READONLY file, unit 4, file " +
                                in_cwd("locked.out") + "\r\n");
  EXPECT_EQ(read_file(cwd_ / "locked.out"), ten_lines());

  // There is no existing file to fall back on, and the directory does not let this user create
  // one, so the open itself is refused with 9.
  result = probe({"open", "4", "unknown", "new.out"}, options);
  EXPECT_EQ(result.exit_status, 9);
  expect_report(result.err, "kalvex: severe (9): permission to access file denied, unit 4, file " +
                                in_cwd("new.out") + "\r\n");
}

TEST_F(UnitsTest, ScratchFilesAreNewPrivateAndGoneInEveryEnding) {
  struct Case {
    std::vector<std::string> ending;
    int exit_status;
  } cases[] = {
      {{"close", "25", "stop"}, 0},
      {{"stop"}, 0},
      {{"stop", "2"}, 2},
      {{"fail", "25", "24"}, 24},
      {{"report", "66", "-5", "Internal Formatted Write"}, 66},
  };
  for (const auto& c : cases) {
    // The same unit is opened as scratch twice without a close between. The first file has to be
    // given up at that point, and the ending of each case then deals with the second.
    std::vector<std::string> statements = {"scratch", "25",      "path", "25",   "write", "25",
                                           "data",    "scratch", "25",   "path", "25"};
    statements.insert(statements.end(), c.ending.begin(), c.ending.end());
    ProcessResult result = probe(statements);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.ending[0];
    std::smatch first, second;
    std::regex path("path:(.*)\r\n");
    ASSERT_TRUE(std::regex_search(result.out, first, path)) << result.out;
    // A match holds iterators into the text it searched, so the remainder needs a named string
    // that lives as long as the second match.
    std::string rest = first.suffix();
    ASSERT_TRUE(std::regex_search(rest, second, path)) << result.out;
    // The second open must create a new file and not reuse the first one's name.
    EXPECT_NE(first[1], second[1]);
    EXPECT_TRUE(files_in(scratch_).empty()) << c.ending[0];
  }
}

TEST_F(UnitsTest, ScratchDirectoryComesFromTheSettingThenTmpdir) {
  fs::path tmpdir = cwd_ / "tmpdir";
  fs::create_directory(tmpdir);
  struct Case {
    std::string setting;
    fs::path directory;
  };
  // An empty setting and one of 261 characters are both passed over in favour of the temporary
  // directory.
  std::vector<Case> cases = {
      {"scratch", scratch_},  // relative to the working directory
      {"", tmpdir},
      {std::string(261, 's'), tmpdir},
  };
  if (!testing_windows_build()) {
    // The longest setting still honoured; Windows could not open a scratch
    // file under it, as its whole path would pass that system's limit.
    const std::string longest = std::string(200, 's') + "/" + std::string(59, 't');
    // The parts of 200 and 59 characters and the slash make 260, one below the refused length. Two
    // steps are used because a single name that long would exceed the usual limit of 255.
    fs::create_directories(cwd_ / longest);
    cases.push_back({longest, cwd_ / longest});
  }
  // Yields the environment to set and the directory the program will then use, or nothing when
  // that directory cannot be told.
  auto temporary = testing_support::temporary_directory(tmpdir);
  for (const auto& c : cases) {
    if (c.directory == tmpdir && !temporary) {
      ADD_FAILURE() << "the Windows temporary directory of the Wine prefix is not known: "
                       "set TOPMOIST_E2E_WINDOWS_TEMP";
      // Skips this case alone. Going on would dereference the empty result further down.
      continue;
    }
    ProcessOptions options;
    options.env["TOPMOIST_SCRATCH_DIR"] = c.setting;
    // insert leaves existing keys alone, so the setting under test stays as the case gave it.
    if (temporary) options.env.insert(temporary->env.begin(), temporary->env.end());
    ProcessResult result = probe({"scratch", "25", "path", "25"}, options);
    EXPECT_EQ(result.exit_status, 0);
    const fs::path directory = c.directory == tmpdir ? temporary->directory : c.directory;
    std::smatch path;
    ASSERT_TRUE(std::regex_match(result.out, path, std::regex("path:(.*)\r\n"))) << result.out;
    EXPECT_TRUE(std::regex_match(path[1].str(), scratch_path(directory))) << result.out;
  }
  ProcessOptions options;
  // A setting of acceptable length is binding even if its directory is missing: the run ends with
  // 43 and does not turn to the temporary directory. No scratch name was made, hence the quoted
  // "Unknown" in the report.
  options.env["TOPMOIST_SCRATCH_DIR"] = seen(cwd_ / "missing");
  ProcessResult result = probe({"scratch", "25"}, options);
  EXPECT_EQ(result.exit_status, 43);
  expect_report(
      result.err,
      "kalvex: severe (43): file name specification error, unit 25, file \"Unknown\"\r\n");
}

TEST_F(UnitsTest, NormalRunWritesNothingToStandardError) {
  // The statements run out without a stop, which still closes the files and removes the scratch
  // file. The blanks around "banner" must reach standard output unchanged.
  ProcessResult result =
      probe({"write", "-1", " banner  ", "open", "3", "unknown", "l.met", "write", "3", "line",
             "scratch", "25", "write", "25", "1 2", "rewind", "25", "read", "25"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, " banner  \r\nline:1 2\r\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(files_in(scratch_).empty());
}

// Windows keeps file attributes Unix has no place for; Wine keeps them in an
// extended attribute of the file, as the number Windows would show.
bool hidden_under_wine(const fs::path& file) {
  char value[32] = {};
  ssize_t size = getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  // A missing attribute gives a negative size, and the check keeps stoul from throwing on empty
  // text. Base 0 accepts the 0x prefix: "0x22" has the bit 0x2 set and counts as hidden, while
  // "0x20" does not.
  return size > 0 && (std::stoul(std::string(value, static_cast<std::size_t>(size)), nullptr, 0) &
                      0x2) != 0;  // FILE_ATTRIBUTE_HIDDEN
}

// One way to interrupt the probe: the signal to send, the event name expected in the report and
// the exit status that must follow.
struct Interrupt {
  int signal;
  std::string event;
  int exit_status;
};

// The probe waits on a named pipe while the test interrupts it.
class InterruptTest : public UnitsTest {
 protected:
  // For each case this starts a probe that blocks on its last read, because the test writes
  // nothing into the pipe. It then inspects the scratch file, sends the signal and checks the
  // ending. A failed ASSERT leaves this helper, so the remaining cases are not run.
  void interrupt(const std::vector<Interrupt>& cases) {
    fs::path fifo = cwd_ / "weather.met";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& c : cases) {
      write_file(cwd_ / "daily.out", ten_lines());
      ProcessOptions options;
      options.cwd = cwd_;
      options.env["TOPMOIST_SCRATCH_DIR"] = seen(scratch_);
      std::vector<std::string> argv = probe_command();
      // "waiting" is printed after the daily record and the scratch record are written, so once
      // the test sees it, both files are in a known state.
      for (std::string statement :
           {"open",    "4",           "unknown", "daily.out", "write",   "4",    "day 1",
            "scratch", "25",          "write",   "25",        "1 2 3",   "open", "2",
            "old",     "weather.met", "write",   "-1",        "waiting", "read", "2"})
        argv.push_back(statement);
      // probe() would return after the process had ended; here it must still be running while the
      // test looks at it, so the command and options are built by hand.
      testing_support::SpawnedProcess process(argv, options);
      // A signal sent earlier could arrive before the files are open and would test a different
      // ending.
      ASSERT_TRUE(process.wait_for_output("waiting\r\n"));
      std::vector<fs::path> scratch_files = files_in(scratch_);
      if (testing_windows_build()) {
        ASSERT_EQ(scratch_files.size(), 1u);
        EXPECT_TRUE(hidden_under_wine(scratch_files[0]));
      } else {
        // The open scratch file has no name: it is seen only through the
        // probe's own descriptor.
        EXPECT_EQ(scratch_files.size(), 0u);
        std::vector<fs::path> held = scratch_files_held_by(process.pid(), scratch_);
        ASSERT_EQ(held.size(), 1u);
        // Read and write for the owner and nothing for others keeps the scratch data private while
        // it is in use.
        EXPECT_EQ(fs::status(held[0]).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
      }
      process.send_signal(c.signal);
      ProcessResult result = process.finish();
      EXPECT_EQ(result.exit_status, c.exit_status) << c.event;
      EXPECT_EQ(result.out, "waiting\r\n");
      expect_report(result.err,
                    "kalvex: error (200): program aborting due to " + c.event + " event\r\n");
      EXPECT_TRUE(files_in(scratch_).empty());
      // The record written before the interruption is kept, and the ten old lines are gone, so the
      // file was closed in order.
      EXPECT_EQ(read_file(cwd_ / "daily.out"), "day 1\r\n");
    }
  }
};

TEST_F(InterruptTest, ControlCReportsClosesAndEndsWithTheInterruptStatus) {
  // Wine turns the interrupt signal into the console's control-C event; the
  // Windows status for it is STATUS_CONTROL_C_EXIT.
  constexpr unsigned control_c_exit = 0xC000013A;
  // On Unix the status is 128 plus the signal number, here 128 + 2. The Windows value is wider
  // than a Unix exit status, so it is converted to the form the test receives.
  interrupt({{SIGINT, "control-C",
              testing_windows_build() ? testing_support::exit_status_seen(control_c_exit) : 130}});
}

TEST_F(InterruptTest, BreakAndCloseReportTheirEvents) {
  if (testing_windows_build())
    GTEST_SKIP() << "Wine offers no way in from outside for control-BREAK or the console window "
                    "closing: SIGQUIT, SIGHUP and SIGTERM end its process without a console event";
  // The same rule of 128 plus the signal gives 131 for SIGQUIT (3), 129 for SIGHUP (1) and 143 for
  // SIGTERM (15). The last two share an event name, so the status is what tells them apart.
  interrupt({
      {SIGQUIT, "control-BREAK", 131},
      {SIGHUP, "window-CLOSE", 129},
      {SIGTERM, "window-CLOSE", 143},
  });
}

}  // namespace
