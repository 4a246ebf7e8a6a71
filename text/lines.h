// How the bytes of a file divide into lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace textio {

struct SplitLine {
  std::string_view text;  // without LF and without one CR before it
  std::size_t next = 0;   // offset just past the line feed (or the end)
};

// The line that starts at `start` in `bytes`, or nothing at the end of the file:
// at the end of the bytes, or at a line holding only byte 26 (which ends the
// file even when more lines follow). A last line without a line feed is a line.
std::optional<SplitLine> split_line(std::string_view bytes, std::size_t start);

}  // namespace textio
