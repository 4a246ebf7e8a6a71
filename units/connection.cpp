#include "units/connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "text/lines.h"
#include "units/units.h"

namespace topmoist::units {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t read_chunk = 65536;
constexpr std::string_view line_end = "\r\n";

}  // namespace

void Connection::begin(std::uint64_t file_size) {
  position = 0;
  record_start = 0;
  size = file_size;
  truncate_on_write = regular_file;
  os_error = 0;
  buffer_used_ = 0;
  buffer_start_ = 0;
  at_end_ = false;
  line_open_ = false;
}

// The line rule is the one of text/lines.h; the connection keeps the bytes
// read ahead of it.
text::LinePiece Connection::piece_at(std::uint64_t from) {
  if (from < buffer_start_ || from > buffer_start_ + buffer_used_) {
    buffer_start_ = from;
    buffer_used_ = 0;
    at_end_ = false;
  }
  for (;;) {
    std::size_t start = static_cast<std::size_t>(from - buffer_start_);
    std::string_view bytes(buffer_.data() + start, buffer_used_ - start);
    if (const std::optional<text::CutPiece> cut = text::cut_line_piece(bytes, at_end_)) {
      position = from + cut->length;
      line_open_ = cut->piece.more;
      return cut->piece;
    }
    fill_buffer(from);
  }
}

void Connection::finish_line() {
  while (line_open_) piece_at(position);
}

std::optional<text::LinePiece> Connection::next_line_piece() {
  finish_line();
  record_start = position;
  piece_start_ = position;
  text::LinePiece piece = piece_at(position);
  // The end of the file, or a line of byte 26 alone, which stays the end.
  if (text::ends_lines({piece, static_cast<std::size_t>(position - record_start)})) {
    position = record_start;
    return std::nullopt;
  }
  return piece;
}

text::LinePiece Connection::more_of_line(std::size_t consumed) {
  piece_start_ += consumed;
  return piece_at(piece_start_);
}

std::optional<std::string_view> Connection::next_line_start(std::size_t keep) {
  auto piece = next_line_piece();
  if (!piece || !piece->more) {
    if (piece) piece->text = piece->text.substr(0, std::min(keep, piece->text.size()));
    return piece ? std::optional(piece->text) : std::nullopt;
  }
  held_.assign(piece->text.substr(0, std::min(keep, piece->text.size())));
  finish_line();
  return held_;
}

std::optional<std::string_view> Connection::next_line() {
  auto piece = next_line_piece();
  if (!piece || !piece->more) return piece ? std::optional(piece->text) : std::nullopt;
  held_.assign(piece->text);
  while (piece->more) {
    *piece = more_of_line(piece->text.size());
    held_.append(piece->text);
  }
  return held_;
}

// Reads on without the run's lock: a read may block (a pipe), and the
// interrupt must still be served meanwhile.
void Connection::fill_buffer(std::uint64_t from) {
  std::size_t start = static_cast<std::size_t>(from - buffer_start_);
  if (start > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start, buffer_used_ - start);
    buffer_used_ -= start;
    buffer_start_ = from;
  }
  try {
    if (buffer_.size() - buffer_used_ < read_chunk) buffer_.resize(buffer_used_ + read_chunk);
  } catch (const std::bad_alloc&) {
    // The system could not lend the memory for the read: a refused read.
    os_error = ENOMEM;
    units_.raise_severe(39, unit);
  }
  std::span<char> room(buffer_.data() + buffer_used_, buffer_.size() - buffer_used_);
  const auto read =
      units_.system().read_bytes(handle, regular_file, buffer_start_ + buffer_used_, room);
  if (!read.ok()) {
    os_error = read.error().code;
    units_.raise_severe(39, unit);
  }
  if (read.value() == 0) at_end_ = true;
  buffer_used_ += read.value();
}

void Connection::put_record(std::string_view text) {
  Guard guard(units_.lock());
  if (read_only) units_.raise_severe(47, unit);
  try {
    record_.assign(text).append(line_end);
  } catch (const std::bad_alloc&) {
    os_error = ENOMEM;  // no memory for the record: a refused write
    units_.raise_severe(38, unit);
  }
  system::OperatingSystem& os = units_.system();
  const auto written = os.write_bytes(handle, regular_file, position, record_);
  if (!took_whole(written, record_)) {
    os_error = error_code(written);
    units_.raise_severe(38, unit);
  }
  record_start = position;
  position += record_.size();
  if (truncate_on_write) {
    // Only a file known to reach past this record needs truncating.
    if (size > position) {
      const auto truncated = os.truncate_file(handle, position);
      os_error = error_code(truncated);
      if (!truncated.ok()) units_.raise_severe(38, unit);
    }
    size = position;
    truncate_on_write = false;
  } else {
    size = std::max(size, position);
  }
  // What was read ahead may no longer be what the file holds.
  buffer_start_ = position;
  buffer_used_ = 0;
  at_end_ = false;
  line_open_ = false;
}

}  // namespace topmoist::units
