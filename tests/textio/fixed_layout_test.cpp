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
using textio::FieldValue;
using textio::FixedLayout;
using textio::LayoutItem;

// The parsed items written back in a plain form, e.g. 2F10.2 "x" 9X A
std::string describe(const std::vector<LayoutItem>& items) {
  std::string text;
  for (const LayoutItem& item : items) {
    if (!text.empty()) text += ' ';
    // A repeat of 1 and a width of 0 are left out, so "A" comes back as "A" and "70A" as a repeat
    // of 70 without a width.
    const std::string count = item.repeat == 1 ? "" : std::to_string(item.repeat);
    const std::string width = item.width ? std::to_string(item.width) : "";
    switch (item.kind) {
      // Quotes inside a literal are not doubled again, so the parsed text say "hi" shows with
      // single inner quotes in the expected string.
      case LayoutItem::Kind::literal: text += '"' + item.literal + '"'; break;
      // A move keeps its distance in width, not in repeat: 9X is one item of width 9.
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

// Besides the plain items, the cases fix that letters may be in either case, that blanks around
// items do not count, that commas and parentheses inside a literal belong to it, that a doubled
// quote stands for one, and that an empty layout is valid.
TEST(FixedLayoutParse, ReadsTheNotation) {
  const struct {
    const char* notation;
    const char* items;
  } cases[] = {
      {"(A7, 2F10.2, F10.1, F10.0)", "A7 2F10.2 F10.1 F10.0"},
      {"(\"File: \", A40, 9X, \"TOPMOIST v0.7, 11/2022\")",
       "\"File: \" A40 9X \"TOPMOIST v0.7, 11/2022\""},
      {"  (  A ,70A,  I2 ,F9.3  )  ", "A 70A I2 F9.3"},
      {"(a7,f10.2,i3,2x)", "A7 F10.2 I3 2X"},
      {"(\"a, (b)\", \"\")", "\"a, (b)\" \"\""},
      {"(\"say \"\"hi\"\"\")", "\"say \"hi\"\""},
      {"()", ""},
      {"(F1.0, F12.11)", "F1.0 F12.11"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(FixedLayout::parse(c.notation).items()), c.items) << c.notation;
  }
}

TEST(FixedLayoutParse, RejectsMalformedLayouts) {
  // Each entry breaks one rule: missing or stray parentheses and commas, a zero or missing count
  // or width, an unknown letter, an open literal, text after the end, or a repeat before a literal
  // or group. The limit on counts lies somewhere between the accepted 70 and the rejected
  // 99999999.
  const char* const cases[] = {
      "",           "A7",
      "(A7",        "A7)",
      "(A7,)",      "(,A7)",
      "(A7 F10.2)", "(X)",
      "(0X)",       "(0A)",
      "(A0)",       "(I)",
      "(I0)",       "(F10)",
      "(F10.)",     "(F.2)",
      "(F0.0)",     "(Q3)",
      "(\"open)",   "(A7) x",
      "(2\"x\")",   "((A)",
      "(2)",        "(2 (A))",
      "(A7, 1e3X)", "(99999999A)",
      "(2(A))",     "(I2, 3(A5, F4.1))",  // no layout of the program repeats a group
  };
  for (const char* notation : cases) {
    EXPECT_THROW(FixedLayout::parse(notation), std::invalid_argument) << notation;
  }
}

// Parsing and formatting throw the same exception type, so a misuse test through this helper needs
// a notation that parses, or it passes without reaching the formatter.
std::string format(const char* notation, std::vector<FieldValue> values) {
  return textio::format_fixed_record(FixedLayout::parse(notation), values);
}

// 15 characters of name and 60 blanks make the 75 characters of a blank-padded file name.
const std::string file_name_75 = "inputs/run7.met" + std::string(60, ' ');

TEST(FixedRecord, WritesFieldsLiteralsAndMoves) {
  // 61 characters of name and 14 blanks, again 75 in all; A40 must cut inside the name and keep
  // its first 40 characters.
  const std::string long_name =
      "a_rather_long_directory_name/and_a_file_name_beyond_forty.met" + std::string(14, ' ');
  // The NULs after the 13 characters of name, and the one blank among them at index 40, must come
  // out unchanged: an A without a width writes its value at full length, neither trimmed nor cut
  // at a NUL.
  std::string with_nuls = "inputs/nul.in";
  with_nuls.resize(75, '\0');
  with_nuls[40] = ' ';
  const std::string thirty(30, 'x');
  const struct {
    const char* notation;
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
      {"()", {}, ""},
  };
  // A move only shifts the position, and blanks appear once a later item writes something:
  // "(\"text\", 9X)" gives just "text", and even an empty text after 3X leaves the record empty.
  // Output stops at the first field without a value, so with the single value 7 "(I2, 3X, \"|\",
  // 3X, I2)" ends right after the bar. A text shorter than its width is set to the right, a longer
  // one keeps its first characters.
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.notation, c.values), c.expected) << c.notation;
  }
}

// The literal takes 6 columns, A40 takes 40 and the move 9, so the version starts at index 55,
// which is column 56; its 22 characters bring the record to 77.
TEST(FixedRecord, ListingFirstLineIs77CharactersWithTheVersionAtColumn56) {
  const std::string record =
      format("(\"File: \", A40, 9X, \"TOPMOIST v0.7, 11/2022\")", {file_name_75});
  EXPECT_EQ(record.size(), 77u);
  EXPECT_EQ(record.find("TOPMOIST"), 55u);
  EXPECT_EQ(record.substr(6, 15), "inputs/run7.met");
}

TEST(FixedRecord, DailyRecordsGoToTheSinkWithCrLf) {
  // The two layouts differ by one more F10.2 column: 7 + 8 × 10 = 87 characters for the short day
  // and 7 + 9 × 10 = 97 for the long one.
  static const FixedLayout short_day =
      FixedLayout::parse("(A7, 2F10.2, F10.1, F10.0, F10.1, F10.2, F10.3, F10.3)");
  static const FixedLayout long_day =
      FixedLayout::parse("(A7, 2F10.2, F10.1, F10.0, F10.1, 2F10.2, F10.3, F10.3)");
  StringSink sink;
  textio::write_fixed_record(sink, short_day,
                             {"2001001", 3.2, 0.125, 12.5, 2.5, 65.0, 1.25, 0.3214, 2.675});
  // 1e7 fills its F10.1 field exactly as 10000000.0 and so touches the column before it, while
  // 99999999.0 would need 11 columns in F10.2 and becomes asterisks. 0.0625 is an exact tie and
  // goes to the even digit, 0.062.
  textio::write_fixed_record(
      sink, long_day, {"2001002", 3.2, 0.0, -0.4, 0.0, 1e7, 99999999.0, 1.0, 0.0625, 1.0 / 3.0});
  ASSERT_EQ(sink.records.size(), 2u);
  EXPECT_EQ(sink.records[0].size(), 87u);
  EXPECT_EQ(sink.records[1].size(), 97u);
  EXPECT_EQ(
      sink.bytes,
      "2001001      3.20      0.12      12.5        2.      65.0      1.25     0.321     2.675\r\n"
      "2001002      3.20      0.00      -0.4        0.10000000.0**********      1.00     0.062     "
      "0.333\r\n");
}

TEST(FixedRecord, MisuseIsAProgrammingError) {
  // A value must be of the kind its field letter asks for; an integer is not converted for an F
  // field, nor a text read as a number. Unlike fields left without a value, which just end the
  // record, values left without a field are an error.
  const struct {
    const char* notation;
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
    EXPECT_THROW(format(c.notation, c.values), std::invalid_argument) << c.notation;
  }
}

// ---------------------------------------------------------------------------
// Composing

struct Composed {
  std::string text;
  bool placed_all;
};
Composed compose_text(std::size_t length, const char* notation, std::vector<FieldValue> values) {
  // The # marks would show up in the result wherever composing failed to blank the target, so the
  // tests see that columns no piece reaches are written too.
  std::string target(length, '#');
  const bool placed_all = textio::compose_fixed_text(target, FixedLayout::parse(notation), values);
  return {target, placed_all};
}
// For cases that must fit: a piece that does not is reported as a failure here, while the text is
// still returned for comparison.
std::string compose(std::size_t length, const char* notation, std::vector<FieldValue> values) {
  Composed composed = compose_text(length, notation, std::move(values));
  EXPECT_TRUE(composed.placed_all) << notation;
  return composed.text;
}

TEST(ComposeFixedText, FillsTheTargetFromColumnOneWithBlanks) {
  // The pieces take 6 + 1 + 4 + 1 + 3 = 15 columns; the blank that ends "in " is the first of the
  // 61 blanks expected.
  EXPECT_EQ(compose(75, "(5A)", {"inputs", "/", "run7", ".", "in "}),
            "inputs/run7.in" + std::string(61, ' '));
  EXPECT_EQ(compose(10, "(A, 2X, A3)", {"ab", "xyzw"}), "ab  xyz   ");
  EXPECT_EQ(compose(6, "(\"abc\", A3)", {"def"}), "abcdef");  // ends exactly at the last column
  EXPECT_EQ(compose(6, "(A, 10X)", {"abc"}), "abc   ");       // a trailing move places nothing
  // A number too wide for its field is no overflow of the target: I4 fills all four columns with
  // asterisks, and F3.1 has no value left, so it is never placed.
  EXPECT_EQ(compose(4, "(I4, F3.1)", {std::int32_t{12345}}), "****");
}

// The caller raises report 66 on it; the pieces placed before stay in the target.
TEST(ComposeFixedText, APieceRunningPastTheEndIsReturnedAsAnOverflow) {
  // A piece is placed whole or not at all. In the second case "abcd" takes four of five columns,
  // "ab" would need columns 5 and 6, and so column 5 stays blank.
  const struct {
    std::size_t length;
    const char* notation;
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
    EXPECT_FALSE(composed.placed_all) << c.notation;
    EXPECT_EQ(composed.text, c.kept) << c.notation;
  }
  // A value left over throws even though the text placed so far fits; the false result is kept for
  // pieces that run past the end.
  EXPECT_THROW(compose_text(10, "(A)", {"a", "b"}), std::invalid_argument);  // a value left
}

// ---------------------------------------------------------------------------
// Reading

struct WeatherTargets {
  std::array<char, 7> date{};
  std::array<char, 100> data{};
  // The spans point into this object's own arrays, so a copy of the struct would still refer to
  // the arrays of the original. Use each object where it was made.
  std::array<std::span<char>, 2> spans{std::span<char>(date), std::span<char>(data)};
  std::string date_text() const { return std::string(date.begin(), date.end()); }
  std::string data_text() const { return std::string(data.begin(), data.end()); }
};

TEST(ReadFixedRecord, SplitsWeatherLinesIntoDateAndData) {
  static const FixedLayout weather = FixedLayout::parse("(A7, A100)");
  const std::string long_data = std::string(100, 'd');
  // Columns 1 to 7 go to the date and the next 100 to the data; a short line is filled with blanks
  // and anything past column 107 is dropped. A CR inside the line is an ordinary character, so the
  // last case splits after "a\tb\rc" and two blanks.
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
    // The second line is there to be left alone: a short record must not go on into it, and
    // lines_taken below confirms that just one line was used.
    StringLineSource source(c.line + "\r\nnext line\n");
    WeatherTargets targets;
    ASSERT_EQ(textio::read_fixed_record(source, weather, targets.spans, true).value(),
              textio::ReadEnd::record);
    EXPECT_EQ(targets.date_text(), c.date) << c.line;
    EXPECT_EQ(targets.data_text(), c.data) << c.line;
    EXPECT_EQ(source.lines_taken(), 1u);
  }
}

// An A without a width takes the target's length. A wider field drops its leading columns: A8 into
// 5 characters skips 3, so "abcdef", padded to 8, leaves "def" and two blanks. A move past the end
// of the line yields blanks.
TEST(ReadFixedRecord, StoresFieldsOfAnotherWidthByTheTargetLength) {
  const struct {
    const char* notation;
    const char* line;
    std::size_t length;
    std::string expected;
  } cases[] = {
      {"(A)", "project line", 200, "project line" + std::string(188, ' ')},
      {"(A3)", "abcdef", 5, "abc  "},    // narrower field: blanks after
      {"(A8)", "abcdefgh", 5, "defgh"},  // wider field: its last columns
      {"(A8)", "abcdef", 5, "def  "},
      {"(2X, A3)", "abcdef", 3, "cde"},
      {"(10X, A)", "abc", 2, "  "},
  };
  for (const auto& c : cases) {
    StringLineSource source(c.line);
    std::string target(c.length, '#');
    const std::span<char> spans[] = {target};
    EXPECT_FALSE(
        textio::read_fixed_record(source, FixedLayout::parse(c.notation), spans, false).failed());
    EXPECT_EQ(target, c.expected) << c.notation << " " << c.line;
  }
}

TEST(ReadFixedRecord, EndOfFileIsReturnedOrReportedAs24) {
  static const FixedLayout weather = FixedLayout::parse("(A7, A100)");
  StringLineSource source("last line without LF");
  WeatherTargets targets;
  ASSERT_EQ(textio::read_fixed_record(source, weather, targets.spans, true).value(),
            textio::ReadEnd::record);
  EXPECT_EQ(targets.date_text(), "last li");

  // Fresh marks replace the first record's text, so the checks below prove that a read at the end
  // of the file leaves the targets untouched.
  targets.date.fill('#');
  targets.data.fill('#');
  EXPECT_EQ(textio::read_fixed_record(source, weather, targets.spans, true).value(),
            textio::ReadEnd::end_of_file);
  EXPECT_EQ(targets.date_text(), "#######");
  EXPECT_EQ(targets.data_text(), std::string(100, '#'));

  // The last argument chooses how the end is told: true returns end_of_file as a value, false
  // makes the same condition a fault with report 24.
  const auto at_end = textio::read_fixed_record(source, weather, targets.spans, false);
  ASSERT_TRUE(at_end.failed()) << "no report at the end of the file";
  EXPECT_EQ(at_end.fault(), (textio::ReadFault{24, std::nullopt}));

  // A line starting with the character 0x1a ends the input, even though a complete record follows
  // it.
  StringLineSource stopped("\x1a\r\n2001001 after the end mark\n");
  EXPECT_EQ(textio::read_fixed_record(stopped, weather, targets.spans, true).value(),
            textio::ReadEnd::end_of_file);
}

TEST(ReadFixedRecord, MisuseIsAProgrammingError) {
  std::string target(5, ' ');
  const std::span<char> one[] = {target};
  const std::span<char> two[] = {target, target};
  // Reading takes A fields and moves but rejects I, F and literals, and it needs a field for every
  // target: the last case offers two targets to one A. The source holds a line, so the end of the
  // file plays no part.
  const struct {
    const char* notation;
    std::span<const std::span<char>> targets;
  } cases[] = {{"(I5)", one}, {"(F5.1)", one}, {"(\"x\", A)", one}, {"(A)", two}};
  for (const auto& c : cases) {
    StringLineSource source("line\n");
    EXPECT_THROW(textio::read_fixed_record(source, FixedLayout::parse(c.notation), c.targets, true),
                 std::invalid_argument)
        << c.notation;
  }
}

}  // namespace
