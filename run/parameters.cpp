#include "run/parameters.h"

#include <array>
#include <initializer_list>

#include "textio/free_form.h"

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

constexpr std::string_view wrong_soil_type_message = "ERROR: wrong soil type selection (-1,9)";
constexpr std::string_view read_error_message = "Error reading input file, please check inputs";

textio::ReadOutcome<textio::ReadEnd> read_values(
    textio::LineSource& lines, std::initializer_list<textio::FreeFormTarget> targets,
    bool eof_wanted) {
  return textio::read_free_form(lines, {targets.begin(), targets.size()}, eof_wanted);
}

}  // namespace

const SoilRow* soil_table_row(int soil_type) {
  if (soil_type < 1 || soil_type > static_cast<int>(soil_table.size())) return nullptr;
  return &soil_table[static_cast<std::size_t>(soil_type - 1)];
}

bool take_soil_row(RunParameters& p) {
  const SoilRow* row = soil_table_row(p.soil_type);
  if (row == nullptr) return false;
  p.FC = row->FC;
  p.WP = row->WP;
  p.OI = p.FC;
  return true;
}

void derive_available_water(RunParameters& p) {
  p.TAW = ((p.FC - p.WP) * 1000.0) * p.Zr;
  p.initial_Dr = ((p.FC - p.OI) * 1000.0) * p.Zr;
}

std::string_view stop_message(ParameterStop stop) {
  switch (stop) {
    case ParameterStop::wrong_soil_type: return wrong_soil_type_message;
    case ParameterStop::read_error: return read_error_message;
    case ParameterStop::none: break;
  }
  return {};
}

textio::ReadOutcome<ParameterRead> read_run_parameters(ParameterLines& lines,
                                                       const RunParameters& start) {
  using textio::ReadEnd;
  ParameterRead read{start, ParameterStop::none};
  RunParameters& p = read.values;
  auto stop = [&read](ParameterStop why) {
    read.stop = why;
    return read;
  };
  auto soil = read_values(lines, {&p.soil_type}, false);
  if (soil.failed()) return soil.fault();
  if (p.soil_type == -1) {
    // The contents stand after the -1, normally on the same line: read that
    // line again from its start.
    lines.step_back();
    auto contents = read_values(lines, {&p.soil_type, &p.OI, &p.FC, &p.WP}, true);
    if (contents.failed()) return contents.fault();
    if (contents.value() == ReadEnd::end_of_file) return stop(ParameterStop::read_error);
  } else if (!take_soil_row(p)) {
    return stop(ParameterStop::wrong_soil_type);
  }
  auto crop = read_values(lines, {&p.Zr, &p.pfrac, &p.H}, true);
  if (crop.failed()) return crop.fault();
  if (crop.value() == ReadEnd::end_of_file) return stop(ParameterStop::read_error);
  // A file without iFM runs with option 0, which acts as 4.
  auto option = read_values(lines, {&p.option}, true);
  if (option.failed()) return option.fault();
  derive_available_water(p);
  return read;
}

}  // namespace run
