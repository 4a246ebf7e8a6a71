// The parameter file judged from its values and lines: a value in another
// unit, with the value it should be; a read that stopped on a line that is no
// value (a comment, a weather record); a soil of one's own written wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/evidence.h"

namespace topmoist::check {

struct SeenParameters {
  std::vector<std::string> lines;  // the file's first lines, as the line rule cut them
  // The soil type the run read and its line; none when the read failed first.
  std::optional<int> soil_type;
  std::size_t soil_type_line = 0;
  // The line whose bytes the run could not read as a number; 0 for none.
  std::size_t fault_line = 0;
};

// The cause behind a soil type the run refuses, a read that failed, or a
// soil type whose line goes on with water contents.
std::vector<Finding> weigh_parameter_file(const SeenParameters& parameters);

// The hint for a parameter outside its plausible range that is one in
// another unit, with the value it should be ("write Zr in m: 30 cm is 0.3");
// none when the value fits no other unit.
std::optional<std::string> other_unit_fix(std::string_view name, double value);

}  // namespace topmoist::check
