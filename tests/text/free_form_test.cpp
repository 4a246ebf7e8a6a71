/*
 * Feeds short texts to the free-form reader and checks the end code and the values left in the
 * targets. The table tests go through run_cases, which calls the read_request that takes a string;
 * that one reads the text whole and then twice more in pieces, and expects the same outcome. The
 * conversion tests build random numbers and compare the stored bits with strtod. Tests that reuse
 * one source, choose a piece width or attach a watch build the source themselves and call the
 * reader more directly. Targets start at a marker value, so an expected marker means the reader
 * left that target alone.
 */
#include "text/free_form.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/string_io.h"

namespace {

using testing_support::StringLineSource;

// Every target starts with this value, so "unchanged" is visible.
constexpr double U = 777777.0;
// Doubles as the expected result when a number in real form is too large for an integer target:
// 1E10 stores this value and is no error, while the plain digits 2147483648 give report 64.
constexpr double kIntMin = -2147483648.0;
constexpr bool kEofWanted = true;

struct Outcome {
  int result = 0;              // 0 or -1, or the report number (24, 59, 64)
  std::vector<double> values;  // integer targets widened
};

// Runs one request on `bytes`; `types` holds 'i' for an integer target and
// 'd' for a double target, in order.
Outcome read_request(topmoist::text::LineSource& source, const std::string& types,
                     bool eof_wanted) {
  // Both vectors have one slot for each target, though a target uses just one of the two. The
  // targets keep pointers into them, so they must not be resized before the read is over.
  std::vector<std::int32_t> integers(types.size(), static_cast<std::int32_t>(U));
  std::vector<double> doubles(types.size(), U);
  std::vector<topmoist::text::FreeFormTarget> targets;
  for (std::size_t k = 0; k < types.size(); ++k) {
    if (types[k] == 'i') {
      targets.emplace_back(&integers[k]);
    } else {
      targets.emplace_back(&doubles[k]);
    }
  }
  Outcome outcome;
  const auto read = topmoist::text::read_free_form(source, targets, eof_wanted);
  // The fault has to be ruled out first, since value() is read only for a request that succeeded.
  // Of the ends, `record` becomes 0 and anything else becomes -1.
  if (read.failed())
    outcome.result = read.fault().report;
  else
    outcome.result = read.value() == topmoist::text::ReadEnd::record ? 0 : -1;
  // Values are collected after a failed read too, so a table can check what was stored before the
  // error: "1 )" gives 59 with the targets at 1 and U. A 32-bit integer fits a double exactly, so
  // widening loses nothing.
  for (std::size_t k = 0; k < types.size(); ++k) {
    outcome.values.push_back(types[k] == 'i' ? static_cast<double>(integers[k]) : doubles[k]);
  }
  return outcome;
}

// The longest run of characters that could belong to one token, with the
// carriage returns after it (which end a line only where nothing follows).
std::size_t longest_token(const std::string& bytes) {
  std::size_t longest = 0, run = 0;
  for (char c : bytes) {
    // A carriage return is not among the separators, so it lengthens the run: "1.5\r\r" counts 5.
    // Parentheses count as well, while '*' and ',' reset the run, so "3*0.5" gives 3.
    run = std::string_view(" \t\n,/*").find(c) == std::string_view::npos ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Declared ahead of its definition because the read_request below already calls it.
std::string describe(const std::vector<double>& values);

// Each request is also made with the lines handed out in small pieces, as a
// unit hands out long lines: the outcome must not depend on where pieces end.
Outcome read_request(const std::string& bytes, const std::string& types, bool eof_wanted = false) {
  // The calls in this body pass a line source, not a string, so they select the overload above and
  // do not recurse. For "3*0.5" the longest token is 3, which makes the two piece widths 8 and 4.
  StringLineSource source(bytes);
  Outcome whole = read_request(source, types, eof_wanted);
  // A token needs a piece longer than itself; a longer one is refused.
  for (std::size_t window : {longest_token(bytes) * 2 + 2, longest_token(bytes) + 1}) {
    // A source is used up by reading, so both widths start again from a new one.
    testing_support::PiecewiseLineSource pieces(bytes, window);
    Outcome in_pieces = read_request(pieces, types, eof_wanted);
    EXPECT_EQ(in_pieces.result, whole.result) << "in pieces of " << window << ": " << bytes;
    // The texts from describe are compared instead of the vectors because they contain the bits.
    // With a plain == a NaN would differ from itself, and -0.0 would pass for 0.0.
    EXPECT_EQ(describe(in_pieces.values), describe(whole.values))
        << "in pieces of " << window << ": " << bytes;
  }
  return whole;
}

// Prints 17 significant digits, enough to tell two doubles apart, followed by the bits in
// hexadecimal. The longest piece is 24 characters of number and 19 of brackets, bits and blank,
// well within the 64.
std::string describe(const std::vector<double>& values) {
  std::string text;
  for (double v : values) {
    char piece[64];
    std::snprintf(piece, sizeof piece, "%.17g[%016llx] ", v,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    text += piece;
  }
  return text;
}

// Doubles are compared bit for bit, so -0.0 and 0.0 differ.
void expect_values(const std::vector<double>& actual, const std::vector<double>& expected) {
  // Stops this helper if the sizes differ, because the loop indexes both vectors with the same k.
  // It returns from the helper only; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[k]), std::bit_cast<std::uint64_t>(expected[k]))
        << "target " << k << ": got " << describe(actual) << " want " << describe(expected);
  }
}

// One row of a table: `values` needs an entry for each character of `types`, with U where the
// target must stay untouched. With eof_wanted left at false, running out of input is expected as
// 24, not -1.
struct Case {
  std::string input;
  std::string types;
  int result;
  std::vector<double> values;
  bool eof_wanted = false;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace names the row, since a failure inside the helpers would otherwise show only the
    // helper's own position.
    SCOPED_TRACE("input [" + c.input + "] targets " + c.types);
    Outcome outcome = read_request(c.input, c.types, c.eof_wanted);
    EXPECT_EQ(outcome.result, c.result);
    expect_values(outcome.values, c.values);
  }
}

// A comma with no value before it skips a target, and a slash leaves the remaining ones as they
// were. A comma that opens the next line still belongs to the value before it, so "1.0\n,2.0"
// fills two targets; in "1.0,\n,2.0" the first line has its own comma already, and the second one
// makes a null value.
TEST(FreeFormRead, SeparatorsNullValuesAndSlash) {
  // The row with the zero byte gives its length, 3, because a string built from the bare literal
  // would end at that byte. Its literal is split in two, as "\02" would be read as a single octal
  // escape.
  run_cases({
      {"1.0,,2.0", "ddd", 0, {1.0, U, 2.0}},
      {",5", "ii", 0, {U, 5}},
      {",,5", "iii", 0, {U, U, 5}},
      {"1,,,4", "dddd", 0, {1, U, U, 4}},
      {"1.0\n,2.0", "dd", 0, {1.0, 2.0}},
      {"1.0,\n,2.0", "ddd", 0, {1.0, U, 2.0}},
      {"1.0 \n\n  , 2.0", "dd", 0, {1.0, 2.0}},
      {"1 , 2", "dd", 0, {1, 2}},
      {"1,5", "dd", 0, {1.0, 5.0}},
      {"1\t2", "ii", 0, {1, 2}},
      {"1 2 /", "dddd", 0, {1.0, 2.0, U, U}},
      {"1/", "dd", 0, {1.0, U}},
      {"/", "i", 0, {U}},
      {"1 2 3", "ii", 0, {1, 2}},
      {"0.5 !note", "d", 0, {0.5}},
      {"0.5!note", "d", 59, {U}},
      {"1.5;2", "dd", 59, {U, U}},
      {";", "d", 59, {U}},
      {")", "d", 59, {U}},
      {"1 )", "ii", 59, {1, U}},
      {std::string("1\0"
                   "2",
                   3),
       "i",
       59,
       {U}},
      {"\x80", "d", 59, {U}},
  });
}

// Blank lines are skipped while a value is still wanted. If the input ends first, the result is -1
// or 24 depending on the flag, and the values read so far stay stored. A line holding just the
// byte 0x1a counts as the end of the input, so the 2 after it is not reached.
TEST(FreeFormRead, LinesAndEndOfFile) {
  run_cases({
      {" \t \n4", "i", 0, {4}},
      {"\n\n\n4 5", "ii", 0, {4, 5}},
      {"1\n2\n3", "iii", 0, {1, 2, 3}},
      {"  \n\t\n", "i", -1, {U}, kEofWanted},
      {"", "i", -1, {U}, kEofWanted},
      {"", "i", 24, {U}},
      {"1 2", "ddd", 24, {1.0, 2.0, U}},
      {"1 2", "ddd", -1, {1.0, 2.0, U}, kEofWanted},
      {"1\n\x1a\n2", "dd", -1, {1.0, U}, kEofWanted},
      {"1.5,", "dd", 24, {1.5, U}},
      // A syntax or conversion error is reported even when end of file is wanted.
      {"abc", "d", 59, {U}, kEofWanted},
      {"T", "d", 64, {U}, kEofWanted},
  });
}

// Carriage returns before the line end are dropped however many there are, and a line of nothing
// else is blank. In "2*\r\r\n5" they also must not hide that the repeat has no value, so two
// targets are skipped and the third gets 5.
TEST(FreeFormRead, CarriageReturnsAtLineEnds) {
  run_cases({
      {"1.5\r\r\n2.5\r\r\r\n", "dd", 0, {1.5, 2.5}},
      {"1.5\r\r", "d", 0, {1.5}},
      {"1.5\r\r\r", "dd", 24, {1.5, U}},
      {" \r\r\n\r\n4", "i", 0, {4}},
      {"2*\r\r\n5", "iii", 0, {U, U, 5}},
      {"1.5 \r 2.5", "dd", 0, {1.5, 2.5}},
      // Inside a line a carriage return is a gap, but it does not end a number.
      {"1.5\r2.5", "dd", 59, {U, U}},
  });
}

// The repeated constant is converted anew for each target, so "2*1.5" into an integer and a double
// gives 1 and 1.5, and "2*2147483648" fills the double before the integer fails with 64. Repeats
// beyond the last target are dropped, which lets a count too large for 64 bits work. The comma in
// "2*,5" ends the null repeat and adds no null of its own; a second comma does.
TEST(FreeFormRead, RepeatCounts) {
  run_cases({
      {"3*0.5", "ddd", 0, {0.5, 0.5, 0.5}},
      {"2* 7", "iii", 0, {U, U, 7}},
      {"2*1.5", "id", 0, {1, 1.5}},
      {"2*1.5", "di", 0, {1.5, 1}},
      {"3*7", "ii", 0, {7, 7}},
      {"2*5", "ii", 0, {5, 5}},
      {"2*5", "iii", 24, {5, 5, U}},
      {"2*,5", "iii", 0, {U, U, 5}},
      {"2*,,5", "iiii", 0, {U, U, U, 5}},
      {"2* ,5", "iii", 0, {U, U, 5}},
      {"2*\n5", "iii", 0, {U, U, 5}},
      {"1,2*3,4", "iiii", 0, {1, 3, 3, 4}},
      {"002*3", "ii", 0, {3, 3}},
      {"99999999999999999999*1", "iii", 0, {1, 1, 1}},
      {"2*/", "ddd", 0, {U, U, U}},
      {"2*(1.5,2)", "dd", 0, {1.5, 1.5}},
      {"2*(1.5,2)", "di", 64, {1.5, U}},
      {"2*2147483648", "di", 64, {2147483648.0, U}},
      {"2*1E400", "dd", 64, {U, U}},
      {"2*'a'", "d", 64, {U}},
      {"2*T", "d", 64, {U}},
      {"*5", "d", 59, {U}},
      {"2*3*4", "ddd", 59, {U, U, U}},
      {"2*x", "d", 59, {U}},
      {"1.5*2", "dd", 64, {U, U}},
      {"1E1*2", "dd", 64, {U, U}},
      {"0*5", "d", 64, {U}},
      {"+2*5", "dd", 64, {U, U}},
      {"-1*5", "dd", 64, {U, U}},
  });
}

// Well-formed text and logical values are recognised but do not fit a numeric target, hence 64; a
// malformed form gives 59. A pair stores its first number in a double and drops the second, which
// must still be there and be valid. It may go on into the next line, and if the input ends inside
// it the result is 24.
TEST(FreeFormRead, TextLogicalValuesAndPairs) {
  run_cases({
      {"T", "d", 64, {U}},
      {"f", "i", 64, {U}},
      {".t.", "d", 64, {U}},
      {".F", "d", 64, {U}},
      {"'2.5'", "d", 64, {U}},
      {"\"2.5\"", "d", 64, {U}},
      {"(1.5, 2.5)", "d", 0, {1.5}},
      {"( 1.5 ,\n 2.5 ) 3", "dd", 0, {1.5, 3}},
      {"(1.5,2.5),3", "dd", 0, {1.5, 3}},
      {"(-Inf,2)", "d", 0, {-std::numeric_limits<double>::infinity()}},
      {"(1.5)", "d", 59, {U}},
      {"(1.5 2.5)", "d", 59, {U}},
      {"(1.5,2.5 x", "d", 59, {U}},
      {"(,2)", "d", 59, {U}},
      {"(1x,2)", "d", 59, {U}},
      {"(1,2)x", "d", 59, {U}},
      {"(1.5,2.5", "d", 24, {U}},
      {"(1E400,2)", "d", 64, {U}},
      {"(1,2)", "i", 64, {U}},
  });
}

// An exponent may drop its letter if it has a sign, so "2-1" is 0.2, and may drop its digits after
// a bare letter, but "1.5e+" is an error. Hexadecimal numbers need their p exponent. Too large a
// number is refused with 64, while one too small becomes a zero that keeps its sign.
TEST(FreeFormRead, NumberGrammarIntoDoubles) {
  const double inf = std::numeric_limits<double>::infinity();
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one below;
  // 9007199254740995 is also halfway and goes up to ...996. Near the bottom of the range,
  // 2.4703282292062328e-324 lies just above half the smallest subnormal and rounds up to it, while
  // the same number ending in 7 lies just below and becomes zero.
  run_cases({
      {"1.5+3 2-1", "dd", 0, {1500.0, 0.2}},
      {"1.5D2 1.5d-2", "dd", 0, {150.0, 0.015}},
      {"2Q3 2q+3 2e3", "ddd", 0, {2000.0, 2000.0, 2000.0}},
      {"1.5E 1.5d", "dd", 0, {1.5, 1.5}},
      {".5 5. +.5e1 -7", "dddd", 0, {0.5, 5.0, 5.0, -7.0}},
      {"0.1", "d", 0, {std::bit_cast<double>(std::uint64_t{0x3FB999999999999A})}},
      // Around the bounds of the exact short path: mantissas up to 2^53 and
      // powers of ten up to 10^22 are exact; past them the general path rounds.
      {"9007199254740992 9007199254740993 9007199254740995",
       "ddd",
       0,
       {9007199254740992.0, 9007199254740992.0, 9007199254740996.0}},
      {"1e22 1e23 1e-22 1e-23 0.1e-21", "ddddd", 0, {1e22, 1e23, 1e-22, 1e-23, 1e-22}},
      {"9007199254740991e22 9007199254740991e-22 9007199254740993e-22",
       "ddd",
       0,
       {9007199254740991e22, 9007199254740991e-22, 9007199254740993e-22}},
      {"1234567890123456789 12345678901234567890 0.1234567890123456789",
       "ddd",
       0,
       {1234567890123456789.0, 12345678901234567890.0, 0.1234567890123456789}},
      {"-0.0 -0e5 0.000e-30 -0e99", "dddd", 0, {-0.0, -0.0, 0.0, -0.0}},
      {"12abc", "d", 59, {U}},
      {"1.2.3", "d", 59, {U}},
      {"abc", "d", 59, {U}},
      {"1.5e+", "d", 59, {U}},
      {"2-", "d", 59, {U}},
      {".", "d", 59, {U}},
      {"+", "d", 59, {U}},
      {"-.", "d", 59, {U}},
      {"1E5.0", "d", 59, {U}},
      {"1e5e", "d", 59, {U}},
      {"1.5E3+4", "d", 59, {U}},
      {"0x1p0 0X1.8P1 -0x.8p-1 0xAp0 0x1.p+4", "ddddd", 0, {1.0, 3.0, -0.25, 10.0, 16.0}},
      {"0x1", "d", 59, {U}},
      {"0x1p", "d", 59, {U}},
      {"0xp1", "d", 59, {U}},
      {"0x", "d", 59, {U}},
      {"00x1p0", "d", 59, {U}},
      {"0x1p1.0", "d", 59, {U}},
      {"0x1p-1074", "d", 0, {std::numeric_limits<double>::denorm_min()}},
      {"0x1p-1080 -0x1p-1080", "dd", 0, {0.0, -0.0}},
      {"0x1p1024", "d", 64, {U}},
      {"0x1.fffffffffffffp1023", "d", 0, {std::numeric_limits<double>::max()}},
      {"Inf -infinity +INFINITY", "ddd", 0, {inf, -inf, inf}},
      {"Infin", "d", 59, {U}},
      {"Infinite", "d", 59, {U}},
      {"1E400", "d", 64, {U}},
      {"-1E400", "d", 64, {U}},
      {"1e999999999999999999999999", "d", 64, {U}},
      {"1E-400 -1E-400", "dd", 0, {0.0, -0.0}},
      {"1e-999999999999999999999999", "d", 0, {0.0}},
      {"0e999999999999999999999999", "d", 0, {0.0}},
      {"1.7976931348623157E308", "d", 0, {std::numeric_limits<double>::max()}},
      {"1.7976931348623159E308", "d", 64, {U}},
      {"2.2250738585072011e-308",
       "d",
       0,
       {std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF})}},
      {"4.9406564584124654E-324", "d", 0, {std::numeric_limits<double>::denorm_min()}},
      {"2.4703282292062328e-324", "d", 0, {std::numeric_limits<double>::denorm_min()}},
      {"2.4703282292062327e-324", "d", 0, {0.0}},
      {"Inf", "i", 64, {U}},
      {"NaN", "i", 64, {U}},
  });
}

// Plain digits are range checked and fail with 64. A number with a point or an exponent is cut
// toward zero instead, so 2147483647.9 gives 2147483647, and outside the integer range it gives
// kIntMin. 1e999 still fails, as it is too large even for a double.
TEST(FreeFormRead, NumberGrammarIntoIntegers) {
  run_cases({
      {"1.5, -2.7, 1E10", "iii", 0, {1, -2, kIntMin}},
      {"2147483648", "i", 64, {U}},
      {"-2147483649", "i", 64, {U}},
      {"99999999999999999999", "i", 64, {U}},
      {"2147483647 -2147483648", "ii", 0, {2147483647, kIntMin}},
      {"+12 -0 007 00000000000000000000000012", "iiii", 0, {12, 0, 7, 12}},
      {"1E0 2.9 -2.9 1.5+3", "iiii", 0, {1, 2, -2, 1500}},
      {"0x10p0 -0x1.8p1", "ii", 0, {16, -3}},
      {"2147483647.9 2147483648.0 -2147483648.9 -1E10",
       "iiii",
       0,
       {2147483647, kIntMin, kIntMin, kIntMin}},
      {"1E-400 1e999", "ii", 64, {0, U}},
  });
}

// The exponent has to be combined with the position of the digits before anything is judged too
// large or too small. With 5000 zeros after the point the 1 stands for 10^-5001, and e5001 brings
// it back to 1. In the hexadecimal row the 250 zeros after the 1 are worth 2^1000, which p-1000
// cancels.
TEST(FreeFormRead, LongDigitStringsKeepTheirScale) {
  run_cases({
      {"0." + std::string(5000, '0') + "1e5001", "d", 0, {1.0}},
      {"1" + std::string(400, '0') + "e-400", "d", 0, {1.0}},
      {"1" + std::string(400, '0'), "d", 64, {U}},
      {"0." + std::string(400, '0') + "1", "d", 0, {0.0}},
      {"0x" + std::string(300, '0') + "1" + std::string(250, '0') + "p-1000", "d", 0, {1.0}},
      {"1." + std::string(2000, '0') + "1", "d", 0, {1.0}},
      {std::string(3000, '0') + "42", "i", 0, {42}},
  });
}

// NaN cannot go through expect_values with one fixed pattern, so its properties are checked one by
// one. Without a sign the sign bit is set, just as with a minus; a plus clears it. Letters, digits
// and underscores in the parentheses are accepted, a hyphen is not.
TEST(FreeFormRead, NotANumberSignBit) {
  struct NanCase {
    const char* input;
    bool sign_set;
  };
  for (const NanCase& c : std::vector<NanCase>{{"NaN", true},
                                               {"nan", true},
                                               {"-NaN", true},
                                               {"+NaN", false},
                                               {"NaN(abc_12)", true},
                                               {"+nan()", false}}) {
    SCOPED_TRACE(c.input);
    Outcome outcome = read_request(c.input, "d");
    // Stops here on an error, because the target would still hold U and the checks below would
    // only add misleading failures.
    ASSERT_EQ(outcome.result, 0);
    double value = outcome.values[0];
    EXPECT_TRUE(std::isnan(value));
    // This is the highest fraction bit of a double, which is set in a quiet NaN.
    EXPECT_NE(std::bit_cast<std::uint64_t>(value) & 0x0008000000000000u, 0u) << "not quiet";
    EXPECT_EQ(std::signbit(value), c.sign_set);
  }
  run_cases({
      {"NaN(", "d", 59, {U}},
      {"NaN(ab", "d", 59, {U}},
      {"NaN(a-b)", "d", 59, {U}},
      {"nanx", "d", 59, {U}},
      {"na", "d", 59, {U}},
  });
}

TEST(FreeFormRead, EveryRequestStartsOnTheNextLine) {
  // One source serves the whole sequence. The 3 left over on the first line is lost, and the slash
  // on the second leaves two targets unchanged without borrowing from the third line.
  StringLineSource source("1 2 3\n4 5 /\n6\n7 8\n");
  EXPECT_EQ(read_request(source, "ii", false).values, (std::vector<double>{1, 2}));
  EXPECT_EQ(read_request(source, "iiii", false).values, (std::vector<double>{4, 5, U, U}));
  EXPECT_EQ(read_request(source, "i", false).values, (std::vector<double>{6}));
  EXPECT_EQ(source.lines_taken(), 3u);
  // Even a request with no targets takes its line.
  EXPECT_EQ(read_request(source, "", false).result, 0);
  // The request without targets used up "7 8", so this one finds the end of the input.
  EXPECT_EQ(read_request(source, "i", true).result, -1);
}

// Pieces that end inside a value form: its first characters alone must not
// decide what the form is.
TEST(FreeFormRead, FormsSplitByTheEndOfAPiece) {
  // Hides the outer Case to add the piece width. The first six characters of "1234 .T" end right
  // after the point, which alone could begin either .5 or .T.
  struct Case {
    std::string bytes;
    std::size_t window;
    std::string types;
    int result;
    std::vector<double> values;
  } cases[] = {
      {"1234 .T\n", 6, "dd", 64, {1234, U}},  // a logical value, not a number
      {"5 (1,2)x\n", 2, "dd", 59, {5, U}},    // nothing may follow a pair
      {"5 (1,2) 7\n", 2, "dd", 0, {5, 1}},
      {"123 4*\n", 6, "iiiii", 0, {123, U, U, U, U}},  // "r*" at the end of the line
      {"123 2* 5\n", 6, "iiii", 0, {123, U, U, 5}},
  };
  for (const auto& c : cases) {
    // Builds the source directly, since the string overload would choose its own widths from the
    // longest token.
    testing_support::PiecewiseLineSource source(c.bytes, c.window);
    Outcome outcome = read_request(source, c.types, false);
    EXPECT_EQ(outcome.result, c.result) << c.bytes;
    expect_values(outcome.values, c.values);
  }
}

// The reader must not look ahead for a comma on the next line once the last
// target has its value.
TEST(FreeFormRead, LastTargetServedLeavesTheRestUnread) {
  // The comma on the second line would belong to the 2 if more targets were waiting. Looking for
  // it here would take a line that the next request should start on, so the count of lines taken
  // must stay at 1.
  StringLineSource source("1 2\n,3\n");
  Outcome outcome = read_request(source, "ii", false);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.values, (std::vector<double>{1, 2}));
  EXPECT_EQ(source.lines_taken(), 1u);
}

// strtod from the C library rounds correctly and shares none of the reader's
// code, so it serves as the reference for every conversion to double.
double reference(const std::string& c_text) {
  errno = 0;
  return std::strtod(c_text.c_str(), nullptr);
}

// `c_text` is the same number in a spelling strtod accepts, as it knows neither the letters d and
// q nor an exponent without a letter. The generated inputs are finite numbers, so an infinite
// reference means overflow, which the reader must report as 64.
void expect_same_as_reference(const std::string& input, const std::string& c_text) {
  double expected = reference(c_text);
  Outcome outcome = read_request(input, "d");
  if (std::isinf(expected)) {
    EXPECT_EQ(outcome.result, 64) << input;
  } else {
    ASSERT_EQ(outcome.result, 0) << input;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(outcome.values[0]),
              std::bit_cast<std::uint64_t>(expected))
        << input << " got " << describe(outcome.values) << " want " << describe({expected});
  }
}

// Draws `count` characters from the alphabet; a count of 0 gives an empty string, which callers
// that need at least one digit have to handle.
std::string random_digits(std::mt19937_64& random, std::size_t count,
                          const char* alphabet = "0123456789") {
  std::string digits;
  std::size_t size = std::char_traits<char>::length(alphabet);
  for (std::size_t k = 0; k < count; ++k) digits += alphabet[random() % size];
  return digits;
}

TEST(FreeFormConversion, RandomDecimalsMatchTheReference) {
  // The seed is fixed and this generator's sequence is set by the C++ standard, so a failing input
  // turns up again on the next run.
  std::mt19937_64 random(20221101);
  const std::string letters = "eEdDqQ";
  for (int n = 0; n < 20000; ++n) {
    std::string sign = std::string("+- ").substr(random() % 3, 1);
    if (sign == " ") sign.clear();
    std::string whole = random_digits(random, random() % 22);
    std::string fraction = random_digits(random, random() % 22);
    // A number needs at least one digit on one side of the point. When the fraction is empty,
    // about half of the inputs still get a trailing point, as in "12.".
    if (whole.empty() && fraction.empty()) whole = "7";
    std::string mantissa = whole + (fraction.empty() && random() % 2 ? "" : "." + fraction);
    // Runs from -360 to 339, past both ends of the range of a double, so overflow and rounding to
    // zero are covered too.
    long exponent = static_cast<long>(random() % 700) - 360;
    std::string exponent_text =
        (exponent < 0 ? "-" : (random() % 2 ? "+" : "")) + std::to_string(std::labs(exponent));
    std::string input;
    switch (random() % 3) {
      case 0: input = sign + mantissa; break;
      case 1: input = sign + mantissa + letters[random() % letters.size()] + exponent_text; break;
      default:
        // The letter left out needs a sign.
        exponent_text = (exponent < 0 ? "-" : "+") + std::to_string(std::labs(exponent));
        input = sign + mantissa + exponent_text;
        break;
    }
    std::string c_text = input;
    // Rebuilds the text for strtod by replacing the exponent. Without a letter, the search for its
    // sign starts at position 1 to pass over a leading sign: "-1.5+3" becomes "-1.5e+3". With no
    // exponent at all the text is left as it is.
    std::size_t exponent_at = input.find_first_of("eEdDqQ");
    if (exponent_at == std::string::npos) exponent_at = input.find_first_of("+-", 1);
    if (exponent_at != std::string::npos)
      c_text = input.substr(0, exponent_at) + "e" + exponent_text;
    expect_same_as_reference(input, c_text);
    // An ASSERT in the helper leaves only the helper, so the loop checks for itself and stops at
    // the first bad input instead of reporting thousands.
    if (HasFailure()) return;
  }
}

// Short mantissas with small exponents, the inputs the exact short path takes,
// and those just past its bounds (20 digits, 2^53, 10^22), which it must leave
// to the general path.
TEST(FreeFormConversion, RandomShortDecimalsMatchTheReference) {
  std::mt19937_64 random(53);
  for (int n = 0; n < 20000; ++n) {
    std::string digits = random_digits(random, 1 + random() % 20);
    // One input in four is an integer from 2^53 - 2 to 2^53 + 2, right at the bound where
    // mantissas stop being exact; random digits would hardly ever land there.
    if (n % 4 == 0) digits = std::to_string(9007199254740992 - 2 + static_cast<long>(random() % 5));
    std::size_t point = random() % (digits.size() + 1);
    std::string mantissa = digits.substr(0, point) + "." + digits.substr(point);
    // Runs from -30 to 30, so it crosses 10^22 on both sides. The point, placed anywhere from
    // before the first digit to after the last, shifts the effective power further.
    long exponent = static_cast<long>(random() % 61) - 30;
    std::string input = (random() % 2 ? "-" : "") + mantissa + "e" + std::to_string(exponent);
    expect_same_as_reference(input, input);
    if (HasFailure()) return;
  }
}

TEST(FreeFormConversion, RandomLongMantissasMatchTheReference) {
  std::mt19937_64 random(77);
  for (int n = 0; n < 2000; ++n) {
    // The first digit is not zero, so the number really has 601 to 1200 significant digits.
    std::string digits =
        std::to_string(1 + random() % 9) + random_digits(random, 600 + random() % 600);
    // Subtracting the digit count cancels the size of the mantissa, which keeps the values between
    // about 10^-331 and 10^328; without it nearly all of them would overflow.
    long exponent = static_cast<long>(random() % 660) - 330 - static_cast<long>(digits.size());
    std::string input = digits + "e" + std::to_string(exponent);
    expect_same_as_reference(input, input);
    if (HasFailure()) return;
  }
}

TEST(FreeFormConversion, RandomHexadecimalsMatchTheReference) {
  std::mt19937_64 random(4242);
  for (int n = 0; n < 20000; ++n) {
    std::string whole = random_digits(random, random() % 20, "0123456789abcdefABCDEF");
    std::string fraction = random_digits(random, random() % 20, "0123456789abcdefABCDEF");
    if (whole.empty() && fraction.empty()) fraction = "c";
    // Runs from -1150 to 1049, beyond the range of a double at both ends. Up to 38 digits carry
    // 152 bits against the 53 of a double, so rounding is tested along with the scale.
    long exponent = static_cast<long>(random() % 2200) - 1150;
    std::string input = std::string(random() % 2 ? "-" : "") + (random() % 2 ? "0x" : "0X") +
                        whole + "." + fraction + (random() % 2 ? "p" : "P") +
                        std::to_string(exponent);
    expect_same_as_reference(input, input);
    if (HasFailure()) return;
  }
}

// Exact halfway points between neighbouring doubles, and the numbers just
// above and below them, written out in all their digits: the hardest inputs
// for correct rounding. The 64-bit long double of this platform holds them
// exactly, and the C library prints them exactly.
TEST(FreeFormConversion, HalfwayPointsRoundToEvenAndNeighboursAway) {
  if (std::numeric_limits<long double>::digits < 64)
    GTEST_SKIP() << "needs an extended long double";
  std::mt19937_64 random(1998);
  // Prints 1201 significant digits, and the 1400 characters leave room for the point, the exponent
  // and the final zero byte.
  auto exact_text = [](long double value) {
    std::vector<char> text(1400);
    std::snprintf(text.data(), text.size(), "%.1200Le", value);
    return std::string(text.data());
  };
  for (int n = 0; n < 600; ++n) {
    double low = 0;
    do {
      // The shift clears the sign bit, so the value is not negative. Infinities and NaN are drawn
      // again, and so is the largest double, because its upper neighbour is infinity and there is
      // no finite halfway point.
      low = std::bit_cast<double>(random() >> 1);
    } while (!std::isfinite(low) || low == std::numeric_limits<double>::max());
    // The remainder fills just the 52 fraction bits and leaves the exponent bits zero.
    if (n % 4 == 0) low = std::bit_cast<double>(random() % 0x0010000000000000u);  // subnormal
    double high = std::nextafter(low, std::numeric_limits<double>::infinity());
    // Widening `low` first makes the sum run in long double. The halfway point needs one bit more
    // than a double has, and in double arithmetic it would already be rounded to a neighbour.
    long double halfway = (static_cast<long double>(low) + high) / 2;
    // Neighbouring doubles have consecutive bit patterns, so exactly one of the two is even, and a
    // tie must go to that one.
    double even = (std::bit_cast<std::uint64_t>(low) % 2 == 0) ? low : high;
    std::string exact = exact_text(halfway);
    std::string below = exact_text(std::nextafter(halfway, 0.0L));
    std::string above =
        exact_text(std::nextafter(halfway, std::numeric_limits<long double>::infinity()));
    // Far beyond 780 significant digits, a trailing 1 still tips the rounding.
    std::size_t e_at = exact.find('e');
    // The zeros and the 1 go in before the exponent, which makes the number larger by a tiny
    // amount without changing its scale. A reader that cut the digits short would see a tie and
    // might pick `low`.
    std::string tipped = exact.substr(0, e_at) + std::string(900, '0') + "1" + exact.substr(e_at);
    struct Expected {
      const std::string& text;
      double value;
    };
    for (const Expected& c : {Expected{exact, even}, Expected{below, low}, Expected{above, high},
                              Expected{tipped, high}}) {
      // Shows the first 40 characters, since the texts run to more than 1200.
      SCOPED_TRACE(c.text.substr(0, 40));
      Outcome outcome = read_request(c.text, "d");
      ASSERT_EQ(outcome.result, 0);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(outcome.values[0]),
                std::bit_cast<std::uint64_t>(c.value));
      // Checks strtod against the same expected value, so the reference used by the random tests
      // is itself tested on the hardest inputs.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(reference(c.text)),
                std::bit_cast<std::uint64_t>(c.value));
    }
    if (HasFailure()) return;
  }
}

// Any bytes at all: the reader ends in one of its outcomes, never in a crash
// (run under the sanitizers this also catches undefined behaviour).
TEST(FreeFormRead, ArbitraryBytesEndInAKnownOutcome) {
  std::mt19937_64 random(5);
  static constexpr char kAlphabet[] =
      "0123456789+-.,/*()eEdDqQpPxXiInNfFtTaAy_ '\"\t\r\n;!\0\x1a\x80\xff";
  // The length is given because the alphabet contains a zero byte, where a string built from the
  // pointer alone would end. The minus 1 drops the literal's own terminator.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int n = 0; n < 30000; ++n) {
    std::string bytes;
    std::size_t length = random() % 40;
    for (std::size_t k = 0; k < length; ++k) {
      // About one character in eight can be any byte; the rest come from the alphabet, so that
      // many inputs look enough like numbers, pairs and repeats to get deep into the reader.
      bytes += random() % 8 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % alphabet.size()];
    }
    bool eof_wanted = random() % 2 == 0;
    Outcome outcome = read_request(bytes, "idid", eof_wanted);
    int r = outcome.result;
    // The end of the input has one permitted code for each setting of the flag, so a 24 when end
    // of file is wanted fails here, as does a -1 when it is not.
    bool known = r == 0 || r == 59 || r == 64 || r == (eof_wanted ? -1 : 24);
    ASSERT_TRUE(known) << "result " << r << " for bytes of length " << bytes.size();
  }
}

}  // namespace

namespace {

// Each value the watch is told of: "target@offset:text:form".
class RecordingWatch final : public topmoist::text::ValueWatch {
 public:
  void value_seen(const topmoist::text::SeenValue& value) override {
    // Indexed by the numeric value of the form, so the order of the names must match that of the
    // enumeration, and a form added there needs a name here.
    static constexpr const char* forms[] = {"number", "pair", "null", "repeated", "slash"};
    seen.push_back(std::to_string(value.target) + "@" + std::to_string(value.offset) + ":" +
                   std::string(value.text) + ":" + forms[static_cast<int>(value.form)]);
  }
  std::vector<std::string> seen;
};

// When one item serves several targets, the first gets the full text and the later ones an empty
// text at offset 0, as "2*0.5 7" shows. A slash is told once, for the first target it leaves
// unset, and the targets after it are not mentioned.
TEST(FreeFormWatch, TellsEachValueWhereItStoodAndHowItWasWritten) {
  using Seen = std::vector<std::string>;
  const struct {
    std::string input;
    std::size_t targets;
    Seen seen;
  } cases[] = {
      {" 1.5  -2 3E1", 3, {"0@1:1.5:number", "1@6:-2:number", "2@9:3E1:number"}},
      {"1,,3", 3, {"0@0:1:number", "1@2:,:null", "2@3:3:number"}},
      {",5", 2, {"0@0:,:null", "1@1:5:number"}},
      {"2*0.5 7", 3, {"0@0:2*0.5:repeated", "1@0::repeated", "2@6:7:number"}},
      // A null repeat takes the blank that ends it.
      {"2* 7", 3, {"0@0:2* :null", "1@0::null", "2@3:7:number"}},
      {"1 / 3", 3, {"0@0:1:number", "1@2:/:slash"}},
      {"(1,2) 3", 2, {"0@0:(1,2):pair", "1@6:3:number"}},
      // A pair that goes on into the next line: its part there.
      {"7 (1,\n2) 3", 3, {"0@0:7:number", "1@0:2):pair", "2@3:3:number"}},
      // A read goes on to the next line; the offsets are into the line each stood in.
      {"1\n  2 9", 2, {"0@0:1:number", "1@2:2:number"}},
      // Values past the last target are not looked at.
      {"1 2 x", 2, {"0@0:1:number", "1@2:2:number"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    StringLineSource source(c.input);
    std::vector<double> values(c.targets);
    std::vector<topmoist::text::FreeFormTarget> targets;
    // The targets point into `values`, which therefore keeps its size until the read is done.
    for (double& value : values) targets.emplace_back(&value);
    RecordingWatch watch;
    const auto read = topmoist::text::read_free_form(source, targets, false, &watch);
    EXPECT_FALSE(read.failed());
    EXPECT_EQ(watch.seen, c.seen);
  }
}

TEST(FreeFormWatch, AValueThatCannotBeStoredIsNotTold) {
  StringLineSource source("1 abc 3");
  std::vector<double> values(3);
  std::vector<topmoist::text::FreeFormTarget> targets;
  for (double& value : values) targets.emplace_back(&value);
  RecordingWatch watch;
  const auto read = topmoist::text::read_free_form(source, targets, false, &watch);
  ASSERT_TRUE(read.failed());
  EXPECT_EQ(read.fault().report, 59);
  // The 1 was told before the error and stays recorded; "abc" and the 3 after it are not told.
  EXPECT_EQ(watch.seen, std::vector<std::string>{"0@0:1:number"});
}

TEST(FreeFormTokens, TokenAroundAndNumberValueFollowTheReadersRules) {
  using topmoist::text::number_value;
  using topmoist::text::token_around;
  // The second argument is an offset into the line, counted from 0: offset 4 is the 2 of "12",
  // offset 5 the comma behind it, and offset 6 the 3. The last argument is the earliest position
  // where the token may begin.
  EXPECT_EQ(token_around("ab 12,3/x", 4, 0), "12");
  EXPECT_EQ(token_around("ab 12,3/x", 5, 0), "12");  // the token a separator ends
  EXPECT_EQ(token_around("1 ,2", 2, 0), ",");        // a separator between separators
  EXPECT_EQ(token_around("ab 12,3/x", 6, 0), "3");
  EXPECT_EQ(token_around("abcdef", 4, 2), "cdef");  // not before `from`
  EXPECT_EQ(token_around("ab", 9, 0), "ab");        // an offset past the end
  const struct {
    std::string token;
    std::optional<double> value;
  } numbers[] = {
      {"1.5", 1.5},           {"-2", -2.0},          {"1D-3", 1e-3},
      {"+.5", 0.5},           {"1.5E", 1.5},         {"", std::nullopt},
      {"1.5x", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt},
  };
  // The whole token must be a number, so "1,5" and "1.5x" give no value instead of the part that
  // could be read. "1.5E" passes with its empty exponent, just as it does in a read.
  for (const auto& n : numbers) EXPECT_EQ(number_value(n.token), n.value) << n.token;
}

}  // namespace
