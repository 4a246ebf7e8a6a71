/*
 * Cuts a byte source into numbered lines while keeping only a window of it in memory. LineReader
 * asks its LineCutter for the piece at a file offset, and the cutter tries the line rule on the
 * buffered bytes, reading more until the rule answers. The cutter's position and open-line flag
 * link the calls: a line read in part is passed over before the next one starts. Pieces are views
 * into the buffer, so a later read can move the bytes under them.
 */
#include "text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace topmoist::text {

void LineCutter::fill_buffer(ByteSource& source, std::uint64_t from) {
  const auto start = static_cast<std::size_t>(from - buffer_start_);
  if (start > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start, buffer_used_ - start);
    buffer_used_ -= start;
    buffer_start_ = from;
  }
  if (buffer_.size() - buffer_used_ < chunk_) buffer_.resize(buffer_used_ + chunk_);
  const std::size_t count =
      source.read_at(buffer_start_ + buffer_used_,
                     std::span<char>(buffer_.data() + buffer_used_, buffer_.size() - buffer_used_));
  // The resize left room for a read, so a count of zero means the end of the source, not a full
  // buffer.
  if (count == 0) at_end_ = true;
  buffer_used_ += count;
}

LinePiece LineCutter::piece_at(ByteSource& source, std::uint64_t from) {
  // An offset equal to the buffer's end counts as inside, which keeps a known end of file known.
  if (from < buffer_start_ || from > buffer_start_ + buffer_used_) forget(from);
  for (;;) {
    const auto start = static_cast<std::size_t>(from - buffer_start_);
    const std::string_view bytes(buffer_.data() + start, buffer_used_ - start);
    if (const std::optional<CutPiece> cut = cut_line_piece(bytes, at_end_)) {
      position_ = from + cut->length;
      line_open_ = cut->piece.more;
      return cut->piece;
    }
    // Each pass adds bytes or sets at_end_, after which cut_line_piece always answers, so the loop
    // ends.
    fill_buffer(source, from);
  }
}

void LineCutter::finish_line(ByteSource& source) {
  while (line_open_) piece_at(source, position_);
}

void LineCutter::forget(std::uint64_t position) {
  buffer_start_ = position;
  buffer_used_ = 0;
  at_end_ = false;
  line_open_ = false;
}

std::size_t MemoryBytes::read_at(std::uint64_t offset, std::span<char> into) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(into.data(), bytes_.data() + offset, count);
  return count;
}

void LineReader::start_at(std::uint64_t start, std::size_t number) {
  cutter_.move_to(start);
  // A flag left open by the old line would make the next read skip ahead from the new start.
  cutter_.close_line();
  next_number_ = number;
}

std::optional<LinePiece> LineReader::next_line_piece() {
  cutter_.finish_line(source_);
  line_start_ = cutter_.position();
  piece_start_ = line_start_;
  const LinePiece piece = cutter_.piece_at(source_, line_start_);
  // The end of the file, or a line of byte 26 alone, which stays the end.
  if (ends_lines({piece, static_cast<std::size_t>(cutter_.position() - line_start_)})) {
    // Stepping back makes a repeated call meet the same end, and leaves a marker line in place for
    // ended_by_marker.
    cutter_.move_to(line_start_);
    return std::nullopt;
  }
  last_number_ = next_number_++;
  last_.assign(piece.text);
  last_goes_on_ = piece.more;
  return piece;
}

LinePiece LineReader::more_of_line(std::size_t consumed) {
  // Bytes of the last piece beyond `consumed` are cut again, at the front of the next piece.
  piece_start_ += consumed;
  return cutter_.piece_at(source_, piece_start_);
}

std::optional<std::string_view> LineReader::next_line_start(std::size_t keep) {
  auto piece = next_line_piece();
  if (!piece) return std::nullopt;
  // The rest of the line is passed over by the next read, not now: a caller
  // that stops at a line of no end reads no more of it.
  held_.assign(piece->text.substr(0, std::min(keep, piece->text.size())));
  return held_;
}

std::optional<std::string_view> LineReader::next_line() { return next_line_start(line_piece_size); }

bool LineReader::ended_by_marker() {
  const std::uint64_t at = cutter_.position();
  cutter_.piece_at(source_, at);
  const bool bytes_left = cutter_.position() > at;
  cutter_.move_to(at);
  cutter_.close_line();
  return bytes_left;
}

std::size_t LineReader::count_lines(std::size_t limit) {
  std::size_t lines = 0;
  cutter_.finish_line(source_);
  while (lines < limit) {
    const std::uint64_t start = cutter_.position();
    cutter_.piece_at(source_, start);
    cutter_.finish_line(source_);
    // An empty line still takes its line feed, so an unmoved position means no bytes are left.
    if (cutter_.position() == start) break;
    ++lines;
  }
  return lines;
}

}  // namespace topmoist::text
