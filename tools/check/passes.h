// The checker's passes over the run's inputs, one per thing they look at, in
// the order the run meets them. Each returns false where its reading ends the
// run (or where the run's end cannot be foreseen), so that later passes are
// not made.
#pragma once

#include <string_view>

#include "tools/check/lint.h"

namespace topmoist::check {

// The command line, the project file and the opens of units 1 to 4.
bool check_names(LintState& state, std::string_view argument);

// The parameter file on unit 1.
bool check_parameter_file(LintState& state);

// The weather file on unit 2, record by record up to the run's limit.
void check_weather_file(LintState& state);

}  // namespace topmoist::check
