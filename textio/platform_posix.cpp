// The operating-system layer on POSIX systems (Linux, the BSDs, macOS).
#include "textio/path_steps.h"
#include "textio/platform.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace textio::platform {

// Adds no fields of its own: the state of an open file lives in the kernel, behind the descriptor
// that a FileHandle carries. The loops that open, transfer and cut retry on EINTR, so callers
// don't see a call that a signal broke off.
class PosixSystem final : public OperatingSystem {
 public:
  OpenOutcome open_file(const std::string& path, bool create_if_missing, Access access) override;
  ScratchAttempt create_scratch_file(const std::string& path) override;
  char path_separator() override;
  Transfer write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                       std::string_view bytes) override;
  Transfer read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                      std::span<char> into) override;
  int cut_file(FileHandle handle, std::uint64_t size) override;
  void close_file(FileHandle handle) override;
  void remove_file(const std::string& path) override;
  FileHandle standard_output() override;
  FileHandle standard_error() override;
  std::string_view console_name() override;
  std::string os_message(int os_error) override;
  std::string resolve_path(std::string_view name, std::string_view working_directory) override;
  std::string working_directory() override;
  std::optional<std::string> environment(const char* name) override;
  std::string temporary_directory() override;
  StackWalk walk_stack() override;
  std::uint32_t process_number() override;
  void catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) override;
  [[noreturn]] void exit_process(int status) override;
};
namespace {

// The value stored by the open functions was an int descriptor, so narrowing it back loses
// nothing.
int descriptor(FileHandle handle) { return static_cast<int>(handle.value); }

// Reduces errno to the reasons callers tell apart. ENOTDIR counts as not found, since no file can
// exist below something that isn't a directory.
Refusal refusal_for(int error) {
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

// The two forms strerror_r has, depending on the C library.
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
  // The XSI form returns 0 once the text is in the buffer; the type of the result selects the
  // overload.
  return result == 0 ? buffer : "Unknown error";
}
// The GNU form returns the text itself, which need not lie in the buffer.
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

// Returns a view into `path`, so it lives no longer than that text: "/usr/lib/libm.so" gives
// "libm.so", and a path without a slash comes back whole.
std::string_view base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

OpenOutcome PosixSystem::open_file(const std::string& path, bool create_if_missing, Access access) {
  // POSIX has no share modes: keeping other writers away is done by the unit
  // table for the run's own units; other programs are not kept away.
  int flags = (access == Access::read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  // Without O_EXCL or O_TRUNC, an existing file is opened with its contents intact.
  if (create_if_missing) flags |= O_CREAT;
  OpenOutcome outcome;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    outcome.os_error = errno;
    outcome.refusal = refusal_for(errno);
    return outcome;
  }
  outcome.handle.value = fd;
  struct stat status {};
  // A failing fstat doesn't fail the open: the handle is returned, and size, identity and
  // disk_file keep their defaults.
  if (::fstat(fd, &status) == 0) {
    outcome.disk_file = S_ISREG(status.st_mode);
    // st_size says nothing useful for pipes and terminals, so they report 0.
    outcome.size = outcome.disk_file ? static_cast<std::uint64_t>(status.st_size) : 0;
    // Device and inode together name the file itself, so two paths that reach it through links
    // compare equal.
    outcome.identity = {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
  }
  return outcome;
}

// O_EXCL makes the existence check and the creation one step, so two processes can't both get the
// same name. The second value is true only for EEXIST, which separates a name already taken from
// other failures. Mode 0600 keeps the file to its owner.
ScratchAttempt PosixSystem::create_scratch_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return {FileHandle{fd}, false};
  return {FileHandle{}, errno == EEXIST};
}

char PosixSystem::path_separator() { return '/'; }

Transfer PosixSystem::write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                  std::string_view bytes) {
  Transfer transfer;
  // The kernel may accept fewer bytes than asked: if 4096 of 10000 go out, the next turn writes
  // the remaining 5904 from `offset` + 4096. Empty input makes no system call. After an error
  // `count` still holds what was written before it.
  while (transfer.count < bytes.size()) {
    const char* from = bytes.data() + transfer.count;
    std::size_t left = bytes.size() - transfer.count;
    // pwrite leaves the descriptor's own file position alone; streams such as pipes can't seek and
    // need plain write.
    ssize_t n = positioned ? ::pwrite(descriptor(handle), from, left,
                                      static_cast<off_t>(offset + transfer.count))
                           : ::write(descriptor(handle), from, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      transfer.os_error = errno;
      break;
    }
    transfer.count += static_cast<std::size_t>(n);
  }
  return transfer;
}

// Unlike write_bytes, this stops after one successful read, so a short count is normal and doesn't
// mean the end of the file. A count of 0 without an error does, provided `into` isn't empty.
Transfer PosixSystem::read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                 std::span<char> into) {
  Transfer transfer;
  ssize_t n;
  do {
    n = positioned
            ? ::pread(descriptor(handle), into.data(), into.size(), static_cast<off_t>(offset))
            : ::read(descriptor(handle), into.data(), into.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    transfer.os_error = errno;
  else
    transfer.count = static_cast<std::size_t>(n);
  return transfer;
}

// Returns 0 or the errno value. A `size` beyond the present end lengthens the file with zero
// bytes.
int PosixSystem::cut_file(FileHandle handle, std::uint64_t size) {
  int result;
  do {
    result = ::ftruncate(descriptor(handle), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

void PosixSystem::close_file(FileHandle handle) {
  // Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
  // hit one that another thread has just opened.
  if (handle.valid()) ::close(descriptor(handle));
}

// Removes only the name; the data stays until the last descriptor on it is closed.
void PosixSystem::remove_file(const std::string& path) { ::unlink(path.c_str()); }

FileHandle PosixSystem::standard_output() { return FileHandle{STDOUT_FILENO}; }
FileHandle PosixSystem::standard_error() { return FileHandle{STDERR_FILENO}; }
std::string_view PosixSystem::console_name() { return "/dev/stdout"; }

std::string PosixSystem::os_message(int os_error) {
  char buffer[256] = {};
  // The returned string is built before `buffer` goes out of scope, so message_of may point into
  // it.
  return message_of(::strerror_r(os_error, buffer, sizeof buffer), buffer);
}

std::string PosixSystem::resolve_path(std::string_view name, std::string_view working_directory) {
  std::vector<std::string_view> steps;
  // An absolute name replaces the working directory instead of being added to it.
  if (name.empty() || !is_path_separator(name.front())) fold_path_steps(steps, working_directory);
  fold_path_steps(steps, name);
  std::string path;
  // Each step brings its own leading slash, so the steps "work" and "a.in" give "/work/a.in". With
  // no steps the path stays empty, and the root is returned below.
  for (auto step : steps) {
    path.push_back('/');
    path.append(step);
  }
  return path.empty() ? "/" : path;
}

std::string PosixSystem::working_directory() {
  std::string buffer(256, '\0');
  // ERANGE means the buffer is too small, so it grows to 512, 1024 and on. Other errors, such as a
  // deleted directory, fall back to the root.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  // Drops the unused zero bytes after the path.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Returns a copy, since a later change to the environment may invalidate getenv's pointer. A
// variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> PosixSystem::environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixSystem::temporary_directory() {
  auto tmpdir = environment("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp";
}

StackWalk PosixSystem::walk_stack() {
  // Deeper stacks are cut off at 512 addresses.
  std::array<void*, 512> addresses{};
  int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
  StackWalk walk;
  for (int i = 0; i < count; ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    Dl_info info{};
    // An address that belongs to no loaded object keeps the default module name, but its frame
    // still takes its place in the walk.
    if (::dladdr(addresses[i], &info) != 0 && info.dli_fname != nullptr)
      frame.module = base_name(info.dli_fname);
    walk.frames.push_back(std::move(frame));
  }
  return walk;
}

std::uint32_t PosixSystem::process_number() { return static_cast<std::uint32_t>(::getpid()); }

namespace {

struct CaughtSignal {
  int number;
  std::string_view event;
};

// SIGHUP and SIGTERM share an event text; only the exit status, 129 against 143, tells them apart.
constexpr std::array<CaughtSignal, 4> caught_signals{{
    {SIGINT, "control-C"},
    {SIGQUIT, "control-BREAK"},
    {SIGHUP, "window-CLOSE"},
    {SIGTERM, "window-CLOSE"},
}};

}  // namespace

// Call this before other threads start: the mask is set on the calling thread and inherited only
// by threads created afterwards. A thread without it could still receive a signal with its default
// action.
void PosixSystem::catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) {
  // The signals are blocked in every thread and taken with sigwait on a thread
  // of their own, so the handler runs as ordinary code: it may lock, allocate
  // and write like any other. A signal the run was started with ignored (nohup,
  // a background job) stays ignored.
  sigset_t set;
  sigemptyset(&set);
  for (const auto& caught : caught_signals) {
    // A null new action makes sigaction only report the present one.
    struct sigaction current {};
    if (::sigaction(caught.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    sigaddset(&set, caught.number);
  }
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Captures by value, because this function returns while the detached thread goes on using the
  // set and the callback.
  std::thread([set, on_interrupt] {
    for (;;) {
      int number = 0;
      if (::sigwait(&set, &number) != 0) continue;
      // The status follows the shell's convention of 128 plus the signal number, so SIGINT (2)
      // gives 130. If the callback returns, the loop waits for the next signal.
      for (const auto& caught : caught_signals)
        if (caught.number == number) on_interrupt(InterruptEvent{caught.event, 128 + number});
    }
  }).detach();
}

// Skips atexit handlers, static destructors and stdio flushing, so buffered output must be written
// out before this call.
void PosixSystem::exit_process(int status) { ::_exit(status); }

std::unique_ptr<OperatingSystem> native_system() { return std::make_unique<PosixSystem>(); }

}  // namespace textio::platform
