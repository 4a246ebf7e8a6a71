// The numbered run-time reports and how they end the run.
#pragma once

#include <string_view>

namespace textio {

// Writes the severe report `number` about `unit`, naming `file_part` as the
// file, closes every connection and ends the process with status `number`.
[[noreturn]] void raise_severe(int number, int unit, std::string_view file_part);

}  // namespace textio
