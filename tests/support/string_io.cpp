#include "tests/support/string_io.h"

#include "textio/lines.h"

namespace testing_support {

std::optional<std::string_view> StringLineSource::next_line() {
  auto line = textio::split_line(bytes_, position_);
  if (!line) return std::nullopt;
  position_ = line->next;
  ++lines_taken_;
  return line->text;
}

void StringLineSource::fail(int number) { throw ReportRaised{number}; }

void StringSink::put_record(std::string_view text) {
  records.emplace_back(text);
  bytes.append(text);
  bytes.append("\r\n");
}

}  // namespace testing_support
