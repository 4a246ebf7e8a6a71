#include "tools/check/byte_lines.h"

#include "text/lines.h"

namespace check {

std::optional<std::string_view> ByteLines::next_line() {
  // A backspace returns to the start of the line the last read took, also
  // when that read found the end.
  line_start_ = position_;
  start_number_ = next_number_;
  auto line = textio::split_line(bytes_, position_);
  if (!line) return std::nullopt;
  position_ = line->next;
  last_number_ = next_number_++;
  last_ = line->text;
  return line->text;
}

void ByteLines::step_back() {
  position_ = line_start_;
  next_number_ = start_number_;
}

std::size_t count_lines(std::string_view bytes, std::size_t start) {
  std::size_t lines = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    ++lines;
    start = end == std::string_view::npos ? bytes.size() : end + 1;
  }
  return lines;
}

}  // namespace check
