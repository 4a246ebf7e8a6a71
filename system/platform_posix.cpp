// The operating-system layer on POSIX systems (Linux, the BSDs, macOS).
#include "system/path_steps.h"
#include "system/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>

namespace topmoist::system {

using InterruptHandler = void (*)(const InterruptEvent&);

class PosixSystem final : public OperatingSystem {
 public:
  Result<OpenFile> open_file(const std::string& path, bool create_if_missing,
                             Access access) override;
  Result<ScratchFile> create_scratch_file(const std::string& path) override;
  Result<std::size_t> write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                  std::string_view bytes) override;
  Result<std::size_t> read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                 std::span<char> into) override;
  Result<OpenFile> create_new_file(const std::string& path) override;
  Result<void> truncate_file(FileHandle handle, std::uint64_t size) override;
  Result<void> close_file(FileHandle handle) override;
  Result<void> remove_file(const std::string& path) override;
  Result<void> discard_scratch_file(FileHandle handle) override;
  FileHandle standard_output() override;
  FileHandle standard_error() override;

  FileKind file_kind(const std::string& path) override;
  Result<std::string> link_target(const std::string& path) override;
  Result<PathAccess> path_access(const std::string& path) override;
  Result<std::unique_ptr<DirectoryReader>> read_directory(const std::string& path) override;
  Result<void> rename_file(const std::string& from, const std::string& to) override;

  std::string working_directory() const override;
  std::optional<std::string> environment(const char* name) const override;
  std::string temporary_directory() const override;
  std::string os_message(int os_error) const override;

  void open_missing_standard_streams() override;
  StackWalk walk_stack() override;
  StackWalk walk_run_stack() override;
  std::uint32_t process_number() override;
  void catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) override;
  void cut_short_calls() override;
  [[noreturn]] void exit_process(int status) override;

  // Whether the calls that may wait give up at once (cut_short_calls).
  bool calls_cut_short() const;
  // Cuts short the call the run's thread waits in, again and again, so that
  // a call it enters just after looking is cut short too; the run's top ends
  // the process meanwhile. A call that outlasts the patience is one whose
  // signal is held back (the thread sanitizer holds it until a write
  // returns): the process then ends here, with `exit_status`, the one place
  // but a program's top where the interrupt ends it.
  [[noreturn]] void keep_cutting_calls_short(int exit_status);

 private:
  // Where the interrupt has no thread of its own: serves an interrupt that
  // came meanwhile, on the run's thread.
  void serve_pending_interrupt();
  // Before each call that may wait: false (errno EINTR) once calls are cut
  // short, the interrupt served first where it has no thread.
  bool may_go_on();

  std::optional<pthread_t> run_thread_;             // the thread that caught the interrupts
  InterruptHandler deferred_interrupts_ = nullptr;  // where the interrupt has no thread
  std::atomic<bool> calls_cut_short_{false};
};

namespace {

int descriptor(FileHandle handle) { return static_cast<int>(handle.value); }

// The error of the call that has just failed.
SystemError last_error() { return SystemError{errno, Refusal::other, 0}; }

Refusal refusal_kind(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Refusal::not_found;
    case EACCES:
    case EPERM:
    case EROFS: return Refusal::permission;
    case ETXTBSY:  // a running program's file: its holder keeps others from writing
    case EBUSY: return Refusal::held_by_other;
    case EMFILE:
    case ENFILE: return Refusal::too_many_open_files;
    case ENXIO:
    case ENODEV: return Refusal::no_such_device;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return Refusal::malformed_name;
    default: return Refusal::other;
  }
}

// The error of the open that has just been refused.
SystemError refusal() { return SystemError{errno, refusal_kind(errno), 0}; }

// The two forms strerror_r has, depending on the C library.
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

std::string_view base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Empty when the working directory no longer exists.
std::string current_directory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// The name to hand the system for `path`: one inside the working directory
// relative to it, so that a working directory deeper than the system takes in
// one name (PATH_MAX) still opens its files ("." for the directory itself).
// Reports keep `path`. The system sees a name up to its first NUL.
const char* system_name(const std::string& path) {
  const std::string_view seen(path.c_str());
  if (seen.empty() || seen.front() != '/') return path.c_str();
  const std::string base = current_directory();
  if (base.size() <= 1 || !seen.starts_with(base)) return path.c_str();
  if (seen.size() > base.size() && seen[base.size()] != '/') return path.c_str();
  return seen.size() > base.size() + 1 ? path.c_str() + base.size() + 1 : ".";
}

}  // namespace

void PosixSystem::open_missing_standard_streams() {
  // The lowest free descriptor is the one an open takes, so going up from 0
  // fills each gap in turn.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

Result<OpenFile> PosixSystem::open_file(const std::string& path, bool create_if_missing,
                                        Access access) {
  // POSIX has no share modes: keeping other writers away is done by the run's
  // Units for its own units; other programs are not kept away.
  int flags = (access == Access::read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  if (create_if_missing) flags |= O_CREAT;
  if (access == Access::read_only_no_wait) flags |= O_NONBLOCK;
  OpenFile opened;
  int fd = -1;
  do {
    if (!may_go_on()) break;
    fd = ::open(system_name(path), flags, 0666);
  } while (fd < 0 && errno == EINTR && !calls_cut_short());
  if (fd < 0) return refusal();
  opened.handle.value = fd;
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    // Only an open for writing refuses a directory by itself.
    if (S_ISDIR(status.st_mode)) {
      ::close(fd);
      return SystemError{EISDIR, Refusal::other, 0};
    }
    opened.regular_file = S_ISREG(status.st_mode);
    opened.size = opened.regular_file ? static_cast<std::uint64_t>(status.st_size) : 0;
    opened.identity = {static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
  }
  return opened;
}

Result<ScratchFile> PosixSystem::create_scratch_file(const std::string& path) {
  // A file created without a name cannot be left behind by any ending, a hard
  // kill included, and no name another user holds can stand in its way.
  int fd = -1;
#ifdef O_TMPFILE
  const auto slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  do {
    if (!may_go_on()) break;
    fd = ::open(system_name(directory), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR && !calls_cut_short());
  if (fd >= 0) return ScratchFile{FileHandle{fd}, false};
  // The file system cannot make nameless files: make a named one below.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return last_error();
#endif
  do {
    if (!may_go_on()) break;
    fd = ::open(system_name(path), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR && !calls_cut_short());
  if (fd < 0)
    return SystemError{errno, errno == EEXIST ? Refusal::already_exists : Refusal::other, 0};
  // Without its name at once, so that the file lives only as long as its handle.
  if (::unlink(system_name(path)) != 0) return ScratchFile{FileHandle{fd}, true};
  return ScratchFile{FileHandle{fd}, false};
}

Result<std::size_t> PosixSystem::write_bytes(FileHandle handle, bool positioned,
                                             std::uint64_t offset, std::string_view bytes) {
  std::size_t count = 0;
  while (count < bytes.size()) {
    if (!may_go_on()) return SystemError{EINTR, Refusal::other, count};
    const char* from = bytes.data() + count;
    std::size_t left = bytes.size() - count;
    ssize_t n = positioned
                    ? ::pwrite(descriptor(handle), from, left, static_cast<off_t>(offset + count))
                    : ::write(descriptor(handle), from, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError{errno, Refusal::other, count};
    }
    count += static_cast<std::size_t>(n);
  }
  return count;
}

Result<std::size_t> PosixSystem::read_bytes(FileHandle handle, bool positioned,
                                            std::uint64_t offset, std::span<char> into) {
  ssize_t n = -1;
  do {
    if (!may_go_on()) break;
    n = positioned
            ? ::pread(descriptor(handle), into.data(), into.size(), static_cast<off_t>(offset))
            : ::read(descriptor(handle), into.data(), into.size());
  } while (n < 0 && errno == EINTR && !calls_cut_short());
  if (n < 0) return last_error();
  return static_cast<std::size_t>(n);
}

Result<OpenFile> PosixSystem::create_new_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(system_name(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return refusal();
  OpenFile created;
  created.handle.value = fd;
  created.regular_file = true;
  return created;
}

Result<void> PosixSystem::truncate_file(FileHandle handle, std::uint64_t size) {
  int result;
  do {
    result = ::ftruncate(descriptor(handle), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return last_error();
  return {};
}

// On Linux the descriptor is released even when close is interrupted, so an
// interrupted close is no failure; a retry could close another thread's file.
Result<void> PosixSystem::close_file(FileHandle handle) {
  if (!handle.valid() || ::close(descriptor(handle)) == 0 || errno == EINTR) return {};
  return last_error();
}

Result<void> PosixSystem::remove_file(const std::string& path) {
  if (::unlink(system_name(path)) != 0) return last_error();
  return {};
}

// The file has no name: it goes with its last descriptor, which the end of the
// process closes, and the run may go on using it until then.
Result<void> PosixSystem::discard_scratch_file(FileHandle) { return {}; }

FileHandle PosixSystem::standard_output() { return FileHandle{STDOUT_FILENO}; }
FileHandle PosixSystem::standard_error() { return FileHandle{STDERR_FILENO}; }

std::string PosixSystem::os_message(int os_error) const {
  char buffer[256] = {};
  return message_of(::strerror_r(os_error, buffer, sizeof buffer), buffer);
}

std::string resolve_path(std::string_view name, std::string_view working_directory) {
  const bool relative = name.empty() || !is_path_separator(name.front());
  if (relative && working_directory.empty()) return std::string(name);
  std::vector<std::string_view> steps;
  if (relative) fold_path_steps(steps, working_directory);
  fold_path_steps(steps, name);
  std::string path;
  for (auto step : steps) {
    path.push_back('/');
    path.append(step);
  }
  return path.empty() ? "/" : path;
}

Result<void> PosixSystem::rename_file(const std::string& from, const std::string& to) {
  if (::rename(system_name(from), system_name(to)) != 0) return last_error();
  return {};
}

std::string PosixSystem::working_directory() const { return current_directory(); }

FileKind PosixSystem::file_kind(const std::string& path) {
  struct stat status {};
  if (::stat(system_name(path), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::missing;
    return errno == ELOOP ? FileKind::link_loop : FileKind::inaccessible;
  }
  if (S_ISREG(status.st_mode)) return FileKind::regular;
  return S_ISDIR(status.st_mode) ? FileKind::directory : FileKind::special;
}

Result<std::string> PosixSystem::link_target(const std::string& path) {
  struct stat status {};
  const char* name = system_name(path);
  if (::lstat(name, &status) != 0) return last_error();
  if (!S_ISLNK(status.st_mode)) return SystemError{EINVAL, Refusal::other, 0};
  std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlink(name, target.data(), target.size());
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

Result<PathAccess> PosixSystem::path_access(const std::string& path) {
  struct stat status {};
  const char* name = system_name(path);
  if (::stat(name, &status) != 0) return last_error();
  PathAccess access;
  access.mode = static_cast<unsigned>(status.st_mode & 07777);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(status.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr)
    access.owner = found->pw_name;
  else
    access.owner = std::to_string(status.st_uid);
  // As the process's effective user, the one its opens are judged as.
  const auto may = [name](int what) { return ::faccessat(AT_FDCWD, name, what, AT_EACCESS) == 0; };
  access.may_read = may(R_OK);
  access.may_write = may(W_OK);
  access.may_search = may(X_OK);
  return access;
}

namespace {

class PosixDirectoryReader final : public DirectoryReader {
 public:
  explicit PosixDirectoryReader(DIR* directory) : directory_(directory) {}
  PosixDirectoryReader(const PosixDirectoryReader&) = delete;
  PosixDirectoryReader& operator=(const PosixDirectoryReader&) = delete;
  ~PosixDirectoryReader() override { ::closedir(directory_); }

  std::optional<std::string> next() override {
    while (const dirent* entry = ::readdir(directory_)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") return std::string(name);
    }
    return std::nullopt;
  }

 private:
  DIR* directory_;
};

}  // namespace

Result<std::unique_ptr<DirectoryReader>> PosixSystem::read_directory(const std::string& path) {
  DIR* directory = ::opendir(system_name(path));
  if (directory == nullptr) return last_error();
  return std::unique_ptr<DirectoryReader>(std::make_unique<PosixDirectoryReader>(directory));
}

std::optional<std::string> PosixSystem::environment(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixSystem::temporary_directory() const {
  auto tmpdir = environment("TMPDIR");
  return tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp";
}

namespace {

constexpr int most_frames = 512;

StackWalk frames_at(void* const* addresses, int count) {
  StackWalk walk;
  for (int i = 0; i < count; ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    Dl_info info{};
    if (::dladdr(addresses[i], &info) != 0 && info.dli_fname != nullptr)
      frame.module = base_name(info.dli_fname);
    walk.frames.push_back(std::move(frame));
  }
  return walk;
}

// A request to the run's thread for its frames. It lives on the heap, since
// a thread that answers late must still find it (it is then left behind; the
// process is ending anyway).
struct FrameRequest {
  std::array<void*, most_frames> addresses{};
  int count = 0;
  pthread_t asked{};  // the thread whose frames are wanted
  sem_t answered{};
  std::atomic<bool> taken{false};  // one answer only
};

// The request the interrupt has sent and not yet seen answered. Any process
// may queue the signal, with any value and any sender in it, so the handler
// answers only a signal that carries this very request; published last, it
// also orders the request's set-up before the handler for the thread sanitizer.
std::atomic<FrameRequest*> open_request{nullptr};

// The frames of the handler itself and of the signal return that the kernel
// put below the interrupted code.
constexpr int handler_frames = 2;

// Runs on the run's thread, in the middle of whatever it does: it only walks
// the stack (the walker was loaded beforehand, so it does not allocate) and
// posts the semaphore, both of which may be done in a signal handler.
void record_frames(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  FrameRequest* request = open_request.load();
  if (request != nullptr && info->si_code == SI_QUEUE && info->si_pid == ::getpid() &&
      info->si_value.sival_ptr == request && ::pthread_equal(::pthread_self(), request->asked) &&
      !request->taken.exchange(true)) {
    request->count = ::backtrace(request->addresses.data(), most_frames);
    ::sem_post(&request->answered);
  }
  errno = saved_errno;
}

int frame_signal() { return SIGRTMIN; }

// Between requests the signal is ignored: the system then drops it as it is
// sent, so that a flood of it, from anyone, costs the run nothing.
void answer_frame_requests(bool answer) {
  struct sigaction action {};
  if (answer) {
    action.sa_sigaction = record_frames;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
  } else {
    action.sa_handler = SIG_IGN;
  }
  sigemptyset(&action.sa_mask);
  ::sigaction(frame_signal(), &action, nullptr);
}

bool wait_for_answer(FrameRequest& request) {
  timespec deadline{};
  ::clock_gettime(CLOCK_REALTIME, &deadline);
  // A thread that can take a signal answers at once; the wait only bounds a
  // thread that cannot, so the interrupt is still served promptly.
  constexpr long wait_ns = 250'000'000;
  deadline.tv_nsec += wait_ns;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  int result;
  do {
    result = ::sem_timedwait(&request.answered, &deadline);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

StackWalk PosixSystem::walk_stack() {
  std::array<void*, most_frames> addresses{};
  int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
  return frames_at(addresses.data(), count);
}

StackWalk PosixSystem::walk_run_stack() {
  if (!run_thread_ || ::pthread_equal(*run_thread_, ::pthread_self())) return walk_stack();
  auto* request = new (std::nothrow) FrameRequest;
  if (request == nullptr) return walk_stack();
  ::sem_init(&request->answered, 0, 0);
  request->asked = *run_thread_;
  open_request.store(request);
  answer_frame_requests(true);
  sigval value{};
  value.sival_ptr = request;
  const bool answered =
      ::pthread_sigqueue(*run_thread_, frame_signal(), value) == 0 && wait_for_answer(*request);
  answer_frame_requests(false);
  if (!answered) return walk_stack();  // the request stays: an answer may still come
  open_request.store(nullptr);
  StackWalk walk = frames_at(request->addresses.data() + handler_frames,
                             std::max(request->count - handler_frames, 0));
  ::sem_destroy(&request->answered);
  delete request;
  return walk;
}

std::uint32_t PosixSystem::process_number() { return static_cast<std::uint32_t>(::getpid()); }

namespace {

struct CaughtSignal {
  int number;
  std::string_view event;
};

constexpr std::array<CaughtSignal, 4> caught_signals{{
    {SIGINT, "control-C"},
    {SIGQUIT, "control-BREAK"},
    {SIGHUP, "window-CLOSE"},
    {SIGTERM, "window-CLOSE"},
}};

// Set once serving the interrupt has taken longer than it may (its report
// waiting on a standard error nobody reads, written where no thread could be
// had to leave waiting): every call of the process that may wait then gives
// up, as those of a run whose calls are cut short do, and the runs come back
// to their tops, which end the process.
std::atomic<bool> patience_over{false};

void end_interrupted(int) { patience_over.store(true); }

// The signal that cuts a waiting call short: set without SA_RESTART, so the
// call returns EINTR. Ignored again once the interrupt is let pass.
void cut_calls_short_on(int number, void (*handler)(int)) {
  struct sigaction cut {};
  cut.sa_handler = handler;
  sigemptyset(&cut.sa_mask);
  ::sigaction(number, &cut, nullptr);
}

// Hands the caught signal `number` to the handler as its console event. On
// the run's own thread (`patience_us` not 0) every waiting call is cut short
// after `patience` if the handler has not returned by then: the handler's own
// report may wait there on a standard error nobody reads. A handler that
// fails (no memory) has the same effect. A handler that returns lets the
// process go on: its runs come back to their tops, ended or going on as the
// handler left them.
void serve_interrupt(InterruptHandler on_interrupt, int number, suseconds_t patience_us) {
  for (const auto& caught : caught_signals) {
    if (caught.number != number) continue;
    if (patience_us == 0) {
      try {
        on_interrupt(InterruptEvent{caught.event, 128 + number});
      } catch (...) {
        patience_over.store(true);
      }
      continue;
    }
    cut_calls_short_on(SIGALRM, end_interrupted);
    itimerval patience{};
    patience.it_value.tv_sec = patience_us / 1'000'000;
    patience.it_value.tv_usec = patience_us % 1'000'000;
    ::setitimer(ITIMER_REAL, &patience, nullptr);
    try {
      on_interrupt(InterruptEvent{caught.event, 128 + number});
    } catch (...) {
      patience_over.store(true);
    }
    patience = {};
    ::setitimer(ITIMER_REAL, &patience, nullptr);
    if (!patience_over.load()) cut_calls_short_on(SIGALRM, SIG_IGN);
  }
}

// The interrupt's threads need little stack; the default (the stack limit,
// often 8 MiB) could not be had in a process whose memory is limited to a few
// MiB, where the run itself needs about 3.
constexpr std::size_t interrupt_stack_size = std::size_t{256} * 1024;

void give_small_stack(pthread_attr_t& attributes) {
  const long least = ::sysconf(_SC_THREAD_STACK_MIN);
  ::pthread_attr_setstacksize(
      &attributes, std::max(interrupt_stack_size, static_cast<std::size_t>(std::max(least, 0L))));
}

struct InterruptWatch {
  sigset_t signals;
  InterruptHandler on_interrupt;
  PosixSystem* system;  // the one that caught the interrupts
};

void* watch_interrupts(void* argument) {
  const InterruptWatch watch = *static_cast<InterruptWatch*>(argument);
  delete static_cast<InterruptWatch*>(argument);
  // The run's frames are asked of the run's thread alone: this thread, and
  // the threads it starts, never take the request's signal.
  sigset_t frame;
  sigemptyset(&frame);
  sigaddset(&frame, frame_signal());
  ::pthread_sigmask(SIG_BLOCK, &frame, nullptr);
  for (;;) {
    int number = 0;
    if (::sigwait(&watch.signals, &number) != 0) continue;
#ifdef __GLIBC__
    // The thread the handler starts to write its report gets a small stack
    // too; the process is ending, on the interrupt or on its own.
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    give_small_stack(attributes);
    ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
#endif
    // The handler's own waits end well within this; its report, where no
    // thread could be had to leave it waiting, may not.
    serve_interrupt(watch.on_interrupt, number, 2'000'000);
    // The run ended, it must not stay in a call that waits. A later signal
    // then finds this thread busy and changes nothing, as the run is ending.
    if (watch.system->calls_cut_short()) watch.system->keep_cutting_calls_short(128 + number);
  }
}

bool start_interrupt_thread(const sigset_t& signals, InterruptHandler on_interrupt,
                            PosixSystem& system) {
  auto* watch = new (std::nothrow) InterruptWatch{signals, on_interrupt, &system};
  if (watch == nullptr) return false;
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  give_small_stack(attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, &attributes, watch_interrupts, watch) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!started) delete watch;
  return started;
}

// Where no thread can be had, the signals' handler only marks the signal, and
// the run's own thread serves it at its next call to the system, as ordinary
// code; a call that waits is cut short by the signal for it.
std::atomic<int> pending_interrupt{0};

void mark_interrupt(int number) { pending_interrupt.store(number); }

}  // namespace

void PosixSystem::serve_pending_interrupt() {
  if (deferred_interrupts_ == nullptr) return;
  // As long as the report may take where the interrupt has a thread.
  if (const int number = pending_interrupt.exchange(0); number != 0)
    serve_interrupt(deferred_interrupts_, number, 250'000);
}

bool PosixSystem::may_go_on() {
  serve_pending_interrupt();
  if (!calls_cut_short()) return true;
  errno = EINTR;
  return false;
}

bool PosixSystem::calls_cut_short() const {
  return calls_cut_short_.load() || patience_over.load();
}

// Where the interrupt has its own thread, that thread then cuts short the
// call the run waits in (keep_cutting_calls_short); where it has none, it is
// served inside the run's own call, which then gives up.
void PosixSystem::cut_short_calls() { calls_cut_short_.store(true); }

void PosixSystem::keep_cutting_calls_short(int exit_status) {
  cut_calls_short_on(SIGALRM, end_interrupted);
  // The flag is set first: a call the run enters after a signal sees it, one
  // it entered before is cut short by the signal, and a signal that comes
  // between its look at the flag and the call is followed by another.
  constexpr int signals_sent = 250;  // half a second
  for (int sent = 0; sent < signals_sent; ++sent) {
    if (run_thread_) ::pthread_kill(*run_thread_, SIGALRM);
    timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::_exit(exit_status);
}

void PosixSystem::catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) {
  // A write past the file-size limit then fails as on a full disk, with the
  // system's text, instead of ending the process without a word.
  ::signal(SIGXFSZ, SIG_IGN);

  // The signals are blocked in every thread and taken with sigwait on a thread
  // of their own, so the handler runs as ordinary code: it may lock, allocate
  // and write like any other. A signal the run was started with ignored (nohup,
  // a background job) stays ignored.
  sigset_t set;
  sigemptyset(&set);
  for (const auto& caught : caught_signals) {
    struct sigaction current {};
    if (::sigaction(caught.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    sigaddset(&set, caught.number);
  }
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);

  // The report of an interrupt shows where the run was: the interrupt's thread
  // asks this thread for its frames with a signal of its own. The first walk
  // loads the walker, so that the walks in the handler need not.
  run_thread_ = ::pthread_self();
  std::array<void*, 4> warm_up{};
  ::backtrace(warm_up.data(), static_cast<int>(warm_up.size()));
  answer_frame_requests(false);
  if (start_interrupt_thread(set, on_interrupt, *this)) return;

  // No thread to be had (a user at the limit of processes, or too little
  // memory): the signals are taken on this thread instead, without restarting
  // the call they cut short.
  deferred_interrupts_ = on_interrupt;
  struct sigaction mark {};
  mark.sa_handler = mark_interrupt;
  sigfillset(&mark.sa_mask);
  for (const auto& caught : caught_signals)
    if (sigismember(&set, caught.number) == 1) ::sigaction(caught.number, &mark, nullptr);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void PosixSystem::exit_process(int status) { ::_exit(status); }

void ignore_stray_signals() {
  // SIGALRM stays usable for the interrupt's own patience, which sets its
  // handler when it needs one; SIGRTMIN, the frame request's, is answered only
  // while a request is open. SIGPIPE keeps its default: a reader that closes
  // the pipe ends the writer, as with every console tool.
  for (const int number : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF})
    ::signal(number, SIG_IGN);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) ::signal(number, SIG_IGN);
}

void size_new_thread_stacks(std::size_t bytes) {
#ifdef __GLIBC__
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  const long least = ::sysconf(_SC_THREAD_STACK_MIN);
  ::pthread_attr_setstacksize(&attributes,
                              std::max(bytes, static_cast<std::size_t>(std::max(least, 0L))));
  ::pthread_setattr_default_np(&attributes);
  ::pthread_attr_destroy(&attributes);
#else
  (void)bytes;  // other C libraries give small thread stacks already
#endif
}

std::unique_ptr<OperatingSystem> native_system() { return std::make_unique<PosixSystem>(); }

}  // namespace topmoist::system
