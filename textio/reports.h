// The numbered run-time reports: their texts, the form in which they reach
// standard error, and how they end the run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "textio/platform.h"

namespace textio {

enum class ReportSeverity { info = 1, warning = 2, error = 3, severe = 4 };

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

// The operating-system text line for `os_error`, with its line end.
std::string os_text_line(int os_error);

// The stack-trace block that `report` (which already holds its first line)
// receives, within the report's capacity.
void append_stack_trace(std::string& report, const platform::StackWalk& walk);

// Everything a report writes to standard error: the operating-system text line
// when `os_error` is not 0, the report line and, for the severities error and
// severe, the stack-trace block of `walk`.
std::string compose_report(int number, int unit, std::string_view file_part, int os_error,
                           const platform::StackWalk& walk);

// The report with which a final refusal of an open ends the run.
int report_for_refusal(platform::Refusal refusal);

// Issues report `number` about `unit`, naming `file_part` as the file, with the
// operating-system text line first when `os_error` is not 0. A severe report
// throws the RunEnding that carries it, with status `number`, up to the run's
// entry point; the others are written to standard error and return.
void raise_report(int number, int unit, std::string_view file_part, int os_error = 0);

// As above, with the file part and the error code taken from the unit's
// connection; a unit that is not connected is named "Unknown" in quotes.
void raise_report(int number, int unit);

// For the reports of severity severe; never returns.
[[noreturn]] void raise_severe(int number, int unit, std::string_view file_part, int os_error = 0);
[[noreturn]] void raise_severe(int number, int unit);

// Ends the run with `text` on standard error (none when empty) and
// `exit_status`, by throwing the RunEnding that carries them.
[[noreturn]] void end_run_with(std::string text, int exit_status);

}  // namespace textio
