// The set-up: the command line, the banner, the four file names (from a base
// name or from a project file), their opening and the listing's first line.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "run/run_files.h"
#include "text/records.h"
#include "units/units.h"

namespace topmoist::run {

// The names of a project file too long for their slot, whole (trailing blanks
// and NULs aside), by slot; empty where the name fits.
using OverlongNames = std::array<std::string, 4>;

// `arguments` are the command-line arguments after the program's name. Writes
// the banner and names the four files, from the base name or from the project
// file (read on its unit). An unusable argument gets the usage text and no
// names: the run then ends with the usage.
std::optional<RunFiles> name_run_files(units::Units& units,
                                       std::span<const std::string_view> arguments,
                                       OverlongNames& overlong);

// Shows the names and opens units 1 to 4 (a name too long for its slot ends
// the run with report 43), then writes the listing's first line.
void open_run_files(units::Units& units, const RunFiles& files, const OverlongNames& overlong);

// The command-line argument as the set-up holds it: cut to 50 characters or
// followed by blanks.
inline constexpr std::size_t argument_length = 50;
using ArgumentValue = std::array<char, argument_length>;
ArgumentValue argument_value(std::string_view argument);

// How an argument names the files: a base name (no "."), a project file
// (".prj" or ".lis" in it), or neither, which gets the usage text.
enum class NamingMode { base_name, project_file, usage };
NamingMode naming_mode(const ArgumentValue& argument);

// The four names of base-name mode: inputs/B.in, inputs/B.met, output/B.out
// and output/B.met for the base name B before the argument's first blank.
RunFiles names_from_base(const ArgumentValue& argument);

// The names of project-file mode before the project file is read.
RunFiles default_project_names();

// Reads the project file to its end, line by line, and names the daily output
// file after the listing; names too long for their slot are kept in `overlong`.
void read_project_file(text::LineSource& project, RunFiles& files, OverlongNames& overlong);

// One line of a project file (its first 200 characters): the text after its
// first "=" names every file whose key ("in ", "met", "out") stands before it.
// A name that does not fit its slot is cut there and kept whole in `overlong`.
void apply_project_line(RunFiles& files, std::string_view line, OverlongNames& overlong);
void apply_project_line(RunFiles& files, std::string_view line);

// The length of a name text without its trailing blanks and NULs.
std::size_t name_length(std::string_view text);

// The daily output file of project-file mode: the listing's name with the
// extension of its last path component replaced by "met" (or ".met" added),
// whole, and cut to the length of a name.
std::string daily_output_text_for(std::string_view listing_name);
FileName daily_output_name_for(const FileName& listing_name);

}  // namespace topmoist::run
