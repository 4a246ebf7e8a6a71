// Free-form value reading: values in free layout, separated by blanks, tabs,
// commas or line ends, with null values, repeat counts and a closing slash.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "text/read_outcome.h"
#include "text/records.h"

namespace topmoist::text {

using FreeFormTarget = std::variant<std::int32_t*, double*>;

// Fills the targets in order from the next line or lines of `source`; the read
// always starts on a fresh line and ignores the rest of the last line it used.
// Ends with a record read, or at the end of the file when `eof_wanted`; every
// other outcome is a fault: 24 end of file, 59 syntax (where the reading
// stopped), 64 conversion (where the value starts). Values stored before a
// fault stay stored.
//
// Where the input rules leave a choice: an exponent letter with nothing after
// it (1.5E) is exponent zero; a repeat count of zero or written with a sign is
// a conversion error (64), as is a parenthesised pair for an integer target;
// the value after "r*" cannot carry a count of its own (59). Nothing is
// allocated on the heap.
ReadOutcome<ReadEnd> read_free_form(LineSource& source, std::span<const FreeFormTarget> targets,
                                    bool eof_wanted);

}  // namespace topmoist::text
