// The run itself, on an operating system that reads the real files but keeps
// every change in memory: nothing is created, cut, written or removed on disk,
// and what the run would have done is its own doing, statement for statement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace check {

struct DryRun {
  int exit_status = 0;
  std::string out;  // what the run wrote to standard output
  std::string err;  // and to standard error
  // Records the run wrote to its daily output file (the fourth name it printed).
  std::size_t daily_records = 0;
  std::string daily_output;  // the bytes of those records, as the run handed them over
};

// Runs topmoist on `argument` in the working directory.
DryRun dry_run(std::string_view argument);

}  // namespace check
