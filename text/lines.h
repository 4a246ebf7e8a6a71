// How the bytes of a file divide into lines: the one line rule that the run's
// units, the checker's reading of the same files and the tests' strings share.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/records.h"

namespace topmoist::text {

// A line is handed out in pieces of this size at most, so that a line without
// an end (a device, a file of NULs) is read in memory of this size.
inline constexpr std::size_t line_piece_size = 65536;

struct CutPiece {
  LinePiece piece;     // without LF and without one CR before it
  std::size_t length;  // the bytes it takes, its line end included
};

// The piece of the line that starts at `bytes[0]`: the line up to its line
// feed, the first `piece_size` bytes of a longer one, or, `at_end` (no byte
// follows `bytes` in the file), all that is left. Nothing when `bytes` end
// before any of these: more of the file must be read first.
std::optional<CutPiece> cut_line_piece(std::string_view bytes, bool at_end,
                                       std::size_t piece_size = line_piece_size);

// Whether the first piece of a line is the end of the file instead: no byte
// was left, or the line holds only byte 26, which ends the file even when
// more lines follow.
bool ends_lines(const CutPiece& first);

struct SplitLine {
  std::string_view text;  // without LF and without one CR before it
  std::size_t next = 0;   // offset just past the line feed (or the end)
};

// The whole line that starts at `start` in `bytes`, or nothing at the end of
// the file. A last line without a line feed is a line.
std::optional<SplitLine> split_line(std::string_view bytes, std::size_t start);

}  // namespace topmoist::text
