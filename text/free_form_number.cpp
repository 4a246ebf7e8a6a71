#include "text/free_form_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace topmoist::text {
namespace {

constexpr int kEnd = -1;

// Setting bit 5 maps an ASCII capital onto its small letter, and no other byte
// onto a letter, so fold_case(c) == 'x' holds for exactly 'x' and 'X'. Other
// bytes may change (a carriage return becomes '-'), so only letters are
// compared this way.
constexpr int fold_case(int c) { return c | 0x20; }

// Function objects rather than functions, so that take_run inlines them.
constexpr auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
constexpr auto is_letter = [](int c) { return fold_case(c) >= 'a' && fold_case(c) <= 'z'; };
constexpr auto is_hex_digit = [](int c) {
  return is_digit(c) || (fold_case(c) >= 'a' && fold_case(c) <= 'f');
};
constexpr auto is_tail_char = [](int c) { return is_digit(c) || is_letter(c) || c == '_'; };
bool is_exponent_letter(int c) {
  return fold_case(c) == 'e' || fold_case(c) == 'd' || fold_case(c) == 'q';
}

// Bytes are looked at as they are: every number passes through here byte by
// byte, and only the few letters of the grammar need their case folded.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t start) : text_(text), at_(start) {}
  // The next byte, or kEnd.
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : kEnd; }
  // Takes the next byte if it is `wanted`; a small letter takes its capital too.
  bool take(char wanted) {
    int c = peek();
    bool letter = wanted >= 'a' && wanted <= 'z';
    if (c != wanted && !(letter && fold_case(c) == wanted)) return false;
    ++at_;
    return true;
  }
  // Takes the longest run of bytes accepted by `accepts`.
  template <typename Accepts>
  std::string_view take_run(Accepts accepts) {
    std::size_t from = at_;
    std::size_t end = at_;  // a local, so the loop keeps it in a register
    while (end < text_.size() && accepts(static_cast<unsigned char>(text_[end]))) ++end;
    at_ = end;
    return {text_.data() + from, end - from};
  }
  // Takes as much of `word` (lower case) as matches; returns how much.
  std::size_t take_prefix_of(std::string_view word) {
    std::size_t matched = 0;
    while (matched < word.size() && take(word[matched])) ++matched;
    return matched;
  }
  std::size_t at() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_;
};

// Digits with at most one point; true when at least one digit was taken.
template <typename IsDigit>
bool scan_mantissa(Cursor& in, NumberToken& token, IsDigit is_mantissa_digit) {
  token.whole_digits = in.take_run(is_mantissa_digit);
  bool point = in.take('.');
  if (point) token.fraction_digits = in.take_run(is_mantissa_digit);
  token.integer_shape = !point;
  return !token.whole_digits.empty() || !token.fraction_digits.empty();
}

// An optional sign and decimal digits; true when digits were taken.
bool scan_signed_exponent(Cursor& in, NumberToken& token) {
  if (in.take('-')) {
    token.exponent_negative = true;
  } else {
    in.take('+');
  }
  token.exponent_digits = in.take_run(is_digit);
  return !token.exponent_digits.empty();
}

bool scan_decimal(Cursor& in, NumberToken& token) {
  if (!scan_mantissa(in, token, is_digit)) return false;
  int next = in.peek();
  bool letter = is_exponent_letter(next);
  if (!letter && next != '+' && next != '-') return true;
  token.integer_shape = false;
  if (letter) {
    in.take(static_cast<char>(next));
    int after_letter = in.peek();
    // "1.5E" stands, as exponent zero; a sign after the letter needs its digits.
    if (after_letter != '+' && after_letter != '-') {
      token.exponent_digits = in.take_run(is_digit);
      return true;
    }
  }
  return scan_signed_exponent(in, token);
}

bool scan_hexadecimal(Cursor& in, NumberToken& token) {
  token.form = NumberToken::Form::hexadecimal;
  bool has_digits = scan_mantissa(in, token, is_hex_digit);
  token.integer_shape = false;
  if (!has_digits) return false;
  if (!in.take('p')) return false;
  return scan_signed_exponent(in, token);
}

bool scan_not_a_number_tail(Cursor& in) {
  if (!in.take('(')) return true;
  in.take_run(is_tail_char);
  return in.take(')');
}

bool starts_hexadecimal(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// Saturates far beyond any exponent that can matter, so huge exponents need
// no big numbers and cannot overflow.
constexpr std::int64_t kExponentCeiling = 1'000'000'000'000'000;

std::int64_t exponent_value(const NumberToken& token) {
  std::int64_t value = 0;
  for (char c : token.exponent_digits) {
    if (value < kExponentCeiling) value = value * 10 + (c - '0');
  }
  return token.exponent_negative ? -value : value;
}

// The mantissa digits without leading and trailing zeros, in a buffer short
// enough for the stack. Rounding to a double never needs more than the first
// `max_kept` digits plus the knowledge that something non-zero follows, so a
// longer run keeps those and one extra digit 1 in place of the rest.
struct SignificantDigits {
  std::size_t count = 0;   // digits in the buffer; 0 for a zero mantissa
  std::int64_t scale = 0;  // the mantissa is the buffer's digits * base^scale
};

SignificantDigits significant_digits(const NumberToken& token, char* digits, std::size_t max_kept) {
  std::string_view whole = token.whole_digits;
  std::string_view fraction = token.fraction_digits;
  std::size_t length = whole.size() + fraction.size();
  auto digit_at = [&](std::size_t k) {
    return k < whole.size() ? whole[k] : fraction[k - whole.size()];
  };
  std::size_t first = 0;
  while (first < length && digit_at(first) == '0') ++first;
  if (first == length) return {};
  std::size_t last = length - 1;
  while (digit_at(last) == '0') --last;
  std::size_t count = last - first + 1;
  std::size_t kept = std::min(count, max_kept);
  for (std::size_t k = 0; k < kept; ++k) digits[k] = digit_at(first + k);
  SignificantDigits result;
  result.scale =
      static_cast<std::int64_t>(length - 1 - last) - static_cast<std::int64_t>(fraction.size());
  if (kept < count) {
    digits[kept] = '1';
    result.count = kept + 1;
    result.scale += static_cast<std::int64_t>(count - kept - 1);
  } else {
    result.count = count;
  }
  return result;
}

double with_sign(const NumberToken& token, double magnitude) {
  return token.negative ? -magnitude : magnitude;
}

// What the two mantissa bases need for their conversion. The orders are those
// of the leading digit's place, in units of the exponent.
struct Base {
  std::chars_format format;
  char exponent_letter;
  std::int64_t overflow_order;  // a leading digit above this is past the largest double
  std::int64_t zero_order;      // a leading digit below this rounds to zero
};
constexpr Base kDecimal{std::chars_format::general, 'e', 309, -330};
constexpr Base kHexadecimal{std::chars_format::hex, 'p', 1030, -1100};

// digits * base^exponent through from_chars, which rounds correctly. from_chars
// answers "out of range" both for overflow and for underflow to zero; the order
// of the leading digit tells which it was.
std::optional<double> convert_digits(const NumberToken& token, char* buffer, SignificantDigits sig,
                                     std::int64_t exponent, std::int64_t order, const Base& base) {
  if (sig.count == 0 || order < base.zero_order) return with_sign(token, 0.0);
  if (order > base.overflow_order) return std::nullopt;
  char* end = buffer + sig.count;
  *end++ = base.exponent_letter;
  end = std::to_chars(end, end + 24, exponent).ptr;
  double magnitude = 0.0;
  if (std::from_chars(buffer, end, magnitude, base.format).ec == std::errc::result_out_of_range) {
    if (order > 0) return std::nullopt;
    return with_sign(token, 0.0);
  }
  return with_sign(token, magnitude);
}

// 780 decimal digits exceed the 767 significant digits of the longest exact
// halfway point between two doubles; 32 hexadecimal digits exceed 54 bits.
constexpr std::size_t kDecimalDigitsKept = 780;
constexpr std::size_t kHexDigitsKept = 32;
constexpr std::size_t kExponentRoom = 32;  // the letter, a sign and 20 digits

// Short plain decimals, nearly every value in practice, can skip the digit
// buffer and from_chars: a whole number up to 2^53 and a power of ten up to
// 10^22 are both exact doubles, so one multiplication or division by the power
// rounds the exact quotient or product once, correctly and ties to even (the
// run never leaves the processor's round-to-nearest mode). The magnitude is
// then zero or between 10^-22 and 2^53 * 10^22, neither subnormal nor
// overflowing, so the flush-to-zero mode cannot touch it. Nothing when the
// token is outside these bounds.
constexpr std::uint64_t kLargestExactWhole = std::uint64_t{1} << 53;
constexpr int kLargestExactPower = 22;
constexpr double kExactPowersOfTen[kLargestExactPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::optional<double> exact_short_decimal(const NumberToken& token) {
  std::string_view whole = token.whole_digits;
  std::string_view fraction = token.fraction_digits;
  // 19 digits always fit in 64 bits; two exponent digits keep the sum small.
  if (whole.size() + fraction.size() > 19 || token.exponent_digits.size() > 2) return std::nullopt;
  std::uint64_t digits = 0;
  for (char c : whole) digits = digits * 10 + static_cast<unsigned>(c - '0');
  for (char c : fraction) digits = digits * 10 + static_cast<unsigned>(c - '0');
  if (digits > kLargestExactWhole) return std::nullopt;
  int exponent = 0;
  for (char c : token.exponent_digits) exponent = exponent * 10 + (c - '0');
  if (token.exponent_negative) exponent = -exponent;
  exponent -= static_cast<int>(fraction.size());
  if (exponent < -kLargestExactPower || exponent > kLargestExactPower) return std::nullopt;
  double mantissa = static_cast<double>(digits);
  double magnitude = exponent < 0 ? mantissa / kExactPowersOfTen[-exponent]
                                  : mantissa * kExactPowersOfTen[exponent];
  return with_sign(token, magnitude);
}

std::optional<double> decimal_to_double(const NumberToken& token) {
  char buffer[kDecimalDigitsKept + 1 + kExponentRoom];
  SignificantDigits sig = significant_digits(token, buffer, kDecimalDigitsKept);
  std::int64_t exponent = exponent_value(token) + sig.scale;
  std::int64_t order = exponent + static_cast<std::int64_t>(sig.count) - 1;
  return convert_digits(token, buffer, sig, exponent, order, kDecimal);
}

std::optional<double> hexadecimal_to_double(const NumberToken& token) {
  char buffer[kHexDigitsKept + 1 + kExponentRoom];
  SignificantDigits sig = significant_digits(token, buffer, kHexDigitsKept);
  std::int64_t exponent = exponent_value(token) + 4 * sig.scale;
  std::int64_t order = exponent + 4 * (static_cast<std::int64_t>(sig.count) - 1);
  return convert_digits(token, buffer, sig, exponent, order, kHexadecimal);
}

std::optional<std::int32_t> integer_to_int32(const NumberToken& token) {
  std::string_view digits = token.whole_digits;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if (token.negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

ScannedNumber scan_number(std::string_view text, std::size_t start) {
  ScannedNumber scanned;
  NumberToken& token = scanned.token;
  Cursor in(text, start);
  if (in.take('-')) {
    token.negative = true;
  } else if (in.take('+')) {
    token.explicit_plus = true;
  }
  int first = in.peek();
  // Plain decimals come first: nearly every number is one.
  if ((is_digit(first) || first == '.') && !starts_hexadecimal(text, in.at())) {
    scanned.complete = scan_decimal(in, token);
  } else if (fold_case(first) == 'i') {
    token.form = NumberToken::Form::infinity;
    std::size_t matched = in.take_prefix_of("infinity");
    scanned.complete = matched == 3 || matched == 8;
  } else if (fold_case(first) == 'n') {
    token.form = NumberToken::Form::not_a_number;
    scanned.complete = in.take_prefix_of("nan") == 3 && scan_not_a_number_tail(in);
  } else if (starts_hexadecimal(text, in.at())) {
    in.take('0');
    in.take('x');
    scanned.complete = scan_hexadecimal(in, token);
  } else {
    scanned.complete = false;  // nothing that can begin a number
  }
  scanned.end = in.at();
  return scanned;
}

std::optional<double> number_to_double(const NumberToken& token) {
  switch (token.form) {
    case NumberToken::Form::decimal:
      if (std::optional<double> exact = exact_short_decimal(token)) return exact;
      return decimal_to_double(token);
    case NumberToken::Form::hexadecimal: return hexadecimal_to_double(token);
    case NumberToken::Form::infinity:
      return with_sign(token, std::numeric_limits<double>::infinity());
    case NumberToken::Form::not_a_number:
      // A bare NaN carries the sign bit; only a written plus sign clears it.
      return std::copysign(std::numeric_limits<double>::quiet_NaN(),
                           token.explicit_plus ? 1.0 : -1.0);
  }
  return std::nullopt;
}

std::optional<std::int32_t> number_to_int32(const NumberToken& token) {
  if (token.form == NumberToken::Form::infinity || token.form == NumberToken::Form::not_a_number) {
    return std::nullopt;
  }
  if (token.integer_shape) return integer_to_int32(token);
  std::optional<double> value = number_to_double(token);
  if (!value) return std::nullopt;
  double truncated = std::trunc(*value);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(truncated);
}

}  // namespace topmoist::text
