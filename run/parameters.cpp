#include "run/parameters.h"

#include <initializer_list>

#include "model/soil_table.h"
#include "text/free_form.h"

namespace topmoist::run {
namespace {

text::ReadOutcome<text::ReadEnd> read_values(text::LineSource& lines,
                                             std::initializer_list<text::FreeFormTarget> targets,
                                             bool eof_wanted) {
  return text::read_free_form(lines, {targets.begin(), targets.size()}, eof_wanted);
}

}  // namespace

text::ReadOutcome<ParameterRead> read_run_parameters(ParameterLines& lines,
                                                     const model::RunParameters& start) {
  using text::ReadEnd;
  ParameterRead read{start, model::ParameterStop::none};
  model::RunParameters& p = read.values;
  auto stop = [&read](model::ParameterStop why) {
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
    if (contents.value() == ReadEnd::end_of_file) return stop(model::ParameterStop::read_error);
  } else if (!model::take_soil_row(p)) {
    return stop(model::ParameterStop::wrong_soil_type);
  }
  auto crop = read_values(lines, {&p.Zr, &p.pfrac, &p.H}, true);
  if (crop.failed()) return crop.fault();
  if (crop.value() == ReadEnd::end_of_file) return stop(model::ParameterStop::read_error);
  // A file without iFM runs with option 0, which acts as 4.
  auto option = read_values(lines, {&p.option}, true);
  if (option.failed()) return option.fault();
  model::derive_available_water(p);
  return read;
}

}  // namespace topmoist::run
