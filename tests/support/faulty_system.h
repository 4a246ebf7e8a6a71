// An operating system for in-process tests: every call goes to the real one,
// on real files in a temporary directory, except the calls a test has chosen
// to refuse. Standard output and standard error are kept in strings, and the
// stack walk is one fixed frame, so reports compare byte for byte.
#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/forwarding_system.h"
#include "system/platform.h"

namespace testing_support {

// The calls a fault can refuse.
enum class Call {
  open,           // open_file, each attempt (the read-only retry is one more)
  write,          // a record written to a file
  read,           // a read of a file
  truncate,       // making a file end (truncate_file)
  scratch,        // creating a scratch file
  close,          // closing a file, which then reports that it lost what it held
  console_write,  // a record written to standard output
  error_write,    // a report written to standard error
};

struct Fault {
  Call call = Call::open;
  int from = 1;   // the first refused call among those that count (1: the first)
  int times = 1;  // how many such calls in a row are refused
  int os_error = EIO;
  topmoist::system::Refusal refusal = topmoist::system::Refusal::other;  // opens
  // Writes: this many bytes of the record reach the file before the refusal;
  // with os_error 0 that is a short write the system calls a success.
  std::size_t bytes_taken = 0;
  // Scratch files: the refusal says a file of that name exists.
  bool name_taken = false;
  // Instead of refusing the call, the console's control-C comes just before
  // it, on this thread, and the call then goes ahead.
  bool interrupt = false;
  // Only calls on a file whose path ends with this count; empty: every file.
  std::string file = {};
};

// What ending the process does here: the test catches it.
struct ProcessEnded {
  int exit_status;
};

class FaultySystem final : public topmoist::system::ForwardingSystem {
 public:
  // The run's working directory and its scratch-directory setting.
  FaultySystem(std::filesystem::path working_directory, std::filesystem::path scratch_directory);

  void refuse(const Fault& fault) { faults_.push_back({fault, 0}); }

  std::string out;  // what the run wrote to standard output
  std::string err;  // and to standard error
  // Each open that reached the real system: the path and the access asked for.
  std::vector<std::pair<std::string, topmoist::system::Access>> opens;
  // As on a file system that keeps every file under a name: scratch files are
  // created under their generated name, and the run must remove them by it.
  bool scratch_keeps_name = false;
  int scratch_names_given = 0;  // scratch files created so

  // The one frame every stack walk shows, as a report line of the block.
  static const topmoist::system::StackFrame frame;

  using Access = topmoist::system::Access;
  using FileHandle = topmoist::system::FileHandle;
  template <class T>
  using Result = topmoist::system::Result<T>;
  // The tests give the run its streams as strings.
  void open_missing_standard_streams() override {}
  Result<topmoist::system::OpenFile> open_file(const std::string& path, bool create_if_missing,
                                               Access access) override;
  Result<topmoist::system::ScratchFile> create_scratch_file(const std::string& path) override;
  Result<std::size_t> write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                  std::string_view bytes) override;
  Result<std::size_t> read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                 std::span<char> into) override;
  Result<void> truncate_file(FileHandle handle, std::uint64_t size) override;
  Result<void> close_file(FileHandle handle) override;
  FileHandle standard_output() override { return FileHandle{output_handle}; }
  FileHandle standard_error() override { return FileHandle{error_handle}; }
  std::string working_directory() const override { return working_directory_; }
  std::optional<std::string> environment(const char* name) const override;
  topmoist::system::StackWalk walk_stack() override { return {{frame}, false}; }
  topmoist::system::StackWalk walk_run_stack() override { return walk_stack(); }
  void catch_interrupts(void (*on_interrupt)(const topmoist::system::InterruptEvent&)) override {
    on_interrupt_ = on_interrupt;
  }
  bool interrupts_caught() const { return on_interrupt_ != nullptr; }
  // The console's control-C, now, on this thread.
  void interrupt();
  [[noreturn]] void exit_process(int status) override;

 private:
  // Far above any descriptor the tests open.
  static constexpr std::intptr_t output_handle = 1 << 28;
  static constexpr std::intptr_t error_handle = output_handle + 1;

  struct Armed {
    Fault fault;
    int seen = 0;  // calls that counted so far
  };
  // The fault that refuses this call, if any; an interrupt is delivered here.
  const Fault* refusing(Call call, const std::string& path);
  std::string path_of(FileHandle handle) const;

  std::string working_directory_;
  std::string scratch_directory_;
  std::vector<Armed> faults_;
  void (*on_interrupt_)(const topmoist::system::InterruptEvent&) = nullptr;
  std::map<std::intptr_t, std::string> paths_;  // of the open handles
};

}  // namespace testing_support
