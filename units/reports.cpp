/*
 * Turns a report number, a unit and a file name into the text a failed run shows. A number is
 * looked up in a fixed table, its template is filled in, and the finished line is held to the
 * report's capacity. A stack trace may follow in whatever room is left, and the system's own
 * message goes in front last of all, outside that capacity. Refusals from the system are mapped to
 * numbers of the same table. Nothing here writes output or keeps state between calls.
 */
#include "units/reports.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace topmoist::units {
namespace {

using enum ReportSeverity;

// `%d` takes the unit and `%s` the file part; a template without `%d`, as in 200, shows no unit.
// The array size must grow with the rows: too many do not compile, too few leave an empty entry at
// the end.
constexpr std::array<ReportEntry, 13> catalogue{{
    {9, severe, "permission to access file denied, unit %d, file %s"},
    {24, severe, "end-of-file during read, unit %d, file %s"},
    {29, severe, "file not found, unit %d, file %s"},
    {30, severe, "open failure, unit %d, file %s"},
    {38, severe, "error during write, unit %d, file %s"},
    {39, severe, "error during read, unit %d, file %s"},
    {42, severe, "no such device, unit %d, file %s"},
    {43, severe, "file name specification error, unit %d, file %s"},
    {47, severe, "write to READONLY file, unit %d, file %s"},
    {59, severe, "list-directed I/O syntax error, unit %d, file %s"},
    {64, severe, "input conversion error, unit %d, file %s"},
    {66, severe, "output statement overflows record, unit %d, file %s"},
    {200, error, "program aborting due to %s event"},
}};

std::string_view severity_word(ReportSeverity severity) {
  return severity == error ? "error" : "severe";
}

void append_number(std::string& text, std::uint64_t value, int base = 10) {
  // Room for 64 bits in base 10 (20 digits) or 16 (16 digits); base 2 would need 64.
  std::array<char, 24> digits{};
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr;
  text.append(digits.data(), end);
}

void append_padded(std::string& text, std::string_view piece, std::size_t width) {
  // Cutting first keeps the subtraction below from wrapping round: a longer piece loses its tail
  // and gets no padding.
  piece = piece.substr(0, width);
  text.append(piece);
  text.append(width - piece.size(), ' ');
}

constexpr std::string_view line_end = "\r\n";
constexpr std::string_view overflow_end =
    "\r\nStack trace buffer overflow; further frames not shown.\r\n";
constexpr std::string_view abnormal_end = "\r\nStack trace terminated abnormally.\r\n";

// Image, PC, Routine, Line and Source in columns of 19, 18, 19, 12 and 19.
constexpr std::string_view header_line =
    "Image              PC                Routine            Line        Source             \r\n";

// Routine, line and source cannot be determined for this program.
std::string frame_line(const system::StackFrame& frame) {
  std::string line;
  append_padded(line, frame.module.empty() ? "Unknown" : frame.module, 17);
  line.append(2, ' ');
  std::string address;
  append_number(address, frame.address, 16);
  // `std::to_chars` gives hexadecimal letters in lower case.
  std::transform(address.begin(), address.end(), address.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; });
  // Zeros fill the address to 16 digits: 401A2B gets ten in front.
  line.append(16 - std::min<std::size_t>(16, address.size()), '0').append(address);
  line.append(2, ' ');
  append_padded(line, "Unknown", 17);
  line.append(2, ' ');
  // Right-aligned in ten columns: three spaces, then the seven letters.
  line.append(10 - 7, ' ').append("Unknown");
  line.append(2, ' ');
  line.append("Unknown");
  return line.append(line_end);
}

}  // namespace

const ReportEntry& ReportCatalogue::entry(int number) {
  for (const auto& entry : catalogue)
    if (entry.number == number) return entry;
  // An unlisted number throws rather than giving a blank report, so each number raised needs its
  // row.
  throw std::out_of_range("no report " + std::to_string(number));
}

std::string report_line(int number, int unit, std::string_view file_part) {
  const ReportEntry& entry = ReportCatalogue::entry(number);
  std::string line = "kalvex: ";
  line.append(severity_word(entry.severity)).append(" (");
  line.append(std::to_string(number)).append("): ");
  for (std::size_t i = 0; i < entry.text.size(); ++i) {
    std::string_view rest = entry.text.substr(i);
    // Only the template is scanned, so a `%d` inside a file name is copied as it stands. Report 29
    // for unit 5 and A.DAT ends in "file not found, unit 5, file A.DAT".
    if (rest.starts_with("%d")) {
      line.append(std::to_string(unit));
      ++i;
    } else if (rest.starts_with("%s")) {
      line.append(file_part);
      ++i;
    } else {
      line.push_back(entry.text[i]);
    }
  }
  return line;
}

std::string os_text_line(std::string_view os_message) {
  return "kalvex: " + std::string(os_message) + std::string(line_end);
}

void append_stack_trace(std::string& report, const system::StackWalk& walk) {
  // Holds back room for the overflow text, so that it can still be added after any piece accepted
  // by this test.
  auto fits = [&report](std::size_t piece) {
    return report.size() + piece + overflow_end.size() <= report_capacity;
  };
  if (!fits(header_line.size())) {
    if (report.size() + overflow_end.size() <= report_capacity) report.append(overflow_end);
    return;
  }
  report.append(header_line);
  for (std::size_t i = 0; i < walk.frames.size(); ++i) {
    std::string line = frame_line(walk.frames[i]);
    // Nothing follows the last frame of a walk that ended normally, so it may use the room held
    // back.
    bool last = i + 1 == walk.frames.size() && !walk.ended_abnormally;
    if (!fits(line.size()) && !(last && report.size() + line.size() <= report_capacity)) {
      report.append(overflow_end);
      return;
    }
    report.append(line);
  }
  // After an abnormal end no frame used the reserve, so the 58 characters kept for the overflow
  // text are free for these 38.
  if (walk.ended_abnormally && report.size() + abnormal_end.size() <= report_capacity)
    report.append(abnormal_end);
}

namespace {

// The report line as a report holds it, within the report's capacity.
std::string held_report_line(int number, int unit, std::string_view file_part) {
  std::string report = report_line(number, unit, file_part).append(line_end);
  // An overlong line loses its tail, line end included, and then leaves no room for a trace.
  if (report.size() > report_capacity) report.resize(report_capacity);
  return report;
}

// The system's text line comes first, where there is one.
std::string with_os_text(const std::string& report, std::string_view os_message) {
  return os_message.empty() ? report : os_text_line(os_message) + report;
}

}  // namespace

std::string report_lines(int number, int unit, std::string_view file_part,
                         std::string_view os_message) {
  return with_os_text(held_report_line(number, unit, file_part), os_message);
}

std::string compose_report(int number, int unit, std::string_view file_part,
                           std::string_view os_message, const system::StackWalk& walk) {
  std::string report = held_report_line(number, unit, file_part);
  append_stack_trace(report, walk);
  return with_os_text(report, os_message);
}

int report_for_refusal(system::Refusal refusal) {
  using enum system::Refusal;
  switch (refusal) {
    case not_found: return 29;
    case permission: return 9;
    case no_such_device: return 42;
    case malformed_name: return 43;
    default: return 30;
  }
}

}  // namespace topmoist::units
