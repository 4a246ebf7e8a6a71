// The lines of a file, divided by the run's own line rule, with the line
// numbers that diagnostics name. The bytes are read as a stream in bounded
// pieces, as the run reads them, so a file of any size or a line of any
// length is read in memory that does not grow with it. The rule is the run's
// own (text/lines.h), here over any source of bytes, files of the real
// system or a record in memory, with the line numbers and the start of each
// line that the run's connections have no use for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/parameters.h"
#include "text/lines.h"
#include "text/read_outcome.h"

namespace topmoist::check {

struct ReadStop {
  int report = 0;                     // 24, 59 or 64, as the run would end
  std::size_t line = 0;               // the line last taken, from 1 (0: none yet)
  std::optional<std::size_t> offset;  // the byte of that line where the fault is
};

// Gives the file's bytes from `offset` on, as many as fit `into` or as the
// file still has; 0 at its end.
using ByteReader = std::function<std::size_t(std::uint64_t offset, std::span<char> into)>;

class ByteLines final : public run::ParameterLines {
 public:
  // A line is handed out in pieces of this size at most, and no more of a
  // line than this is kept for the diagnostics to show and look at.
  static constexpr std::size_t piece_size = text::line_piece_size;

  explicit ByteLines(ByteReader read) : read_(std::move(read)) {}
  // Over bytes in memory, which must outlive the lines.
  explicit ByteLines(std::string_view bytes);

  // The line's first piece: the whole line, unless it is longer than a piece.
  std::optional<std::string_view> next_line() override;
  std::optional<std::string_view> next_line_start(std::size_t keep) override;
  std::optional<text::LinePiece> next_line_piece() override;
  text::LinePiece more_of_line(std::size_t consumed) override;
  // Where a read of these lines that came to `fault` stopped: the fault's
  // offset is into the piece the reader held, the stop's into the whole line.
  ReadStop stop(const text::ReadFault& fault) const;
  void step_back() override;

  std::size_t line_number() const { return last_number_; }
  // Where the line last taken starts in the file.
  std::uint64_t last_line_start() const { return line_start_; }
  // The start of the line last taken (its first piece), and whether it goes on.
  std::string_view last_line() const { return last_; }
  bool last_line_goes_on() const { return last_goes_on_; }
  // After next_line has found the end: whether a line of byte 26 ended the
  // file before its last byte, and the number of that line.
  bool ended_by_marker();
  std::size_t next_line_number() const { return next_number_; }
  // After next_line has found the end: whether the file ended inside its last
  // line, with no line end after it, as a file still being written does.
  bool last_line_unended() const { return last_unended_; }

  // The file's first `count` bytes at most.
  std::string head(std::size_t count) const;
  // Whether the file holds no byte at all.
  bool holds_no_bytes() const;

  // The lines after the current position, counting no further than `limit`.
  std::size_t count_lines(std::size_t limit);

 private:
  text::LinePiece piece_at(std::uint64_t from);
  void fill_buffer(std::uint64_t from);
  void finish_line();

  ByteReader read_;
  std::size_t chunk_ = piece_size;  // asked for in one read
  std::vector<char> buffer_;  // bytes [buffer_start_, buffer_start_ + buffer_used_) of the file
  std::size_t buffer_used_ = 0;
  std::uint64_t buffer_start_ = 0;
  bool at_end_ = false;

  std::uint64_t position_ = 0;
  bool line_open_ = false;         // the last piece did not end its line
  std::uint64_t piece_start_ = 0;  // of the last piece handed out
  std::uint64_t line_start_ = 0;   // where the line in which the last read ended starts
  std::size_t start_number_ = 1;
  std::size_t next_number_ = 1;  // of the line at position_
  std::size_t last_number_ = 0;
  std::string last_;
  bool piece_unended_ = false;  // the piece last cut ended its line with no line end
  bool last_unended_ = false;   // so did the line before the one last asked for
  bool last_goes_on_ = false;
  std::string held_;
};

}  // namespace topmoist::check
