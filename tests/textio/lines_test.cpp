// How file bytes divide into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/lines.h"

namespace {

std::vector<std::string> all_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (auto line = textio::split_line(bytes, start)) {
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
  auto line = textio::split_line(bytes, 3);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "st");
  EXPECT_EQ(line->next, 7u);
  EXPECT_FALSE(textio::split_line(bytes, bytes.size()));
}

}  // namespace
