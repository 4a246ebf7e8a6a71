// The check of one run: the files the run would open and read, followed in
// the run's own order with the run's own readers, and the outcome they lead to.
#pragma once

#include <string_view>

#include "system/platform.h"
#include "tools/check/diagnostics.h"

namespace topmoist::check {

struct CheckResult {
  Diagnostics diagnostics;
  Outcome outcome;
};

// `argument` is what the run would be given: a base name or a project file.
// The files are read on `system`, which is left as it was.
CheckResult check_run(system::OperatingSystem& system, std::string_view argument);

}  // namespace topmoist::check
