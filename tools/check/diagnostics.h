// What the checker tells: diagnostics in the form compilers use
// (file:line:column: severity: text, the line itself, a caret, a hint) and the
// one line that predicts how the run ends.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace topmoist::check {

enum class Severity { error, warning, note };

struct Diagnostic {
  Severity severity = Severity::warning;
  std::string file;        // as the run names it; empty for the command line
  std::size_t line = 0;    // from 1; 0 for the file as a whole
  std::size_t column = 0;  // from 1; 0 when no place in the line is meant
  std::string message;
  std::string line_text;  // shown under the message when `line` is given
  std::string hint;
};

// The diagnostics of one check, in the order the run meets their causes. Of
// one kind (the same fault on many lines) only the first few are kept; the
// rest are counted.
class Diagnostics {
 public:
  static constexpr int shown_per_kind = 10;

  void add(Diagnostic diagnostic, const std::string& kind = {});
  int count(Severity severity) const;
  std::string text() const;
  const std::vector<Diagnostic>& shown() const { return shown_; }

 private:
  std::vector<Diagnostic> shown_;
  std::map<std::string, int> per_kind_;
  std::map<std::string, std::pair<Severity, int>> left_out_;
  int counts_[3] = {0, 0, 0};
};

std::string format_diagnostic(const Diagnostic& diagnostic);

// Control bytes would act on a terminal (a CR wipes the start of the line),
// so text from the files shows them escaped: \t, \r, \x1a. Characters that
// pass for a blank, a minus or a quote, or look like nothing, show as their
// code point: <U+00A0>.
std::string escaped(std::string_view text);

struct Outcome {
  // `unforeseen`: a file of the run is a pipe, a device or a socket, which
  // only the run may read (reading it first would take its content from the
  // run) or whose answer to a write cannot be known; `place` says which.
  enum class Kind { finish, report, message, usage, unforeseen };
  Kind kind = Kind::finish;
  int report = 0;
  int unit = 0;
  std::size_t weather_record = 0;  // the record at which the daily loop ends, from 1
  std::string place;               // where else it ends: "when it opens ...", "at line ..."
  std::size_t daily_records = 0;   // written before the end
  std::string message;             // the console message of Kind::message

  // The run ends before its last weather record, or how it ends is not known.
  bool decided() const { return kind != Kind::finish; }
};

// "the run will finish: 3 daily records", "the run will end with report 59
// (list-directed I/O syntax error) on unit 25 at weather record 2, after 1
// daily record", and so on.
std::string outcome_line(const Outcome& outcome);

}  // namespace topmoist::check
