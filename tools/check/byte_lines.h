// The lines of a file's bytes, divided by the run's own line rule, with the
// line numbers that diagnostics name, and the line where a read's fault is.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "run/parameters.h"
#include "text/read_outcome.h"

namespace check {

struct ReadStop {
  int report = 0;                     // 24, 59 or 64, as the run would end
  std::size_t line = 0;               // the line last taken, from 1 (0: none yet)
  std::optional<std::size_t> offset;  // the byte of that line where the fault is
};

class ByteLines final : public run::ParameterLines {
 public:
  explicit ByteLines(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::string_view> next_line() override;
  void step_back() override;

  // Where a read of these lines that came to `fault` stopped.
  ReadStop stop(const textio::ReadFault& fault) const {
    return {fault.report, last_number_, fault.offset};
  }

  std::size_t line_number() const { return last_number_; }
  std::string_view last_line() const { return last_; }
  // After next_line has found the end: whether a line of byte 26 ended the
  // file before its last byte, and the number of that line.
  bool ended_by_marker() const { return position_ < bytes_.size(); }
  std::size_t next_line_number() const { return next_number_; }
  std::size_t position() const { return position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t line_start_ = 0;  // where the line in which the last read ended starts
  std::size_t start_number_ = 1;
  std::size_t next_number_ = 1;  // of the line at position_
  std::size_t last_number_ = 0;
  std::string_view last_;
};

// The number of lines in `bytes` from `start` on, by the plain line-feed rule.
std::size_t count_lines(std::string_view bytes, std::size_t start);

}  // namespace check
