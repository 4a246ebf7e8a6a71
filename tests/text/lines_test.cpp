// How file bytes divide into lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace
