#include "run/parameters.h"

#include <initializer_list>

#include "model/soil_table.h"
#include "run/observer.h"
#include "text/free_form.h"

namespace topmoist::run {
namespace {

constexpr std::array<std::string_view, 1> soil_read = {"soil type"};
constexpr std::array<std::string_view, 4> user_soil_read = {"soil type", "OI", "FC", "WP"};
constexpr std::array<std::string_view, 3> crop_read = {"Zr", "pfrac", "H"};
constexpr std::array<std::string_view, 1> option_read = {"iFM"};

text::ReadOutcome<text::ReadEnd> read_values(text::LineSource& lines,
                                             std::initializer_list<text::FreeFormTarget> targets,
                                             bool eof_wanted, RunObserver* observer,
                                             std::span<const std::string_view> names) {
  return read_free_form_told<std::string_view, &RunObserver::parameter_value>(
      lines, {targets.begin(), targets.size()}, eof_wanted, observer, names);
}

}  // namespace

std::array<std::span<const std::string_view>, 3> parameter_reads(bool user_soil) {
  return {user_soil ? std::span<const std::string_view>(user_soil_read)
                    : std::span<const std::string_view>(soil_read),
          crop_read, option_read};
}

text::ReadOutcome<model::RunParameters, ParameterFault> read_run_parameters(
    ParameterLines& lines, const model::RunParameters& start, RunObserver* observer) {
  using text::ReadEnd;
  model::RunParameters p = start;
  auto stop = [&p](model::ParameterStop why) { return ParameterFault{ParameterStopped{why, p}}; };
  auto fault = [](const text::ReadFault& unreadable) { return ParameterFault{unreadable}; };
  auto soil = read_values(lines, {&p.soil_type}, false, observer, soil_read);
  if (soil.failed()) return fault(soil.fault());
  if (p.soil_type == -1) {
    // The contents stand after the -1, normally on the same line: read that
    // line again from its start.
    lines.step_back();
    auto contents =
        read_values(lines, {&p.soil_type, &p.OI, &p.FC, &p.WP}, true, observer, user_soil_read);
    if (contents.failed()) return fault(contents.fault());
    if (contents.value() == ReadEnd::end_of_file) return stop(model::ParameterStop::read_error);
  } else if (!model::take_soil_row(p)) {
    return stop(model::ParameterStop::wrong_soil_type);
  }
  auto crop = read_values(lines, {&p.Zr, &p.pfrac, &p.H}, true, observer, crop_read);
  if (crop.failed()) return fault(crop.fault());
  if (crop.value() == ReadEnd::end_of_file) return stop(model::ParameterStop::read_error);
  // A file without iFM runs with option 0, which acts as 4.
  auto option = read_values(lines, {&p.option}, true, observer, option_read);
  if (option.failed()) return fault(option.fault());
  model::derive_available_water(p);
  return p;
}

}  // namespace topmoist::run
