// What the run needs of the operating system, by concept: the files (opened
// with sharing, private scratch files, positioned reads and writes,
// truncating, the kind of a path), the environment (the working directory,
// variables, the system's texts) and the process (the interrupt, the stack
// walk, its end); and what the platform fixes (the separator, the console's
// name, resolving a path). One source file per platform implements it;
// nothing else includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace topmoist::system {

struct FileHandle {
  std::intptr_t value = -1;
  bool valid() const { return value >= 0; }
};

// Why the operating system refused an open.
enum class Refusal {
  not_found,      // the file, or a directory on its path, does not exist
  permission,     // permissions or a write-protected medium
  held_by_other,  // another opener holds the file
  too_many_open_files,
  no_such_device,
  malformed_name,
  already_exists,  // a scratch file's name is taken: another name may do
  other,
};

// How the operating system refused a call: its own error code, and for an
// open the kind of refusal the run reports.
struct SystemError {
  int code = 0;  // 0 when the system gave none
  Refusal refusal = Refusal::other;
  // The bytes a transfer had moved when it failed: a write taken in part
  // leaves them in the file.
  std::size_t moved = 0;

  bool operator==(const SystemError&) const = default;
};

// What a call of the system came to: its value, or the system's error. Every
// call of the files and directories answers so, and the answer is to be
// looked at: where a caller has nothing to do about a failure it says why.
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit, so that a call returns its value or its error as it is.
  Result(T value) : held_(std::move(value)) {}
  Result(SystemError error) : held_(error) {}

  bool ok() const { return std::holds_alternative<T>(held_); }
  // The value of a call that did not fail (std::bad_variant_access otherwise).
  const T& value() const { return std::get<T>(held_); }
  T& value() { return std::get<T>(held_); }
  const SystemError& error() const { return std::get<SystemError>(held_); }

 private:
  std::variant<T, SystemError> held_;
};

// A call that has no value but its success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(SystemError error) : error_(error) {}

  bool ok() const { return !error_.has_value(); }
  const SystemError& error() const { return error_.value(); }

 private:
  std::optional<SystemError> error_;
};

// What the opener asks for, and what it allows others while it holds the file.
enum class Access {
  read_write,             // others may read only
  read_only,              // others may read only
  read_only_share_write,  // others may read and write
  // As read_only_share_write, and neither the open nor a read waits: a pipe
  // without a writer or a device without data answers at once (a read then
  // fails). For a tool that looks at files it must not hang on.
  read_only_no_wait,
};

// Identifies a file whatever name it was opened by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file the system opened.
struct OpenFile {
  FileHandle handle;
  bool regular_file = false;  // positioned transfers and truncation; devices and pipes stream
  std::uint64_t size = 0;     // regular files: the length at open
  FileIdentity identity;
};

// A scratch file the system created.
struct ScratchFile {
  FileHandle handle;
  // The file kept the name and must be removed by it; a file without a name
  // goes with its last handle, whatever ends the process.
  bool named = false;
};

// One active call frame, innermost first.
struct StackFrame {
  std::string module;  // file name of the executable or library
  std::uintptr_t address = 0;
};

struct StackWalk {
  std::vector<StackFrame> frames;
  bool ended_abnormally = false;  // the walk stopped before the outermost frame
};

// A console event that ends the run.
struct InterruptEvent {
  std::string_view name;  // "control-C", "control-BREAK" or "window-CLOSE"
  int exit_status;
};

// What a path names, looked at without opening it.
enum class FileKind {
  missing,  // nothing, or a symbolic link that leads nowhere
  regular,
  directory,
  special,       // a pipe, a device or a socket
  link_loop,     // a symbolic link the system gives up following
  inaccessible,  // the system would not say (a directory on the way refused it)
};

// Who owns a path and what it lets this process do, looked at without
// opening it, so that a refused open can name what refused it.
struct PathAccess {
  std::string owner;             // the owner's user name, or its number; empty where none is kept
  std::optional<unsigned> mode;  // the permission bits (0755); none where the system has none
  bool may_read = false;
  bool may_write = false;   // a directory: create and remove names in it
  bool may_search = false;  // a directory: reach the names in it
};

// The files: opening, creating, transfers, truncating, closing and removing,
// and the standard streams, which are files the process was given.
class Files {
 public:
  virtual ~Files() = default;

  // A directory is refused like any file that cannot be opened as one.
  virtual Result<OpenFile> open_file(const std::string& path, bool create_if_missing,
                                     Access access) = 0;

  // Creates a new empty file, readable only by this user, for reading and
  // writing, that goes when the run ends, whatever the ending. `path` is the
  // generated name in the scratch directory; where the system can, the file
  // is created there without any name, so nothing can be left behind. A name
  // that is taken is refused as already_exists: another name may do.
  virtual Result<ScratchFile> create_scratch_file(const std::string& path) = 0;

  // One request each. `positioned` transfers at `offset` and leaves no file
  // position behind; otherwise the transfer is at the stream's own position
  // (devices, pipes). Each gives the count of bytes it moved: a read 0 at the
  // end of the file, a write fewer than it was given only where the system
  // calls a short write a success.
  virtual Result<std::size_t> write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                          std::string_view bytes) = 0;
  virtual Result<std::size_t> read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                         std::span<char> into) = 0;

  // Creates `path`, which must not be there yet (a symbolic link there counts
  // as there), for writing: a file that is surely new, never an older one or
  // the target of a link.
  virtual Result<OpenFile> create_new_file(const std::string& path) = 0;

  // Makes the file end at `size`.
  virtual Result<void> truncate_file(FileHandle handle, std::uint64_t size) = 0;
  // The handle is gone whatever the outcome. A system that holds records back
  // until the close (a network file system, a memory layer over the disk)
  // learns only here that they could not be written.
  virtual Result<void> close_file(FileHandle handle) = 0;
  virtual Result<void> remove_file(const std::string& path) = 0;
  // How the interrupt is rid of a scratch file without a name of its own to be
  // removed by (created with `named` false) that the run may be using on
  // another thread: the file is gone by the time the process has ended,
  // whatever the run does with `handle` meanwhile.
  virtual Result<void> discard_scratch_file(FileHandle handle) = 0;

  virtual FileHandle standard_output() = 0;
  virtual FileHandle standard_error() = 0;
};

// The names in one directory, one at a time (without "." and ".."), in the
// system's order, so that a directory of any size costs one name's memory.
class DirectoryReader {
 public:
  virtual ~DirectoryReader() = default;
  // The next name; nothing at the end, or once the system fails to read on.
  virtual std::optional<std::string> next() = 0;
};

// What the file system holds under names, looked at without opening a file.
class Directories {
 public:
  virtual ~Directories() = default;

  // What `path` names, following symbolic links.
  virtual FileKind file_kind(const std::string& path) = 0;
  // Where the symbolic link `path` leads, as the link holds it; refused when
  // `path` is no symbolic link.
  virtual Result<std::string> link_target(const std::string& path) = 0;
  // Who owns `path` (following links) and what this process may do there.
  virtual Result<PathAccess> path_access(const std::string& path) = 0;
  // The names in the directory `path`.
  virtual Result<std::unique_ptr<DirectoryReader>> read_directory(const std::string& path) = 0;
  // Gives the file `from` the name `to`, in place of any file of that name.
  virtual Result<void> rename_file(const std::string& from, const std::string& to) = 0;
};

// What the process was started with: its working directory and environment,
// and the system's texts for its error codes. Queries, which change nothing.
class Environment {
 public:
  virtual ~Environment() = default;

  // Empty when the working directory no longer exists.
  virtual std::string working_directory() const = 0;
  virtual std::optional<std::string> environment(const char* name) const = 0;
  // Where scratch files go when the run's own setting names no directory.
  virtual std::string temporary_directory() const = 0;
  // The operating system's own message text for an error code.
  virtual std::string os_message(int os_error) const = 0;
};

// The process: its standard streams at the start, its stacks, the interrupt
// and its end.
class Process {
 public:
  virtual ~Process() = default;

  // Before anything else is opened: standard input, output and error that the
  // process was started without are opened on the null device, so that no
  // file of the run takes their place.
  virtual void open_missing_standard_streams() = 0;

  virtual StackWalk walk_stack() = 0;
  // From the interrupt's thread: the frames of the run's own thread (the one
  // that caught the interrupts), where it was when the interrupt came; where
  // those cannot be had, the caller's own.
  virtual StackWalk walk_run_stack() = 0;

  // A number that differs between runs at the same time (where scratch names
  // start).
  virtual std::uint32_t process_number() = 0;

  // From now on the interrupt key, the break key and the closing of the
  // console are taken on a thread of their own, which calls `on_interrupt`
  // there (where the system gives no thread, the run's thread calls it at its
  // next call here). The handler ends the runs in progress and returns; the
  // process is ended by the program's top, once its runs have come back.
  // Every run asks at its start; the handler finds all runs in progress
  // itself, so a system that serves several runs at once needs to catch only
  // once.
  virtual void catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) = 0;
  // For the interrupt, which has ended the run on this system: from now on
  // the calls that may wait (open, read, write, scratch creation) fail at once
  // with EINTR, and one already waiting is cut short, so the run comes back
  // to its top promptly, whatever it was blocked in. Closing and removing
  // still work, for the run's ending.
  virtual void cut_short_calls() = 0;

  // For the top of a program alone, once its runs have come back.
  [[noreturn]] virtual void exit_process(int status) = 0;
};

// The operating system as the run sees it. Each run is given the one it works
// on, so a test can give it one that refuses a chosen call, and a caller one
// that keeps scratch files in memory or records what was opened.
class OperatingSystem : public Files, public Directories, public Environment, public Process {};

// What the platform fixes, the same for every system on it.
#ifdef _WIN32
inline constexpr char path_separator = '\\';                 // of the resolved paths
inline constexpr std::string_view console_name = "CONOUT$";  // standard output's, in reports
#else
inline constexpr char path_separator = '/';
inline constexpr std::string_view console_name = "/dev/stdout";
#endif

// The absolute path of `name` (not empty) against `working_directory`, with
// "." and ".." steps folded away; a name that is already absolute is only
// normalised. Without a working directory (empty) a relative name stays as
// it is given, for the system to find relative to wherever the process is.
std::string resolve_path(std::string_view name, std::string_view working_directory);

// The operating system this program was built for.
std::unique_ptr<OperatingSystem> native_system();

// For a program of this project, before anything else it does: the signals
// that would otherwise end it without a word or a report, though nobody
// meant to interrupt it (the real-time signals, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF), are ignored. Never called by the libraries, whose
// host process keeps its own dispositions.
void ignore_stray_signals();

// Threads started from now on without a size of their own get stacks of
// `bytes` (at least the system's least), instead of the default, which is the
// stack limit and often 8 MiB.
void size_new_thread_stacks(std::size_t bytes);

}  // namespace topmoist::system
