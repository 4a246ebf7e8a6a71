// How a run ends from deep inside: the statement that decides the ending
// throws it, and the run's entry point writes its report, closes every
// connection and returns its status. The unit layer never ends the process
// itself, so a test can run a whole run and look at what it left.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace topmoist::units {

// A severe report as data: what its line says, for callers that act on the
// ending rather than read it.
struct RaisedReport {
  int number = 0;
  int unit = 0;
  std::string file;  // the file part of the report line
  int os_error = 0;  // the code behind the system's text line; 0 when there is none
  // Where in the unit's file the line last read, or the record last written,
  // starts; 0 for a unit that was not connected.
  std::uint64_t record_offset = 0;

  bool operator==(const RaisedReport&) const = default;
};

class RunEnding final : public std::exception {
 public:
  RunEnding(std::string report, int exit_status, std::optional<RaisedReport> raised = {})
      : report_(std::move(report)), exit_status_(exit_status), raised_(std::move(raised)) {}

  // Everything that goes to standard error in one piece; empty for the empty
  // stop and the stops after the program's own console messages.
  const std::string& report() const { return report_; }
  int exit_status() const { return exit_status_; }
  // The severe report that ends the run; nothing for a stop.
  const std::optional<RaisedReport>& raised() const { return raised_; }
  const char* what() const noexcept override { return "the run has ended"; }

 private:
  std::string report_;
  int exit_status_;
  std::optional<RaisedReport> raised_;
};

}  // namespace topmoist::units
