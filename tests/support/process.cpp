/*
 * Starts the program under test as a child process, collects what it writes and how it ends, and
 * supplies the files, directories and settings the tests need around it. The constructor returns
 * once the exec has succeeded and throws if a step before it failed. After that drain_once moves
 * output from the pipes into result_ while watching the deadline, and finish empties the pipes
 * before it reaps the child. A pid_ above zero means the child is still to be reaped.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace testing_support {
namespace {

// The parent's variables come first, then the removals, then the additions, so a name in both
// unset_env and env ends up set.
std::vector<std::string> build_environment(const ProcessOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    vars[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
  }
  for (const auto& name : options.unset_env) vars.erase(name);
  for (const auto& [name, value] : options.env) vars[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : vars) result.push_back(name + "=" + value);
  return result;
}

// The monotonic clock is not moved when the system time is set, so a deadline cannot jump.
double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Everything until the writers close `fd`.
std::string drain(int fd) {
  std::string text;
  char buffer[512];
  // An interrupted read is tried again; any other error ends the text with what has come so far.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  return text;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv,
                               const ProcessOptions& options) {
  std::vector<std::string> env = build_environment(options);
  std::vector<char*> env_ptrs;
  // The pointers lead into the strings of `env`, so they are taken only once that vector is
  // complete and will not move its elements.
  for (auto& entry : env) env_ptrs.push_back(entry.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (auto& arg : args) arg_ptrs.push_back(arg.data());
  arg_ptrs.push_back(nullptr);

  // The child says on `start_pipe` which step failed, so that a program that
  // could not be started is never taken for one that ran and failed; a
  // successful exec closes the pipe unwritten.
  int out_pipe[2], err_pipe[2], start_pipe[2], in_pipe[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of the program. Without it the program would hold
  // start_pipe open and the constructor would wait for it to end.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(start_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (options.standard_input && pipe2(in_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Set before the fork, so starting the program counts towards the limit.
  if (options.time_limit_seconds) deadline_ = monotonic_seconds() + *options.time_limit_seconds;
  // Only root can change user; under any other user the request is passed over and the program
  // runs as that user.
  bool change_user = options.user_id.has_value() && geteuid() == 0;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    auto give_up = [&](const char* step) {
      // Saved first, because the writes below may change errno.
      const int error = errno;
      [[maybe_unused]] ssize_t ignored = write(start_pipe[1], &error, sizeof error);
      ignored = write(start_pipe[1], step, std::strlen(step));
      // _exit skips the exit handlers and stream buffers copied from the parent, which would
      // otherwise run or be written twice.
      _exit(127);
    };
    // The copy made by dup2 does not carry close-on-exec, so it survives into the program.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (in_pipe[0] >= 0) {
      dup2(in_pipe[0], 0);
    } else {
      // Without given input the program reads an immediate end of file rather than the terminal of
      // the tests.
      int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd >= 0) dup2(null_fd, 0);
    }
    // Done after the streams are in place, so that 0, 1 and 2 can be among the closed ones.
    for (int fd : options.closed_descriptors) close(fd);
    if (change_user) {
      gid_t id = *options.user_id;
      // The user goes last: once it is changed, the process no longer has the right to change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
        give_up("change of user");
    }
    if (options.open_file_limit) {
      const rlimit limit{*options.open_file_limit, *options.open_file_limit};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) give_up("limit of open files");
    }
    // Comes after the change of user, so that user must be able to enter the directory.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
      give_up("change to the working directory");
    // The program then starts in a directory that no longer has a name. rmdir takes only an empty
    // directory.
    if (options.remove_cwd && rmdir(options.cwd.c_str()) != 0)
      give_up("removal of the working directory");
    execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());  // a runner is found on PATH
    give_up("exec");
  }
  // As long as the parent holds a writing end, reading that pipe never comes to an end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(start_pipe[1]);
  if (in_pipe[0] >= 0) {
    // At most a pipe's worth, so the write cannot wait on the program.
    close(in_pipe[0]);
    const std::string& bytes = *options.standard_input;
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(in_pipe[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Gives the program its end of input.
    close(in_pipe[1]);
  }
  fds_[0] = out_pipe[0];
  fds_[1] = err_pipe[0];
  // Waits until the exec closes the pipe or the child reports a failure and exits.
  std::string failure = drain(start_pipe[0]);
  close(start_pipe[0]);
  // A report is the errno as an int followed by the name of the step, so it is always longer than
  // the int alone.
  if (failure.size() > sizeof(int)) {
    int error = 0;
    std::memcpy(&error, failure.data(), sizeof error);
    std::string message = "could not start " + argv[0];
    if (change_user) message += " as user " + std::to_string(*options.user_id);
    if (!options.cwd.empty()) message += " in " + options.cwd.string();
    message += ": " + failure.substr(sizeof error) + " failed: " + std::strerror(error);
    // The destructor does not run when the constructor throws, so the child is reaped and the
    // pipes are closed here.
    finish();
    throw std::runtime_error(message);
  }
}

// Kills and reaps a child that finish has not dealt with, so a test that stops early leaves no
// process behind.
SpawnedProcess::~SpawnedProcess() {
  for (int& fd : fds_)
    if (fd >= 0) close(fd);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

// Returns the wait for poll in milliseconds, or -1 for no limit. With 0.25 seconds left that is
// 251; the added 1 keeps a rest below a millisecond from becoming a wait of zero.
int SpawnedProcess::kill_if_past_deadline() {
  if (!deadline_) return -1;
  const double left = *deadline_ - monotonic_seconds();
  if (left > 0) return static_cast<int>(left * 1000) + 1;
  kill(pid_, SIGKILL);
  result_.killed_at_time_limit = true;
  // The kill happens once; later waits need no limit, since the child is on its way out.
  deadline_.reset();
  return -1;
}

// One round of waiting and reading. It returns false only when both pipes are closed, so a round
// that brought nothing still asks to be called again.
bool SpawnedProcess::drain_once() {
  // poll skips entries with a negative descriptor, which is how a closed pipe drops out.
  pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
  std::string* sinks[2] = {&result_.out, &result_.err};
  if (fds_[0] < 0 && fds_[1] < 0) return false;
  int ready = poll(fds, 2, kill_if_past_deadline());
  // After a timeout or an interrupted poll, the next round looks at the deadline again.
  if (ready <= 0) return true;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds_[i] < 0 || fds[i].revents == 0) continue;
    ssize_t n = read(fds_[i], buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else {
      // The end of the stream and a read error are treated alike: the pipe is done.
      close(fds_[i]);
      fds_[i] = -1;
    }
  }
  return true;
}

bool SpawnedProcess::wait_for_output(std::string_view text) {
  // Searches all output so far, so text that arrived in pieces or before this call is found.
  while (result_.out.find(text) == std::string::npos) {
    if (fds_[0] < 0 || !drain_once()) return false;
  }
  return true;
}

void SpawnedProcess::send_signal(int signal) { kill(pid_, signal); }

// The program's next write to standard output then meets a broken pipe.
void SpawnedProcess::close_output() {
  if (fds_[0] >= 0) close(fds_[0]);
  fds_[0] = -1;
}

ProcessResult SpawnedProcess::finish() {
  while (drain_once()) {
  }
  int status = 0;
  // A program started without its output streams may outlive them.
  while (deadline_ && waitpid(pid_, &status, WNOHANG) == 0) {
    kill_if_past_deadline();
    usleep(10000);
  }
  // A deadline still set means the loop above has reaped the child. A second wait would fail each
  // time and this loop would never end.
  if (!deadline_) {
    while (waitpid(pid_, &status, 0) < 0) {
    }
  }
  // The number may now be given to another process, so the destructor must not signal it.
  pid_ = -1;
  if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  return SpawnedProcess(argv, options).finish();
}

// Gives the /proc entries of the descriptors, not the names they point to, so a file whose name is
// gone can still be reached.
std::vector<std::filesystem::path> scratch_files_held_by(pid_t pid,
                                                         const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> held;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    // The added slash keeps /tmp/a from matching a file in /tmp/ab.
    if (!error && target.string().starts_with(directory.string() + "/")) held.push_back(entry);
  }
  return held;
}

namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::vector<std::string> program_command(const std::string& own_build,
                                         const char* override_variable) {
  std::vector<std::string> command;
  std::istringstream runner(setting("TOPMOIST_E2E_RUNNER"));
  // The runner is split at blanks without regard to quotes, and its words go ahead of the program.
  for (std::string word; runner >> word;) command.push_back(word);
  std::string program = setting(override_variable);
  command.push_back(program.empty() ? own_build : program);
  return command;
}

bool testing_windows_build() {
  std::string program = setting("TOPMOIST_E2E_BINARY");
  return program.size() > 4 && program.ends_with(".exe");
}

// For a Windows build /tmp/a becomes Z:\tmp\a.
std::string path_seen_by_program(const std::filesystem::path& path) {
  std::string text = path.string();
  if (!testing_windows_build()) return text;
  // Wine's drive Z: is the root of this machine's file system.
  for (char& c : text)
    if (c == '/') c = '\\';
  return "Z:" + text;
}

std::string directory_pattern(const std::filesystem::path& directory) {
  std::string pattern;
  for (char c : path_seen_by_program(directory) + (testing_windows_build() ? "\\" : "/")) {
    // Escapes what a regular expression would read as an operator: /tmp/a.b gives /tmp/a\.b/ with
    // the point taken literally.
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern;
}

int exit_status_seen(unsigned status) {
  // Only the low eight bits are kept for a Windows build, so 259 is seen as 3.
  return testing_windows_build() ? static_cast<int>(status & 0xFF) : static_cast<int>(status);
}

std::optional<TemporaryDirectory> temporary_directory(const std::filesystem::path& wanted) {
  if (!testing_windows_build()) return TemporaryDirectory{{{"TMPDIR", wanted.string()}}, wanted};
  std::string prefix_temporary = setting("TOPMOIST_E2E_WINDOWS_TEMP");
  // Without this setting there is no directory to name, and the caller gets nothing.
  if (prefix_temporary.empty()) return std::nullopt;
  return TemporaryDirectory{{}, prefix_temporary};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "topmoist-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the name of the directory it
  // made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The form with an error code does not throw on a failed removal, which in a destructor would
  // end the tests.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path copy_for_other_users(const std::filesystem::path& program,
                                           const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  fs::create_directories(directory);
  // Set outright, because the umask may have withheld these rights when the directory was created.
  fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const fs::path copy = directory / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

bool others_can_enter(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  for (fs::path step = fs::absolute(directory);; step = step.parent_path()) {
    // One directory on the way that others cannot pass bars everything below it; the root is
    // checked too before the answer is yes.
    if ((fs::status(step).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    if (step == step.root_path()) return true;
  }
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string this_user() {
  const passwd* entry = getpwuid(geteuid());
  // A user id without an entry in the user database is given as its number.
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

}  // namespace testing_support
