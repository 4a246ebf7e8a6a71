// The bytes read ahead of the line rule (text/lines.h), and a file's lines
// with their numbers and starts on top of them. The run's connections and the
// checker's reading past the run's stop share these, so both cut a file into
// the same lines and read it in the same bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/lines.h"
#include "text/records.h"

namespace topmoist::text {

// Where the bytes come from: a file of the system, or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The bytes from `offset` on, as many as fit `into` or as the source still
  // has; 0 at its end. A source whose reads can fail raises its own fault.
  virtual std::size_t read_at(std::uint64_t offset, std::span<char> into) = 0;
};

// The read-ahead behind the line rule. It never holds more than a piece and
// one read, so a line of any length is read in bounded memory.
class LineCutter {
 public:
  // Asks the source for this much in one read.
  explicit LineCutter(std::size_t chunk = line_piece_size) : chunk_(chunk) {}

  // The piece of the line from `from` on, up to its end or the piece size.
  LinePiece piece_at(ByteSource& source, std::uint64_t from);
  // Passes over what is left of a line read in part.
  void finish_line(ByteSource& source);
  // What was read ahead may no longer be what the file holds (it was written).
  void forget(std::uint64_t position);

  std::uint64_t position() const { return position_; }  // just past the last piece
  bool line_open() const { return line_open_; }         // the last piece did not end its line
  void close_line() { line_open_ = false; }
  void move_to(std::uint64_t position) { position_ = position; }

 private:
  void fill_buffer(ByteSource& source, std::uint64_t from);

  std::size_t chunk_;
  // Bytes [buffer_start_, buffer_start_ + buffer_used_) of the file.
  std::vector<char> buffer_;
  std::size_t buffer_used_ = 0;
  std::uint64_t buffer_start_ = 0;
  bool at_end_ = false;
  std::uint64_t position_ = 0;
  bool line_open_ = false;
};

// Bytes in memory as a source; they must outlive it.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read_at(std::uint64_t offset, std::span<char> into) override;

 private:
  std::string_view bytes_;
};

// A file's lines with the numbers and starts that findings name, read from
// any point on. The source must outlive the lines.
class LineReader final : public LineSource {
 public:
  explicit LineReader(ByteSource& source, std::size_t chunk = line_piece_size)
      : source_(source), cutter_(chunk) {}

  // Reads on from `start`, where line `number` begins.
  void start_at(std::uint64_t start, std::size_t number);

  std::optional<std::string_view> next_line() override;
  std::optional<std::string_view> next_line_start(std::size_t keep) override;
  std::optional<LinePiece> next_line_piece() override;
  LinePiece more_of_line(std::size_t consumed) override;

  std::size_t line_number() const { return last_number_; }  // of the line last taken
  std::uint64_t last_line_start() const { return line_start_; }
  // The first piece of the line last taken, and whether the line goes on.
  std::string_view last_line() const { return last_; }
  bool last_line_goes_on() const { return last_goes_on_; }
  std::size_t next_line_number() const { return next_number_; }
  // After the lines have come to their end: whether a line of byte 26 ended
  // them rather than the end of the file.
  bool ended_by_marker();
  // The lines after the current position, counting no further than `limit`.
  std::size_t count_lines(std::size_t limit);

 private:
  ByteSource& source_;
  LineCutter cutter_;
  std::uint64_t piece_start_ = 0;  // of the last piece handed out
  std::uint64_t line_start_ = 0;
  std::size_t next_number_ = 1;
  std::size_t last_number_ = 0;
  std::string last_;
  bool last_goes_on_ = false;
  std::string held_;
};

}  // namespace topmoist::text
