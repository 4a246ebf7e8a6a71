/*
 * Writes text through write_list_line into a StringSink and checks both the raw bytes and the
 * records they form. A record is one blank followed by at most 79 characters of the text, and the
 * line end is kept out of its length. Joining the records without their first character must give
 * the text back.
 */
#include "text/list_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/string_io.h"

namespace {

using testing_support::StringSink;

std::string numbered(std::size_t length) {
  std::string text;
  for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('a' + k % 26);
  return text;
}

TEST(ListStyleLine, NothingToWriteIsOneBlank) {
  StringSink sink;
  topmoist::text::write_list_line(sink);
  EXPECT_EQ(sink.bytes, " \r\n");
}

TEST(ListStyleLine, TextIsCutIntoPiecesOf79AfterABlank) {
  struct Case {
    std::string text;
    std::vector<std::size_t> line_lengths;
  };
  std::string trailing_blanks = numbered(79) + std::string(21, ' ');
  // An 80-character text leaves one over, so its records are 1 + 79 = 80 and 1 + 1 = 2 long. At
  // 158 = 2 * 79 no empty third record follows, yet an empty text still gives one record.
  for (const Case& c : std::vector<Case>{{"...FINISHED!...", {16}},
                                         {" ", {2}},
                                         {"", {1}},
                                         {numbered(79), {80}},
                                         {numbered(80), {80, 2}},
                                         {numbered(100), {80, 22}},
                                         {numbered(158), {80, 80}},
                                         {numbered(159), {80, 80, 2}},
                                         {trailing_blanks, {80, 22}}}) {
    SCOPED_TRACE("text of " + std::to_string(c.text.size()) + " characters");
    StringSink sink;
    topmoist::text::write_list_line(sink, c.text);
    ASSERT_EQ(sink.records.size(), c.line_lengths.size());
    std::string rejoined;
    for (std::size_t k = 0; k < sink.records.size(); ++k) {
      const std::string& record = sink.records[k];
      EXPECT_EQ(record.size(), c.line_lengths[k]);
      ASSERT_FALSE(record.empty());
      EXPECT_EQ(record[0], ' ');
      rejoined += record.substr(1);
    }
    EXPECT_EQ(rejoined, c.text);
  }
  // The second piece is all blanks: 21 from the text after the leading one, none trimmed.
  StringSink sink;
  topmoist::text::write_list_line(sink, trailing_blanks);
  EXPECT_EQ(sink.records.back(), std::string(22, ' '));
}

}  // namespace
