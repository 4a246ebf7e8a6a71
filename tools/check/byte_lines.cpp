#include "tools/check/byte_lines.h"

#include <algorithm>
#include <cstring>

#include "text/lines.h"

namespace topmoist::check {

ByteLines::ByteLines(std::string_view bytes)
    : read_([bytes](std::uint64_t offset, std::span<char> into) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const std::size_t count =
            std::min(into.size(), bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), bytes.data() + offset, count);
        return count;
      }),
      chunk_(std::max<std::size_t>(bytes.size(), 1)) {}

void ByteLines::fill_buffer(std::uint64_t from) {
  const auto start = static_cast<std::size_t>(from - buffer_start_);
  if (start > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start, buffer_used_ - start);
    buffer_used_ -= start;
    buffer_start_ = from;
  }
  if (buffer_.size() - buffer_used_ < chunk_) buffer_.resize(buffer_used_ + chunk_);
  const std::size_t count =
      read_(buffer_start_ + buffer_used_,
            std::span<char>(buffer_.data() + buffer_used_, buffer_.size() - buffer_used_));
  if (count == 0) at_end_ = true;
  buffer_used_ += count;
}

// The line rule is the run's own (text/lines.h); the lines keep the bytes
// read ahead of it.
text::LinePiece ByteLines::piece_at(std::uint64_t from) {
  if (from < buffer_start_ || from > buffer_start_ + buffer_used_) {
    buffer_start_ = from;
    buffer_used_ = 0;
    at_end_ = false;
  }
  for (;;) {
    const auto start = static_cast<std::size_t>(from - buffer_start_);
    const std::string_view bytes(buffer_.data() + start, buffer_used_ - start);
    if (const std::optional<text::CutPiece> cut = text::cut_line_piece(bytes, at_end_)) {
      position_ = from + cut->length;
      line_open_ = cut->piece.more;
      if (!cut->piece.more) piece_unended_ = cut->length == cut->piece.text.size();
      return cut->piece;
    }
    fill_buffer(from);
  }
}

void ByteLines::finish_line() {
  while (line_open_) piece_at(position_);
}

std::optional<text::LinePiece> ByteLines::next_line_piece() {
  // A backspace returns to the start of the line the last read took, also
  // when that read found the end.
  finish_line();
  last_unended_ = piece_unended_;
  line_start_ = position_;
  start_number_ = next_number_;
  piece_start_ = position_;
  text::LinePiece piece = piece_at(position_);
  // The end of the file, or a line of byte 26 alone, which stays the end.
  if (text::ends_lines({piece, static_cast<std::size_t>(position_ - line_start_)})) {
    position_ = line_start_;
    return std::nullopt;
  }
  last_number_ = next_number_++;
  last_.assign(piece.text);
  last_goes_on_ = piece.more;
  return piece;
}

text::LinePiece ByteLines::more_of_line(std::size_t consumed) {
  piece_start_ += consumed;
  return piece_at(piece_start_);
}

std::optional<std::string_view> ByteLines::next_line_start(std::size_t keep) {
  auto piece = next_line_piece();
  if (!piece) return std::nullopt;
  // The rest of the line is passed over by the next read, not now: a caller
  // that stops at a line of no end reads no more of it.
  held_.assign(piece->text.substr(0, std::min(keep, piece->text.size())));
  return held_;
}

std::optional<std::string_view> ByteLines::next_line() { return next_line_start(piece_size); }

bool ByteLines::ended_by_marker() {
  const std::uint64_t at = position_;
  piece_at(at);
  const bool bytes_left = position_ > at;
  position_ = at;
  line_open_ = false;
  return bytes_left;
}

ReadStop ByteLines::stop(const text::ReadFault& fault) const {
  std::optional<std::size_t> offset;
  if (fault.offset) offset = static_cast<std::size_t>(piece_start_ - line_start_) + *fault.offset;
  return {fault.report, last_number_, offset};
}

void ByteLines::step_back() {
  position_ = line_start_;
  next_number_ = start_number_;
  line_open_ = false;
}

std::string ByteLines::head(std::size_t count) const {
  std::string bytes(count, '\0');
  bytes.resize(read_(0, std::span<char>(bytes.data(), bytes.size())));
  return bytes;
}

bool ByteLines::holds_no_bytes() const {
  char first = 0;
  return read_(0, std::span<char>(&first, 1)) == 0;
}

std::size_t ByteLines::count_lines(std::size_t limit) {
  std::size_t lines = 0;
  finish_line();
  while (lines < limit) {
    const std::uint64_t start = position_;
    piece_at(position_);
    finish_line();
    if (position_ == start) break;
    ++lines;
  }
  return lines;
}

}  // namespace topmoist::check
