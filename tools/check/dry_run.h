// The run itself, on an operating system that reads the real files but keeps
// every change in memory: nothing is created, truncated, written or removed on disk,
// and what the run would have done is its own doing, statement for statement.
// Its outcome is the run's as data, and the system tells what the run opened
// and how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "run/driver.h"
#include "system/platform.h"
#include "tools/check/run_seen.h"

namespace topmoist::check {

// What the dry run saw of one file the run opened by name.
struct OpenedFile {
  bool existed = false;  // there before the run; otherwise the run created it
  bool regular = true;   // not a pipe, a device or a socket, which the dry run leaves alone
  // A regular file that reads what the system reports as its size. The files
  // the system makes up as they are read (/proc, /sys) report 0 bytes or a
  // page and read others, which differ from one reader to the next, so the
  // dry run leaves them alone as well.
  bool reads_as_reported = true;
  std::uint64_t reported_size = 0;
  // Asked to write, the system refused for the file's permissions, so the run
  // holds it for reading only.
  bool write_refused = false;
  // Opened for reading with others allowed to write: another unit of the run
  // holds the file and keeps this one from writing it.
  bool held_by_other = false;
  system::FileIdentity identity;
  bool read = false;  // the run read from it
};

struct DryRun {
  run::RunOutcome outcome;
  RunSeen seen;                              // what the run told its observer
  std::map<std::string, OpenedFile> opened;  // by the path the run opened it by
  std::string scratch_directory;             // the run's, whether it is there or not

  // The file opened by `path`; nothing when the run never opened it.
  const OpenedFile* file(const std::string& path) const;
};

// Runs topmoist on `argument` in the working directory, on a layer over
// `real` that changes nothing in it.
DryRun dry_run(system::OperatingSystem& real, std::string_view argument);

}  // namespace topmoist::check
