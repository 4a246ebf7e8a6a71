// What the checker's passes share as they read the run's files in the run's
// order: the findings, where their reading ends the run, the run's files as
// the names pass found them, the parameters the parameter pass read, and the
// small helpers that point at a line and a column.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_files.h"
#include "run/run_parameters.h"
#include "run/setup.h"
#include "tools/check/byte_lines.h"
#include "tools/check/diagnostics.h"
#include "tools/check/run_files_found.h"

namespace check {

constexpr std::size_t label_columns = 7;
constexpr std::size_t last_data_column = 107;

struct LintState {
  Diagnostics diagnostics;
  // The end the passes' own reading of the files comes to.
  Outcome ending;
  RunOpens opens;
  run::RunFiles files;
  run::OverlongNames overlong;
  std::array<FoundFile, 4> found;  // units 1 to 4
  std::string unforeseen;          // the first input that is a pipe or a device
  run::RunParameters parameters;
  bool read_to_end = true;  // false when a pass stopped reading its file early
  // The daily records of the weather pass's own balance, with their line ends.
  std::size_t daily_records = 0;
  std::string daily_output;

  void add(Severity severity, const std::string& file, std::size_t line, std::size_t column,
           std::string message, std::string_view line_text = {}, std::string hint = {},
           const std::string& kind = {});
  bool decided() const { return ending.decided(); }
  void end_with_report(int report, int unit, std::string place);
  void end_at_record(int report, int unit, std::size_t record);

  // A file's diagnostics that any pass gives the same way.
  void warn_byte_order_mark(const FoundFile& found);
  // Digits on both sides of a comma: meant as a decimal comma, read as two values.
  void warn_decimal_commas(const std::string& file, std::size_t number, std::string_view line,
                           std::size_t from, std::size_t to);
};

// Why the run may not write `found`: another unit holds it, or it is read-only.
std::string read_only_reason(const FoundFile& found);

// "; the run ends here with report 59 on unit 25, ..."
std::string ends_here(int report, int unit);

// The run leaves a value it does not read as it was: the checker starts
// every target from a NaN that no reading produces, so afterwards it knows
// which ones the file left out.
double unset();
bool is_unset(double v);

std::string number_text(double v);
std::string quoted(std::string_view text);
// "a", "a and b", "a, b and c"
std::string join(const std::vector<std::string>& words);
bool is_digit(char c);
// Blanks, tabs, commas and slashes end a value in free form.
bool is_value_separator(char c);

// The token around byte `at` of `line`, not reaching before `from`.
std::string_view token_at(std::string_view line, std::size_t at, std::size_t from);
// The message and hint for a value the free-form reader refused with `report`.
std::string fault_message(int report, std::string_view token);
std::string fault_hint(int report, std::string_view token, bool heading_possible);

}  // namespace check
