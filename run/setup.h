// The set-up: the command line, the banner, the four file names (from a base
// name or from a project file), their opening and the listing's first line.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "run/run_files.h"

namespace run {

// `arguments` are the command-line arguments after the program's name. On
// return units 1 to 4 are open and the listing's first line is written; an
// unusable argument ends the run with the usage text and status 2.
RunFiles set_up_run(std::span<const std::string_view> arguments);

// The names of a project file too long for their slot, whole (trailing blanks
// and NULs aside), by slot; empty where the name fits.
using OverlongNames = std::array<std::string, 4>;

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

}  // namespace run
