// Number tokens of free-form input: how far a token reaches, what shape it
// has, and its value as a double or a 32-bit integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace topmoist::text {

struct NumberToken {
  enum class Form { decimal, hexadecimal, infinity, not_a_number };
  Form form = Form::decimal;
  bool negative = false;
  bool explicit_plus = false;  // the token begins with "+"
  bool integer_shape = false;  // an optional sign and decimal digits only
  // Mantissa digits before and after the point (hexadecimal digits for the
  // hexadecimal form); views into the scanned text.
  std::string_view whole_digits;
  std::string_view fraction_digits;
  // Exponent digits without their sign; empty means exponent zero.
  std::string_view exponent_digits;
  bool exponent_negative = false;
};

struct ScannedNumber {
  std::size_t end = 0;    // just past the last character that continues the number
  bool complete = false;  // the characters up to `end` form a whole number
  NumberToken token;
};

// Reads from `start` for as long as each character can continue a number:
// decimal (exponent letter E, D or Q, or only a sign: 1.5+3), hexadecimal
// 0X...P..., Inf or Infinity, NaN with an optional (letters_digits) tail.
// Letters in any case. An exponent letter with nothing after it reads as
// exponent zero, as the grammar lets the token stand; a sign after the letter
// still needs its digits.
ScannedNumber scan_number(std::string_view text, std::size_t start);

// The value correctly rounded to the nearest double, ties to even; too small
// magnitudes give a subnormal or zero. Nothing when the magnitude is beyond
// the largest finite double.
std::optional<double> number_to_double(const NumberToken& token);

// An integer-shaped token exactly, other decimal and hexadecimal tokens as
// their double truncated toward zero (-2147483648 when that is out of range).
// Nothing for an integer shape out of range, a double overflow, Inf and NaN.
std::optional<std::int32_t> number_to_int32(const NumberToken& token);

}  // namespace topmoist::text
