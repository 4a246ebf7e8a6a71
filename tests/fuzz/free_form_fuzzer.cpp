// Free-form reading over arbitrary bytes and target lists. Every request must
// end in 0, -1 (only when end of file is wanted) or one of the reports 24
// (only when it is not), 59 and 64; a lone decimal number must read as the C
// library's correctly rounded strtod does; and a watch on the values changes
// nothing the read does, and is told of values for the targets there are.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/string_io.h"
#include "text/free_form.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// A line that is a single plain decimal number and nothing else.
bool plain_decimal(const std::string& text) {
  static const std::regex shape("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]{1,4})?");
  return text.size() < 200 && std::regex_match(text, shape);
}

void compare_with_strtod(const std::string& text) {
  testing_support::StringLineSource source(text + "\n");
  double value = 0;
  const topmoist::text::FreeFormTarget target = &value;
  const auto read = topmoist::text::read_free_form(source, {&target, 1}, false);
  const int outcome = read.failed() ? read.fault().report : 0;
  errno = 0;
  const double expected = std::strtod(text.c_str(), nullptr);
  const bool overflow = errno == ERANGE && (expected == HUGE_VAL || expected == -HUGE_VAL);
  if (overflow) {
    check(outcome == 64);
  } else {
    check(outcome == 0);
    check(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected));
  }
}

// Checks each value it is told of against the request's targets.
class CheckingWatch final : public topmoist::text::ValueWatch {
 public:
  explicit CheckingWatch(std::size_t targets) : targets_(targets) {}
  void value_seen(const topmoist::text::SeenValue& value) override {
    check(value.target < targets_);
    const bool written = value.form == topmoist::text::ValueForm::number ||
                         value.form == topmoist::text::ValueForm::pair ||
                         value.form == topmoist::text::ValueForm::slash;
    check(!written || !value.text.empty());
  }

 private:
  std::size_t targets_;
};

// The outcome of every request, and every target's value after each, bit for bit.
std::vector<std::uint64_t> requests(const std::string& bytes, std::size_t count, std::uint8_t types,
                                    bool eof_wanted, topmoist::text::ValueWatch* watch) {
  testing_support::StringLineSource source(bytes);
  std::vector<std::int32_t> integers(count);
  std::vector<double> doubles(count);
  std::vector<topmoist::text::FreeFormTarget> targets;
  for (std::size_t k = 0; k < count; ++k) {
    if ((types >> k) & 1)
      targets.emplace_back(&integers[k]);
    else
      targets.emplace_back(&doubles[k]);
  }
  std::vector<std::uint64_t> seen;
  for (int request = 0; request < 64; ++request) {
    const auto read = topmoist::text::read_free_form(source, targets, eof_wanted, watch);
    seen.push_back(read.failed() ? static_cast<std::uint64_t>(read.fault().report)
                                 : static_cast<std::uint64_t>(read.value()));
    for (std::size_t k = 0; k < count; ++k)
      seen.push_back((types >> k) & 1 ? static_cast<std::uint64_t>(integers[k])
                                      : std::bit_cast<std::uint64_t>(doubles[k]));
    if (read.failed()) {
      const int report = read.fault().report;
      check((report == 24 && !eof_wanted) || report == 59 || report == 64);
      break;
    }
    check(read.value() == topmoist::text::ReadEnd::record || eof_wanted);
    if (read.value() == topmoist::text::ReadEnd::end_of_file) break;
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t count = data[0] % 9;
  const std::uint8_t types = data[1];
  const bool eof_wanted = (data[2] & 1) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  if (plain_decimal(bytes)) compare_with_strtod(bytes);

  CheckingWatch watch(count);
  check(requests(bytes, count, types, eof_wanted, nullptr) ==
        requests(bytes, count, types, eof_wanted, &watch));
  return 0;
}
