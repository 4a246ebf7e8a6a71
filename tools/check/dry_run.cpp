#include "tools/check/dry_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "run/driver.h"
#include "system/forwarding_system.h"
#include "system/platform.h"
#include "tools/check/paths.h"
#include "units/units.h"

namespace topmoist::check {
namespace {

using system::Access;
using system::FileHandle;
using system::Refusal;

// The directory part of a resolved path, by the separators both platforms accept.
std::string parent_of(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The real system for everything that changes nothing. A file the run opens
// stays open on the disk for reading; what the run writes to it is kept in
// memory over the disk's bytes, so the run's view of it changes and the disk
// does not, and a file of any size costs no more memory than the run writes.
class DrySystem final : public system::ForwardingSystem {
 public:
  explicit DrySystem(OperatingSystem& real) : ForwardingSystem(real) {}
  DrySystem(const DrySystem&) = delete;
  DrySystem& operator=(const DrySystem&) = delete;
  ~DrySystem() override {
    for (const auto& [path, file] : files_)
      if (file->on_disk.valid()) static_cast<void>(real().close_file(file->on_disk));  // only read
  }

  // What the run opened by name, by the name it gave.
  std::map<std::string, OpenedFile> opened;

  system::Result<system::OpenFile> open_file(const std::string& name, bool create_if_missing,
                                             Access access) override {
    const std::string path = seen_by_system(name);
    system::Result<void> known_now;
    auto known = files_.find(path);
    if (known == files_.end()) {
      known_now = first_open(path, create_if_missing, access);
    } else if (access == Access::read_write && !known->second->writable) {
      known_now = system::SystemError{0, Refusal::permission, 0};
    }
    OpenedFile& seen = opened[name];
    if (access == Access::read_write)
      seen.write_refused = !known_now.ok() && known_now.error().refusal == Refusal::permission;
    if (!known_now.ok()) return known_now.error();
    const std::shared_ptr<File>& file = files_.at(path);
    seen.existed = file->existed;
    seen.regular = file->regular_file;
    seen.reads_as_reported = file->reads_as_reported;
    seen.reported_size = file->reported_size;
    seen.identity = file->identity;
    seen.held_by_other = access == Access::read_only_share_write;
    return system::OpenFile{take_handle(file, name), file->regular_file, file->size,
                            file->identity};
  }

  system::Result<system::ScratchFile> create_scratch_file(const std::string& name) override {
    const std::string path = seen_by_system(name);
    // A name another program holds only moves the run on to the next name, so
    // the names this run made are the only ones taken here; the directory is
    // looked at once, not once per record.
    if (files_.contains(path)) return system::SystemError{EEXIST, Refusal::already_exists, 0};
    const std::string directory = parent_of(path);
    if (directory != scratch_directory_) {
      scratch_directory_ = directory;
      scratch_directory_there_ =
          is_directory(real(), directory) && may_create_in(real(), directory);
    }
    if (!scratch_directory_there_) return system::SystemError{ENOENT, Refusal::not_found, 0};
    auto file = std::make_shared<File>();
    file->identity = {0, ++made_};
    files_[path] = file;
    // Named, so that the run removes it by its name, as it closes it.
    return system::ScratchFile{take_handle(file, name), true};
  }

  system::Result<std::size_t> write_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                          std::string_view bytes) override {
    if (handle.value == console_handle) {
      // Nothing is kept.
    } else if (File* file = file_of(handle)) {
      // Scratch files come and go with each record and are no file the run names.
      auto named = opened.find(handles_.at(handle.value).name);
      if (named != opened.end()) {
        named->second.written += bytes;
      }
      const std::uint64_t at = positioned ? offset : file->size;
      take_from_disk(*file, at);
      file->written.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
      file->size = std::max<std::uint64_t>(file->size, at + bytes.size());
    }
    return bytes.size();
  }

  system::Result<std::size_t> read_bytes(FileHandle handle, bool positioned, std::uint64_t offset,
                                         std::span<char> into) override {
    File* file = file_of(handle);
    if (file == nullptr) return std::size_t{0};
    if (auto named = opened.find(handles_.at(handle.value).name); named != opened.end())
      named->second.read = true;
    if (!positioned || offset >= file->size) return std::size_t{0};
    into = into.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), file->size - offset)));
    std::size_t count = 0;
    if (offset < file->written.size()) {
      count = std::min(into.size(), file->written.size() - static_cast<std::size_t>(offset));
      std::copy_n(file->written.data() + offset, count, into.data());
    }
    if (count < into.size() && file->on_disk.valid()) {
      const system::Result<std::size_t> rest =
          real().read_bytes(file->on_disk, true, offset + count, into.subspan(count));
      // What came from memory is the read's; the failure is the next one's.
      if (!rest.ok()) return count > 0 ? system::Result<std::size_t>(count) : rest;
      count += rest.value();
    }
    return count;
  }

  system::Result<void> truncate_file(FileHandle handle, std::uint64_t size) override {
    if (File* file = file_of(handle)) {
      take_from_disk(*file, std::min(size, file->size));
      file->written.resize(static_cast<std::size_t>(size), '\0');
      file->size = size;
    }
    return {};
  }

  system::Result<void> close_file(FileHandle handle) override {
    handles_.erase(handle.value);
    return {};
  }
  system::Result<void> remove_file(const std::string& name) override {
    files_.erase(seen_by_system(name));
    return {};
  }
  system::Result<void> discard_scratch_file(FileHandle handle) override {
    auto found = handles_.find(handle.value);
    if (found == handles_.end()) return {};
    files_.erase(seen_by_system(found->second.name));
    handles_.erase(found);
    return {};
  }

  // The console and the report go nowhere: the outcome says how the run ended.
  FileHandle standard_output() override { return {console_handle}; }
  FileHandle standard_error() override { return {console_handle}; }
  system::StackWalk walk_stack() override { return {}; }
  system::StackWalk walk_run_stack() override { return {}; }
  void open_missing_standard_streams() override {}
  void catch_interrupts(void (*)(const system::InterruptEvent&)) override {}

 private:
  struct File {
    system::FileHandle on_disk;  // the file as it was, open for reading; none for a new one
    std::string written;         // the file's first bytes as the run left them, over the disk's
    std::uint64_t size = 0;      // where the file ends for the run
    system::FileIdentity identity;
    bool regular_file = true;
    bool reads_as_reported = true;
    std::uint64_t reported_size = 0;
    bool writable = true;
    bool existed = false;
  };
  struct Handle {
    std::shared_ptr<File> file;
    std::string name;  // as the run opened it
  };

  static constexpr std::intptr_t console_handle = 1;

  // The real system is asked without creating anything; a file it would
  // create is made in memory when its directory is there.
  system::Result<void> first_open(const std::string& path, bool create_if_missing, Access access) {
    if (is_special_file(real(), path)) {
      auto file = std::make_shared<File>();
      file->identity = {0, ++made_};
      file->regular_file = false;
      file->existed = true;
      files_[path] = file;
      return {};
    }
    const system::Result<system::OpenFile> opened = real().open_file(path, false, access);
    if (!opened.ok() && opened.error().refusal == Refusal::not_found && create_if_missing &&
        is_directory(real(), creation_directory(real(), path))) {
      // The check runs as the user who will run: a directory that does not
      // let that user create a file refuses the run's open as the system would.
      if (!may_create_in(real(), creation_directory(real(), path))) {
        return system::SystemError{opened.error().code, Refusal::permission, 0};
      }
      auto file = std::make_shared<File>();
      file->identity = {0, ++made_};
      files_[path] = file;
      return {};
    }
    if (!opened.ok()) return opened.error();
    const system::OpenFile& answer = opened.value();
    auto file = std::make_shared<File>();
    file->identity = answer.identity;
    file->regular_file = answer.regular_file;
    file->existed = true;
    // A later open may ask to write what this one only reads.
    file->writable = access == Access::read_write || may_write(path);
    // Only a disk file is read from: a pipe or a device would be consumed.
    // It is kept open asking for nothing that would keep another opener out,
    // and so that no read of it waits.
    // Nothing was written on it: its close has nothing to lose.
    static_cast<void>(real().close_file(answer.handle));
    if (answer.regular_file) {
      const system::Result<system::OpenFile> reopened =
          real().open_file(path, false, Access::read_only_no_wait);
      if (!reopened.ok()) return reopened.error();
      const system::OpenFile& kept = reopened.value();
      file->reported_size = kept.size;
      file->reads_as_reported = reads_as_reported(kept.handle, kept.size);
      if (file->reads_as_reported) {
        file->on_disk = kept.handle;
        file->size = kept.size;
      } else {
        static_cast<void>(real().close_file(kept.handle));  // only read
      }
    }
    files_[path] = file;
    return {};
  }

  // The file's last byte is where its size says, and nothing follows it.
  // Asking for a few bytes past the end costs two reads, where reading the
  // file through could take for ever (/proc/self/pagemap) or wait
  // (/proc/kmsg, which answers the open's no-wait with a failed read).
  bool reads_as_reported(FileHandle handle, std::uint64_t size) {
    // A whole number of 8-byte entries, which some of those files insist on.
    std::array<char, 64> probe{};
    if (size > 0) {
      const system::Result<std::size_t> last =
          real().read_bytes(handle, true, size - 1, std::span(probe).first(1));
      if (!last.ok() || last.value() != 1) return false;
    }
    const system::Result<std::size_t> beyond = real().read_bytes(handle, true, size, probe);
    return beyond.ok() && beyond.value() == 0;
  }

  // Before the run changes the file at `at`: the disk's bytes up to there
  // join those kept in memory. The run writes a file from its start on, so
  // this copies nothing but where a write skips ahead.
  void take_from_disk(File& file, std::uint64_t at) {
    const std::size_t kept = file.written.size();
    if (at <= kept) return;
    file.written.resize(static_cast<std::size_t>(at), '\0');
    if (!file.on_disk.valid()) return;
    std::span<char> gap(file.written.data() + kept, file.written.size() - kept);
    for (std::size_t done = 0; done < gap.size();) {
      const system::Result<std::size_t> read =
          real().read_bytes(file.on_disk, true, kept + done, gap.subspan(done));
      if (!read.ok() || read.value() == 0) break;
      done += read.value();
    }
  }

  bool may_write(const std::string& path) {
    const system::Result<system::OpenFile> probe =
        real().open_file(path, false, Access::read_write);
    if (!probe.ok()) return false;
    static_cast<void>(real().close_file(probe.value().handle));  // nothing written
    return true;
  }

  FileHandle take_handle(const std::shared_ptr<File>& file, const std::string& name) {
    const std::intptr_t value = next_handle_++;
    handles_[value] = {file, name};
    return {value};
  }

  File* file_of(FileHandle handle) {
    auto found = handles_.find(handle.value);
    return found == handles_.end() ? nullptr : found->second.file.get();
  }

  std::map<std::string, std::shared_ptr<File>> files_;  // by resolved path
  std::map<std::intptr_t, Handle> handles_;
  std::intptr_t next_handle_ = 100;
  std::uint64_t made_ = 0;
  std::string scratch_directory_;
  bool scratch_directory_there_ = false;
};

}  // namespace

const OpenedFile* DryRun::file(const std::string& path) const {
  auto found = opened.find(path);
  return found == opened.end() ? nullptr : &found->second;
}

DryRun dry_run(system::OperatingSystem& real, std::string_view argument) {
  DrySystem system(real);
  units::Units units(system);
  const std::array<std::string_view, 1> arguments = {argument};
  DryRun result;
  result.outcome = run::run_topmoist(arguments, units);
  result.opened = std::move(system.opened);
  result.scratch_directory = units.scratch_directory();
  return result;
}

}  // namespace topmoist::check
