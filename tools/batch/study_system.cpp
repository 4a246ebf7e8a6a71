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
  for (Gathered& records : gathered_) hand_over(records);
  cut_short_ = true;
}

StudySystem::Gathered* StudySystem::gathered(FileHandle handle) {
  auto found = std::find_if(gathered_.begin(), gathered_.end(), [handle](const Gathered& records) {
    return records.handle.value == handle.value;
  });
  return found == gathered_.end() ? nullptr : &*found;
}

int StudySystem::hand_over(Gathered& records) {
  if (records.bytes.empty()) return 0;
  const system::Transfer transfer =
      real().write_bytes(records.handle, true, records.offset, records.bytes);
  if (transfer.os_error == 0 && transfer.count == records.bytes.size()) {
    records.offset += transfer.count;
    records.bytes.clear();
    return 0;
  }
  // Only whole records stay in the file: one taken in part is truncated away.
  const std::size_t taken = std::min(transfer.count, records.bytes.size());
  const std::size_t last_end = records.bytes.rfind('\n', taken == 0 ? 0 : taken - 1);
  const std::size_t whole = last_end == std::string::npos || taken == 0 ? 0 : last_end + 1;
  if (whole < taken) real().truncate_file(records.handle, records.offset + whole);
  records.offset += whole;
  records.bytes.clear();
  return transfer.os_error != 0 ? transfer.os_error : -1;
}

system::OpenOutcome StudySystem::open_file(const std::string& path, bool create_if_missing,
                                           Access access) {
  if (cut_short_) {
    system::OpenOutcome refused;
    refused.refusal = system::Refusal::other;
    refused.os_error = EINTR;
    return refused;
  }
  if (access == Access::read_write && path == log_path_) throw LogClash{path};
  system::OpenOutcome outcome = real().open_file(path, create_if_missing, access);
  if (outcome.refusal == system::Refusal::none && outcome.regular_file &&
      access == Access::read_write) {
    std::lock_guard<std::mutex> guard(lock_);
    Gathered& records = gathered_.emplace_back();
    records.handle = outcome.handle;
    records.path = path;
    records.bytes.reserve(gathering_size + 256);
  }
  return outcome;
}

// In memory, a scratch file can always be made; none has a name to leave.
system::ScratchAttempt StudySystem::create_scratch_file(const std::string&) {
  if (cut_short_) return {};
  scratch_.clear();
  system::ScratchAttempt attempt;
  attempt.handle = {scratch_handle};
  return attempt;
}

system::Transfer StudySystem::write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                          std::string_view bytes) {
  if (cut_short_) return {0, EINTR};
  if (handle.value == error_handle) {
    std::lock_guard<std::mutex> guard(lock_);
    report_.append(bytes);
    return {bytes.size(), 0};
  }
  if (handle.value == output_handle) {
    std::lock_guard<std::mutex> guard(lock_);
    console_.append(bytes);
    return {bytes.size(), 0};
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
    if (const int error = hand_over(*records); error != 0) return {0, std::max(error, 0)};
  }
  if (records->bytes.empty()) records->offset = offset;
  records->bytes.append(bytes);
  if (records->bytes.size() >= gathering_size) {
    if (const int error = hand_over(*records); error != 0) return {0, std::max(error, 0)};
  }
  return {bytes.size(), 0};
}

system::Transfer StudySystem::read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                         std::span<char> into) {
  if (cut_short_) return {0, EINTR};
  if (handle.value == scratch_handle) return scratch_.read(positioned, offset, into);
  {
    // A file the run has written is read as the system holds it.
    std::lock_guard<std::mutex> guard(lock_);
    if (Gathered* records = gathered(handle)) {
      if (const int error = hand_over(*records); error != 0) return {0, std::max(error, 0)};
    }
  }
  // Without the lock: a read may wait on a pipe, and the study's end must
  // still reach the run meanwhile.
  return real().read_bytes(handle, positioned, offset, into);
}

int StudySystem::truncate_file(FileHandle handle, std::uint64_t size) {
  if (cut_short_) return EINTR;
  if (handle.value == scratch_handle) {
    scratch_.truncate(size);
    return 0;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (Gathered* records = gathered(handle)) {
    if (const int error = hand_over(*records); error != 0) return error > 0 ? error : EIO;
  }
  return real().truncate_file(handle, size);
}

system::CloseOutcome StudySystem::close_file(FileHandle handle) {
  if (handle.value == scratch_handle) return {};
  if (handle.value == output_handle || handle.value == error_handle) return {};
  int error = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = std::find_if(
        gathered_.begin(), gathered_.end(),
        [handle](const Gathered& records) { return records.handle.value == handle.value; });
    if (found != gathered_.end()) {
      error = hand_over(*found);
      gathered_.erase(found);
    }
  }
  const system::CloseOutcome closed = real().close_file(handle);
  if (error != 0) return {true, std::max(error, 0)};
  return closed;
}

// The scratch file lives in memory only: nothing to discard.
void StudySystem::discard_scratch_file(FileHandle) {}

}  // namespace topmoist::batch
