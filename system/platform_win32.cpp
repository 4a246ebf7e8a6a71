// The operating-system layer on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

#include "system/path_steps.h"
#include "system/platform.h"

namespace topmoist::system {

class Win32System final : public OperatingSystem {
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

  bool calls_cut_short() const { return calls_cut_short_.load(); }

 private:
  std::atomic<bool> calls_cut_short_{false};
};
namespace {

// What Windows itself reports for a process ended from the console (control-C,
// control-BREAK or the window closing): an interrupted run never looks like a
// finished one.
constexpr DWORD interrupted_status = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The longest path the plain Win32 calls take; longer ones are opened through
// the "\\?\" form, as on other platforms a long path is simply accepted.
constexpr std::size_t plain_path_limit = MAX_PATH - 1;

HANDLE handle_of(FileHandle handle) { return reinterpret_cast<HANDLE>(handle.value); }
FileHandle file_handle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? FileHandle{}
                                        : FileHandle{reinterpret_cast<std::intptr_t>(handle)};
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

// The drive of `path` ("X:") names no drive of this machine.
bool drive_missing(std::string_view path) {
  if (!has_drive(path)) return false;
  const char root[] = {path[0], ':', '\\', '\0'};
  return ::GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR;
}

// A step longer than any file system of Windows allows (255 characters).
// Through the long-path form not every system says so itself.
bool has_overlong_step(std::string_view path) {
  constexpr std::size_t step_limit = 255;
  std::size_t step = 0;
  for (char c : path) {
    step = is_path_separator(c) ? 0 : step + 1;
    if (step > step_limit) return true;
  }
  return false;
}

Refusal refusal_for(DWORD error, std::string_view path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      if (has_overlong_step(path)) return Refusal::malformed_name;
      return drive_missing(path) ? Refusal::no_such_device : Refusal::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return Refusal::permission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Refusal::held_by_other;
    case ERROR_TOO_MANY_OPEN_FILES: return Refusal::too_many_open_files;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Refusal::no_such_device;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return Refusal::malformed_name;
    default: return Refusal::other;
  }
}

// The name handed to the system: a long absolute path in its "\\?\" form,
// which only the wide-character calls take. Names are in the ANSI code page,
// as the command line and the files that hold them are.
std::wstring system_name(const std::string& path) {
  std::string name = path;
  if (path.size() > plain_path_limit) {
    if (has_drive(path) && path.size() > 2 && path[2] == '\\')
      name = "\\\\?\\" + path;
    else if (path.starts_with("\\\\") && !path.starts_with("\\\\?\\") &&
             !path.starts_with("\\\\.\\"))
      name = "\\\\?\\UNC\\" + path.substr(2);
  }
  std::wstring wide(name.size(), L'\0');  // never more wide characters than bytes
  int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                     wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

std::string_view base_name(std::string_view path) {
  auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// A path split into its root ("X:" or "\\server\share", without the separator
// after it) and the steps below the root.
struct SplitPath {
  std::string root;
  std::vector<std::string_view> steps;
};

// Adds the steps of `text` to `path`; ".." never climbs above the root.
void fold_steps(SplitPath& path, std::string_view text) { fold_path_steps(path.steps, text); }

// "\\server\share" at the start of `text` (which starts with two separators):
// the length it takes.
std::size_t share_length(std::string_view text) {
  std::size_t end = 2;
  for (int part = 0; part < 2; ++part) {
    if (part == 1) ++end;  // the separator between server and share
    while (end < text.size() && !is_path_separator(text[end])) ++end;
  }
  return std::min(end, text.size());
}

std::string root_text(std::string_view text) {
  std::string root(text);
  std::replace(root.begin(), root.end(), '/', '\\');
  return root;
}

// An absolute path: the root it names and its steps.
SplitPath split_absolute(std::string_view path) {
  SplitPath split;
  std::size_t root_length = 0;
  if (has_drive(path))
    root_length = 2;
  else if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1]))
    root_length = share_length(path);
  split.root = root_text(path.substr(0, root_length));
  fold_steps(split, path.substr(root_length));
  return split;
}

}  // namespace

// Windows hands out file handles that never take the value of a standard
// handle, so a missing standard stream can receive no file of the run. It is
// still opened on the null device, so that the console lines and reports of a
// program started without it go nowhere, as on POSIX, rather than failing.
void Win32System::open_missing_standard_streams() {
  for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(stream);
    bool usable = handle != nullptr && handle != INVALID_HANDLE_VALUE;
    if (usable) {
      // A handle the process inherited closed: its type cannot be had.
      ::SetLastError(NO_ERROR);
      usable = ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
    }
    if (usable) continue;
    HANDLE null_device =
        ::CreateFileW(L"NUL", stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(stream, null_device);
  }
}

namespace {

// The error of the call that has just failed.
SystemError last_error() {
  return SystemError{static_cast<int>(::GetLastError()), Refusal::other, 0};
}

// The error of the open of `path` that has just been refused.
SystemError refusal(std::string_view path) {
  const DWORD error = ::GetLastError();
  return SystemError{static_cast<int>(error), refusal_for(error, path), 0};
}

// What a call that gives up because the run's calls are cut short reports.
constexpr DWORD cut_short_error = ERROR_OPERATION_ABORTED;

SystemError cut_short(std::size_t moved = 0) {
  return SystemError{static_cast<int>(cut_short_error), Refusal::other, moved};
}

}  // namespace

Result<OpenFile> Win32System::open_file(const std::string& path, bool create_if_missing,
                                        Access access) {
  if (calls_cut_short()) return cut_short();
  // The share modes keep other writers away while the file is held for
  // writing, the run's own other units included.
  DWORD desired = access == Access::read_write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  // A disk file's open and reads never wait here.
  DWORD share = access == Access::read_only_share_write || access == Access::read_only_no_wait
                    ? FILE_SHARE_READ | FILE_SHARE_WRITE
                    : FILE_SHARE_READ;
  HANDLE handle = ::CreateFileW(system_name(path).c_str(), desired, share, nullptr,
                                create_if_missing ? OPEN_ALWAYS : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refusal(path);
  OpenFile outcome;
  outcome.handle = file_handle(handle);
  outcome.regular_file = ::GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  if (outcome.regular_file && ::GetFileInformationByHandle(handle, &information) &&
      ::GetFileSizeEx(handle, &size)) {
    outcome.size = static_cast<std::uint64_t>(size.QuadPart);
    outcome.identity = {
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  }
  return outcome;
}

Result<ScratchFile> Win32System::create_scratch_file(const std::string& path) {
  if (calls_cut_short()) return cut_short();
  // Hidden, shared with no one, and removed by the system when the last
  // handle goes, even if the process is killed before it can close it.
  HANDLE handle = ::CreateFileW(
      system_name(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return ScratchFile{file_handle(handle), false};
  DWORD error = ::GetLastError();
  bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
               // a name still held by a file that is being removed
               (error == ERROR_ACCESS_DENIED &&
                ::GetFileAttributesW(system_name(path).c_str()) != INVALID_FILE_ATTRIBUTES);
  return SystemError{static_cast<int>(error), taken ? Refusal::already_exists : Refusal::other, 0};
}

namespace {

// The most one request moves; larger transfers take several.
constexpr std::size_t request_limit = 1u << 30;

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

}  // namespace

Result<std::size_t> Win32System::write_bytes(FileHandle handle, bool positioned,
                                             std::uint64_t offset, std::string_view bytes) {
  std::size_t count = 0;
  while (count < bytes.size()) {
    if (calls_cut_short()) return cut_short(count);
    DWORD request = static_cast<DWORD>(std::min(bytes.size() - count, request_limit));
    OVERLAPPED overlapped = at_offset(offset + count);
    DWORD written = 0;
    if (!::WriteFile(handle_of(handle), bytes.data() + count, request, &written,
                     positioned ? &overlapped : nullptr)) {
      SystemError error = last_error();
      error.moved = count;
      return error;
    }
    if (written == 0) break;
    count += written;
  }
  return count;
}

Result<std::size_t> Win32System::read_bytes(FileHandle handle, bool positioned,
                                            std::uint64_t offset, std::span<char> into) {
  if (calls_cut_short()) return cut_short();
  DWORD request = static_cast<DWORD>(std::min(into.size(), request_limit));
  OVERLAPPED overlapped = at_offset(offset);
  DWORD read = 0;
  if (::ReadFile(handle_of(handle), into.data(), request, &read,
                 positioned ? &overlapped : nullptr))
    return std::size_t{read};
  DWORD error = ::GetLastError();
  // The end of a file read at an offset, and the end of a pipe, are only ends.
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return std::size_t{0};
  return SystemError{static_cast<int>(error), Refusal::other, 0};
}

Result<OpenFile> Win32System::create_new_file(const std::string& path) {
  HANDLE handle = ::CreateFileW(system_name(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refusal(path);
  OpenFile created;
  created.handle = file_handle(handle);
  created.regular_file = true;
  return created;
}

Result<void> Win32System::truncate_file(FileHandle handle, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFileInformationByHandle(handle_of(handle), FileEndOfFileInfo, &end, sizeof end))
    return {};
  return last_error();
}

Result<void> Win32System::close_file(FileHandle handle) {
  if (!handle.valid() || ::CloseHandle(handle_of(handle))) return {};
  return last_error();
}

// Scratch files are gone with their handle already; this serves any other file.
Result<void> Win32System::remove_file(const std::string& path) {
  if (::DeleteFileW(system_name(path).c_str())) return {};
  return last_error();
}

// A scratch file is shared with no one, so it cannot be removed by its name
// while open, and the end of the process closes its handle only some time
// after the process is seen to end. Closing the handle removes it now. A read
// of the run's that meets the closed handle fails, and the run, which the
// interrupt has ended, reports nothing of it.
Result<void> Win32System::discard_scratch_file(FileHandle handle) { return close_file(handle); }

FileHandle Win32System::standard_output() { return file_handle(::GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle Win32System::standard_error() { return file_handle(::GetStdHandle(STD_ERROR_HANDLE)); }

std::string Win32System::os_message(int os_error) const {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(os_error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(os_error);
  std::string message(text, length);
  ::LocalFree(text);
  // The system's texts end with a line end of their own.
  while (!message.empty() &&
         (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message;
}

std::string resolve_path(std::string_view name, std::string_view working_directory) {
  // Names already in the system's own raw forms ("\\?\...", "\\.\...") are
  // taken as they are.
  if (name.size() >= 4 && is_path_separator(name[0]) && is_path_separator(name[1]) &&
      (name[2] == '?' || name[2] == '.') && is_path_separator(name[3]))
    return std::string(name);
  SplitPath path;
  if (has_drive(name) && name.size() > 2 && is_path_separator(name[2])) {
    path = split_absolute(name);  // X:\...
  } else if (has_drive(name)) {
    // X:name: against the working directory when that is on drive X, else
    // against the root of X.
    if (has_drive(working_directory) && upper(working_directory[0]) == upper(name[0]))
      path = split_absolute(working_directory);
    else
      path.root = root_text(name.substr(0, 2));
    fold_steps(path, name.substr(2));
  } else if (name.size() >= 2 && is_path_separator(name[0]) && is_path_separator(name[1])) {
    path = split_absolute(name);  // \\server\share\...
  } else if (!name.empty() && is_path_separator(name[0])) {
    path.root = split_absolute(working_directory).root;  // \...: the working drive's root
    fold_steps(path, name);
  } else {
    path = split_absolute(working_directory);
    fold_steps(path, name);
  }
  std::string resolved = path.root;
  for (auto step : path.steps) resolved.append("\\").append(step);
  if (path.steps.empty()) resolved.push_back('\\');
  return resolved;
}

std::string Win32System::working_directory() const {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return "C:\\";
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

std::optional<std::string> Win32System::environment(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

FileKind Win32System::file_kind(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(system_name(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileKind::missing;
    return error == ERROR_CANT_RESOLVE_FILENAME ? FileKind::link_loop : FileKind::inaccessible;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
}

// The checker's questions about links are the POSIX ones; Windows's own
// reparse points are followed by the system as it opens a name.
Result<std::string> Win32System::link_target(const std::string&) {
  return SystemError{ERROR_NOT_A_REPARSE_POINT, Refusal::other, 0};
}

// The system's access check itself: a handle asked for each right alone,
// which opens nothing for reading or writing. Owner and mode are left out, the
// rights of a file being a list of its own here rather than bits.
Result<PathAccess> Win32System::path_access(const std::string& path) {
  const std::wstring name = system_name(path);
  if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return last_error();
  const auto may = [&name](DWORD right) {
    const HANDLE handle =
        ::CreateFileW(name.c_str(), right, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
  };
  PathAccess access;
  access.may_read = may(FILE_READ_DATA);    // a directory's: list it
  access.may_write = may(FILE_WRITE_DATA);  // a directory's: add a file
  access.may_search = may(FILE_TRAVERSE);
  return access;
}

namespace {

class Win32DirectoryReader final : public DirectoryReader {
 public:
  Win32DirectoryReader(HANDLE search, const WIN32_FIND_DATAA& first)
      : search_(search), found_(first) {}
  Win32DirectoryReader(const Win32DirectoryReader&) = delete;
  Win32DirectoryReader& operator=(const Win32DirectoryReader&) = delete;
  ~Win32DirectoryReader() override { ::FindClose(search_); }

  std::optional<std::string> next() override {
    while (pending_) {
      const std::string name = found_.cFileName;
      pending_ = ::FindNextFileA(search_, &found_) != 0;
      if (name != "." && name != "..") return name;
    }
    return std::nullopt;
  }

 private:
  HANDLE search_;
  WIN32_FIND_DATAA found_;
  bool pending_ = true;  // `found_` holds a name not yet given
};

}  // namespace

Result<std::unique_ptr<DirectoryReader>> Win32System::read_directory(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return last_error();
  return std::unique_ptr<DirectoryReader>(std::make_unique<Win32DirectoryReader>(search, found));
}

Result<void> Win32System::rename_file(const std::string& from, const std::string& to) {
  if (::MoveFileExW(system_name(from).c_str(), system_name(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return {};
  return last_error();
}

std::string Win32System::temporary_directory() const {
  std::string buffer(MAX_PATH + 1, '\0');
  DWORD length = ::GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return ".";
  buffer.resize(length);
  return buffer;
}

StackWalk Win32System::walk_stack() {
  // The system walks the frames through the unwind tables every x64 program
  // carries; a call returns at most 62 frames, so the walk goes in pieces.
  constexpr ULONG piece = 62;
  constexpr ULONG most = 512;
  std::array<void*, piece> addresses{};
  StackWalk walk;
  for (ULONG skip = 0; skip < most; skip += piece) {
    USHORT count = ::RtlCaptureStackBackTrace(skip, piece, addresses.data(), nullptr);
    for (USHORT i = 0; i < count; ++i) {
      // A null return address is where the chain of frames ends.
      if (addresses[i] == nullptr) return walk;
      StackFrame frame;
      frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
      HMODULE module = nullptr;
      std::array<char, MAX_PATH> file{};
      if (::GetModuleHandleExA(
              GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
              static_cast<LPCSTR>(addresses[i]), &module) &&
          ::GetModuleFileNameA(module, file.data(), static_cast<DWORD>(file.size())) != 0)
        frame.module = base_name(file.data());
      walk.frames.push_back(std::move(frame));
    }
    if (count < piece) break;
  }
  return walk;
}

// The console handler runs on a thread the system starts for the event;
// reaching the run thread's frames from there would mean suspending it in the
// middle of whatever it does, so the report shows the handler's own frames.
StackWalk Win32System::walk_run_stack() { return walk_stack(); }

std::uint32_t Win32System::process_number() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

namespace {

// The handler the console events are handed to, the system that caught them
// and the run's thread, whose waiting call the handler's thread cuts short.
// The system calls the control handler on a thread it starts for the event,
// with no way to pass it state.
std::atomic<void (*)(const InterruptEvent&)> interrupt_handler{nullptr};
std::atomic<Win32System*> catching_system{nullptr};
std::atomic<HANDLE> run_thread{nullptr};

// How long the run's thread is given to come back to the program's top,
// which ends the process, once its calls are cut short.
constexpr DWORD return_patience_ms = 500;

// Cuts short the call the run's thread waits in, again and again, so that a
// call it enters just after looking at the flag is cut short too; the run's
// top ends the process meanwhile. A call the system cannot cut short (a pipe
// under Wine) outlasts the patience.
void cut_calls_short_for(DWORD patience_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + patience_ms;
  while (::GetTickCount64() < deadline) {
    if (HANDLE thread = run_thread.load()) ::CancelSynchronousIo(thread);
    ::Sleep(2);
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  std::string_view name;
  switch (event) {
    case CTRL_C_EVENT: name = "control-C"; break;
    case CTRL_BREAK_EVENT: name = "control-BREAK"; break;
    case CTRL_CLOSE_EVENT: name = "window-CLOSE"; break;
    default: return FALSE;  // log-off and shut-down go to the next handler
  }
  auto handler = interrupt_handler.load();
  if (handler == nullptr) return FALSE;
  handler(InterruptEvent{name, static_cast<int>(interrupted_status)});
  const Win32System* system = catching_system.load();
  if (system == nullptr || !system->calls_cut_short()) return TRUE;
  cut_calls_short_for(return_patience_ms);
  // The run did not come back: its call is one the system cannot cut short
  // (a pipe under Wine). The process ends here, as the top would have ended
  // it, with the status of an interrupted run, its report written and its
  // scratch files gone. Nowhere else does the interrupt end the process.
  ::TerminateProcess(::GetCurrentProcess(), interrupted_status);
  return TRUE;
}

}  // namespace

void Win32System::catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) {
  // A run started with control-C ignored (a process group of its own) is
  // never handed that event, so it stays ignored.
  interrupt_handler.store(on_interrupt);
  catching_system.store(this);
  HANDLE thread = nullptr;
  if (run_thread.load() == nullptr &&
      ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread,
                        0, FALSE, DUPLICATE_SAME_ACCESS))
    run_thread.store(thread);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void Win32System::cut_short_calls() { calls_cut_short_.store(true); }

// Ends at once, as the POSIX _exit does: no exit handlers, no static destructors.
void Win32System::exit_process(int status) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));  // not reached
}

std::unique_ptr<OperatingSystem> native_system() { return std::make_unique<Win32System>(); }

// Windows has no such signals, and its threads get the stack size of the
// executable's header (1 MiB), which the run's threads fit.
void ignore_stray_signals() {}
void size_new_thread_stacks(std::size_t) {}

}  // namespace topmoist::system
