#include "tools/batch/study_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace topmoist::batch {

namespace {

// Records are handed over once this much has been gathered for a file: a
// write then carries several hundred daily records instead of one.
constexpr std::size_t gathering_size = 65536;

}  // namespace

StudySystem::StudySystem(system::OperatingSystem& real, const std::string& working_directory,
                         std::uint32_t scratch_number, std::string log_path)
    : ForwardingSystem(real),
      working_directory_(working_directory),
      scratch_number_(scratch_number),
      log_path_(std::move(log_path)) {}

std::string StudySystem::console_and_report() {
  std::lock_guard<std::mutex> guard(lock_);
  return console_ + report_;
}

std::string StudySystem::report() {
  std::lock_guard<std::mutex> guard(lock_);
  return report_;
}

void StudySystem::cut_short_calls() {
  std::lock_guard<std::mutex> guard(lock_);
  // The run is ending: what cannot be handed over has no run left to report it.
  for (Gathered& records : gathered_) static_cast<void>(hand_over(records));
  cut_short_ = true;
}

StudySystem::Gathered* StudySystem::gathered(FileHandle handle) {
  auto found = std::find_if(gathered_.begin(), gathered_.end(), [handle](const Gathered& records) {
    return records.handle.value == handle.value;
  });
  return found == gathered_.end() ? nullptr : &*found;
}

namespace {

// What a call refused once the run's calls are cut short answers.
system::SystemError cut_short() { return system::SystemError{EINTR, system::Refusal::other, 0}; }

// A hand-over that failed, as the transfer the run asked for: a short write
// without a reason is a transfer of nothing that the system calls a success.
system::Result<std::size_t> as_transfer(const system::SystemError& error) {
  if (error.code == 0) return std::size_t{0};
  return system::SystemError{error.code, error.refusal, 0};
}

}  // namespace

system::Result<void> StudySystem::hand_over(Gathered& records) {
  if (records.bytes.empty()) return {};
  const system::Result<std::size_t> written =
      real().write_bytes(records.handle, true, records.offset, records.bytes);
  if (written.ok() && written.value() == records.bytes.size()) {
    records.offset += written.value();
    records.bytes.clear();
    return {};
  }
  // Only whole records stay in the file: one taken in part is truncated away.
  const std::size_t taken =
      std::min(written.ok() ? written.value() : written.error().moved, records.bytes.size());
  const std::size_t last_end = records.bytes.rfind('\n', taken == 0 ? 0 : taken - 1);
  const std::size_t whole = last_end == std::string::npos || taken == 0 ? 0 : last_end + 1;
  // The write's failure is the one the run reports, whatever this truncation
  // comes to.
  if (whole < taken)
    static_cast<void>(real().truncate_file(records.handle, records.offset + whole));
  records.offset += whole;
  records.bytes.clear();
  if (written.ok()) return system::SystemError{0, system::Refusal::other, 0};
  return system::SystemError{written.error().code, system::Refusal::other, 0};
}

system::Result<system::OpenFile> StudySystem::open_file(const std::string& path,
                                                        bool create_if_missing, Access access) {
  if (cut_short_) return cut_short();
  if (access == Access::read_write && path == log_path_) throw LogClash{path};
  system::Result<system::OpenFile> opened = real().open_file(path, create_if_missing, access);
  if (opened.ok() && opened.value().regular_file && access == Access::read_write) {
    std::lock_guard<std::mutex> guard(lock_);
    Gathered& records = gathered_.emplace_back();
    records.handle = opened.value().handle;
    records.path = path;
    records.bytes.reserve(gathering_size + 256);
  }
  return opened;
}

// In memory, a scratch file can always be made; none has a name to leave.
system::Result<system::ScratchFile> StudySystem::create_scratch_file(const std::string&) {
  if (cut_short_) return cut_short();
  scratch_.clear();
  return system::ScratchFile{{scratch_handle}, false};
}

system::Result<std::size_t> StudySystem::write_bytes(FileHandle handle, bool positioned,
                                                     std::uint64_t offset, std::string_view bytes) {
  if (cut_short_) return cut_short();
  if (handle.value == error_handle) {
    std::lock_guard<std::mutex> guard(lock_);
    report_.append(bytes);
    return bytes.size();
  }
  if (handle.value == output_handle) {
    std::lock_guard<std::mutex> guard(lock_);
    console_.append(bytes);
    return bytes.size();
  }
  if (handle.value == scratch_handle) return scratch_.write(positioned, offset, bytes);
  std::unique_lock<std::mutex> guard(lock_);
  Gathered* records = positioned ? gathered(handle) : nullptr;
  if (records == nullptr) {
    // Without the lock: a write may wait on a pipe, and the interrupt must
    // still reach the run meanwhile.
    guard.unlock();
    return real().write_bytes(handle, positioned, offset, bytes);
  }
  if (!records->bytes.empty() && offset != records->offset + records->bytes.size()) {
    if (const auto handed = hand_over(*records); !handed.ok()) return as_transfer(handed.error());
  }
  if (records->bytes.empty()) records->offset = offset;
  records->bytes.append(bytes);
  if (records->bytes.size() >= gathering_size) {
    if (const auto handed = hand_over(*records); !handed.ok()) return as_transfer(handed.error());
  }
  return bytes.size();
}

system::Result<std::size_t> StudySystem::read_bytes(FileHandle handle, bool positioned,
                                                    std::uint64_t offset, std::span<char> into) {
  if (cut_short_) return cut_short();
  if (handle.value == scratch_handle) return scratch_.read(positioned, offset, into);
  {
    // A file the run has written is read as the system holds it.
    std::lock_guard<std::mutex> guard(lock_);
    if (Gathered* records = gathered(handle)) {
      if (const auto handed = hand_over(*records); !handed.ok()) return as_transfer(handed.error());
    }
  }
  // Without the lock: a read may wait on a pipe, and the study's end must
  // still reach the run meanwhile.
  return real().read_bytes(handle, positioned, offset, into);
}

system::Result<void> StudySystem::truncate_file(FileHandle handle, std::uint64_t size) {
  if (cut_short_) return cut_short();
  if (handle.value == scratch_handle) {
    scratch_.truncate(size);
    return {};
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (Gathered* records = gathered(handle)) {
    if (const auto handed = hand_over(*records); !handed.ok()) {
      const int code = handed.error().code;
      return system::SystemError{code != 0 ? code : EIO, system::Refusal::other, 0};
    }
  }
  return real().truncate_file(handle, size);
}

system::Result<void> StudySystem::close_file(FileHandle handle) {
  if (handle.value == scratch_handle) return {};
  if (handle.value == output_handle || handle.value == error_handle) return {};
  system::Result<void> handed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = std::find_if(
        gathered_.begin(), gathered_.end(),
        [handle](const Gathered& records) { return records.handle.value == handle.value; });
    if (found != gathered_.end()) {
      handed = hand_over(*found);
      gathered_.erase(found);
    }
  }
  system::Result<void> closed = real().close_file(handle);
  if (!handed.ok()) return handed;
  return closed;
}

// The scratch file lives in memory only: nothing to discard.
system::Result<void> StudySystem::discard_scratch_file(FileHandle) { return {}; }

}  // namespace topmoist::batch
