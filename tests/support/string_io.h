// In-memory line sources and record sinks for tests of the record rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/records.h"

namespace testing_support {

// Lines of `bytes`, split by the file rules.
class StringLineSource : public topmoist::text::LineSource {
 public:
  explicit StringLineSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::string_view> next_line() override;
  std::size_t lines_taken() const { return lines_taken_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  std::size_t lines_taken_ = 0;
};

// As StringLineSource, but each line is handed out in pieces of at most
// `window` characters, as a unit hands out lines longer than its pieces.
class PiecewiseLineSource : public topmoist::text::LineSource {
 public:
  PiecewiseLineSource(std::string bytes, std::size_t window)
      : lines_(std::move(bytes)), window_(window) {}
  std::optional<std::string_view> next_line() override;
  std::optional<topmoist::text::LinePiece> next_line_piece() override;
  topmoist::text::LinePiece more_of_line(std::size_t consumed) override;

 private:
  topmoist::text::LinePiece piece_from(std::size_t offset);

  StringLineSource lines_;
  std::size_t window_;
  std::string line_;          // the current line whole
  std::size_t piece_at_ = 0;  // where the current piece starts in it
};

// Collects records as written, each with its CR LF.
class StringSink : public topmoist::text::RecordSink {
 public:
  void put_record(std::string_view text) override;
  std::string bytes;
  std::vector<std::string> records;
};

}  // namespace testing_support
