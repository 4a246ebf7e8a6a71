// The set-up: the command line, the banner, the four file names (from a base
// name or from a project file), their opening and the listing's first line.
#pragma once

#include <span>
#include <string_view>

#include "run/run_files.h"

namespace run {

// `arguments` are the command-line arguments after the program's name. On
// return units 1 to 4 are open and the listing's first line is written; an
// unusable argument ends the run with the usage text and status 2.
RunFiles set_up_run(std::span<const std::string_view> arguments);

// One line of a project file (its first 200 characters): the text after its
// first "=" names every file whose key ("in ", "met", "out") stands before it.
void apply_project_line(RunFiles& files, std::string_view line);

// The daily output file of project-file mode: the listing's name with the
// extension of its last path component replaced by "met" (or ".met" added),
// cut to the length of a name.
FileName daily_output_name_for(const FileName& listing_name);

}  // namespace run
