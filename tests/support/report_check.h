// The one rule by which every test checks a report on standard error.
#pragma once

#include <string>

namespace testing_support {

// The stack-trace header that follows the report lines, 87 characters. A
// function, so that tests may build their expected texts at namespace scope.
const std::string& stack_trace_header();

// `err` must be exactly `report_lines` (each ending in CR LF), then the header,
// then at least one frame line, each of the frame layout with the routine,
// line and source unknown, optionally closed by the note that the walk ended
// abnormally. Frame addresses differ from run to run, so they are checked by
// their form only.
void expect_report(const std::string& err, const std::string& report_lines);

}  // namespace testing_support
