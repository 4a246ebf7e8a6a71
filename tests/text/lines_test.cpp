// How file bytes divide into lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/line_reader.h"
#include "text/lines.h"

namespace {

std::vector<std::string> all_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (auto line = topmoist::text::split_line(bytes, start)) {
    EXPECT_GT(line->next, start) << "no progress";
    lines.emplace_back(line->text);
    start = line->next;
  }
  return lines;
}

TEST(SplitLine, DividesBytesByTheFileRules) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nbc\r\n", {"a", "bc"}},
      {"a\nbc\n", {"a", "bc"}},
      {"a\r\r\n", {"a\r"}},  // only the carriage return before the line feed is dropped
      {"a\rb\n", {"a\rb"}},
      {"a\r", {"a\r"}},  // no line feed, so no carriage return to drop
      {"last", {"last"}},
      {"a\nlast", {"a", "last"}},
      {"\n\r\n\n", {"", "", ""}},
      {"a\tb\n", {"a\tb"}},
      {"", {}},
      {"a\n\x1a\nb\n", {"a"}},  // byte 26 alone ends the file, lines after it included
      {"a\n\x1a\r\nb\n", {"a"}},
      {"\x1a", {}},
      {"a\n\x1a", {"a"}},
      {"\x1a\x1a\nx\x1a\n \x1a\n", {"\x1a\x1a", "x\x1a", " \x1a"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(all_lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(SplitLine, StartsWhereItIsTold) {
  const std::string bytes = "first\r\nsecond\n";
  auto line = topmoist::text::split_line(bytes, 3);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "st");
  EXPECT_EQ(line->next, 7u);
  EXPECT_FALSE(topmoist::text::split_line(bytes, bytes.size()));
}

// The pieces a bounded reader takes, with a piece of 4 bytes: a line end
// past the piece's last byte starts a new piece, and bytes that could still
// be followed by a line end are no piece yet.
TEST(CutLinePiece, CutsAtLineEndsAndPieceSize) {
  const struct {
    std::string bytes;
    bool at_end;
    std::optional<topmoist::text::CutPiece> cut;
    bool ends_lines;
  } cases[] = {
      {"ab\r\ncd", false, topmoist::text::CutPiece{{"ab", false}, 4}, false},
      {"abcd\nx", false, topmoist::text::CutPiece{{"abcd", false}, 5}, false},
      {"abcd\r\n", false, topmoist::text::CutPiece{{"abcd", true}, 4}, false},
      {"abcdef", false, topmoist::text::CutPiece{{"abcd", true}, 4}, false},
      {"abcd", false, std::nullopt, false},
      {"abcd", true, topmoist::text::CutPiece{{"abcd", false}, 4}, false},
      {"\r", true, topmoist::text::CutPiece{{"\r", false}, 1}, false},
      {"\n", false, topmoist::text::CutPiece{{"", false}, 1}, false},
      {"", true, topmoist::text::CutPiece{{"", false}, 0}, true},
      {"\x1a\r\nb", false, topmoist::text::CutPiece{{"\x1a", false}, 3}, true},
      {"\x1a", true, topmoist::text::CutPiece{{"\x1a", false}, 1}, true},
      {"\x1a\x1a\n", false, topmoist::text::CutPiece{{"\x1a\x1a", false}, 3}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::optional<topmoist::text::CutPiece> cut =
        topmoist::text::cut_line_piece(c.bytes, c.at_end, 4);
    ASSERT_EQ(cut.has_value(), c.cut.has_value());
    if (!cut) continue;
    EXPECT_EQ(cut->piece.text, c.cut->piece.text);
    EXPECT_EQ(cut->piece.more, c.cut->piece.more);
    EXPECT_EQ(cut->length, c.cut->length);
    EXPECT_EQ(topmoist::text::ends_lines(*cut), c.ends_lines);
  }
}

// Each line a reader takes: "number@start:text", "+" for a line that goes on.
std::vector<std::string> lines_read(topmoist::text::LineReader& lines) {
  std::vector<std::string> taken;
  while (lines.next_line_start(5)) {
    taken.push_back(std::to_string(lines.line_number()) + "@" +
                    std::to_string(lines.last_line_start()) + ":" + std::string(lines.last_line()) +
                    (lines.last_line_goes_on() ? "+" : ""));
  }
  return taken;
}

TEST(LineReader, NumbersAndStartsInSmallReads) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string bytes;
    Lines lines;
    bool ended_by_marker;
  } cases[] = {
      {"a\r\nbcd\nef", {"1@0:a", "2@3:bcd", "3@7:ef"}, false},
      {"\n\nx\n", {"1@0:", "2@1:", "3@2:x"}, false},
      {"a\n\x1a\nb\n", {"1@0:a"}, true},
      {"a\n\x1a", {"1@0:a"}, true},  // the marker ends the lines as the file's last byte too
      {"", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Reads of two bytes make the read-ahead refill inside every line.
    topmoist::text::MemoryBytes bytes(c.bytes);
    topmoist::text::LineReader lines(bytes, 2);
    EXPECT_EQ(lines_read(lines), c.lines);
    EXPECT_EQ(lines.ended_by_marker(), c.ended_by_marker);
  }
}

TEST(LineReader, ReadsOnFromWhereItIsToldAndCountsTheRest) {
  const std::string file = "one\ntwo\nthree\nfour\n";
  topmoist::text::MemoryBytes bytes(file);
  topmoist::text::LineReader lines(bytes);
  lines.start_at(8, 3);
  ASSERT_TRUE(lines.next_line());
  EXPECT_EQ(lines.last_line(), "three");
  EXPECT_EQ(lines.line_number(), 3U);
  EXPECT_EQ(lines.next_line_number(), 4U);
  EXPECT_EQ(lines.count_lines(5), 1U);
  lines.start_at(0, 1);
  EXPECT_EQ(lines.count_lines(2), 2U);  // no further than asked
}

TEST(LineReader, ALongLineComesInPiecesAndIsPassedOverWhole) {
  const std::string file = std::string(topmoist::text::line_piece_size + 3, 'x') + "\nend\n";
  topmoist::text::MemoryBytes bytes(file);
  topmoist::text::LineReader lines(bytes, 4096);
  const auto first = lines.next_line_piece();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->more);
  EXPECT_EQ(first->text.size(), topmoist::text::line_piece_size);
  EXPECT_EQ(lines.more_of_line(first->text.size()).text, "xxx");
  ASSERT_TRUE(lines.next_line());
  EXPECT_EQ(lines.last_line(), "end");
  EXPECT_EQ(lines.line_number(), 2U);
  EXPECT_EQ(lines.last_line_start(), topmoist::text::line_piece_size + 4);
}

}  // namespace
