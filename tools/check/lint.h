// What the checker's passes share as they read the run's files: the dry run
// (how the run ends, and what it opened and how), the findings, the names as
// the names pass read them, the parameters the parameter pass read, and the
// small helpers that point at a line and a column.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plausible.h"
#include "model/run_parameters.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "run/weather.h"
#include "system/platform.h"
#include "tools/check/byte_lines.h"
#include "tools/check/diagnostics.h"
#include "tools/check/dry_run.h"
#include "units/units.h"

namespace topmoist::check {

using run::label_columns;
using run::last_data_column;
constexpr int project_unit = units::unit_number(units::Unit::project);

// Where the run's tables by file (names, paths, overlong names) hold the file
// of unit `unit`, as the run's file table says; none for a unit of no such
// file (the project file's, a scratch file's).
std::optional<std::size_t> slot_of(int unit);

class LintState {
 public:
  // Reads the files again on `system`, the one the dry run was given.
  LintState(const DryRun& dry, system::OperatingSystem& system);
  ~LintState();
  LintState(const LintState&) = delete;
  LintState& operator=(const LintState&) = delete;

  const DryRun& dry;
  Diagnostics diagnostics;
  run::RunFiles files;          // the names, as the names pass read them
  run::OverlongNames overlong;  // and those too long for their slot, whole
  std::string project_name;     // unit 99's name; empty for a base name
  // Why the run's end cannot be foreseen: the first file of the run that is
  // not a regular file, and what that means; empty when there is none.
  std::string unforeseen;
  model::RunParameters parameters;
  std::size_t iFM_line = 0;  // the parameter file's line of iFM; 0 when it gives none

  void add(Severity severity, const std::string& file, std::size_t line, std::size_t column,
           std::string message, std::string_view line_text = {}, std::string hint = {},
           const std::string& kind = {});

  // The run's files by unit (1 to 4, and 99 for the project file): the name
  // as the run shows it, the path it opens it by, and what the dry run saw of
  // that open (nothing when the run did not get there).
  std::string name_of(int unit) const;
  std::string path_of(int unit) const;
  const OpenedFile* opened(int unit) const;
  // The report that ended the run, when it was about `unit`.
  const units::RaisedReport* report_on(int unit) const;
  // The lines of the regular file the run opened by `path`, read from the
  // disk; nothing when it cannot be opened for reading any more.
  std::optional<ByteLines> lines_of(const std::string& path);

  // The system's message text for an error code.
  std::string os_message(int os_error) const { return system_.os_message(os_error); }
  // What the passes ask of the file system beside the run.
  system::OperatingSystem& system() const { return system_; }
  // Resolves names as the run does.
  const units::Units& units() const { return units_; }

  // A file's diagnostics that any pass gives the same way.
  void warn_byte_order_mark(int unit);
  // A UTF-16 file, said once for the whole file, whose other findings would
  // all come of it: true when it is one, and the pass has nothing to add.
  bool said_utf16(int unit);
  // A carriage return inside a line: the run ends lines at line feeds only,
  // so a file of CR line ends is one line to it.
  void warn_carriage_returns(const std::string& file, std::size_t number, std::string_view line);
  // Digits on both sides of a comma: meant as a decimal comma, read as two values.
  void warn_decimal_commas(const std::string& file, std::size_t number, std::string_view line,
                           std::size_t from, std::size_t to);

 private:
  system::OperatingSystem& system_;
  units::Units units_;
  std::vector<system::FileHandle> open_;
  std::vector<std::string> cr_only_files_;  // those already said to end lines with CR only
};

// Why the run may not write the file of `unit`: another unit holds it, or the
// file may only be read.
std::string read_only_reason(const LintState& state, int unit);

// "Zr 30 lies outside 0 to 3 m", and the likely mistake behind a value above
// the range (one in another unit); none for one below it.
std::string outside_range(const model::PlausibleRange& range, double value);
std::string_view outside_range_hint(const model::PlausibleRange& range, double value);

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
// The number a plain token stands for, as far as the run reads one: digits,
// a point, a sign and an exponent with E or D (1D-3); nothing for another token.
std::optional<double> number_in(std::string_view token);
// Blanks, tabs, commas and slashes end a value in free form.
bool is_value_separator(char c);

// The token around byte `at` of `line`, not reaching before `from`.
std::string_view token_at(std::string_view line, std::size_t at, std::size_t from);
// The message and hint for a value the free-form reader refused with `report`.
std::string fault_message(int report, std::string_view token);
std::string fault_hint(int report, std::string_view token, bool heading_possible);

}  // namespace topmoist::check
