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
#include <vector>

namespace topmoist::system {

struct FileHandle {
  std::intptr_t value = -1;
  bool valid() const { return value >= 0; }
};

// Why the operating system refused an open.
enum class Refusal {
  none,
  not_found,      // the file, or a directory on its path, does not exist
  permission,     // permissions or a write-protected medium
  held_by_other,  // another opener holds the file
  too_many_open_files,
  no_such_device,
  malformed_name,
  other,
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

struct OpenOutcome {
  FileHandle handle;
  Refusal refusal = Refusal::none;
  int os_error = 0;
  bool regular_file = false;  // positioned transfers and truncation; devices and pipes stream
  std::uint64_t size = 0;     // regular files: the length at open
  FileIdentity identity;
};

struct ScratchAttempt {
  FileHandle handle;        // valid when the file was created
  bool name_taken = false;  // a file of that name exists: try another name
  // The file kept the name and must be removed by it; a file without a name
  // goes with its last handle, whatever ends the process.
  bool named = false;
};

struct Transfer {
  std::size_t count = 0;  // bytes moved
  int os_error = 0;       // 0 on success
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

// The result of closing a file: whether the system kept everything the run
// handed it. A system that holds records back until the close (a network
// file system, a memory layer over the disk) learns only there that they
// could not be written.
struct CloseOutcome {
  bool failed = false;
  int os_error = 0;  // the system's reason; 0 when it gave none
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

// The files: opening, creating, transfers, truncating, closing and removing,
// and the standard streams, which are files the process was given.
class Files {
 public:
  virtual ~Files() = default;

  // A directory is refused like any file that cannot be opened as one.
  virtual OpenOutcome open_file(const std::string& path, bool create_if_missing, Access access) = 0;

  // Creates a new empty file, readable only by this user, for reading and
  // writing, that goes when the run ends, whatever the ending. `path` is the
  // generated name in the scratch directory; where the system can, the file
  // is created there without any name, so nothing can be left behind.
  virtual ScratchAttempt create_scratch_file(const std::string& path) = 0;

  // One request each. `positioned` transfers at `offset` and leaves no file
  // position behind; otherwise the transfer is at the stream's own position
  // (devices, pipes).
  virtual Transfer write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                               std::string_view bytes) = 0;
  virtual Transfer read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                              std::span<char> into) = 0;

  // Creates `path`, which must not be there yet (a symbolic link there counts
  // as there), for writing: a file that is surely new, never an older one or
  // the target of a link. Refused with the system's error.
  virtual OpenOutcome create_new_file(const std::string& path) = 0;

  // Makes the file end at `size`; returns the error code or 0.
  virtual int truncate_file(FileHandle handle, std::uint64_t size) = 0;
  // The handle is gone whatever the outcome.
  virtual CloseOutcome close_file(FileHandle handle) = 0;
  virtual void remove_file(const std::string& path) = 0;
  // How the interrupt is rid of a scratch file without a name of its own to be
  // removed by (created with `named` false) that the run may be using on
  // another thread: the file is gone by the time the process has ended,
  // whatever the run does with `handle` meanwhile.
  virtual void discard_scratch_file(FileHandle handle) = 0;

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
  // Where the symbolic link `path` leads, as the link holds it; nothing when
  // `path` is no symbolic link.
  virtual std::optional<std::string> link_target(const std::string& path) = 0;
  // The names in the directory `path`; nothing when it cannot be read.
  virtual std::unique_ptr<DirectoryReader> read_directory(const std::string& path) = 0;
  // Gives the file `from` the name `to`, in place of any file of that name;
  // returns the error code or 0.
  virtual int rename_file(const std::string& from, const std::string& to) = 0;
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
