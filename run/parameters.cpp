#include "run/parameters.h"

#include <array>

#include "run/run_files.h"
#include "textio/free_form.h"
#include "textio/list_style.h"
#include "textio/units.h"

namespace run {
namespace {

constexpr std::array<SoilRow, 9> soil_table = {{
    {"Sand         ", 0.12, 0.045},
    {"LoamySand    ", 0.15, 0.065},
    {"SandyLoam    ", 0.23, 0.11},
    {"Loam         ", 0.25, 0.12},
    {"SiltyLoam    ", 0.29, 0.15},
    {"Silt         ", 0.32, 0.17},
    {"SiltyClayLoam", 0.335, 0.205},
    {"SiltyClay    ", 0.36, 0.23},
    {"Clay         ", 0.36, 0.22},
}};

// The two parameter errors end the run after their console line. Callers
// script around this program, so the stop reports failure (status 1).
[[noreturn]] void stop_with_message(std::string_view message) {
  textio::write_list_line(textio::unit_output(textio::console_unit), message);
  textio::stop_run(1);
}

int read_values(std::initializer_list<textio::FreeFormTarget> targets, bool eof_wanted) {
  return textio::read_free_form(textio::unit_input(units::parameters),
                                {targets.begin(), targets.size()}, eof_wanted);
}

constexpr std::string_view read_error = "Error reading input file, please check inputs";

}  // namespace

const SoilRow* soil_table_row(int soil_type) {
  if (soil_type < 1 || soil_type > static_cast<int>(soil_table.size())) return nullptr;
  return &soil_table[static_cast<std::size_t>(soil_type - 1)];
}

RunParameters read_run_parameters() {
  RunParameters p;
  read_values({&p.soil_type}, false);
  if (p.soil_type == -1) {
    // The contents stand after the -1, normally on the same line: read that
    // line again from its start.
    textio::backspace_unit(units::parameters);
    if (read_values({&p.soil_type, &p.OI, &p.FC, &p.WP}, true) == -1) stop_with_message(read_error);
  } else if (const SoilRow* row = soil_table_row(p.soil_type)) {
    p.FC = row->FC;
    p.WP = row->WP;
    p.OI = p.FC;
  } else {
    stop_with_message("ERROR: wrong soil type selection (-1,9)");
  }
  if (read_values({&p.Zr, &p.pfrac, &p.H}, true) == -1) stop_with_message(read_error);
  read_values({&p.iFM}, true);  // a file without it runs with option 0, which acts as 4

  p.TAW = ((p.FC - p.WP) * 1000.0) * p.Zr;
  p.initial_Dr = ((p.FC - p.OI) * 1000.0) * p.Zr;
  return p;
}

}  // namespace run
