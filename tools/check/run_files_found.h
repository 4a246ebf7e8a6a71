// The run's files as the checker finds them: what each of the run's opens
// would do (the same name rules, the same refusals and read-only fallbacks)
// without creating, cutting or writing anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/platform.h"
#include "tools/check/byte_lines.h"

namespace check {

// A pipe, a device or a socket: opening one may wait for a writer, and
// reading it takes what it gives from the run, so it is left alone.
bool is_special_file(const std::string& path);

// The system sees a name end at its first NUL.
std::string seen_by_system(const std::string& name);

struct FoundFile {
  int unit = 0;
  std::string name;  // the name text, as diagnostics show it
  std::string path;  // resolved as the run resolves it; empty for an empty name
  int report = 0;    // the report with which the open ends the run; 0 when it opens
  bool exists = false;
  bool regular = false;           // a disk file: its content is read and checked
  bool read_only = false;         // the first record written raises report 47
  bool shared_with = false;       // another of the run's units holds the same file
  int holder = 0;                 // that unit
  std::string missing_directory;  // the first directory of the name that does not exist
  // Read units that are regular files: open for reading, and their length.
  textio::platform::FileHandle handle;
  std::uint64_t size = 0;
};

// Opens in the run's order. An earlier connection that may write keeps every
// later one on the same file from writing, as in the run.
class RunOpens {
 public:
  RunOpens() = default;
  RunOpens(const RunOpens&) = delete;
  RunOpens& operator=(const RunOpens&) = delete;
  ~RunOpens();

  // `fixed_name` is the slot's text (leading blanks and trailing blanks or
  // NULs are not part of the name); `create` is status "unknown". The files
  // whose content is read (units 1, 2 and 99) the run opens for reading only.
  FoundFile open(int unit, std::string_view fixed_name, bool create, bool read_content);

  // The lines of a read unit that is a regular file, from its start; a pass
  // over them may be made as often as wanted.
  ByteLines lines(const FoundFile& found);

  // The run's scratch directory, and whether it is there.
  static std::string scratch_directory();
  static bool is_directory(const std::string& path);

 private:
  // The real system, whatever the dry run works on meanwhile.
  std::unique_ptr<textio::platform::OperatingSystem> system_ = textio::platform::native_system();

  struct Held {
    std::string identity;
    bool shares_write;
    int unit;
  };
  std::vector<Held> held_;
  std::vector<textio::platform::FileHandle> kept_open_;
};

}  // namespace check
