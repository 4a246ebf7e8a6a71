// The operating system one run of a study sees: the real files of the study,
// read and written as the program reads and writes them, but the staging of
// each weather record, the console and the report kept in memory. Records to
// a regular file are gathered and handed over in larger writes of whole
// records. The interrupt ends the run as it ends any: its report 200 written
// here, the records gathered handed over, and every call after refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "system/forwarding_system.h"
#include "system/memory_file.h"
#include "system/platform.h"

namespace topmoist::batch {

// Thrown by a run's open of its listing or daily output under the very name
// of the field's log: the field is refused, and neither file is touched.
struct LogClash {
  std::string path;  // as the run named it
};

class StudySystem final : public system::ForwardingSystem {
 public:
  // `real` is shared by every run of the study: only calls that change
  // nothing in it are made from the runs' threads, which all take the study's
  // `working_directory` (the real system's, asked once). `scratch_number` is
  // where this run's scratch names start; `log_path` is the field's log, as
  // resolved against the working directory, which the run may not write.
  StudySystem(system::OperatingSystem& real, const std::string& working_directory,
              std::uint32_t scratch_number, std::string log_path);

  // The console text and the report the run wrote, in order, as the runner's
  // log holds them. Safe to call from another thread while the run goes on.
  std::string console_and_report();
  // What the run wrote to standard error.
  std::string report();

  using FileHandle = system::FileHandle;
  using Access = system::Access;

  void open_missing_standard_streams() override {}
  system::Result<system::OpenFile> open_file(const std::string& path, bool create_if_missing,
                                             Access access) override;
  system::Result<system::ScratchFile> create_scratch_file(const std::string& path) override;
  system::Result<std::size_t> write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                          std::string_view bytes) override;
  system::Result<std::size_t> read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                         std::span<char> into) override;
  system::Result<void> truncate_file(FileHandle handle, std::uint64_t size) override;
  // Hands over the records gathered for the file first: a failure to is the
  // close's, and ends the run with report 38 as a refused write would.
  system::Result<void> close_file(FileHandle handle) override;
  system::Result<void> discard_scratch_file(FileHandle handle) override;
  FileHandle standard_output() override { return {output_handle}; }
  FileHandle standard_error() override { return {error_handle}; }
  std::string working_directory() const override { return working_directory_; }
  system::StackWalk walk_run_stack() override { return real().walk_stack(); }
  std::uint32_t process_number() override { return scratch_number_; }
  // The study catches the interrupt once for all its runs.
  void catch_interrupts(void (*)(const system::InterruptEvent&)) override {}
  // Hands over what the run has gathered, and from then on refuses every
  // call of the run (EINTR), so nothing more is written; a run blocked in a
  // call of the real system is left there, and the study ends without it.
  void cut_short_calls() override;

 private:
  // Handles of this system's own, far above any the real system gives.
  static constexpr std::intptr_t own_handles = std::intptr_t{1} << 48;
  static constexpr std::intptr_t output_handle = own_handles + 1;
  static constexpr std::intptr_t error_handle = own_handles + 2;
  static constexpr std::intptr_t scratch_handle = own_handles + 3;

  // Records written to a regular file and not yet handed over: they follow
  // each other from `offset` on.
  struct Gathered {
    FileHandle handle;
    std::string path;  // as the run opened it
    std::uint64_t offset = 0;
    std::string bytes;
  };

  Gathered* gathered(FileHandle handle);
  // Hands the gathered records to the system; a write the system took only
  // in part without saying why fails with code 0. A record taken in part is
  // taken back, so that none is left torn.
  system::Result<void> hand_over(Gathered& records);

  const std::string& working_directory_;
  std::uint32_t scratch_number_;
  std::string log_path_;
  // Guards the console and report and the gathered records: the interrupt
  // and a study that ends take them from other threads. Never held across a
  // call of the real system that may wait (a pipe).
  std::mutex lock_;
  std::atomic<bool> cut_short_ = false;
  std::string console_;             // standard output
  std::string report_;              // standard error
  std::vector<Gathered> gathered_;  // one for each regular file open for writing
  system::MemoryFile scratch_;      // the one scratch file a run has open at a time
};

}  // namespace topmoist::batch
