// The run from start to end: set-up, parameters, the daily loop over the
// weather file, the listing and the finish lines.
#pragma once

#include <span>
#include <string_view>

#include "run/run_parameters.h"
#include "run/weather.h"

namespace run {

// `arguments` are the command-line arguments after the program's name. Runs to
// whichever end the run meets, writes its report if any, closes every
// connection and returns the exit status; the caller ends the process.
int run_topmoist(std::span<const std::string_view> arguments);

}  // namespace run
