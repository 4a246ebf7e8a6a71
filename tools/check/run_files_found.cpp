/*
 * Tries an open against the system, retries it with a lesser access when the first is refused, and
 * sums up the result in a FoundFile. The order of open() calls matters: an opened disk file, or
 * one the run would create, leaves an entry in held_ that later opens are matched against. Handles
 * of files whose content is wanted stay open for lines() until the RunOpens object is destroyed;
 * the others are closed before open() returns.
 */
#include "tools/check/run_files_found.h"

#include <filesystem>
#include <span>

#include "textio/path_steps.h"
#include "textio/platform.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace check {
namespace {

namespace platform = textio::platform;

std::string resolved(platform::OperatingSystem& system, std::string_view name) {
  return system.resolve_path(name, system.working_directory());
}

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

// The first directory named in `name` that does not exist, as the name writes it.
std::string first_missing_directory(platform::OperatingSystem& system, std::string_view name) {
  // Tests each prefix that ends before a separator: for "out/day/x.txt" first "out", then
  // "out/day". A separator at position 0 is skipped, as the prefix before it is empty. A prefix
  // that names a plain file passes as existing.
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (!textio::is_path_separator(name[at]) || at == 0) continue;
    std::string_view directory = name.substr(0, at);
    if (!exists(resolved(system, directory))) return std::string(directory);
  }
  return {};
}

// The colon keeps pairs apart: device 1 with inode 23 gives "1:23", device 12 with inode 3 gives
// "12:3".
std::string identity_text(const platform::FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

}  // namespace

bool is_special_file(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(std::filesystem::path(path), error);
  // A path that is missing or whose status can't be read counts as not special, so open() goes on
  // to try it.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

// Without a NUL, find gives npos and substr keeps the whole name.
std::string seen_by_system(const std::string& name) { return name.substr(0, name.find('\0')); }

bool RunOpens::is_directory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}

std::string RunOpens::scratch_directory() {
  const auto system = platform::native_system();
  return textio::Units(*system).scratch_directory();
}

FoundFile RunOpens::open(int unit, std::string_view fixed_name, bool create, bool read_content) {
  using platform::Access;
  using platform::Refusal;
  FoundFile found;
  found.unit = unit;
  found.name = std::string(textio::file_name_text(fixed_name));
  if (found.name.empty()) {
    found.report = 29;
    return found;
  }
  found.path = resolved(*system_, found.name);
  if (is_special_file(found.path)) {
    found.exists = true;
    return found;
  }
  // Never with creation: a file the run would create is only looked for. The
  // files the run only reads it opens for reading alone.
  const bool reads_only = read_content;
  Access access = reads_only ? Access::read_only : Access::read_write;
  auto outcome = system_->open_file(found.path, false, access);
  // The first open can succeed although an earlier unit holds the file, since handles may already
  // be closed; held_ remembers it. The handle is closed before the refusal is set, because the
  // retry below overwrites outcome.
  if (!reads_only && outcome.refusal == Refusal::none && outcome.disk_file) {
    const std::string identity = identity_text(outcome.identity);
    for (const Held& held : held_) {
      if (held.identity == identity && !held.shares_write) {
        system_->close_file(outcome.handle);
        outcome.refusal = Refusal::held_by_other;
        found.shared_with = true;
        found.holder = held.unit;
        break;
      }
    }
  }
  if (outcome.refusal == Refusal::permission && !reads_only) {
    access = Access::read_only;
    outcome = system_->open_file(found.path, false, access);
  } else if (outcome.refusal == Refusal::held_by_other) {
    access = Access::read_only_share_write;
    outcome = system_->open_file(found.path, false, access);
  }

  if (outcome.refusal == Refusal::not_found) {
    found.missing_directory = first_missing_directory(*system_, found.name);
    if (!create || !found.missing_directory.empty() ||
        !is_directory(std::filesystem::path(found.path).parent_path().string())) {
      found.report = 29;
      return found;
    }
    // Created empty by the run: a later unit on the same name finds it held.
    const std::string identity = "new:" + seen_by_system(found.path);
    for (const Held& held : held_) {
      if (held.identity == identity && !held.shares_write) {
        found.read_only = true;
        found.shared_with = true;
        found.holder = held.unit;
      }
    }
    // A unit that found the file held is entered as sharing, so a third unit on the name still
    // gets the first as its holder.
    held_.push_back({identity, found.read_only, unit});
    return found;
  }
  if (outcome.refusal != Refusal::none) {
    found.report = textio::report_for_refusal(outcome.refusal);
    return found;
  }
  found.exists = true;
  found.regular = outcome.disk_file;
  found.read_only = access != Access::read_write;
  if (outcome.disk_file)
    held_.push_back(
        {identity_text(outcome.identity), access == Access::read_only_share_write, unit});
  if (read_content && outcome.disk_file) {
    found.handle = outcome.handle;
    found.size = outcome.size;
    kept_open_.push_back(outcome.handle);
  } else {
    system_->close_file(outcome.handle);
  }
  return found;
}

RunOpens::~RunOpens() {
  // The destructor body runs before the members are destroyed, so system_ is still there to close
  // these handles.
  for (platform::FileHandle handle : kept_open_) system_->close_file(handle);
}

ByteLines RunOpens::lines(const FoundFile& found) {
  platform::OperatingSystem& system = *system_;
  const platform::FileHandle handle = found.handle;
  // The reader copies the handle but refers to this object's system, so it must not be used after
  // the RunOpens is gone. A failed read gives 0, the same as no bytes.
  return ByteLines([&system, handle](std::uint64_t offset, std::span<char> into) -> std::size_t {
    if (!handle.valid()) return 0;
    const platform::Transfer transfer = system.read_bytes(handle, true, offset, into);
    return transfer.os_error != 0 ? 0 : transfer.count;
  });
}

}  // namespace check
