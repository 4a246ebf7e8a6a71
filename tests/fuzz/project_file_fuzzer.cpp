// Project files over arbitrary bytes: each line read into 200 characters and
// applied, the names compared with a model of the key rules written here
// independently of the set-up's code.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "run/setup.h"
#include "tests/support/string_io.h"
#include "text/fixed_layout.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

using Model = std::array<std::string, 3>;

// Only the first '=' divides the line; later ones belong to the value. A line without one changes
// no name.
void apply_to_model(Model& model, const std::string& line) {
  const char* keys[3] = {"in ", "met", "out"};
  std::size_t equals = 0;
  while (equals < line.size() && line[equals] != '=') ++equals;
  if (equals == line.size()) return;
  std::string value = line.substr(equals + 1);
  // Cuts as well as pads: a 200-character line can leave up to 199 characters after the '=', of
  // which 75 are kept.
  value.resize(75, ' ');
  for (int slot = 0; slot < 3; ++slot) {
    bool found = false;
    // The bound keeps all three key characters left of the '=', so "in=x" does not match "in ".
    // The slots are searched separately, so "met out =x" sets both the second and the third.
    for (std::size_t at = 0; at + 3 <= equals && !found; ++at)
      found = std::memcmp(line.data() + at, keys[slot], 3) == 0;
    if (found) model[slot] = value;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr topmoist::text::FixedLayout whole_line{"(A)"};
  testing_support::StringLineSource source(std::string(reinterpret_cast<const char*>(data), size));
  topmoist::run::RunFiles files;
  Model model;
  for (int slot = 0; slot < 3; ++slot) {
    // Both sides start from '#', not blanks, so a name no line has set can be told from one set to
    // an empty value.
    files.names[slot].fill('#');
    model[slot] = std::string(75, '#');
  }
  std::array<char, 200> line;
  const std::span<char> targets[] = {line};
  while (topmoist::text::read_fixed_record(source, whole_line, targets, true).value() ==
         topmoist::text::ReadEnd::record) {
    topmoist::run::apply_project_line(files, {line.data(), line.size()});
    apply_to_model(model, std::string(line.data(), line.size()));
  }
  for (int slot = 0; slot < 3; ++slot)
    check(std::string(topmoist::run::as_text(files.names[slot])) == model[slot]);
  // Whatever bytes the third name ended up with, the name derived from it must keep the full 75
  // characters.
  const auto daily = topmoist::run::daily_output_name_for(files.names[2]);
  check(topmoist::run::as_text(daily).size() == 75);
  return 0;
}
