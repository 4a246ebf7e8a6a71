// Numeric fields: hand-picked hard cases, then a large random comparison of
// Fw.d against an exact decimal expansion computed here with big integers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/fp_mode.h"
#include "text/fixed_layout.h"

namespace {

using topmoist::text::format_fixed_field;
using topmoist::text::format_integer_field;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct FixedCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FixedField, HandPickedCases) {
  const FixedCase cases[] = {
      {0.5, 10, 2, "      0.50"},
      {-1.5, 10, 2, "     -1.50"},
      {1234567.891, 10, 2, "1234567.89"},
      {-123456.78, 10, 2, "-123456.78"},
      {12345678.9, 10, 2, "**********"},
      {9999999.996, 10, 2, "**********"},  // rounds up to ten digits before the point
      {0.0, 10, 2, "      0.00"},
      {-0.0, 10, 2, "      0.00"},
      {-0.0, 4, 3, ".000"},  // the sign that negative zero loses must not cost a column
      {4503599627370495.5, 20, 0, "   4503599627370496."},  // exact ties near 2^52 go to even
      {4503599627370494.5, 20, 0, "   4503599627370494."},
      {9007199254740991.0, 20, 1, "  9007199254740991.0"},
      {1.5, 22, 19, " 1.5000000000000000000"},  // 19 and 20 decimals take different paths
      {1.5, 23, 20, " 1.50000000000000000000"},
      {0.1, 22, 19, " 0.1000000000000000056"},
      {nan, 10, 2, "       NaN"},
      {-nan, 10, 2, "       NaN"},
      {inf, 10, 2, "  Infinity"},
      {-inf, 10, 2, " -Infinity"},
      {123.4, 10, 0, "      123."},
      {1.0 / 3.0, 10, 3, "     0.333"},
      {99999.995, 8, 2, "99999.99"},  // stored below the tie
      {100000.0, 8, 2, "********"},
      // signs of values that round to zero
      {-0.004, 10, 2, "     -0.00"},
      {-0.001, 10, 2, "     -0.00"},
      {-0.4, 10, 0, "       -0."},
      {-0.5, 10, 0, "       -0."},
      {std::bit_cast<double>(std::uint64_t{0x8000000000000001}), 10, 2, "     -0.00"},  // subnormal
      // exact ties go to the even digit
      {0.125, 10, 2, "      0.12"},
      {0.375, 10, 2, "      0.38"},
      {2.5, 10, 0, "        2."},
      {0.5, 10, 0, "        0."},
      {1.5, 10, 0, "        2."},
      {-2.5, 10, 0, "       -2."},
      {0.0625, 10, 3, "     0.062"},
      {0.1875, 10, 3, "     0.188"},
      // decimals that only look like ties
      {2.675, 10, 2, "      2.67"},
      {0.005, 10, 2, "      0.01"},
      {99.995, 10, 2, "    100.00"},
      // the leading 0, left out only where it does not fit
      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},
      {-0.5, 4, 2, "-.50"},
      {-0.5, 5, 2, "-0.50"},
      {-0.001, 3, 2, "***"},
      {0.3, 2, 0, "0."},
      {0.3, 1, 0, "*"},
      {0.004, 3, 2, ".00"},
      {0.5, 2, 2, "**"},
      {5.0, 2, 0, "5."},
      {1e300, 9, 3, "*********"},
      {-1e300, 9, 3, "*********"},
      // infinities and NaN in narrow fields
      {inf, 8, 0, "Infinity"},
      {-inf, 9, 0, "-Infinity"},
      {-inf, 8, 0, "    -Inf"},
      {inf, 5, 1, "  Inf"},
      {-inf, 4, 1, "-Inf"},
      {-inf, 3, 1, "***"},
      {inf, 2, 0, "**"},
      {nan, 3, 1, "NaN"},
      {nan, 2, 0, "**"},
      // at most 39 significant digits, the later positions written as 0
      {0x1p130, 50, 2, "       1361129467683753853853498429727072845820.00"},
      {0.1, 50, 45, "   0.100000000000000005551115123125782702118000000"},
      {1e-5, 60, 50, "        0.00001000000000000000081803053914031309545860000000"},
      {0x1p100, 34, 2, "1267650600228229401496703205376.00"},
      {0x1p100, 33, 2, "*********************************"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(format_fixed_field(c.value, c.width, c.decimals), c.expected)
        << "F" << c.width << "." << c.decimals << " of " << c.value;
  }
}

TEST(IntegerField, HandPickedCases) {
  const struct {
    std::int32_t value;
    int width;
    const char* expected;
  } cases[] = {
      {4, 2, " 4"},
      {-9, 2, "-9"},
      {10, 2, "10"},
      {100, 2, "**"},
      {-10, 2, "**"},
      {-1, 2, "-1"},
      {0, 2, " 0"},
      {0, 1, "0"},
      {std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
      {std::numeric_limits<std::int32_t>::min(), 10, "**********"},
      {std::numeric_limits<std::int32_t>::max(), 12, "  2147483647"},
      {std::numeric_limits<std::int32_t>::max(), 9, "*********"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_integer_field(c.value, c.width), c.expected)
        << "I" << c.width << " of " << c.value;
  }
}

// ---------------------------------------------------------------------------
// The reference: the exact decimal value of a double from big-integer
// arithmetic, rounded by hand. It shares nothing with the code under test.

// A non-negative integer in base 10^9, least significant limb first.
using BigNumber = std::vector<std::uint32_t>;
constexpr std::uint32_t limb_base = 1'000'000'000;

void multiply_small(BigNumber& number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : number) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product % limb_base);
    carry = product / limb_base;
  }
  if (carry) number.push_back(static_cast<std::uint32_t>(carry));
}

BigNumber multiply(const BigNumber& a, const BigNumber& b) {
  BigNumber product(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size() || carry; ++j) {
      const std::uint64_t term =
          product[i + j] + carry + (j < b.size() ? std::uint64_t{a[i]} * b[j] : 0);
      product[i + j] = static_cast<std::uint32_t>(term % limb_base);
      carry = term / limb_base;
    }
  }
  while (product.size() > 1 && product.back() == 0) product.pop_back();
  return product;
}

std::string decimal_digits(const BigNumber& number) {
  std::string digits(9 * number.size(), '0');
  std::size_t end = digits.size();
  for (std::uint32_t limb : number) {
    for (std::size_t k = 0; k < 9; ++k, limb /= 10) digits[end - 1 - k] = char('0' + limb % 10);
    end -= 9;
  }
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Every power of `base` below base^count.
std::vector<BigNumber> powers(std::uint32_t base, int count) {
  std::vector<BigNumber> table{{1}};
  while (static_cast<int>(table.size()) < count) {
    table.push_back(table.back());
    multiply_small(table.back(), base);
  }
  return table;
}

// |x| = digits × 10^-scale exactly.
struct ExactDecimal {
  std::string digits;
  int scale = 0;
};

ExactDecimal exact_decimal(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const BigNumber m{static_cast<std::uint32_t>(mantissa % limb_base),
                    static_cast<std::uint32_t>(mantissa / limb_base)};
  // mantissa × 2^e: for e < 0 that is mantissa × 5^-e / 10^-e.
  static const std::vector<BigNumber> twos = powers(2, 972);
  static const std::vector<BigNumber> fives = powers(5, 1075);
  if (exponent >= 0) return {decimal_digits(multiply(m, twos[exponent])), 0};
  return {decimal_digits(multiply(m, fives[-exponent])), -exponent};
}

// Adds one to a string of decimal digits.
std::string increment(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

// round(value / 10^q) with ties to even, value = digits × 10^-scale.
std::string round_at(const ExactDecimal& value, int q) {
  const long dropped = static_cast<long>(value.scale) + q;
  if (dropped <= 0) return value.digits == "0" ? "0" : value.digits + std::string(-dropped, '0');
  const long n = static_cast<long>(value.digits.size());
  std::string kept = dropped < n ? value.digits.substr(0, n - dropped) : "0";
  // The dropped digits, with the zeros in front of them when they reach past the first digit.
  const std::string tail = std::string(dropped > n ? dropped - n : 0, '0') +
                           value.digits.substr(dropped < n ? n - dropped : 0);
  const char first = tail[0];
  const bool rest_nonzero = tail.find_first_not_of('0', 1) != std::string::npos;
  const bool odd = (kept.back() - '0') % 2 == 1;
  if (first > '5' || (first == '5' && (rest_nonzero || odd))) kept = increment(kept);
  const std::size_t lead = kept.find_first_not_of('0');
  return lead == std::string::npos ? "0" : kept.substr(lead);
}

std::string reference_fixed_field(double x, int w, int d) {
  const ExactDecimal exact = exact_decimal(x);
  // units: the rounded value × 10^d.
  std::string units = round_at(exact, -d);
  if (units != "0" && units.size() > 39) {
    const int leading_position = static_cast<int>(exact.digits.size()) - 1 - exact.scale;
    const int q = leading_position - 38;
    units = round_at(exact, q) + std::string(q + d, '0');
  }
  if (units.size() < static_cast<std::size_t>(d) + 1) units.insert(0, d + 1 - units.size(), '0');
  std::string integer_part = units.substr(0, units.size() - d);
  const std::string fraction = units.substr(units.size() - d);
  const std::string sign = std::signbit(x) && exact.digits != "0" ? "-" : "";
  std::string text = sign + integer_part + "." + fraction;
  if (text.size() > static_cast<std::size_t>(w) && integer_part == "0" && d > 0) {
    text = sign + "." + fraction;
  }
  if (text.size() > static_cast<std::size_t>(w)) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

TEST(FixedFieldReference, AgreesOnTheHandPickedHardCases) {
  // The reference itself must get the known answers, or the random test proves nothing.
  EXPECT_EQ(reference_fixed_field(0.125, 10, 2), "      0.12");
  EXPECT_EQ(reference_fixed_field(0.375, 10, 2), "      0.38");
  EXPECT_EQ(reference_fixed_field(2.5, 4, 0), "  2.");
  EXPECT_EQ(reference_fixed_field(2.675, 10, 2), "      2.67");
  EXPECT_EQ(reference_fixed_field(0.005, 10, 2), "      0.01");
  EXPECT_EQ(reference_fixed_field(99.995, 10, 2), "    100.00");
  EXPECT_EQ(reference_fixed_field(-0.004, 10, 2), "     -0.00");
  EXPECT_EQ(reference_fixed_field(-0.0, 10, 2), "      0.00");
  EXPECT_EQ(reference_fixed_field(-0.5, 4, 2), "-.50");
  EXPECT_EQ(reference_fixed_field(0x1p130, 50, 2),
            "       1361129467683753853853498429727072845820.00");
  EXPECT_EQ(reference_fixed_field(1e-5, 60, 50),
            "        0.00001000000000000000081803053914031309545860000000");
}

struct Sample {
  double value;
  int width;
  int decimals;
};

// Values across magnitudes and widths, decimals that look like ties, exact
// binary ties, values beyond 39 significant digits and arbitrary bit patterns.
std::vector<Sample> random_samples() {
  std::mt19937_64 random(20221107);
  auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto signed_value = [&](double magnitude) { return random() & 1 ? -magnitude : magnitude; };
  std::vector<Sample> samples;
  for (int i = 0; i < 150'000; ++i) {  // field-sized values, near the edges of their fields
    const int d = uniform(0, 15);
    const int w = d + uniform(1, 22);
    const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(random);
    samples.push_back({signed_value(mantissa * std::pow(10.0, uniform(-d - 3, w - d))), w, d});
  }
  for (int i = 0; i < 50'000; ++i) {  // decimals ending in 5 just past the last field digit
    const int d = uniform(0, 12);
    std::string text = std::to_string(uniform(0, 99999)) + ".";
    for (int k = 0; k < d; ++k) text += char('0' + uniform(0, 9));
    text += '5';
    samples.push_back({signed_value(std::strtod(text.c_str(), nullptr)), 25, d});
  }
  for (int i = 0; i < 50'000; ++i) {  // exact ties: odd / 2^(d+1)
    const int d = uniform(0, 20);
    const std::uint64_t odd = (random() >> uniform(11, 63)) | 1;
    samples.push_back({signed_value(std::ldexp(static_cast<double>(odd), -(d + 1))), 45, d});
  }
  for (int i = 0; i < 30'000; ++i) {  // more than 39 significant digits
    const int d = uniform(0, 80);
    const double mantissa = std::uniform_real_distribution<double>(1.0, 10.0)(random);
    samples.push_back(
        {signed_value(mantissa * std::pow(10.0, uniform(-d, 60))), uniform(40, 130), d});
  }
  for (int i = 0; i < 30'000; ++i) {  // any finite bit pattern, subnormals included
    double value;
    do value = std::bit_cast<double>(random());
    while (!std::isfinite(value));
    samples.push_back({value, uniform(1, 60), uniform(0, 50)});
  }
  return samples;
}

// Every `stride`-th random sample with its exact field text.
struct Expected {
  std::vector<Sample> samples;
  std::vector<std::string> fields;
  explicit Expected(std::size_t stride) {
    const std::vector<Sample> all = random_samples();
    for (std::size_t i = 0; i < all.size(); i += stride) {
      samples.push_back(all[i]);
      fields.push_back(reference_fixed_field(all[i].value, all[i].width, all[i].decimals));
    }
  }
};

int count_mismatches(const Expected& expected, bool report) {
  int mismatches = 0;
  for (std::size_t i = 0; i < expected.samples.size(); ++i) {
    const Sample& s = expected.samples[i];
    const std::string actual = format_fixed_field(s.value, s.width, s.decimals);
    if (actual != expected.fields[i] && ++mismatches <= 20 && report) {
      ADD_FAILURE() << "F" << s.width << "." << s.decimals << " of " << std::hexfloat << s.value
                    << ": got \"" << actual << "\", exact \"" << expected.fields[i] << "\"";
    }
  }
  return mismatches;
}

TEST(FixedFieldReference, RandomValuesMatchTheExactExpansion) {
  const Expected expected(1);
  EXPECT_EQ(count_mismatches(expected, true), 0);
}

// The run formats every field with subnormals flushed to zero; the mode must
// not change a digit (nor the sign of a subnormal). Run in a child process so
// the mode stays out of the other tests; a fifth of the samples is enough here.
TEST(FixedFieldReference, FlushToZeroModeChangesNothing) {
  Expected expected(5);
  expected.samples.push_back({-0x1p-1074, 10, 2});
  expected.fields.push_back("     -0.00");
  EXPECT_EXIT(
      {
        topmoist::model::set_flush_to_zero();
        std::_Exit(count_mismatches(expected, false) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
