// How a severe report ends a run from deep inside: the statement that cannot
// go on throws it, and the run's top writes its report, closes every
// connection and returns the run's outcome. Every other ending returns to the
// top as a value. The unit layer never ends the process itself, so a test can
// run a whole run and look at what it left.
#pragma once

#include <cstdint>
#include <exception>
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
  RunEnding(std::string report, int exit_status, RaisedReport raised)
      : report_(std::move(report)), exit_status_(exit_status), raised_(std::move(raised)) {}

  // Everything that goes to standard error in one piece.
  const std::string& report() const { return report_; }
  int exit_status() const { return exit_status_; }
  // The severe report that ends the run.
  const RaisedReport& raised() const { return raised_; }
  const char* what() const noexcept override { return "the run has ended"; }

 private:
  std::string report_;
  int exit_status_;
  RaisedReport raised_;
};

}  // namespace topmoist::units
