// Runs a program in a working directory and captures everything it leaves:
// standard output, standard error and the exit status, all as bytes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  bool killed_at_time_limit = false;
};

struct ProcessOptions {
  std::filesystem::path cwd;
  std::map<std::string, std::string> env;  // added to (or replacing) the inherited ones
  std::vector<std::string> unset_env;
  // Run as this user and group id (with no supplementary groups) when the
  // tests run as root, so that file permissions bite; ignored otherwise.
  std::optional<unsigned> user_id;
  // Descriptors among 0, 1 and 2 the program is started without.
  std::vector<int> closed_descriptors;
  // Standard input: these bytes through a pipe that is then closed, instead of
  // /dev/null.
  std::optional<std::string> standard_input;
  // The working directory (an empty one) is removed before the program starts.
  bool remove_cwd = false;
  // A program still running after this long is killed.
  std::optional<double> time_limit_seconds;
  // At most this many open descriptors (the limit a process meets as "too
  // many open files").
  std::optional<unsigned> open_file_limit;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);

// The program a test starts. A test run may aim the end-to-end tests at another
// build than its own, started through a runner: TOPMOIST_E2E_BINARY names the
// program, TOPMOIST_E2E_UNIT_PROBE the unit probe, and TOPMOIST_E2E_RUNNER the
// command put before either (words separated by blanks), such as "wine" for
// the Windows build. `own_build` is this build's program, used otherwise.
std::vector<std::string> program_command(const std::string& own_build,
                                         const char* override_variable);
// The program under test is the Windows build (a ".exe" run under Wine).
bool testing_windows_build();
// An absolute path of this machine as the program under test shows it: the
// Windows build under Wine sees "/tmp/x/a.in" as "Z:\tmp\x\a.in".
std::string path_seen_by_program(const std::filesystem::path& path);
// A regular expression for `directory` and the separator after it, as the
// program under test shows a path of a file in it.
std::string directory_pattern(const std::filesystem::path& directory);
// The exit status the test sees for a program that ended with `status`: Wine
// passes on only the low byte of a Windows status.
int exit_status_seen(unsigned status);
// The platform's temporary directory for a run of the program under test: the
// settings that choose `wanted` and the directory the program will then take.
// On POSIX that is TMPDIR. Under Wine, TMP comes from the prefix's registry
// whatever the test sets, so the directory is the one the prefix was given
// (named by TOPMOIST_E2E_WINDOWS_TEMP); none when that is not known.
struct TemporaryDirectory {
  std::map<std::string, std::string> env;
  std::filesystem::path directory;
};
std::optional<TemporaryDirectory> temporary_directory(const std::filesystem::path& wanted);

// For a run as another user, who may not be able to reach the build tree (a
// clone inside a home directory of mode 0700): `program` copied into
// `directory` (created if needed) with a mode every user may run.
std::filesystem::path copy_for_other_users(const std::filesystem::path& program,
                                           const std::filesystem::path& directory);
// Whether a user who is neither the owner nor in the group may enter
// `directory` and every directory above it.
bool others_can_enter(const std::filesystem::path& directory);

// A program started and still running, for tests that act on it meanwhile
// (send it a signal while it waits on a named pipe). A program that cannot be
// started at all (exec, working directory or change of user refused) throws
// std::runtime_error saying which step failed and why.
class SpawnedProcess {
 public:
  SpawnedProcess(const std::vector<std::string>& argv, const ProcessOptions& options);
  ~SpawnedProcess();  // a process not yet finished is killed
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  // Collects output until standard output holds `text`; false if the process
  // closes standard output first.
  bool wait_for_output(std::string_view text);
  void send_signal(int signal);
  pid_t pid() const { return pid_; }
  // Closes the reading end of standard output, as a reader that has seen
  // enough does (`| head`).
  void close_output();
  // Collects the rest of the output and waits for the end.
  ProcessResult finish();

 private:
  bool drain_once();  // false once both streams are closed
  // Kills the process once its time limit is past; otherwise the milliseconds
  // left to wait for it (-1: no limit, or none any more).
  int kill_if_past_deadline();
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};           // standard output, standard error
  std::optional<double> deadline_;  // seconds on the monotonic clock
  ProcessResult result_;
};

// The descriptors of process `pid` on files in `directory` (as links below
// /proc/<pid>/fd), which the system shows by the directory even for a file
// that has no name.
std::vector<std::filesystem::path> scratch_files_held_by(pid_t pid,
                                                         const std::filesystem::path& directory);

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The name of the user this process runs as, as the checker shows a file's owner.
std::string this_user();

}  // namespace testing_support
