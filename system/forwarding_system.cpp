/*
 * Passes each call with its arguments unchanged to the system held in `real_` and gives back its
 * answer, errors included. The calls go to `real_` and not to this object, so an override in a
 * derived class changes only the calls made on the derived object, not what `real_` does within
 * its own. Handles come from `real_` and go back to it, and that system must outlive this object
 * unless this object owns it.
 */
#include "system/forwarding_system.h"

#include <cstdlib>

namespace topmoist::system {

// A derived class that answers an open with a handle of its own must also override the calls that
// take handles, or `real_` is given one it never issued.
Result<OpenFile> ForwardingSystem::open_file(const std::string& path, bool create_if_missing,
                                             Access access) {
  return real_.open_file(path, create_if_missing, access);
}

// The `named` flag passes through too, and with it the caller's choice between `remove_file` and
// `discard_scratch_file`.
Result<ScratchFile> ForwardingSystem::create_scratch_file(const std::string& path) {
  return real_.create_scratch_file(path);
}

// A short count is returned as it is; nothing here retries the rest.
Result<std::size_t> ForwardingSystem::write_bytes(FileHandle handle, bool positioned,
                                                  std::uint64_t offset, std::string_view bytes) {
  return real_.write_bytes(handle, positioned, offset, bytes);
}

Result<std::size_t> ForwardingSystem::read_bytes(FileHandle handle, bool positioned,
                                                 std::uint64_t offset, std::span<char> into) {
  return real_.read_bytes(handle, positioned, offset, into);
}

Result<OpenFile> ForwardingSystem::create_new_file(const std::string& path) {
  return real_.create_new_file(path);
}

Result<void> ForwardingSystem::truncate_file(FileHandle handle, std::uint64_t size) {
  return real_.truncate_file(handle, size);
}

Result<void> ForwardingSystem::close_file(FileHandle handle) { return real_.close_file(handle); }
Result<void> ForwardingSystem::remove_file(const std::string& path) {
  return real_.remove_file(path);
}
Result<void> ForwardingSystem::discard_scratch_file(FileHandle handle) {
  return real_.discard_scratch_file(handle);
}
FileHandle ForwardingSystem::standard_output() { return real_.standard_output(); }
FileHandle ForwardingSystem::standard_error() { return real_.standard_error(); }

FileKind ForwardingSystem::file_kind(const std::string& path) { return real_.file_kind(path); }
Result<std::string> ForwardingSystem::link_target(const std::string& path) {
  return real_.link_target(path);
}
// Describes what `real_` allows: a derived class that refuses some opens must override this as
// well for the two to agree.
Result<PathAccess> ForwardingSystem::path_access(const std::string& path) {
  return real_.path_access(path);
}
// The caller owns the reader, whose names come from `real_`, without files that a derived class
// keeps elsewhere.
Result<std::unique_ptr<DirectoryReader>> ForwardingSystem::read_directory(const std::string& path) {
  return real_.read_directory(path);
}

Result<void> ForwardingSystem::rename_file(const std::string& from, const std::string& to) {
  return real_.rename_file(from, to);
}

std::string ForwardingSystem::working_directory() const { return real_.working_directory(); }
std::optional<std::string> ForwardingSystem::environment(const char* name) const {
  return real_.environment(name);
}
std::string ForwardingSystem::temporary_directory() const { return real_.temporary_directory(); }
std::string ForwardingSystem::os_message(int os_error) const { return real_.os_message(os_error); }

void ForwardingSystem::open_missing_standard_streams() { real_.open_missing_standard_streams(); }
StackWalk ForwardingSystem::walk_stack() { return real_.walk_stack(); }
StackWalk ForwardingSystem::walk_run_stack() { return real_.walk_run_stack(); }
std::uint32_t ForwardingSystem::process_number() { return real_.process_number(); }
void ForwardingSystem::catch_interrupts(void (*on_interrupt)(const InterruptEvent&)) {
  real_.catch_interrupts(on_interrupt);
}
// Reaches only calls that wait inside `real_`; a derived class that waits in an override must cut
// that short itself.
void ForwardingSystem::cut_short_calls() { real_.cut_short_calls(); }
void ForwardingSystem::exit_process(int status) {
  // Returning from a `[[noreturn]]` function is undefined behaviour, so the abort below closes
  // that path.
  real_.exit_process(status);
  std::abort();  // not reached: the attribute does not reach through the virtual call
}

}  // namespace topmoist::system
