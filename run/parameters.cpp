/*
 * Reads the parameter file in three or four free-form reads that fill one set of values, then
 * derives the water terms from them. A soil type of -1 takes the water contents from the file, any
 * other from the soil table. The first fault ends the reading.
 */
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

text::ReadOutcome<model::RunParameters, ParameterFault> read_run_parameters(
    ParameterLines& lines, const model::RunParameters& start) {
  using text::ReadEnd;
  model::RunParameters p = start;
  // Captures p by reference, so the fault carries the values read up to the moment it is called.
  auto stop = [&p](model::ParameterStop why) { return ParameterFault{ParameterStopped{why, p}}; };
  auto fault = [](const text::ReadFault& unreadable) { return ParameterFault{unreadable}; };
  auto soil = read_values(lines, {&p.soil_type}, false);
  if (soil.failed()) return fault(soil.fault());
  if (p.soil_type == -1) {
    // The contents stand after the -1, normally on the same line: read that
    // line again from its start.
    lines.step_back();
    // The soil type is a target again because the line is reread whole: "-1 0.25 0.30 0.10" gives
    // OI 0.25, FC 0.30 and WP 0.10.
    auto contents = read_values(lines, {&p.soil_type, &p.OI, &p.FC, &p.WP}, true);
    if (contents.failed()) return fault(contents.fault());
    if (contents.value() == ReadEnd::end_of_file) return stop(model::ParameterStop::read_error);
  } else if (!model::take_soil_row(p)) {
    return stop(model::ParameterStop::wrong_soil_type);
  }
  auto crop = read_values(lines, {&p.Zr, &p.pfrac, &p.H}, true);
  if (crop.failed()) return fault(crop.fault());
  if (crop.value() == ReadEnd::end_of_file) return stop(model::ParameterStop::read_error);
  // A file without iFM runs with option 0, which acts as 4.
  auto option = read_values(lines, {&p.option}, true);
  if (option.failed()) return fault(option.fault());
  // Must come last: it needs the water contents and Zr.
  model::derive_available_water(p);
  return p;
}

}  // namespace topmoist::run
