/*
 * Keeps the file's bytes in one string whose length is the file's size, with no file position of
 * its own.
 */
#include "system/memory_file.h"

#include <algorithm>

namespace topmoist::system {

Result<std::size_t> MemoryFile::write(bool positioned, std::uint64_t offset,
                                      std::string_view bytes) {
  const std::size_t at = positioned ? static_cast<std::size_t>(offset) : bytes_.size();
  // Grows first, as `replace` throws for a start past the end: 3 bytes held and 2 written at 5
  // give 7, with NULs at 3 and 4.
  if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size(), '\0');
  bytes_.replace(at, bytes.size(), bytes);
  return bytes.size();
}

Result<std::size_t> MemoryFile::read(bool positioned, std::uint64_t offset,
                                     std::span<char> into) const {
  // Also keeps the subtraction below from wrapping round.
  if (!positioned || offset >= bytes_.size()) return std::size_t{0};
  const std::size_t count = std::min(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
  std::copy_n(bytes_.data() + offset, count, into.data());
  return count;
}

// A larger size lengthens the file with NULs.
void MemoryFile::truncate(std::uint64_t size) { bytes_.resize(static_cast<std::size_t>(size)); }

}  // namespace topmoist::system
