/*
 * Compares the opening of an error stream byte for byte, then matches all that follows against a
 * pattern of frame lines.
 */
#include "tests/support/report_check.h"

#include <gtest/gtest.h>

#include <regex>

namespace testing_support {

const std::string& stack_trace_header() {
  static const std::string header =
      "Image              PC                Routine            Line        Source             \r\n";
  return header;
}

void expect_report(const std::string& err, const std::string& report_lines) {
  const std::string opening = report_lines + stack_trace_header();
  // A mismatch returns from here, so `err` is long enough for the substr below.
  ASSERT_EQ(err.substr(0, opening.size()), opening) << err;
  static const std::regex frames(
      "([^\r\n]{17}  [0-9A-F]{16}  Unknown {15}Unknown  Unknown\r\n)+"
      "(\r\nStack trace terminated abnormally\\.\r\n)?");
  EXPECT_TRUE(std::regex_match(err.substr(opening.size()), frames)) << err;
}

}  // namespace testing_support
