// A study in one process: the fields of a list, each one run of the program
// on a system of its own, on a pool of threads. Each field's console text and
// report go to its log beside its outputs, and one line per field says how it
// ended, as the study runner logs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/balance.h"
#include "system/platform.h"
#include "tools/batch/study_system.h"

namespace topmoist::batch {

// Where the fields come from, one at a time, so that a study of any size
// takes no more memory than one of a few fields.
class FieldSource {
 public:
  virtual ~FieldSource() = default;
  // The next field's name, or nothing at the end.
  virtual std::optional<std::string> next() = 0;
};

// The longest field name a study takes: the longest argument the system
// passes to a program (32 pages, less the argument's NUL), so that every field
// the engine runs could be run by the program too.
inline constexpr std::size_t longest_field_name = 131071;

// A source of fields, or why the fields given cannot be run (empty when they
// can): a name empty, too long, holding a NUL byte, or given twice. Every name
// is checked before the first field runs.
struct Fields {
  std::unique_ptr<FieldSource> source;
  std::string refusal;
};

// The names in a list file: one a line (the line end, LF or CR LF, not part
// of the name, empty lines passed over), or ended by NUL bytes. Nothing when
// the file cannot be opened. The file is read twice, in bounded pieces, when
// it is a regular file; any other (a pipe) once, its names then kept.
Fields listed_fields(system::OperatingSystem& system, const std::string& path, bool nul_ends);
// Every base name with a parameter file inputs/NAME.in, in the directory's
// order. Nothing when there is no inputs directory.
std::unique_ptr<FieldSource> input_fields(system::OperatingSystem& system);
// The fields named on the command line.
Fields given_fields(std::vector<std::string> names);

// Where the engine writes on a field's behalf: "output/" and the field's
// name, every byte that could reach outside the folder, hide the file or
// make two names one escaped as %XX, then ".log". A name too long for one
// file name keeps its first part and a hash of the whole.
std::string log_name(std::string_view field);

// How one field ended, as its line in the job log says.
struct FieldEnd {
  int exit_status = 0;
  std::uint64_t microseconds = 0;
  std::size_t records = 0;  // daily records, counted for a field that finished with 0
  std::string report_line;  // the first line of its report, else its last console words
};

// The first report line the runner logs for a run that wrote `console` and
// `report` and ended with `exit_status`.
std::string first_report_line(std::string_view console, std::string_view report, int exit_status);

struct StudyOptions {
  unsigned threads = 1;
  // Lines begin with the field's number in the list and carry its records
  // (the form topmoist-fields reads); otherwise they are job log lines.
  bool numbered = false;
  unsigned first_number = 1;  // of the list's first field, for a share of a larger list
  // The balance every field runs in. FAO-56's makes each listing say so and
  // puts balance_line first in the job log; the program's leaves every byte
  // as the program writes it.
  model::Balance balance = model::Balance::program;
};

// The job log's first line for a study in FAO-56's balance, which the runner
// reads back so as not to mix two balances in one study: "# balance: fao56"
// and a line feed. A log without it is a study in the program's balance.
std::string balance_line(model::Balance balance);

// Runs every field of `fields` on `options.threads` threads and writes a line
// per field to standard output as it ends. Returns the exit status: 0 when
// every field finished with 0, else 1. After an interrupt (caught by the
// caller with the runs' own handler, units::end_runs_on_interrupt) no field
// starts; the fields in progress end as interrupted runs end, those that do
// not answer within a second logged so, and the status is the interrupt's:
// the caller then ends the process, under the runs still waiting.
int run_study(FieldSource& fields, const StudyOptions& options, system::OperatingSystem& real);

}  // namespace topmoist::batch
