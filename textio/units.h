// Units: small numbers naming the run's file connections. Opening by name and
// status, closing, rewinding, stepping back, and the ways a run ends.
#pragma once

#include <optional>
#include <string_view>

#include "textio/records.h"
#include "textio/run_ending.h"

namespace textio {

// Standard output; connected from the start and never opened or closed.
inline constexpr int console_unit = -1;

// Prepares the unit table and catches the console interrupt. Called once, first.
void start_run();

// What the run does with a unit. A unit it only reads is connected for reading
// alone, so that the system itself keeps the file as it is.
enum class UnitUse { read_and_write, read_only };

// Connects `unit`. `name` is the fixed-length name text (leading blanks and
// trailing blanks or NULs are not part of it; NULs inside stay, though the
// system sees the name end at the first); scratch opens pass none. The status
// is "old", "unknown" or "scratch" in any case. Returns only on success; a
// failure ends the run with its report.
void open_unit(int unit, std::optional<std::string_view> name, std::string_view status,
               UnitUse use = UnitUse::read_and_write);

// Ends the run with report 43 for `unit`, whose name `whole_name` is longer
// than the text that was to hold it: opening the cut name would reach another
// file. The report names the resolved path of the whole name.
[[noreturn]] void refuse_name_too_long(int unit, std::string_view whole_name);

// Makes the unit's file end at the unit's position, when the unit may write a
// disk file; otherwise nothing happens.
void cut_unit_file(int unit);
void close_unit(int unit);  // a unit that is not connected: nothing happens
void rewind_unit(int unit);
void backspace_unit(int unit);  // to the start of the line in which the last read ended

// The unit's reading and writing ends. Reading is read ahead in large pieces,
// but the unit's position stays exact for backspace, rewind and a write after
// reading; each record written is handed to the operating system in one
// request before put_record returns. The console unit only writes. A unit that
// is not connected is a programming error (std::logic_error).
LineSource& unit_input(int unit);
RecordSink& unit_output(int unit);

// The empty stop: throws the ending that writes nothing and ends the run with
// `exit_status` once it reaches the run's entry point.
[[noreturn]] void stop_run(int exit_status = 0);

// Where an ending thrown from the run arrives: writes its report to standard
// error in one piece, closes every connection (scratch files removed, others
// kept) and returns the exit status. From then on an interrupt is let pass.
int finish_run(const RunEnding& ending);

// Ends the process with `exit_status`, at once, after finish_run.
[[noreturn]] void end_process(int exit_status);

// The part of a fixed-length name text that names the file: leading blanks and
// trailing blanks or NULs dropped. NULs inside stay: reports show the whole
// name, though the operating system sees it end at the first.
std::string_view file_name_text(std::string_view fixed_name);

}  // namespace textio
