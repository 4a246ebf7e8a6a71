// Fw.d and Iw fields against the C library's printf, which formats the exact
// binary value with correct rounding: the digits must agree, and the field
// rules (sign, optional leading zero, 39 significant digits, asterisks, NaN
// and Infinity texts) are applied here on top of printf's digits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/fixed_layout.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string printed(const char* format, int precision, double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, precision, value);
  return buffer;
}

std::string fit(const std::string& text, int width) {
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

// The digits of |x| with `decimals` fraction digits, no more than 39 of them
// significant: beyond that, x rounded to 39 significant digits and zeros.
std::string magnitude_digits(double magnitude, int decimals) {
  std::string fixed = printed("%#.*f", decimals, magnitude);  // "#" keeps the point at d = 0
  std::size_t first = fixed.find_first_not_of("0.");
  std::size_t significant = 0;
  for (std::size_t i = first; i != std::string::npos && i < fixed.size(); ++i)
    if (fixed[i] != '.') ++significant;
  if (significant <= 39) return fixed;

  std::string scientific = printed("%.*e", 38, magnitude);  // d.ddd...e[+-]XX
  const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  std::string digits = scientific.substr(0, 1) + scientific.substr(2, 38);
  auto digit_at = [&](int power) {  // the digit standing for 10^power
    const int index = exponent - power;
    return index >= 0 && index < 39 ? digits[index] : '0';
  };
  std::string text;
  for (int power = std::max(exponent, 0); power >= 0; --power) text += digit_at(power);
  text += '.';
  for (int power = -1; power >= -decimals; --power) text += digit_at(power);
  return text;
}

std::string expected_fixed(double x, int width, int decimals) {
  if (std::isnan(x)) return fit("NaN", width);
  if (std::isinf(x)) {
    const std::string sign = x < 0 ? "-" : "";
    if (sign.size() + 8 <= static_cast<std::size_t>(width)) return fit(sign + "Infinity", width);
    return fit(sign + "Inf", width);
  }
  const std::string sign = std::signbit(x) && x != 0 ? "-" : "";
  std::string digits = magnitude_digits(std::fabs(x), decimals);
  if (digits.starts_with("0.") && decimals > 0 &&
      static_cast<int>(sign.size() + digits.size()) > width)
    digits.erase(0, 1);
  return fit(sign + digits, width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 14) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  const int width = 1 + data[8] % 64;
  const int decimals = data[9] % (std::min(width, 50) + 1);
  check(topmoist::text::format_fixed_field(x, width, decimals) ==
        expected_fixed(x, width, decimals));

  std::int32_t n;
  std::memcpy(&n, data + 10, sizeof n);
  const int integer_width = 1 + data[8] % 16;
  char decimal[16];
  std::snprintf(decimal, sizeof decimal, "%d", n);
  check(topmoist::text::format_integer_field(n, integer_width) == fit(decimal, integer_width));
  return 0;
}
