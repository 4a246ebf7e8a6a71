/*
 * Feeds tests with lines cut from a string, whole or in windowed pieces, and collects the records
 * they write. The piecewise source copies each line it cuts, and its pieces view that copy until
 * next_line_piece replaces it.
 */
#include "tests/support/string_io.h"

#include "text/lines.h"

namespace testing_support {

std::optional<std::string_view> StringLineSource::next_line() {
  auto line = topmoist::text::split_line(bytes_, position_);
  if (!line) return std::nullopt;
  position_ = line->next;
  ++lines_taken_;
  return line->text;
}

std::optional<std::string_view> PiecewiseLineSource::next_line() { return lines_.next_line(); }

std::optional<topmoist::text::LinePiece> PiecewiseLineSource::next_line_piece() {
  auto line = lines_.next_line();
  if (!line) return std::nullopt;
  line_.assign(*line);
  return piece_from(0);
}

// `consumed` counts from the start of the current piece, not of the line.
topmoist::text::LinePiece PiecewiseLineSource::more_of_line(std::size_t consumed) {
  return piece_from(piece_at_ + consumed);
}

topmoist::text::LinePiece PiecewiseLineSource::piece_from(std::size_t offset) {
  piece_at_ = offset;
  std::string_view rest = std::string_view(line_).substr(offset);
  // With a window of 4, "abcdef" gives "abcd" and true, then from offset 4 "ef" and false.
  if (rest.size() <= window_) return {rest, false};
  return {rest.substr(0, window_), true};
}

void StringSink::put_record(std::string_view text) {
  records.emplace_back(text);
  bytes.append(text);
  bytes.append("\r\n");
}

}  // namespace testing_support
