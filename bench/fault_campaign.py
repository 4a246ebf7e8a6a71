#!/usr/bin/env python3
"""Checks that the tests fail on plausible one-line faults.

    python3 bench/fault_campaign.py [--build-preset default] [--jobs 6] [--exclude REGEX] [ID ...]

Each fault of the table below is put into the source, the build is brought up
to date, the whole suite runs, and the source gets its original bytes back
before the next fault. The script prints, per fault, how many tests failed and
which; it ends with status 1 when a fault leaves the suite green, unless the
table says why that fault cannot change anything the program writes.

The build must be configured with the tests first (the README's test command).
A file the table names must have no uncommitted changes, so that nothing but
the fault is ever in it; the script refuses to start otherwise. A text of the
table that no longer stands exactly once in its file is shown as stale: mend
the entry after a change to that code.
"""
import argparse
import os
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (id, file, text, replacement, what the fault does, why it is harmless or None)
FAULTS = [
    ("F01", "model/daily_step.cpp", "  Dr = day.balance.Dr;\n", "  (void)day.balance.Dr;\n",
     "the depletion is not carried to the next day", None),
    ("F02", "run/driver.cpp", "  const model::FlushToZeroScope run_mode;\n", "",
     "subnormals are not flushed to zero", None),
    ("F03", "model/soil_table.cpp", '{"Clay         ", 0.36, 0.22}', '{"Clay         ", 0.35, 0.22}',
     "Clay field capacity 0.35", None),
    ("F04", "units/connection.cpp", "    os_error = read.error().code;\n    units_.raise_severe(39, unit);",
     "    os_error = read.error().code;\n    units_.raise_severe(38, unit);",
     "a read error reported as 38", None),
    ("F05", "model/balance.cpp", "((day.RHmin - 45.0) * 0.004)", "((day.RHmin - 45.0) * 0.04)",
     "humidity term ten times too strong", None),
    ("F06", "model/balance.cpp", "(TAW - result.Dr) / (TAW - RAW)", "(TAW - result.Dr) / TAW",
     "stress coefficient over TAW instead of TAW - RAW", None),
    ("F07", "model/balance.cpp", "std::pow(run.H / 3.0, 0.3)", "std::pow(run.H / 3.0, 0.5)",
     "height factor with the wrong power", None),
    ("F08", "model/balance.cpp", "return (5.0 - ETc) * 0.04 + pfrac;", "return (5.0 - ETc) * 0.4 + pfrac;",
     "depletion-fraction correction ten times too strong", None),
    ("F09", "model/balance.cpp", "result.Ks = result.Dr > RAW", "result.Ks = result.Dr >= RAW",
     "stress from a depletion equal to RAW", None),
    ("F10", "model/balance.cpp", "  x = x + drained;\n", "  (void)drained;\n",
     "the drained water is not added back",
     "a negative x becomes 0 by the next step anyway; only the sign of a zero depletion changes, "
     "and no written value shows it"),
    ("F11", "model/soil_table.cpp", '{"SiltyClayLoam", 0.335, 0.205}', '{"SiltyClayLoam", 0.335, 0.2}',
     "Silty clay loam wilting point 0.2", None),
    ("F12", "model/soil_table.cpp", '{"Sand         ", 0.12, 0.045}', '{"Sand         ", 0.12, 0.05}',
     "Sand wilting point 0.05", None),
    ("F13", "run/driver.cpp", "record <= weather_record_limit; ++record)",
     "record < weather_record_limit; ++record)",
     "one record fewer than the limit", None),
    ("F14", "model/weather_values.cpp", "if (100.0 < RHmin) RHmin = 100.0;", "if (100.0 < RHmin) RHmin = 99.0;",
     "estimated humidity capped at 99", None),
    ("F15", "model/weather_values.cpp",
     "option_3 = {P, ET0, third, wind, fifth, RHmin, Kcmid};",
     "option_3 = {P, ET0, third, wind, fifth, Kcmid, RHmin};",
     "option 3 reads Kcmid before RHmin", None),
    ("F16", "model/weather_values.cpp", "bool reads_RHmin(int option) { return reads(option, RHmin); }",
     "bool reads_RHmin(int option) { return reads(option, RHmin) || option == 2; }",
     "option 2 taken for a humidity option", None),
    ("F17", "model/soil_table.cpp", "  p.OI = p.FC;\n", "  p.OI = p.WP;\n",
     "a table soil starts at its wilting point", None),
    ("F18", "run/parameters.cpp", "    lines.step_back();\n", "",
     "the user soil is read from the line after the -1", None),
    ("F19", "run/parameters.cpp", "read_values(lines, {&p.option}, true, observer, option_read);",
     "read_values(lines, {&p.option}, false, observer, option_read);",
     "a missing option line is an end-of-file report", None),
    ("F20", "model/soil_table.cpp", "p.initial_Dr = ((p.FC - p.OI) * 1000.0) * p.Zr;",
     "p.initial_Dr = 0.0;", "a user soil starts at field capacity", None),
    ("F21", "units/reports.cpp", "    case permission: return 9;\n", "    case permission: return 30;\n",
     "a permission refusal reported as 30", None),
    ("F22", "units/units.cpp",
     "return report_for_refusal(refusal) == 30 && refusal != system::Refusal::too_many_open_files;",
     "return report_for_refusal(refusal) == 30;", "too many open files shows the system's text", None),
    ("F23", "units/units.cpp", "    raise_severe(43, connection.unit, unnamed_file);",
     "    raise_severe(29, connection.unit, unnamed_file);",
     "a scratch file that cannot be made reported as 29", None),
    ("F24", "units/connection.h", "  return written.ok() && written.value() == record.size();",
     "  return written.ok();", "a short write taken for a whole record", None),
    ("F25", "units/units.cpp",
     "  if (connection.scratch) static_cast<void>(system_.remove_file(connection.path));\n", "",
     "scratch files stay after their close", None),
    ("F26", "units/connection.cpp", "      if (!truncated.ok()) units_.raise_severe(38, unit);\n", "",
     "a failed cut goes unreported", None),
    ("F27", "units/connection.cpp", "    if (size > position) {", "    if (size > position + 2) {",
     "a file a byte or two longer than the record is not cut", None),
    ("F28", "system/platform_posix.cpp", "    case EROFS: return Refusal::permission;",
     "    case EROFS: return Refusal::other;", "a read-only file system is not a permission refusal",
     None),
    ("F29", "system/platform_posix.cpp", "    case ENOTDIR: return Refusal::not_found;",
     "    case ENOTDIR: return Refusal::other;", "a file taken for a directory is not 'not found'",
     None),
    ("F30", "run/listing.cpp", "{(1000.0 * (p.FC - p.WP)) * p.Zr}", "{p.TAW}",
     "the listing shows the run's TAW instead of recomputing it",
     "the two groupings differ only in the order of one multiplication, which gives the same "
     "double"),
    ("F31", "units/connection.cpp", "  if (read_only) units_.raise_severe(47, unit);",
     "  if (read_only && !regular_file) units_.raise_severe(47, unit);",
     "a read-only regular file accepts records", None),
    ("F32", "run/driver.cpp",
     "  for (const FileSlot& file : file_slots) units.close(file.unit);\n", "",
     "units 1-4 are not closed before the stop",
     "the stop closes every connection the same way, and a close writes nothing"),
    ("F33", "run/listing.cpp", "if (model::reads_Kcmid(p.option)) {", "if (p.option == 2) {",
     "option 3 lists a fixed Kcmid", None),
    ("F34", "run/listing.cpp", "write_fixed_record(listing, oi, {p.OI});",
     "write_fixed_record(listing, oi, {p.FC});", "the listing shows FC as the initial content", None),
    ("F35", "run/run_files.h", '"met", "met", "output", OpenStatus::old, true}',
     '"met", "met", "inputs", OpenStatus::old, true}',
     "the weather file's stand-in name of a project run in inputs/", None),
    ("F36", "run/setup.cpp", "key_area.find(file.project_key)", "line.find(file.project_key)",
     "project keys found after the equals sign too", None),
    ("F37", "run/setup.cpp", "dot != std::string_view::npos && dot >= component ? dot",
     "dot != std::string_view::npos ? dot", "a dot in a directory taken for the extension", None),
    ("F38", "units/reports.cpp", '"Image              PC                Routine            Line ',
     '"Image              PC                Routine           Line ', "stack-trace header one column short", None),
    ("F39", "units/reports.cpp",
     "return report.size() + piece + overflow_end.size() <= report_capacity;",
     "return report.size() + piece + overflow_end.size() < report_capacity;",
     "a frame line that ends exactly at the capacity is dropped", None),
    ("F40", "units/reports.cpp", "return os_message.empty() ? report : os_text_line(os_message) + report;",
     "return os_message.empty() ? report : report + os_text_line(os_message);",
     "the system's text after the report", None),
    ("F41", "units/units.cpp",
     "  connection->record_start = 0;\n  connection->truncate_on_write = connection->regular_file;",
     "  connection->record_start = 0;\n  connection->truncate_on_write = false;",
     "rewind does not truncate at the next write", None),
    ("F42", "units/units.h", "inline constexpr std::size_t scratch_setting_limit = 260;",
     "inline constexpr std::size_t scratch_setting_limit = 259;",
     "a scratch setting of 260 characters ignored", None),
    ("F43", "text/fixed_fields.cpp",
     "if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;",
     "if (rest >= half) ++rounded;", "ties rounded up instead of to even", None),
    ("F44", "text/fixed_fields.cpp",
     "  if (is_zero(x) && text[0] == '-') std::memmove(text, text + 1, --length);\n", "",
     "negative zero keeps its sign", None),
    ("F45", "text/fixed_fields.cpp", "    if (length >= static_cast<std::size_t>(width)) return 0;",
     "    if (length > static_cast<std::size_t>(width)) return 0;",
     "an F field without decimals overflows by its point", None),
    ("F46", "system/platform_posix.cpp", '{SIGQUIT, "control-BREAK"},', '{SIGQUIT, "control-C"},',
     "the break key reported as control-C", None),
    ("F47", "text/free_form.cpp", "repeats_left_ = value.copies - 1;",
     "repeats_left_ = value.copies;", "a repeat count gives one copy too many", None),
    ("F48", "model/fp_mode.cpp", "restore_mode(current_mode() | flush_to_zero | denormals_are_zero);",
     "restore_mode(current_mode() | flush_to_zero);", "subnormal inputs not taken as zero", None),
    ("F49", "run/weather.cpp", 'weather_layout{"(A7, A100)"}', 'weather_layout{"(A7, A99)"}',
     "the data part ends at column 106", None),
    ("F50", "units/connection.cpp", "  truncate_on_write = regular_file;\n  os_error = 0;",
     "  truncate_on_write = false;\n  os_error = 0;", "an open does not truncate at the first write", None),
    ("F51", "system/platform_posix.cpp", "O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);",
     "O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);",
     "scratch files made under a name readable by others", None),
    ("F52", "run/setup.cpp",
     "value.find(' ') == std::string_view::npos ? NamingMode::usage : NamingMode::base_name;",
     "NamingMode::base_name;",
     "a 50-character argument runs on empty names", None),
    # The program at its edges.
    ("F53", "system/platform_posix.cpp", "O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);",
     "O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);", "scratch files without a name readable by others",
     None),
    ("F54", "system/platform_posix.cpp",
     "for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})",
     "for (int fd : {STDIN_FILENO, STDOUT_FILENO})", "a closed standard error is left closed", None),
    ("F55", "units/units.cpp",
     "Access access = reads_only ? Access::read_only : Access::read_write;",
     "Access access = Access::read_write;", "files only read are opened for writing too", None),
    ("F56", "units/interrupt.cpp",
     "const bool locked = lock_before(lock, deadline);",
     "lock.lock(); const bool locked = true;",
     "the interrupt waits for ever on a blocked statement", None),
    ("F57", "units/interrupt.cpp", "  done.wait_for(patience);", "  done.wait();",
     "the interrupt waits for ever on a standard error nobody reads", None),
    ("F58", "units/interrupt.cpp", "  for (Units* run : stuck) run->end_on_interrupt(event);\n", "",
     "a run stuck writing its own report is not ended by the interrupt", None),
    ("F59", "units/connection.cpp", "  held_.assign(piece->text.substr(0, std::min(keep, piece->text.size())));\n  finish_line();",
     "  held_.assign(piece->text);\n  while (piece->more) { *piece = more_of_line(piece->text.size()); held_.append(piece->text); }\n  held_.resize(std::min(keep, held_.size()));",
     "a fixed-layout line is kept whole, however long", None),
    ("F60", "system/platform_posix.cpp", "#ifdef O_TMPFILE", "#if 0",
     "scratch files always made under a name", None),
    ("F61", "system/platform_posix.cpp",
     "  if (::unlink(system_name(path)) != 0) return ScratchFile{FileHandle{fd}, true};\n"
     "  return ScratchFile{FileHandle{fd}, false};",
     "  return ScratchFile{FileHandle{fd}, true};",
     "a scratch file made under a name keeps it until the run closes it", None),
    ("F62", "units/units.cpp",
     "  if (connection.scratch) static_cast<void>(system_.remove_file(connection.path));",
     "  (void)connection.scratch;", "a scratch file that kept its name is not removed", None),
    ("F63", "system/platform_posix.cpp", "    if (errno != ERANGE) return {};\n",
     '    if (errno != ERANGE) return "/";\n',
     "names taken from the root when the working directory is gone", None),
    ("F64", "run/driver.cpp", "  if (outcome.daily_records == 0) units.truncate(units::Unit::daily_output);\n", "",
     "a finished run without weather keeps the old daily records", None),
    ("F65", "run/setup.cpp", "const bool fits = name_length(value) <= file_name_length;",
     "const bool fits = name_length(value) < file_name_length;",
     "a project name of exactly 75 characters refused", None),
    ("F66", "run/setup.cpp", "  if (name_length(daily) > file_name_length) overlong[RunFiles::daily_output] = daily;\n",
     "", "a daily output name too long for its slot opened cut", None),
    ("F67", "run/setup.cpp", "      units.raise_severe(43, file.unit, units.resolve(overlong[file.slot]));",
     "      units.raise_severe(43, file.unit, units.resolve(overlong[file.slot].substr(0, 75)));",
     "a name too long for its slot reported cut", None),
    ("F68", "units/units.cpp", "  std::string_view text = fixed_name.substr(first);\n",
     "  std::string_view text = fixed_name.substr(first);\n  text = text.substr(0, text.find(char(0)));\n",
     "a name cut at its first NUL", None),
    ("F69", "system/path_steps.cpp", "return c == '/' || c == '\\\\';", "return c == '/' || c == '\\\\' || c == 0;",
     "a NUL taken for a separator of steps", None),
    # The library and the Python module.
    ("F70", "model/daily_step.cpp", "  day.ETa_cm = day.balance.ETa / 10.0;", "  day.ETa_cm = day.balance.ETa;",
     "the daily ETa in mm where the daily output shows cm", None),
    ("F71", "api/simulate.cpp", "    return balance_days<true, true>(p, weather, outputs, days, balance, stop_requested);",
     "    return balance_days<true, false>(p, weather, outputs, days, balance, stop_requested);",
     "option 2 in the library takes no daily Kcmid", None),
    ("F72", "api/simulate.cpp",
     "  const model::FlushToZeroScope run_mode;\n  const model::RunParameters p = run_parameters_for(field);",
     "  const model::RunParameters p = run_parameters_for(field);",
     "the library balances in the caller's floating-point mode", None),
    ("F73", "api/simulate.cpp", "  if (series.size() != days)", "  if (series.size() < days)",
     "a weather series longer than P accepted", None),
    ("F74", "api/input_files.cpp", "      record = static_cast<std::size_t>(records_read) + 1;",
     "      record = static_cast<std::size_t>(records_read);", "a weather report names the record before its own", None),
    ("F75", "python/module.cpp", "    series.row_stride = series.days;", "    series.row_stride = 0;",
     "every field of run_many reads the first field's weather row", None),
    ("F76", "python/module.cpp", "  workers = std::max<std::size_t>(1, std::min(workers, n));",
     "  workers = 1;", "run_many on one thread whatever it is asked", None),
    ("F77", "python/module.cpp", "    if (static_cast<std::size_t>(array->shape(0)) != fields)",
     "    if (static_cast<std::size_t>(array->shape(0)) < fields)",
     "run_many takes more weather rows than fields", None),
    ("F78", "python/topmoist/_files.py", '    if text.strip(b"*") == b"":',
     '    if text.strip(b"*") == b"" and False:',
     "a field of asterisks in a daily output file refused instead of NaN", None),
    # topmoist-check: the dry run, its recording system and the lint passes.
    ("F79", "tools/check/dry_run.cpp", "    seen.existed = file->existed;\n", "    seen.existed = true;\n",
     "the dry run records every file it opened as one that existed", None),
    ("F80", "tools/check/run_seen.cpp",
     "  if (!records.empty()) records.back().daily_record = daily_record;\n", "",
     "the dry run keeps no daily record the run wrote", None),
    ("F81", "tools/check/weather_pass.cpp",
     "series_.RHmin_highest <= model::RHmin_fraction_at_most)",
     "series_.RHmin_highest < model::RHmin_fraction_at_most)",
     "RHmin given as fractions not noted when the highest is exactly 1", None),
    ("F82", "tools/check/weather_pass.cpp", "    if (text.size() <= last_data_column) return;",
     "    if (text.size() <= last_data_column + 1) return;",
     "a value going on one column past column 107 not reported as cut", None),
    ("F83", "tools/check/weather_pass.cpp",
     "if (!range || range->contains(value) || ((name == \"P\" || name == \"ET0\") && value < 0))",
     "if (!range || true || ((name == \"P\" || name == \"ET0\") && value < 0))",
     "the plausible ranges of the weather values bypassed", None),
    ("F84", "tools/check/weather_pass.cpp", "values_.Tmin > values_.Tmax)", "values_.Tmin >= values_.Tmax)",
     "equal Tmin and Tmax reported as swapped", None),
    ("F85", "tools/check/parameter_pass.cpp", "  if (p.OI < p.WP || p.OI > p.FC)", "  if (p.OI < p.WP)",
     "an OI above field capacity not reported", None),
    ("F86", "tools/check/parameter_pass.cpp", "if (name == \"Zr\" && value <= 0) {",
     "if (name == \"Zr\" && value < 0) {", "a Zr of 0 not reported as such", None),
    ("F87", "tools/check/names_pass.cpp", "  if (text.size() > run::argument_length)",
     "  if (text.size() >= run::argument_length)", "an argument of exactly 50 characters reported cut",
     None),
    ("F88", "text/lines.cpp",
     "    if (!text.empty() && text.back() == '\\r') text.remove_suffix(1);\n", "",
     "the line rule keeps the CR of a CR LF line", None),
    ("F89", "tools/check/messages.h", "\"the field holds 10 characters with its decimals\"",
     "\"the field holds 10 characters, with its decimals\"", "a hint's wording changed by a comma",
     None),
    # topmoist-batch: the study engine.
    ("F90", "tools/batch/study_system.cpp",
     "  const std::size_t whole = last_end == std::string::npos || taken == 0 ? 0 : last_end + 1;",
     "  const std::size_t whole = taken;",
     "a gathered write taken in part leaves its part record in the file", None),
    ("F91", "tools/batch/study.cpp", "    end.exit_status = event.exit_status;\n    end.microseconds",
     "    end.exit_status = 0;\n    end.microseconds", "a field ended by the interrupt logged as finished",
     None),
    ("F92", "tools/batch/study.cpp",
     "    end.records = outcome.ending == run::RunOutcome::Ending::finish ? outcome.daily_records : 0;",
     "    end.records = outcome.daily_records;", "a failed field logs the records it wrote", None),
    ("F93", "tools/batch/study.cpp", "std::to_string(worker.number + options_.first_number - 1)",
     "std::to_string(worker.number + options_.first_number)", "numbered fields counted from K + 1",
     None),
    ("F94", "tools/batch/study.cpp", "      case '\\t': out += \"\\\\t\"; break;\n", "",
     "a tab in a field's name written as it is into the job log", None),
    ("F95", "tools/batch/field_sources.cpp", "      escaped += hex[byte & 0xF];", "      escaped += hex[byte % 10];",
     "an escaped byte's second hexadecimal digit wrong past 9", None),
    ("F96", "tools/batch/study.cpp",
     "  static_cast<void>(real_.remove_file(temporary));\n  return \"cannot write \" + worker.log",
     "  return \"cannot write \" + worker.log", "a log that could not be written leaves its part under the engine's name",
     None),
    ("F97", "tools/batch/study_system.cpp",
     "  if (!handed.ok()) return handed;\n  return closed;",
     "  return closed;",
     "records refused as the file closes go unreported", None),
    ("F98", "tools/batch/main.cpp", "end != text.data() + text.size() || count == 0)",
     "end != text.data() + text.size())", "-j 0 accepted", None),
    # topmoist-batch: names, logs, threads; the stray signals.
    ("F99", "tools/batch/field_sources.cpp", "        (i == 0 && field[i] == '.')) {", "        false) {",
     "a name's leading dot kept: a hidden log, and \"..\" a log named \"...log\"", None),
    ("F100", "tools/batch/field_sources.cpp", 'constexpr std::string_view escaped_bytes = "/\\\\%:*?\\"<>|";',
     'constexpr std::string_view escaped_bytes = "/%:*?\\"<>|";', "a backslash kept in a log's name", None),
    ("F101", "tools/batch/field_sources.cpp", "    if (escaped[kept - 1] == '%')\n      kept -= 1;",
     "    if (false)\n      kept -= 1;", "a long name's log cut inside its %XX", None),
    ("F102", "tools/batch/field_sources.cpp",
     "    std::snprintf(hash.data(), hash.size(), \"%016llx\",\n                  static_cast<unsigned long long>(fnv1a(field)));",
     "    std::snprintf(hash.data(), hash.size(), \"%016llx\",\n                  static_cast<unsigned long long>(fnv1a(escaped)));",
     "a long name's hash taken of the escaped name", None),
    ("F103", "tools/batch/field_sources.cpp",
     "      if (!nul_ends && entry->name.find('\\0') != std::string::npos) {",
     "      if (false) {", "a NUL inside a list line run as a name", None),
    ("F104", "tools/batch/field_sources.cpp", "      seen.add(entry->name, entry->line);\n", "",
     "a name listed twice run twice", None),
    ("F105", "tools/batch/field_sources.cpp", "        if (held_.size() - start_ > longest_field_name + 1) {",
     "        if (false) {", "a line without end held whole in memory", None),
    ("F106", "tools/batch/field_sources.cpp", "      const std::size_t end = held_.find(end_, scanned_);",
     "      const std::size_t end = held_.find(end_, start_);", "each piece of a long line rescanned from its start",
     "what is held never exceeds the longest name and one piece, so a line is scanned at most three times"),
    ("F107", "tools/batch/field_sources.cpp",
     "    if (end_ == '\\n' && !name.empty() && name.back() == '\\r') name.pop_back();\n", "",
     "a CR LF list keeps the CR in its names", None),
    ("F108", "tools/batch/study_system.cpp",
     "  if (access == Access::read_write && path == log_path_) throw LogClash{path};\n", "",
     "a listing named as the field's log overwritten by the log", None),
    ("F109", "tools/batch/study.cpp", "    if (end.exit_status == 0) end.exit_status = 1;\n", "",
     "a field whose log was lost logged as finished", None),
    ("F110", "tools/batch/study.cpp",
     "    const system::Result<void> renamed =\n"
     "        real_.rename_file(temporary, system::resolve_path(worker.log, working_directory_));\n",
     "    const system::Result<void> renamed;\n",
     "a log written but never given its name", None),
    ("F111", "tools/batch/study.cpp",
     "  if (!real_.link_target(path).ok() && real_.file_kind(path) == system::FileKind::directory)",
     "  if (false)", "a field run although its log's name is a directory", None),
    ("F112", "tools/batch/study.cpp", "    start_failed_ = !unstarted.empty();", "    start_failed_ = false;",
     "fields run by a pool that could not all start", None),
    ("F113", "tools/batch/study.cpp", "constexpr std::size_t worker_stack_size = std::size_t{256} << 10;",
     "constexpr std::size_t worker_stack_size = std::size_t{8} << 20;", "worker threads keep 8 MiB stacks",
     None),
    ("F114", "tools/batch/main.cpp", "argument == \"-j\" ? arguments[++i] : argument.substr(2);",
     "argument == \"-j\" ? arguments[++i] : argument.substr(3);", "-j4 read as a count without its digit",
     None),
    ("F115", "tools/batch/main.cpp", "  if (*count > most_threads)", "  if (*count > 100 * most_threads)",
     "a count of threads past the cap tried", None),
    ("F116", "system/platform_posix.cpp",
     "  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) ::signal(number, SIG_IGN);",
     "  for (int number = SIGRTMIN; number < SIGRTMAX; ++number) ::signal(number, SIG_IGN);",
     "SIGRTMAX left to end the program", None),
    ("F117", "system/start_signals.cpp", "  topmoist::system::ignore_stray_signals();\n", "",
     "the stray signals ignored only once the run catches its interrupt", None),
    ("F118", "tools/topmoist_tools.py", """frozenset(b'/\\\\%:*?"<>|')""", """frozenset(b'/%:*?"<>|')""",
     "a backslash in a field's name is not escaped in its log's name", None),
    ("F119", "tools/topmoist_tools.py", 'if escaped.startswith(b"."):', 'if escaped.startswith(b".."):',
     "a log's name may begin with one dot, hidden or \".\"", None),
    ("F120", "tools/topmoist-fields", 'if b"\\0" in line:', 'if line.startswith(b"\\0"):',
     "a NUL inside a list line is let through", None),
    ("F121", "tools/topmoist-fields", "fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)",
     "fcntl.flock(self.fd, fcntl.LOCK_SH | fcntl.LOCK_NB)", "two runners may share one job log", None),
    ("F122", "tools/topmoist-fields", "entry.stat(follow_symlinks=False).st_uid != os.getuid()",
     "entry.stat(follow_symlinks=False).st_uid == -1", "stale scratch roots of other users are removed", None),
    ("F123", "tools/check/dry_run.cpp", "    return beyond.ok() && beyond.value() == 0;",
     "    return beyond.ok();", "a file that reads past the size it reports is foreseen", None),
    ("F124", "model/balance.cpp", "  if (p > 0.8) return 0.8;\n", "",
     "FAO-56's depletion fraction is not bounded above", None),
    ("F125", "api/input_check.cpp", '{"Zr", 0, unbounded, true, "a root zone is deeper than 0 m"}',
     '{"Zr", 0, unbounded, false, "a root zone is deeper than 0 m"}', "a root depth of 0 passes the check", None),
    ("F126", "text/lines.cpp", "if (end != std::string_view::npos && end <= piece_size) {",
     "if (end != std::string_view::npos && end < piece_size) {",
     "a line of exactly a piece's length is handed out as two pieces", None),
    ("F127", "model/weather_values.cpp", "return option >= 1 && option <= 3 ? option : 4;",
     "return option >= 0 && option <= 3 ? option : 4;", "an iFM of 0 acts as itself, not as 4", None),
    ("F128", "tools/topmoist-fields", "2>/dev/null | tail -n 1)", "2>/dev/null | head -n 1)",
     "the runner's job logs the first console line that says something, not the last", None),
    # topmoist-check: the evidence of the values.
    ("F129", "tools/check/weather_evidence.cpp", "if (fitting * 10 < counted * 9) continue;",
     "if (fitting < counted) continue;", "one dry day hides another option's lines", None),
    ("F130", "tools/check/weather_evidence.cpp",
     "Tmax - Tmin <= model::typical_daily_temperature_span",
     "Tmax - Tmin >= model::typical_daily_temperature_span",
     "RHmin and Kcmid taken for a day's Tmax and Tmin", None),
    ("F131", "tools/check/weather_evidence.cpp", "if (ET0_zero * 2 > n && P_zero == 0 && n >= 3)",
     "if (ET0_zero * 2 > n && n >= 3)", "a dry spell without ET0 said to be P and ET0 swapped", None),
    ("F132", "tools/check/weather_evidence.cpp", "if (steps >= 2 && decreasing == steps) {",
     "if (steps >= 2 && decreasing >= 1) {", "one day out of place said to be the whole file reversed",
     None),
    ("F133", "tools/check/parameter_evidence.cpp", "const double hundredth = value / 100;",
     "const double hundredth = value / 10;", "a root depth in cm fixed by a tenth", None),
    ("F134", "tools/check/weather_pass.cpp",
     "    if (!evidence.columns_out_of_place) warn_series(file);", "    warn_series(file);",
     "a unit judged from columns out of place", None),
    # topmoist-check: the lints ride on the dry run's observer.
    ("F135", "text/free_form.cpp",
     "watch_->value_seen({target, start, line_.substr(start, at_ - start), form});",
     "watch_->value_seen({target, at_, line_.substr(start, at_ - start), form});",
     "the observer is told where a value ends, not where it starts", None),
    ("F136", "tools/check/run_seen.cpp", "if (lines.any && start <= lines.furthest) {",
     "if (lines.any && start < lines.furthest) {",
     "a parameter line read again after the backspace counts as a new line", None),
    ("F137", "tools/check/lint.cpp", "    lines->next_line_start(0);\n", "",
     "the lints read on from the run's last line instead of after it", None),
    ("F138", "tools/check/parameter_pass.cpp",
     "      read_on_places(*rest, 1, user_soil, values, lines);", "      (void)rest;",
     "past a wrong soil type the reads the run did not make are not placed", None),
    ("F139", "tools/check/checker.cpp", "if (cut.start <= offset) line = cut.number;",
     "if (cut.start < offset) line = cut.number;",
     "a fault in the parameter file is placed on the line before its own", None),
    ("F140", "text/free_form.cpp", "const std::size_t start = piece_changed_ ? 0 : std::min(value_start_, at_);",
     "const std::size_t start = std::min(value_start_, at_);",
     "a pair over two lines is told at its start in the line before", None),
    # topmoist-check: the evidence of the values, round two.
    ("F141", "tools/check/weather_evidence.cpp",
     "bool in_kelvin(double t) { return t >= 200 && t <= 340; }",
     "bool in_kelvin(double t) { return t >= 200 && t <= 300; }",
     "a hot day's row in kelvin taken for a day in °C", None),
    ("F142", "tools/check/lint.cpp", "  return last != '\\n';", "  return last == '\\n';",
     "a last line with its line end said to have none", None),
    ("F143", "tools/check/weather_evidence.cpp",
     "std::abs(hot_day - (usual - 32) * 5 / 9) <= std::abs(hot_day - usual);",
     "std::abs(hot_day - (usual - 32) * 5 / 9) >= std::abs(hot_day - usual);",
     "a file in °F through a cool spring said to be °C with a row in °F", None),
]


class Stopped(Exception):
    pass


def on_signal(number, frame):
    raise Stopped()


def quiet(args):
    return subprocess.run(args, cwd=ROOT, capture_output=True, text=True)


def failed_tests(build_dir):
    log = os.path.join(build_dir, "Testing", "Temporary", "LastTestsFailed.log")
    if not os.path.exists(log):
        return []
    with open(log) as f:
        # Lines are "number:name", a parameterised name followed by "  # GetParam() = ...".
        return [line.split(":", 1)[1].split("  #")[0].strip() for line in f if ":" in line]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ids", nargs="*")
    parser.add_argument("--build-preset", default="default")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--exclude", help="a regular expression of tests not to run (ctest -E)")
    options = parser.parse_args()
    chosen = [f for f in FAULTS if not options.ids or f[0] in options.ids]
    build_dir = os.path.join(ROOT, "build", options.build_preset)

    files = sorted({f[1] for f in chosen})
    dirty = quiet(["git", "status", "--porcelain", "--"] + files).stdout.strip()
    if dirty:
        raise SystemExit("uncommitted changes in files with faults:\n" + dirty)
    signal.signal(signal.SIGTERM, on_signal)

    build = ["cmake", "--build", "--preset", options.build_preset, f"-j{options.jobs}"]
    test = ["ctest", "--preset", options.build_preset, f"-j{options.jobs}", "--timeout", "300"]
    if options.exclude:
        test += ["-E", options.exclude]
    if quiet(build).returncode != 0 or quiet(test).returncode != 0:
        raise SystemExit("the suite must build and pass before faults are put in")

    unexplained = []
    try:
        for fault_id, name, text, replacement, what, harmless in chosen:
            path = os.path.join(ROOT, name)
            with open(path, "rb") as f:
                original = f.read()
            source = original.decode()
            if source.count(text) != 1:
                print(f"{fault_id}  stale: the text no longer stands once in {name}", flush=True)
                unexplained.append(fault_id)
                continue
            try:
                with open(path, "w") as f:
                    f.write(source.replace(text, replacement))
                if quiet(build).returncode != 0:
                    print(f"{fault_id}  does not build: {what}", flush=True)
                    unexplained.append(fault_id)
                    continue
                caught = failed_tests(build_dir) if quiet(test).returncode != 0 else []
            finally:
                with open(path, "wb") as f:
                    f.write(original)
            if caught:
                print(f"{fault_id}  caught by {len(caught)}: {what} ({name}): "
                      + ", ".join(caught[:4]) + (" ..." if len(caught) > 4 else ""), flush=True)
            elif harmless:
                print(f"{fault_id}  survives, harmless: {what} ({name}): {harmless}", flush=True)
            else:
                print(f"{fault_id}  SURVIVES: {what} ({name})", flush=True)
                unexplained.append(fault_id)
    except (Stopped, KeyboardInterrupt):
        print("stopped; the sources have their own bytes again", file=sys.stderr)
        return 1
    finally:
        quiet(build)
    if unexplained:
        print("not caught: " + " ".join(unexplained))
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
