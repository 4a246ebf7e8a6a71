// Fixed-layout records: the notation, writing records, composing texts and
// reading lines into text fields.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/string_io.h"
#include "text/fixed_layout.h"

namespace {

using testing_support::StringLineSource;
using testing_support::StringSink;
using topmoist::text::FieldValue;
using topmoist::text::FixedLayout;
using topmoist::text::LayoutItem;

// A layout with its notation, for the messages; made from a literal when the
// test is compiled, as the program's layouts are.
struct Notated {
  // Not explicit: the rows of a table of cases are literals.
  consteval Notated(const char* text) : layout(text), notation(text) {}
  FixedLayout layout;
  // Views the literal itself. What a consteval constructor keeps by pointer must have static
  // storage, so the view stays valid however the rows are copied.
  std::string_view notation;
};

// The parsed items written back in a plain form, e.g. 2F10.2 "x" 9X A
std::string describe(std::span<const LayoutItem> items) {
  std::string text;
  for (const LayoutItem& item : items) {
    if (!text.empty()) text += ' ';
    // A repeat of 1 is left out, and a width of 0 stands for an item written without one: 70A is a
    // repeat of 70 with no width, A40 a single field of width 40.
    const std::string count = item.repeat == 1 ? "" : std::to_string(item.repeat);
    const std::string width = item.width ? std::to_string(item.width) : "";
    switch (item.kind) {
      case LayoutItem::Kind::literal: text += '"' + std::string(item.literal) + '"'; break;
      // A move carries its column count in `width`; its repeat is not shown, so 9X comes back only
      // if the parser stored the 9 as the width.
      case LayoutItem::Kind::move: text += width + "X"; break;
      case LayoutItem::Kind::text: text += count + "A" + width; break;
      case LayoutItem::Kind::integer: text += count + "I" + width; break;
      case LayoutItem::Kind::fixed:
        text += count + "F" + width + "." + std::to_string(item.decimals);
        break;
    }
  }
  return text;
}

TEST(FixedLayoutNotation, ReadsTheNotation) {
  // Blanks between items vanish, but commas, parentheses and blanks inside quotes belong to the
  // literal, and an empty literal still counts as an item. The last row holds ten items, the most
  // a layout takes: the eleventh is refused in the next test.
  const struct {
    Notated notation;
    const char* items;
  } cases[] = {
      {"(A7, 2F10.2, F10.1, F10.0)", "A7 2F10.2 F10.1 F10.0"},
      {"(\"File: \", A40, 9X, \"TOPMOIST v0.7, 11/2022\")",
       "\"File: \" A40 9X \"TOPMOIST v0.7, 11/2022\""},
      {"  (  A ,70A,  I2 ,F9.3  )  ", "A 70A I2 F9.3"},
      {"(\"a, (b)\", \"\")", "\"a, (b)\" \"\""},
      {"(F1.0, F12.11)", "F1.0 F12.11"},
      {"(A, A, A, A, A, A, A, A, A, A)", "A A A A A A A A A A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.notation.layout.items()), c.items) << c.notation.notation;
  }
}

// The faults the compiler stops at. Such a layout does not compile, e.g.
//   constexpr topmoist::text::FixedLayout broken{"(A7, F10)"};
// fails with "call to non-'constexpr' function 'void topmoist::text::malformed_layout(...)'"
// in the expansion of the layout's constructor; the notation is read here as
// the compiler reads it.
TEST(FixedLayoutNotation, FindsTheFaultOfAMalformedLayout) {
  // Offsets count from 0 and mark where reading stopped, which need not be where the item began.
  // In "(0A)" that is 2, the A behind the zero; in "(99999999A)" it is 8, the eighth nine. A
  // doubled quote is no escape: in the "say" row the literal closes at offset 6 and the quote at 7
  // stands where a comma or parenthesis was due.
  const struct {
    const char* notation;
    std::string_view fault;
    std::size_t offset;
  } cases[] = {
      {"", "expected '('", 0},
      {"A7", "expected '('", 0},
      {"(A7", "expected ')'", 3},
      {"A7)", "expected '('", 0},
      {"(A7,)", "unknown item", 4},
      {"(,A7)", "unknown item", 1},
      {"(A7 F10.2)", "expected ')'", 4},
      {"(X)", "X needs a column count", 1},
      {"(0X)", "count must be at least 1", 2},
      {"(0A)", "count must be at least 1", 2},
      {"(A0)", "width must be at least 1", 3},
      {"(I)", "expected a number", 2},
      {"(I0)", "number too small", 3},
      {"(F10)", "expected '.'", 4},
      {"(F10.)", "expected a number", 5},
      {"(F.2)", "expected a number", 2},
      {"(F0.0)", "number too small", 3},
      {"(Q3)", "unknown item", 1},
      {"(\"open)", "unterminated literal", 2},
      {"(A7) x", "text after the closing parenthesis", 5},
      {"(2\"x\")", "unknown item", 2},
      {"((A)", "unknown item", 1},
      {"(2)", "unknown item", 2},
      {"(2 (A))", "unknown item", 2},
      {"(A7, 1e3X)", "unknown item", 6},
      {"(99999999A)", "number too large", 8},
      {"(A, A, A, A, A, A, A, A, A, A, A)", "more items than a layout holds", 32},
      // What no layout of the program writes is not part of the notation.
      {"()", "unknown item", 1},
      {"(a7)", "unknown item", 1},
      {"(2x)", "unknown item", 2},
      {"(\"say \"\"hi\"\"\")", "expected ')'", 7},
      {"(2(A))", "unknown item", 2},
      {"(I2, 3(A5, F4.1))", "unknown item", 6},
  };
  for (const auto& c : cases) {
    const topmoist::text::LayoutNotation read = topmoist::text::read_layout_notation(c.notation);
    // A null fault means the notation was sound. This check has to stop the test, because the next
    // one would read a null pointer as text.
    ASSERT_NE(read.fault, nullptr) << c.notation;
    EXPECT_EQ(read.fault, c.fault) << c.notation;
    EXPECT_EQ(read.fault_offset, c.offset) << c.notation;
  }
}

// Evaluated while the test is compiled, so these also show that the reader works in a constant
// expression; a break here stops the build instead of failing a test.
static_assert(topmoist::text::read_layout_notation("(A7, A100)").fault == nullptr);
static_assert(topmoist::text::read_layout_notation("(A7, F10)").fault != nullptr);
static_assert(topmoist::text::read_layout_notation("(\"File: \", A40)").items[0].literal ==
              "File: ");

std::string format(const FixedLayout& layout, std::vector<FieldValue> values) {
  return topmoist::text::format_fixed_record(layout, values);
}

// 15 characters and 60 blanks make 75.
const std::string file_name_75 = "inputs/run7.met" + std::string(60, ' ');

TEST(FixedRecord, WritesFieldsLiteralsAndMoves) {
  // 61 characters and 14 blanks, 75 again, but here the name itself runs past column 40, so A40
  // has to cut real text.
  const std::string long_name =
      "a_rather_long_directory_name/and_a_file_name_beyond_forty.met" + std::string(14, ' ');
  std::string with_nuls = "inputs/nul.in";
  // Columns 14 to 75 become NULs, and then column 41 a blank. The record must carry them all
  // through: a NUL neither ends the text nor is trimmed from its end.
  with_nuls.resize(75, '\0');
  with_nuls[40] = ' ';
  const std::string thirty(30, 'x');
  // A field wider than its text puts blanks in front, a narrower one keeps the left end: A13
  // writes "User" after nine blanks and cuts "Silty clay loam" to "Silty clay lo". A without a
  // width takes the whole text. Moved-over columns turn into blanks only when some character
  // follows them, so a closing 9X adds nothing, and neither an empty text nor an empty literal
  // after 3X brings the blanks out. An empty text in A3 does write three blanks.
  const struct {
    Notated notation;
    std::vector<FieldValue> values;
    std::string expected;
  } cases[] = {
      {"(\"File: \", A40, 9X, \"TOPMOIST v0.7, 11/2022\")",
       {long_name},
       "File: " + long_name.substr(0, 40) + std::string(9, ' ') + "TOPMOIST v0.7, 11/2022"},
      {"(\"Soil type\", 34X, \"=\", A13)",
       {"User"},
       "Soil type" + std::string(34, ' ') + "=" + std::string(9, ' ') + "User"},
      {"(\"Soil type\", 34X, \"=\", A13)",
       {"Silty clay loam"},
       "Soil type" + std::string(34, ' ') + "=Silty clay lo"},
      {"(9X, \"text\")", {}, "         text"},
      {"(\"text\", 9X)", {}, "text"},
      {"(\"Name\", 5X)", {}, "Name"},
      {"(70A)", {with_nuls}, with_nuls},
      {"(70A)", {file_name_75}, file_name_75},
      {"(A34)", {thirty}, "    " + thirty},
      {"(\"Mid season crop coeff., Kcmid\", 19X, \"=    variable (.MET file)\")",
       {},
       "Mid season crop coeff., Kcmid" + std::string(19, ' ') + "=    variable (.MET file)"},
      // Literals after the last field used are written up to the next field that needs a value.
      {"(I2, \" and \", I2, \" end\")", {std::int32_t{7}}, " 7 and "},
      {"(I2, 3X, \"|\", 3X, I2)", {std::int32_t{7}}, " 7   |"},
      {"(I2, \"|\", 4X)", {std::int32_t{7}}, " 7|"},
      {"(F9.3, \"|\", F9.3)", {1e300, 2.5}, "*********|    2.500"},
      {"(I2, \"=\", I2)", {std::int32_t{100}, std::int32_t{-1}}, "**=-1"},
      {"(A, A3, A)", {"", "", "x"}, "   x"},
      {"(3X, A, \"\")", {""}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.notation.layout, c.values), c.expected) << c.notation.notation;
  }
}

TEST(FixedRecord, ListingFirstLineIs77CharactersWithTheVersionAtColumn56) {
  // 6 columns of label, 40 of name, 9 moved over and 22 of version make 77. The version follows 6
  // + 40 + 9 = 55 columns, so its index is 55 and its column 56.
  const std::string record =
      format(FixedLayout("(\"File: \", A40, 9X, \"TOPMOIST v0.7, 11/2022\")"), {file_name_75});
  EXPECT_EQ(record.size(), 77u);
  EXPECT_EQ(record.find("TOPMOIST"), 55u);
  EXPECT_EQ(record.substr(6, 15), "inputs/run7.met");
}

TEST(FixedRecord, DailyRecordsGoToTheSinkWithCrLf) {
  // Seven columns of date and eight fields of ten make 87; the long form below has a ninth number,
  // hence 97.
  constexpr FixedLayout short_day =
      FixedLayout("(A7, 2F10.2, F10.1, F10.0, F10.1, F10.2, F10.3, F10.3)");
  constexpr FixedLayout long_day =
      FixedLayout("(A7, 2F10.2, F10.1, F10.0, F10.1, 2F10.2, F10.3, F10.3)");
  StringSink sink;
  topmoist::text::write_fixed_record(sink, short_day,
                                     {"2001001", 3.2, 0.125, 12.5, 2.5, 65.0, 1.25, 0.3214, 2.675});
  topmoist::text::write_fixed_record(
      sink, long_day, {"2001002", 3.2, 0.0, -0.4, 0.0, 1e7, 99999999.0, 1.0, 0.0625, 1.0 / 3.0});
  // Must hold before the records are indexed.
  ASSERT_EQ(sink.records.size(), 2u);
  EXPECT_EQ(sink.records[0].size(), 87u);
  EXPECT_EQ(sink.records[1].size(), 97u);
  // Exact ties go to the even digit: 0.125 gives 0.12, 2.5 gives 2. and 0.0625 gives 0.062. In the
  // second record 1e7 fills its F10.1 field completely and so touches the field before it, while
  // 99999999.0 needs eleven columns in F10.2 and becomes ten asterisks.
  EXPECT_EQ(
      sink.bytes,
      "2001001      3.20      0.12      12.5        2.      65.0      1.25     0.321     2.675\r\n"
      "2001002      3.20      0.00      -0.4        0.10000000.0**********      1.00     0.062     "
      "0.333\r\n");
}

TEST(FixedRecord, MisuseIsAProgrammingError) {
  // No value is converted to suit its field: I2 refuses 1.0 and F10.2 refuses an integer or the
  // text "1.0". Too many values throw as well, whereas too few merely end the record early.
  const struct {
    Notated notation;
    std::vector<FieldValue> values;
  } cases[] = {
      {"(A)", {std::int32_t{1}}},
      {"(I2)", {1.0}},
      {"(F10.2)", {std::int32_t{1}}},
      {"(F10.2)", {"1.0"}},
      // Values left without a field: no record of the program starts another.
      {"(\"no field\")", {1.0}},
      {"(I2, \"|\")", {std::int32_t{1}, std::int32_t{2}}},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(format(c.notation.layout, c.values), std::invalid_argument) << c.notation.notation;
  }
}

// ---------------------------------------------------------------------------
// Composing

struct Composed {
  std::string text;
  // False when a piece did not fit into the target.
  bool placed_all;
};
Composed compose_text(std::size_t length, const Notated& notation, std::vector<FieldValue> values) {
  // Filled with # so that a column composing never touched shows up in the comparison.
  std::string target(length, '#');
  // Kept in a variable because braces are evaluated left to right: a call written inside them
  // would run after `target` had been copied.
  const bool placed_all = topmoist::text::compose_fixed_text(target, notation.layout, values);
  return {target, placed_all};
}
std::string compose(std::size_t length, const Notated& notation, std::vector<FieldValue> values) {
  Composed composed = compose_text(length, notation, std::move(values));
  // EXPECT and not ASSERT, since ASSERT leaves by a plain return, which a function with a result
  // cannot do.
  EXPECT_TRUE(composed.placed_all) << notation.notation;
  return composed.text;
}

TEST(ComposeFixedText, FillsTheTargetFromColumnOneWithBlanks) {
  EXPECT_EQ(compose(75, "(5A)", {"inputs", "/", "run7", ".", "in "}),
            "inputs/run7.in" + std::string(61, ' '));
  // A3 keeps "xyz" of "xyzw", and the three columns left over are blanked.
  EXPECT_EQ(compose(10, "(A, 2X, A3)", {"ab", "xyzw"}), "ab  xyz   ");
  EXPECT_EQ(compose(6, "(\"abc\", A3)", {"def"}), "abcdef");  // ends exactly at the last column
  EXPECT_EQ(compose(6, "(A, 10X)", {"abc"}), "abc   ");       // a trailing move places nothing
  // A number too wide for its field counts as placed, as asterisks. F3.1 finds no value, so
  // composing ends there and the full target is no overflow.
  EXPECT_EQ(compose(4, "(I4, F3.1)", {std::int32_t{12345}}), "****");
}

// The caller raises report 66 on it; the pieces placed before stay in the target.
TEST(ComposeFixedText, APieceRunningPastTheEndIsReturnedAsAnOverflow) {
  // A piece goes in whole or not at all: after "abcd" one column of five is free, so the literal
  // "ab" leaves no "a" behind. Columns not reached are blank even when composing fails.
  const struct {
    std::size_t length;
    Notated notation;
    std::vector<FieldValue> values;
    std::string kept;
  } cases[] = {
      {75, "(A)", {std::string(76, 'x')}, std::string(75, ' ')},  // no piece in part
      {5, "(A, \"ab\")", {"abcd"}, "abcd "},
      {5, "(4X, A2)", {"ab"}, "     "},
      {5, "(F6.2)", {1.0}, "     "},
  };
  for (const auto& c : cases) {
    Composed composed = compose_text(c.length, c.notation, c.values);
    EXPECT_FALSE(composed.placed_all) << c.notation.notation;
    EXPECT_EQ(composed.text, c.kept) << c.notation.notation;
  }
  // Unlike a piece that is too long, a surplus value throws, although "a" itself fitted.
  EXPECT_THROW(compose_text(10, "(A)", {"a", "b"}), std::invalid_argument);  // a value left
}

// ---------------------------------------------------------------------------
// Reading

struct WeatherTargets {
  std::array<char, 7> date{};
  std::array<char, 100> data{};
  // The spans point into this object's own arrays, so a copy of the struct would still read into
  // the original.
  std::array<std::span<char>, 2> spans{std::span<char>(date), std::span<char>(data)};
  std::string date_text() const { return std::string(date.begin(), date.end()); }
  std::string data_text() const { return std::string(data.begin(), data.end()); }
};

TEST(ReadFixedRecord, SplitsWeatherLinesIntoDateAndData) {
  constexpr FixedLayout weather{"(A7, A100)"};
  const std::string long_data = std::string(100, 'd');
  // Short lines are padded with blanks, even an empty one, and whatever lies past column 107 is
  // dropped. A tab or a lone CR takes one column like any other character: "a\tb\rc" and two
  // blanks fill the seven columns of the date.
  const struct {
    std::string line;
    std::string date;
    std::string data;
  } cases[] = {
      {"2001001  3.2  0.1", "2001001", "  3.2  0.1" + std::string(90, ' ')},
      {"", std::string(7, ' '), std::string(100, ' ')},
      {"2001", "2001   ", std::string(100, ' ')},
      {"2001002" + long_data + "never seen", "2001002", long_data},
      {"a\tb\rc  1", "a\tb\rc  ", "1" + std::string(99, ' ')},
  };
  for (const auto& c : cases) {
    // The second line is there to be left alone; one read must take exactly one line, however long
    // or short that is.
    StringLineSource source(c.line + "\r\nnext line\n");
    WeatherTargets targets;
    ASSERT_EQ(topmoist::text::read_fixed_record(source, weather, targets.spans, true).value(),
              topmoist::text::ReadEnd::record);
    EXPECT_EQ(targets.date_text(), c.date) << c.line;
    EXPECT_EQ(targets.data_text(), c.data) << c.line;
    EXPECT_EQ(source.lines_taken(), 1u);
  }
}

TEST(ReadFixedRecord, EachTargetTakesAsManyColumnsAsItIsLong) {
  // A without a width follows the target: 12 characters of text and 188 blanks fill its 200
  // columns. A5 needs a target of exactly five.
  const struct {
    Notated notation;
    const char* line;
    std::size_t length;
    std::string expected;
  } cases[] = {
      {"(A)", "project line", 200, "project line" + std::string(188, ' ')},
      {"(A5)", "abcdefgh", 5, "abcde"},
      {"(A5)", "abc", 5, "abc  "},
  };
  for (const auto& c : cases) {
    // The text has no line end, yet it still counts as a line.
    StringLineSource source(c.line);
    std::string target(c.length, '#');
    const std::span<char> spans[] = {target};
    EXPECT_FALSE(
        topmoist::text::read_fixed_record(source, c.notation.layout, spans, false).failed());
    EXPECT_EQ(target, c.expected) << c.notation.notation << " " << c.line;
  }
}

TEST(ReadFixedRecord, EndOfFileIsReturnedOrReportedAs24) {
  constexpr FixedLayout weather{"(A7, A100)"};
  // A last line without LF is a full record; only the read after it meets the end.
  StringLineSource source("last line without LF");
  WeatherTargets targets;
  ASSERT_EQ(topmoist::text::read_fixed_record(source, weather, targets.spans, true).value(),
            topmoist::text::ReadEnd::record);
  EXPECT_EQ(targets.date_text(), "last li");

  // Marked afresh, to show that a read at the end of the file leaves the targets as they were.
  targets.date.fill('#');
  targets.data.fill('#');
  EXPECT_EQ(topmoist::text::read_fixed_record(source, weather, targets.spans, true).value(),
            topmoist::text::ReadEnd::end_of_file);
  EXPECT_EQ(targets.date_text(), "#######");
  EXPECT_EQ(targets.data_text(), std::string(100, '#'));

  // The last argument decides how the end is told: with true it is an ordinary result, with false
  // the read fails with report 24.
  const auto at_end = topmoist::text::read_fixed_record(source, weather, targets.spans, false);
  ASSERT_TRUE(at_end.failed()) << "no report at the end of the file";
  EXPECT_EQ(at_end.fault(), (topmoist::text::ReadFault{24, std::nullopt}));

  // A line that starts with the character 0x1A ends the file, so the line behind it is not
  // delivered.
  StringLineSource stopped("\x1a\r\n2001001 after the end mark\n");
  EXPECT_EQ(topmoist::text::read_fixed_record(stopped, weather, targets.spans, true).value(),
            topmoist::text::ReadEnd::end_of_file);
}

TEST(ReadFixedRecord, MisuseIsAProgrammingError) {
  std::string target(5, ' ');
  const std::span<char> one[] = {target};
  // Both spans may share one string, since only their number matters: one A field cannot serve two
  // targets.
  const std::span<char> two[] = {target, target};
  const struct {
    Notated notation;
    std::span<const std::span<char>> targets;
  } cases[] = {
      {"(I5)", one},
      {"(F5.1)", one},
      {"(\"x\", A)", one},
      {"(A)", two},
      // A field of another width than its target, or a move: no read of the program has one.
      {"(A4)", one},
      {"(A6)", one},
      {"(2X, A5)", one},
  };
  for (const auto& c : cases) {
    // A line is waiting, so the exception comes from the layout and its targets and not from an
    // end of file.
    StringLineSource source("line\n");
    EXPECT_THROW(topmoist::text::read_fixed_record(source, c.notation.layout, c.targets, true),
                 std::invalid_argument)
        << c.notation.notation;
  }
}

}  // namespace
