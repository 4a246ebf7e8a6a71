// Fixed-record reading over arbitrary bytes: every line of the file must come
// back split into the date label (columns 1-7) and the data part (8-107),
// blank-filled, with the line rules worked out here independently.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/string_io.h"
#include "text/fixed_layout.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Text after the last newline counts as a line, but a final newline opens no further one: "a\nb"
// and "a\nb\n" both give a and b, "\n" gives one empty line, and empty input gives none.
std::vector<std::string> expected_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    std::string line =
        bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A carriage return is dropped only when a newline follows it; on an unterminated last line it
    // stays as data.
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    // Tested after the carriage return is gone, so 0x1a alone ends the file with either line
    // ending; with other text beside it, it is ordinary data.
    if (line == "\x1a") break;
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The test on first keeps substr from throwing on a short line: a 7-character line has no column
// at index 7, so its data part is all blanks.
std::string columns(const std::string& line, std::size_t first, std::size_t width) {
  std::string text = first < line.size() ? line.substr(first, width) : std::string();
  text.resize(width, ' ');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr topmoist::text::FixedLayout weather_line{"(A7, A100)"};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  testing_support::StringLineSource source(bytes);
  char label[7];
  char data_part[100];
  const std::span<char> fields[] = {label, data_part};
  for (const std::string& line : expected_lines(bytes)) {
    check(topmoist::text::read_fixed_record(source, weather_line, fields, true).value() ==
          topmoist::text::ReadEnd::record);
    check(std::string(label, 7) == columns(line, 0, 7));
    check(std::string(data_part, 100) == columns(line, 7, 100));
  }
  check(topmoist::text::read_fixed_record(source, weather_line, fields, true).value() ==
        topmoist::text::ReadEnd::end_of_file);
  // Asking again at the end, now with end of file not wanted, must turn the same condition into
  // report 24.
  const auto at_end = topmoist::text::read_fixed_record(source, weather_line, fields, false);
  check(at_end.failed() && at_end.fault().report == 24);
  return 0;
}
