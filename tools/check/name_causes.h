// Why a name the run was given finds nothing, where the name itself tells:
// what a shell would have made of it and the run does not (~, $VAR), bytes
// that pass for others (a no-break space, a CR left by a script written on
// Windows), and a name meant relative to another directory than the working
// directory. Each cause says what it sees and the fix, with the candidate
// that exists where there is one, so that following it leads to a run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/check/lint.h"

namespace topmoist::check {

struct NameCause {
  std::size_t offset = 0;  // where in the name the cause stands, from 0
  std::string hint;
};

std::optional<NameCause> cause_in_name(LintState& state, const std::string& name);

// For a missing directory or file with no cause in the name: a name
// differing only in upper and lower case that is there; else, where creating
// it is what the user wants (an output's directory), to create it; or else
// where the run looked.
std::string where_the_run_looked(LintState& state, const std::string& missing, bool may_create);

// Where a remark begins that the user wrote after a name ("p.in  ! soil",
// "p.in # soil"); npos for a name without one. A single blank between words
// is taken for a name with a blank in it.
std::size_t remark_start(std::string_view name);

// The directory part of a name as it is written; empty for none.
std::string_view directory_part(std::string_view name);

}  // namespace topmoist::check
