/*
 * Cuts one line out of a byte buffer and returns the offset at which the next call should start.
 */
#include "text/lines.h"

namespace textio {

std::optional<SplitLine> split_line(std::string_view bytes, std::size_t start) {
  if (start >= bytes.size()) return std::nullopt;
  std::size_t end = bytes.find('\n', start);
  std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
  if (end == std::string_view::npos) end = bytes.size();
  std::string_view text = bytes.substr(start, end - start);
  // `next > end` holds only when a line feed was found, so an unterminated last line keeps its CR.
  if (next > end && !text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text == "\x1a") return std::nullopt;
  return SplitLine{text, next};
}

}  // namespace textio
