#include "text/fixed_fields.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "text/fixed_layout.h"

namespace topmoist::text {
namespace {

// Digits past this many significant ones are written as 0, as the files this
// program's output is compared with were written that way.
constexpr int max_significant_digits = 39;

void check_field(int width, int decimals) {
  if (width < 1 || decimals < 0)
    throw std::invalid_argument("numeric field needs width >= 1, decimals >= 0");
}

// Moves the text at the start of the field to its right end, blanks in front.
void right_justify(char* field, int width, std::size_t length) {
  std::memmove(field + width - length, field, length);
  std::memset(field, ' ', width - length);
}

std::size_t copy_if_fits(char* field, int width, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(width)) return 0;
  std::memcpy(field, text.data(), text.size());
  return text.size();
}

// Decided on the bits: under the run's flush-to-zero mode a subnormal compares
// equal to zero, but its sign still belongs in the field.
bool is_zero(double x) { return (std::bit_cast<std::uint64_t>(x) << 1) == 0; }

int significant_digits(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && (text[i] == '-' || text[i] == '0' || text[i] == '.')) ++i;
  int count = 0;
  for (; i < length; ++i) count += text[i] != '.';
  return count;
}

// The fixed text of x rounded once to its first 39 significant digits, every
// later digit position 0. Returns its length, or 0 when it exceeds `capacity`.
std::size_t write_leading_significant(char* text, std::size_t capacity, double x, int decimals) {
  char scientific[64];  // "-d." + 38 digits + "e-308"
  auto converted = std::to_chars(scientific, scientific + sizeof scientific, x,
                                 std::chars_format::scientific, max_significant_digits - 1);
  const char* p = scientific;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[max_significant_digits];
  digits[0] = *p;
  std::memcpy(digits + 1, p + 2, max_significant_digits - 1);
  p += 2 + (max_significant_digits - 1) + 1;  // past the digits and the 'e'
  if (*p == '+') ++p;
  int exponent = 0;
  std::from_chars(p, converted.ptr, exponent);

  const int top = std::max(exponent, 0);
  const std::size_t length = negative + top + 1 + (decimals > 0 ? decimals + 1 : 0);
  if (length > capacity) return 0;
  char* out = text;
  if (negative) *out++ = '-';
  for (int position = top; position >= -decimals; --position) {
    if (position == -1) *out++ = '.';
    const int index = exponent - position;
    *out++ = index >= 0 && index < max_significant_digits ? digits[index] : '0';
  }
  return length;
}

// Any value, with the digits past the first 39 significant ones written as 0.
std::size_t write_rounded_generally(char* text, std::size_t capacity, double x, int decimals) {
  auto converted = std::to_chars(text, text + capacity, x, std::chars_format::fixed, decimals);
  if (converted.ec != std::errc{}) return 0;
  const std::size_t length = converted.ptr - text;
  if (significant_digits(text, length) <= max_significant_digits) return length;
  return write_leading_significant(text, capacity, x, decimals);
}

__extension__ using uint128 = unsigned __int128;

// Writes the digits of a 128-bit integer (`end` leaves room for all 39);
// returns the end.
char* write_digits(char* out, char* end, uint128 value) {
  constexpr std::uint64_t ten_to_19 = 10000000000000000000u;
  if (value <= UINT64_MAX) return std::to_chars(out, end, static_cast<std::uint64_t>(value)).ptr;
  out = write_digits(out, end, value / ten_to_19);
  char low[20];
  char* low_end =
      std::to_chars(low, low + sizeof low, static_cast<std::uint64_t>(value % ten_to_19)).ptr;
  const std::size_t length = low_end - low;
  std::memset(out, '0', 19 - length);
  std::memcpy(out + 19 - length, low, length);
  return out + 19;
}

// The fixed text of x rounded to `decimals` places, the way to_chars writes
// it ("-" for any negative sign, "0" for a zero integer part, no point for no
// decimals). Most values of a run are small with few decimals: for them the
// rounding is done exactly in 128-bit integers, which is several times cheaper
// than the general conversion and never reaches 39 significant digits.
// Returns the length, or 0 when over `capacity`.
std::size_t write_rounded(char* text, std::size_t capacity, double x, int decimals) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t mantissa =
      biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int shift = 1075 - std::max(biased_exponent, 1);  // |x| = mantissa / 2^shift
  if (decimals > 19 || shift < 1) return write_rounded_generally(text, capacity, x, decimals);
  // scaled = |x| * 10^decimals * 2^shift < 2^53 * 2^64, exactly.
  std::uint64_t power = 1;
  for (int i = 0; i < decimals; ++i) power *= 10;
  const uint128 scaled = static_cast<uint128>(mantissa) * power;
  uint128 rounded = 0;
  if (shift < 118) {  // beyond, scaled is below half a unit: the value rounds to 0
    rounded = scaled >> shift;
    const uint128 rest = scaled - (rounded << shift);
    const uint128 half = static_cast<uint128>(1) << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
  }

  char digits[48];
  char* digits_end = write_digits(digits, digits + sizeof digits, rounded);
  std::size_t count = digits_end - digits;
  const std::size_t whole = count > static_cast<std::size_t>(decimals) ? count - decimals : 0;
  const std::size_t length =
      (bits >> 63) + std::max<std::size_t>(whole, 1) + (decimals > 0 ? decimals + 1 : 0);
  if (length > capacity) return 0;
  char* out = text;
  if (bits >> 63) *out++ = '-';
  if (whole == 0) *out++ = '0';
  std::memcpy(out, digits, whole);
  out += whole;
  if (decimals > 0) {
    *out++ = '.';
    const std::size_t leading_zeros = decimals - (count - whole);
    std::memset(out, '0', leading_zeros);
    std::memcpy(out + leading_zeros, digits + whole, count - whole);
  }
  return length;
}

// The text of the field, not yet justified, at the start of `text`, which has
// room for width + 2 characters. Returns its length, or 0 when it does not fit.
std::size_t fixed_text(char* text, int width, double x, int decimals) {
  if (std::isnan(x)) return copy_if_fits(text, width, "NaN");
  if (std::isinf(x)) {
    const bool negative = std::signbit(x);
    std::size_t length = copy_if_fits(text, width, negative ? "-Infinity" : "Infinity");
    return length ? length : copy_if_fits(text, width, negative ? "-Inf" : "Inf");
  }
  if (decimals >= width) return 0;  // the point and the fraction alone do not fit

  // Two columns more than the field: a text with a zero integer part may still
  // fit once its "0" is left out, and negative zero loses its "-" as well.
  const std::size_t capacity = static_cast<std::size_t>(width) + 2;
  std::size_t length = write_rounded(text, capacity, x, decimals);
  if (length == 0) return 0;
  if (is_zero(x) && text[0] == '-') std::memmove(text, text + 1, --length);

  if (decimals == 0) {  // the point is always written, and "0." keeps its 0
    if (length >= static_cast<std::size_t>(width)) return 0;
    text[length++] = '.';
    return length;
  }
  if (length > static_cast<std::size_t>(width)) {
    char* integer_part = text + (text[0] == '-');
    if (integer_part[0] != '0') return 0;
    std::memmove(integer_part, integer_part + 1, length - (integer_part - text) - 1);
    --length;
  }
  return length <= static_cast<std::size_t>(width) ? length : 0;
}

}  // namespace

void append_integer_field(std::string& out, std::int32_t value, int width) {
  check_field(width, 0);
  char digits[12];
  const std::size_t length = std::to_chars(digits, digits + sizeof digits, value).ptr - digits;
  if (length > static_cast<std::size_t>(width)) {
    out.append(width, '*');
    return;
  }
  out.append(width - length, ' ');
  out.append(digits, length);
}

void append_fixed_field(std::string& out, double value, int width, int decimals) {
  check_field(width, decimals);
  const std::size_t start = out.size();
  out.resize(start + width + 2);
  char* field = out.data() + start;
  const std::size_t length = fixed_text(field, width, value, decimals);
  if (length == 0) {
    std::memset(field, '*', width);
  } else {
    right_justify(field, width, length);
  }
  out.resize(start + width);
}

std::string format_integer_field(std::int32_t value, int width) {
  std::string field;
  append_integer_field(field, value, width);
  return field;
}

std::string format_fixed_field(double value, int width, int decimals) {
  std::string field;
  append_fixed_field(field, value, width, decimals);
  return field;
}

}  // namespace topmoist::text
