// What the evidence modules return: a finding about a file of the run, placed
// at its line and column, with the fix. They judge plain data the passes
// hand them, so they can be tested on values alone and do not depend on how
// the passes came by them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/diagnostics.h"

namespace topmoist::check {

struct Finding {
  Severity severity = Severity::warning;
  std::size_t line = 0;    // from 1; 0 for the file as a whole
  std::size_t column = 0;  // from 1; 0 when no place in the line is meant
  std::string message;
  std::string hint;
  std::string line_text;  // the line shown under the message
};

// The names of the values weather option `option` reads, in their order.
std::vector<std::string_view> names_read(int option);

// A value a hint suggests, without the noise of binary fractions: 0.32, not
// the 0.32000000000000006 that 3.2 / 10 gives.
std::string suggested_value(double v);

}  // namespace topmoist::check
