// A file held in memory rather than on a disk: what a run that is given no
// scratch files of the system's stages its weather records in. It answers
// positioned reads and writes and truncation as a regular file does, so the
// unit that reads it back cannot tell the difference.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "system/platform.h"

namespace topmoist::system {

class MemoryFile {
 public:
  // Empty again, keeping the storage: a run stages each record in a new
  // scratch file.
  void clear() { bytes_.clear(); }
  // At `offset` when `positioned`, else at the end; a write past the end
  // fills the gap with NULs, as a file system does.
  Result<std::size_t> write(bool positioned, std::uint64_t offset, std::string_view bytes);
  // Nothing for a read that is not positioned (a regular file is never read
  // so) or that starts at or past the end.
  Result<std::size_t> read(bool positioned, std::uint64_t offset, std::span<char> into) const;
  void truncate(std::uint64_t size);

 private:
  std::string bytes_;
};

}  // namespace topmoist::system
