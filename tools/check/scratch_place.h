// Where the run stages its weather records, and why it may not: the setting
// that chose the directory, with its value, and what the directory is.
#pragma once

#include "tools/check/lint.h"

namespace topmoist::check {

// The run ended with report 43 on its scratch unit: no scratch file could be made.
void explain_scratch_refusal(LintState& state);

}  // namespace topmoist::check
