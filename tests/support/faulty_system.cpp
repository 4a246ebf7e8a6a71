/*
 * Carries out the run's system calls on the real system unless an armed fault matches. Each call
 * that can fail first asks refusing(), which counts it against the armed faults and may deliver an
 * interrupt. Opens and scratch files enter their handle in paths_, and later writes, reads,
 * truncations and closes look the path up there, so that a fault can be tied to one file. Console
 * and error output goes to strings instead of descriptors.
 */
#include "tests/support/faulty_system.h"

#include <stdexcept>

namespace testing_support {

using namespace topmoist::system;

const StackFrame FaultySystem::frame{"topmoist", 0x401A2F};

FaultySystem::FaultySystem(std::filesystem::path working_directory,
                           std::filesystem::path scratch_directory)
    : ForwardingSystem(native_system()),
      working_directory_(working_directory.string()),
      scratch_directory_(scratch_directory.string()) {}

// Faults are tried in the order they were armed, and the first that refuses ends the search, so
// the ones after it do not count this call. The pointer leads into faults_ and is good only until
// another fault is armed.
const Fault* FaultySystem::refusing(Call call, const std::string& path) {
  for (Armed& armed : faults_) {
    const Fault& fault = armed.fault;
    // Every path ends with the empty string, so a fault without a file matches them all.
    if (fault.call != call || !path.ends_with(fault.file)) continue;
    int number = ++armed.seen;
    // With from 2 and times 3, calls 2, 3 and 4 are refused; call 1 and those from 5 on are
    // counted but go through.
    if (number < fault.from || number >= fault.from + fault.times) continue;
    if (!fault.interrupt) return &fault;
    // The search goes on after the handler returns, so a later fault can still refuse this same
    // call.
    interrupt();
  }
  return nullptr;
}

void FaultySystem::interrupt() {
  if (on_interrupt_ == nullptr) throw std::logic_error("an interrupt before it was caught");
  // 130 is the shells' status for a program ended by signal 2, SIGINT.
  on_interrupt_({"control-C", 128 + 2});
}

// A handle that is not in the map gives an empty path, which only a fault without a file matches.
std::string FaultySystem::path_of(FileHandle handle) const {
  auto found = paths_.find(handle.value);
  return found == paths_.end() ? std::string() : found->second;
}

Result<OpenFile> FaultySystem::open_file(const std::string& path, bool create_if_missing,
                                         Access access) {
  if (const Fault* fault = refusing(Call::open, path))
    return SystemError{fault->os_error, fault->refusal, 0};
  // Noted before the real call, so an open that the real system itself turns down is listed too.
  opens.emplace_back(path, access);
  Result<OpenFile> opened = real().open_file(path, create_if_missing, access);
  if (opened.ok()) paths_[opened.value().handle.value] = path;
  return opened;
}

Result<ScratchFile> FaultySystem::create_scratch_file(const std::string& path) {
  if (const Fault* fault = refusing(Call::scratch, path))
    return SystemError{0, fault->name_taken ? Refusal::already_exists : Refusal::other, 0};
  // This answer stands when names are kept and the path already exists.
  Result<ScratchFile> created = SystemError{EEXIST, Refusal::already_exists, 0};
  if (!scratch_keeps_name) {
    created = real().create_scratch_file(path);
  } else if (!std::filesystem::exists(path)) {
    const Result<OpenFile> opened = real().open_file(path, true, Access::read_write);
    if (opened.ok()) {
      created = ScratchFile{opened.value().handle, true};
      ++scratch_names_given;
    } else {
      created = opened.error();
    }
  }
  // Both ways of creating the file need this entry, or faults tied to its name would miss its
  // later writes.
  if (created.ok()) paths_[created.value().handle.value] = path;
  return created;
}

Result<std::size_t> FaultySystem::write_bytes(FileHandle handle, bool positioned,
                                              std::uint64_t offset, std::string_view bytes) {
  const bool console = handle.value == output_handle;
  if (console || handle.value == error_handle) {
    // The streams have no path, so a console or error fault must leave its file empty to match.
    if (const Fault* fault =
            refusing(console ? Call::console_write : Call::error_write, std::string())) {
      const std::size_t taken = std::min(fault->bytes_taken, bytes.size());
      (console ? out : err).append(bytes.substr(0, taken));
      // With bytes_taken 4 and os_error 0, a 10-byte record leaves 4 bytes in the string and the
      // call reports 4 as a success.
      if (fault->os_error == 0) return taken;
      return SystemError{fault->os_error, Refusal::other, taken};
    }
    (console ? out : err).append(bytes);
    return bytes.size();
  }
  if (const Fault* fault = refusing(Call::write, path_of(handle))) {
    std::size_t taken = 0;
    if (fault->bytes_taken > 0) {
      const Result<std::size_t> written = real().write_bytes(
          handle, positioned, offset, bytes.substr(0, std::min(fault->bytes_taken, bytes.size())));
      // If the real write fails as well, the count is what it managed to move.
      taken = written.ok() ? written.value() : written.error().moved;
    }
    if (fault->os_error == 0) return taken;
    return SystemError{fault->os_error, Refusal::other, taken};
  }
  return real().write_bytes(handle, positioned, offset, bytes);
}

Result<std::size_t> FaultySystem::read_bytes(FileHandle handle, bool positioned,
                                             std::uint64_t offset, std::span<char> into) {
  if (const Fault* fault = refusing(Call::read, path_of(handle)))
    return SystemError{fault->os_error, Refusal::other, 0};
  return real().read_bytes(handle, positioned, offset, into);
}

Result<void> FaultySystem::truncate_file(FileHandle handle, std::uint64_t size) {
  if (const Fault* fault = refusing(Call::truncate, path_of(handle)))
    return SystemError{fault->os_error, Refusal::other, 0};
  return real().truncate_file(handle, size);
}

Result<void> FaultySystem::close_file(FileHandle handle) {
  // Read before the entry is erased, since the fault is matched by path after the close.
  const std::string path = path_of(handle);
  paths_.erase(handle.value);
  // The real close comes first, so a refused close still frees the descriptor.
  Result<void> closed = real().close_file(handle);
  if (const Fault* fault = refusing(Call::close, path))
    return SystemError{fault->os_error, Refusal::other, 0};
  return closed;
}

std::optional<std::string> FaultySystem::environment(const char* name) const {
  // Other variables look unset, so the settings of the machine running the tests do not reach the
  // run.
  if (std::string_view(name) == "TOPMOIST_SCRATCH_DIR") return scratch_directory_;
  return std::nullopt;
}

// Throwing keeps the promise not to return and hands control back to the test, with the status to
// check.
void FaultySystem::exit_process(int status) { throw ProcessEnded{status}; }

}  // namespace testing_support
