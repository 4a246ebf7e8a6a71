/*
 * Checks run-time error reports from the single report line up to the complete block. The block
 * starts with an operating system message when there is one, then the report line, the stack trace
 * header and one line for each frame shown. A closing note follows when the walk broke off or when
 * frames had to be left out to stay within report_capacity. Walks are built by hand, so the
 * expected bytes don't depend on the real call stack.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "system/platform.h"
#include "tests/support/report_check.h"
#include "units/reports.h"

namespace {

using topmoist::system::StackFrame;
using topmoist::system::StackWalk;

const std::string& header = testing_support::stack_trace_header();

TEST(ReportLine, FillsUnitAndFilePartAfterTheSeverityPrefix) {
  // A negative unit keeps its sign, and an empty file part leaves the line ending in "file " with
  // its blank. The "%d" in a path must come out unchanged, so the file part can't be used as a
  // format. For 200 the file part carries the event's name and the unit isn't shown.
  struct Case {
    int number;
    int unit;
    std::string file_part;
    std::string line;
  } cases[] = {
      {29, 1, "/work/inputs/run7.in",
       "kalvex: severe (29): file not found, unit 1, file /work/inputs/run7.in"},
      {29, 4, "", "kalvex: severe (29): file not found, unit 4, file "},
      {43, 25, "\"Unknown\"",
       "kalvex: severe (43): file name specification error, unit 25, file \"Unknown\""},
      {66, -5, "Internal Formatted Write",
       "kalvex: severe (66): output statement overflows record, unit -5, file Internal Formatted "
       "Write"},
      {47, 3, "/o/x.met", "kalvex: severe (47): write to READONLY file, unit 3, file /o/x.met"},
      {59, 25, "/t/a%d.tmp",
       "kalvex: severe (59): list-directed I/O syntax error, unit 25, file /t/a%d.tmp"},
      {200, 0, "control-C", "kalvex: error (200): program aborting due to control-C event"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(topmoist::units::report_line(c.number, c.unit, c.file_part), c.line) << c.number;
}

TEST(ReportCatalogue, HoldsTheRunsReportsWithTheirSeverities) {
  using enum topmoist::units::ReportSeverity;
  for (int number : {9, 24, 29, 30, 38, 39, 42, 43, 47, 59, 64, 66})
    EXPECT_EQ(topmoist::units::ReportCatalogue::entry(number).severity, severe) << number;
  EXPECT_EQ(topmoist::units::ReportCatalogue::entry(200).severity, error);
  EXPECT_THROW(topmoist::units::ReportCatalogue::entry(770),
               std::out_of_range);  // no longer raised
  // A number without an entry throws; it gets no default severity or text.
  EXPECT_THROW(topmoist::units::ReportCatalogue::entry(31), std::out_of_range);
}

TEST(ComposeReport, SevereReportCarriesTheStackTraceBlock) {
  // The first name is padded and the second cut to 17 characters, with two blanks before the
  // address. Addresses are 16 upper-case hex digits with leading zeros, so 0x401a2f becomes
  // 0000000000401A2F.
  StackWalk walk{{{"topmoist", 0x401a2f}, {"a-very-long-library-name.so.6", 0x7FFF12345678ABCD}},
                 false};
  std::string report = topmoist::units::compose_report(24, 1, "/w/p.in", "", walk);
  EXPECT_EQ(report,
            "kalvex: severe (24): end-of-file during read, unit 1, file /w/p.in\r\n" + header +
                "topmoist           0000000000401A2F  Unknown               Unknown  Unknown\r\n"
                "a-very-long-libra  7FFF12345678ABCD  Unknown               Unknown  Unknown\r\n");
  EXPECT_EQ(header.size(), 89u);  // 87 characters and the line end
}

TEST(ComposeReport, OperatingSystemTextLineComesFirst) {
  StackWalk walk{{{"topmoist", 0x10}}, false};
  // The expected text comes from the system itself, so the test doesn't depend on the platform's
  // wording.
  const std::string os_message = topmoist::system::native_system()->os_message(28);
  std::string report = topmoist::units::compose_report(38, 4, "/dev/full", os_message, walk);
  std::string os_line = "kalvex: " + os_message + "\r\n";
  // The prefix "kalvex: " and the line end already make 10 characters, so a longer line proves
  // that the message isn't empty.
  ASSERT_GT(os_line.size(), 10u);
  EXPECT_EQ(report.substr(0, os_line.size()), os_line);
  EXPECT_EQ(report.substr(os_line.size()),
            "kalvex: severe (38): error during write, unit 4, file /dev/full\r\n" + header +
                "topmoist           0000000000000010  Unknown               Unknown  Unknown\r\n");
}

TEST(ComposeReport, BlockEndingsForTheInterruptAndFailedWalks) {
  StackWalk walk{{{"topmoist", 0x10}}, false};
  // A walk without frames still gets the header, with nothing after it.
  EXPECT_EQ(topmoist::units::compose_report(200, 0, "window-CLOSE", "", StackWalk{}),
            "kalvex: error (200): program aborting due to window-CLOSE event\r\n" + header);
  walk.ended_abnormally = true;
  std::string report = topmoist::units::compose_report(29, 1, "/x", "", walk);
  EXPECT_TRUE(report.ends_with("Unknown  Unknown\r\n\r\nStack trace terminated abnormally.\r\n"))
      << report;
}

TEST(ComposeReport, StackTraceIsCutToTheReportCapacity) {
  const std::string trailer = "\r\nStack trace buffer overflow; further frames not shown.\r\n";
  const std::size_t frame_size = 77;  // 75 characters and the line end
  // A file part that leaves room for a whole number of frame lines.
  std::string file = "/x";
  // Captures the file part by reference, so each call measures the line with the padding added so
  // far.
  auto first = [&file] {
    return "kalvex: severe (29): file not found, unit 1, file " + file + "\r\n";
  };
  // Each added character takes one byte from the room left for frames, so a multiple of 77 is
  // reached after at most 76 steps. The sizes are unsigned: the subtraction relies on the line and
  // header being shorter than the capacity.
  while ((topmoist::units::report_capacity - first().size() - header.size()) % frame_size != 0)
    file += 'y';
  std::size_t fitting =
      (topmoist::units::report_capacity - first().size() - header.size()) / frame_size;

  // Exactly as many frames as fill the report: all shown, no trailer.
  StackWalk walk{std::vector<StackFrame>(fitting, StackFrame{"topmoist", 0x10}), false};
  std::string report = topmoist::units::compose_report(29, 1, file, "", walk);
  EXPECT_EQ(report.size(), topmoist::units::report_capacity);
  EXPECT_FALSE(report.ends_with(trailer));

  // One more: whole frame lines as long as the trailer still fits after them.
  walk.frames.push_back(StackFrame{"topmoist", 0x10});
  report = topmoist::units::compose_report(29, 1, file, "", walk);
  ASSERT_LE(report.size(), topmoist::units::report_capacity);
  ASSERT_TRUE(report.ends_with(trailer));
  // The division rounds down, so the size check after it fails if a frame line was written only in
  // part.
  std::size_t shown =
      (report.size() - first().size() - header.size() - trailer.size()) / frame_size;
  EXPECT_EQ(report.size(), first().size() + header.size() + shown * frame_size + trailer.size());
  // No further frame line would have fitted. The trailer is 58 bytes and takes the place of one
  // 77-byte line, so the report ends 19 bytes below the capacity.
  EXPECT_GT(report.size() + frame_size, topmoist::units::report_capacity);

  // A file part after which whole frame lines and the trailer fill the report
  // to its last byte: that last frame line is still shown.
  while ((topmoist::units::report_capacity - first().size() - header.size() - trailer.size()) %
             frame_size !=
         0)
    file += 'y';
  shown = (topmoist::units::report_capacity - first().size() - header.size() - trailer.size()) /
          frame_size;
  // Even one frame beyond those shown can't fit without the trailer, since its 77 bytes exceed the
  // trailer's 58. Two extra therefore surely force the cut.
  walk.frames.assign(shown + 2, StackFrame{"topmoist", 0x10});
  report = topmoist::units::compose_report(29, 1, file, "", walk);
  EXPECT_EQ(report.size(), topmoist::units::report_capacity);
  EXPECT_TRUE(report.ends_with(trailer));
}

}  // namespace
