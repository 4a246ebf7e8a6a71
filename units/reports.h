// The numbered run-time reports: their texts and the form in which they
// reach standard error. Raising one is the run's own doing (units.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "system/platform.h"

namespace topmoist::units {

// Severe reports end the run where they are raised; the one error, 200, is the
// interrupt's, which ends the run from outside.
enum class ReportSeverity { error, severe };

struct ReportEntry {
  int number;
  ReportSeverity severity;
  std::string_view text;  // "%d" takes the unit, "%s" the file part (the event for 200)
};

class ReportCatalogue {
 public:
  // The entry for `number`; a number the catalogue does not hold is a
  // programming error and throws std::out_of_range.
  static const ReportEntry& entry(int number);
};

// The most a report may hold, stack-trace block included.
inline constexpr std::size_t report_capacity = 16384;

// "kalvex: severe (29): file not found, unit 1, file /work/inputs/a.in" and so on,
// without a line end.
std::string report_line(int number, int unit, std::string_view file_part);

// The operating-system text line for its message text, with its line end.
std::string os_text_line(std::string_view os_message);

// The stack-trace block that `report` (which already holds its first line)
// receives, within the report's capacity.
void append_stack_trace(std::string& report, const system::StackWalk& walk);

// A report's lines without the stack-trace block: the operating-system text
// line when `os_message` is not empty, and the report line, with its line
// end. For a reader that shows a report of a run other than its process's,
// whose frames would say nothing.
std::string report_lines(int number, int unit, std::string_view file_part,
                         std::string_view os_message);

// Everything a report writes to standard error: the operating-system text line
// when `os_message` (the system's text for the error) is not empty, the report
// line and the stack-trace block of `walk`.
std::string compose_report(int number, int unit, std::string_view file_part,
                           std::string_view os_message, const system::StackWalk& walk);

// The report with which a final refusal of an open ends the run.
int report_for_refusal(system::Refusal refusal);

}  // namespace topmoist::units
