// How a run ends from deep inside: the statement that decides the ending
// throws it, and the run's entry point writes its report, closes every
// connection and ends the process with its status. The unit layer never ends
// the process itself, so a test can run a whole run and look at what it left.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace textio {

class RunEnding final : public std::exception {
 public:
  RunEnding(std::string report, int exit_status)
      : report_(std::move(report)), exit_status_(exit_status) {}

  // Everything that goes to standard error in one piece; empty for the empty
  // stop and the stops after the program's own console messages.
  const std::string& report() const { return report_; }
  int exit_status() const { return exit_status_; }
  const char* what() const noexcept override { return "the run has ended"; }

 private:
  std::string report_;
  int exit_status_;
};

}  // namespace textio
