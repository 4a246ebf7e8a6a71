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

const Fault* FaultySystem::refusing(Call call, const std::string& path) {
  for (Armed& armed : faults_) {
    const Fault& fault = armed.fault;
    if (fault.call != call || !path.ends_with(fault.file)) continue;
    int number = ++armed.seen;
    if (number < fault.from || number >= fault.from + fault.times) continue;
    if (!fault.interrupt) return &fault;
    interrupt();
  }
  return nullptr;
}

void FaultySystem::interrupt() {
  if (on_interrupt_ == nullptr) throw std::logic_error("an interrupt before it was caught");
  on_interrupt_({"control-C", 128 + 2});
}

std::string FaultySystem::path_of(FileHandle handle) const {
  auto found = paths_.find(handle.value);
  return found == paths_.end() ? std::string() : found->second;
}

OpenOutcome FaultySystem::open_file(const std::string& path, bool create_if_missing,
                                    Access access) {
  if (const Fault* fault = refusing(Call::open, path)) {
    OpenOutcome outcome;
    outcome.refusal = fault->refusal;
    outcome.os_error = fault->os_error;
    return outcome;
  }
  opens.emplace_back(path, access);
  OpenOutcome outcome = real().open_file(path, create_if_missing, access);
  if (outcome.handle.valid()) paths_[outcome.handle.value] = path;
  return outcome;
}

ScratchAttempt FaultySystem::create_scratch_file(const std::string& path) {
  if (const Fault* fault = refusing(Call::scratch, path)) return {FileHandle{}, fault->name_taken};
  ScratchAttempt attempt;
  if (!scratch_keeps_name) {
    attempt = real().create_scratch_file(path);
  } else if (std::filesystem::exists(path)) {
    attempt.name_taken = true;
  } else {
    attempt.handle = real().open_file(path, true, Access::read_write).handle;
    attempt.named = attempt.handle.valid();
    scratch_names_given += attempt.named ? 1 : 0;
  }
  if (attempt.handle.valid()) paths_[attempt.handle.value] = path;
  return attempt;
}

Transfer FaultySystem::write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                   std::string_view bytes) {
  const bool console = handle.value == output_handle;
  if (console || handle.value == error_handle) {
    if (refusing(console ? Call::console_write : Call::error_write, std::string()) != nullptr)
      return {0, EIO};
    (console ? out : err).append(bytes);
    return {bytes.size(), 0};
  }
  if (const Fault* fault = refusing(Call::write, path_of(handle))) {
    Transfer transfer;
    if (fault->bytes_taken > 0)
      transfer = real().write_bytes(handle, positioned, offset,
                                    bytes.substr(0, std::min(fault->bytes_taken, bytes.size())));
    transfer.os_error = fault->os_error;
    return transfer;
  }
  return real().write_bytes(handle, positioned, offset, bytes);
}

Transfer FaultySystem::read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                  std::span<char> into) {
  if (const Fault* fault = refusing(Call::read, path_of(handle))) return {0, fault->os_error};
  return real().read_bytes(handle, positioned, offset, into);
}

int FaultySystem::truncate_file(FileHandle handle, std::uint64_t size) {
  if (const Fault* fault = refusing(Call::truncate, path_of(handle))) return fault->os_error;
  return real().truncate_file(handle, size);
}

CloseOutcome FaultySystem::close_file(FileHandle handle) {
  const std::string path = path_of(handle);
  paths_.erase(handle.value);
  const CloseOutcome closed = real().close_file(handle);
  if (const Fault* fault = refusing(Call::close, path)) return {true, fault->os_error};
  return closed;
}

std::optional<std::string> FaultySystem::environment(const char* name) const {
  if (std::string_view(name) == "TOPMOIST_SCRATCH_DIR") return scratch_directory_;
  return std::nullopt;
}

void FaultySystem::exit_process(int status) { throw ProcessEnded{status}; }

}  // namespace testing_support
