// The two ends every record statement works against: a source of lines to read
// and a sink that takes whole records. Units implement both; tests use strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace topmoist::text {

// Lines of a unit, one per call. The line has no line feed, the carriage return
// in front of it is dropped, and a line of the single byte 26 already counts as
// the end of the file.
// A part of a line: lines of any length are read in memory that does not grow
// with them.
struct LinePiece {
  std::string_view text;
  bool more = false;  // the line goes on after this piece
};

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line, or nothing at the end of the file. The view stays valid
  // until the next call on this source.
  virtual std::optional<std::string_view> next_line() = 0;
  // The next line's first `keep` characters at most; the rest of the line is
  // passed over without being kept.
  virtual std::optional<std::string_view> next_line_start(std::size_t keep) {
    auto line = next_line();
    if (line) line = line->substr(0, std::min(keep, line->size()));
    return line;
  }
  // The next line in pieces: its first piece, or nothing at the end of the
  // file. Passes over what is left of the line before.
  virtual std::optional<LinePiece> next_line_piece() {
    auto line = next_line();
    if (!line) return std::nullopt;
    return LinePiece{*line, false};
  }
  // Only while the last piece had more: the line from `consumed` characters
  // into that piece on (those characters are given again).
  virtual LinePiece more_of_line(std::size_t /*consumed*/) { return {}; }
};

// Takes one record per call, as the text without its line end; the sink adds
// CR LF and hands the record over before returning.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void put_record(std::string_view text) = 0;
};

}  // namespace topmoist::text
