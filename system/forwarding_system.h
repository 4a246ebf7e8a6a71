// A system that hands every call to another one: the base of a system that
// changes a few calls of the real one (keeps some files in memory, refuses a
// chosen call, records what was opened) and overrides only those.
#pragma once

#include <memory>

#include "system/platform.h"

namespace topmoist::system {

class ForwardingSystem : public OperatingSystem {
 public:
  explicit ForwardingSystem(OperatingSystem& real) : real_(real) {}
  // Owns the system it hands the calls to.
  explicit ForwardingSystem(std::unique_ptr<OperatingSystem> owned)
      : owned_(std::move(owned)), real_(*owned_) {}
  ForwardingSystem(const ForwardingSystem&) = delete;
  ForwardingSystem& operator=(const ForwardingSystem&) = delete;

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

 protected:
  OperatingSystem& real() const { return real_; }

 private:
  std::unique_ptr<OperatingSystem> owned_;
  OperatingSystem& real_;
};

}  // namespace topmoist::system
