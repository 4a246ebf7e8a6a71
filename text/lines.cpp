/*
 * Divides bytes already in memory by the line rule and keeps no state: cut_line_piece takes one
 * piece, and split_line combines it with ends_lines to walk a whole text.
 */
#include "text/lines.h"

#include <limits>

namespace topmoist::text {

std::optional<CutPiece> cut_line_piece(std::string_view bytes, bool at_end,
                                       std::size_t piece_size) {
  const std::size_t end = bytes.find('\n');
  // With a piece size of 4, "abcd\n" is a whole line of length 5, but "abcde\n" gives "abcd" with
  // more to come.
  if (end != std::string_view::npos && end <= piece_size) {
    std::string_view text = bytes.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return CutPiece{{text, false}, end + 1};
  }
  // Exactly piece_size bytes do not decide yet: the next byte may be the line feed.
  if (bytes.size() > piece_size) return CutPiece{{bytes.substr(0, piece_size), true}, piece_size};
  if (at_end) return CutPiece{{bytes, false}, bytes.size()};
  return std::nullopt;
}

bool ends_lines(const CutPiece& first) {
  return !first.piece.more && (first.length == 0 || first.piece.text == "\x1a");
}

std::optional<SplitLine> split_line(std::string_view bytes, std::size_t start) {
  if (start >= bytes.size()) return std::nullopt;
  const std::optional<CutPiece> cut =
      cut_line_piece(bytes.substr(start), true, std::numeric_limits<std::size_t>::max());
  if (!cut || ends_lines(*cut)) return std::nullopt;
  return SplitLine{cut->piece.text, start + cut->length};
}

}  // namespace topmoist::text
