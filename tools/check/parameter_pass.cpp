// The parameter pass: the parameter file read with the run's own reader, its
// stops and faults at their line and column, and values no field can mean.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/plausible.h"
#include "model/weather_values.h"
#include "run/listing.h"
#include "run/parameters.h"
#include "text/free_form.h"
#include "text/line_reader.h"
#include "text/records.h"
#include "tools/check/messages.h"
#include "tools/check/parameter_evidence.h"
#include "tools/check/parameter_places.h"
#include "tools/check/passes.h"

namespace topmoist::check {
namespace {

constexpr std::size_t seen_lines = 20;
constexpr std::int32_t unset_integer = std::numeric_limits<std::int32_t>::min() + 0x5eed;

class StringSink final : public text::RecordSink {
 public:
  void put_record(std::string_view text) override { records.emplace_back(text); }
  std::vector<std::string> records;
};

// What the lines and values say of the cause, where the run's message names
// only the value.
void add_evidence(LintState& state, const std::string& file, const SeenParameters& seen) {
  for (Finding& found : weigh_parameter_file(seen))
    state.add(found.severity, file, found.line, found.column, std::move(found.message),
              found.line_text, std::move(found.hint));
}

void read_failed(LintState& state, const std::string& file, const text::ReadFault& fault,
                 SeenParameters& seen) {
  const std::string ends = ends_here(fault.report, 1);
  const std::size_t last = state.dry.seen.last_line_number(units::Unit::parameters);
  if (fault.report == 24) {
    state.add(Severity::error, file, std::max<std::size_t>(last, 1), 0,
              (state.head(1, 1).empty() ? std::string("the parameter file is empty")
                                        : std::string("the parameter file holds no soil type")) +
                  ends);
    return;
  }
  const std::string line = state.line_text(1, last);
  const std::size_t at = std::min(fault.offset.value_or(0), line.size());
  const std::string_view token = text::token_around(line, at, 0);
  state.add(Severity::error, file, last, at + 1, fault_message(fault.report, token) + ends, line,
            fault_hint(fault.report, token, false));
  seen.fault_line = last;
  add_evidence(state, file, seen);
}

void stopped(LintState& state, const std::string& file, const run::ParameterStopped& read,
             const ParameterPlaces& places, const SeenParameters& seen) {
  const std::string ends =
      "; the run stops with the message " + quoted(model::stop_message(read.stop)) + " (status 1)";
  const std::size_t last = state.dry.seen.last_line_number(units::Unit::parameters);
  if (read.stop == model::ParameterStop::wrong_soil_type) {
    state.add(
        Severity::error, file, last, 0,
        "soil type " + std::to_string(read.values.soil_type) + " is neither -1 nor 1 to 9" + ends,
        state.line_text(1, last), std::string(messages::soil_type_hint));
    add_evidence(state, file, seen);
    return;
  }
  const bool contents = read.values.soil_type == -1 && is_unset(read.values.WP);
  // Of the second read, the values the file still gave.
  std::string given;
  std::string missing = "Zr, pfrac and H are read";
  if (!contents && places.known && !places.reads[1].places.empty()) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < places.reads[1].places.size(); ++i)
      taken.push_back(std::string(places.reads[1].names[i]) + " (" +
                      quoted(places.reads[1].places[i].token) + ", line " +
                      std::to_string(places.reads[1].places[i].line) + ")");
    given = " after " + join(taken) + ",";
    std::vector<std::string> rest(
        places.reads[1].names.begin() + static_cast<std::ptrdiff_t>(places.reads[1].places.size()),
        places.reads[1].names.end());
    missing = join(rest) + " are read";
  }
  state.add(Severity::error, file, state.dry.seen.furthest_line_number(units::Unit::parameters) + 1,
            0,
            "the file ends" + given + " before " +
                (contents ? std::string(messages::water_contents_missing) : missing) + ends,
            {}, std::string(contents ? messages::water_contents_hint : messages::second_read_hint));
}

void fill_unset(LintState& state, const std::string& file) {
  model::RunParameters& p = state.parameters;
  std::vector<std::string> left_out;
  auto fill = [&left_out](std::string_view name, double& value) {
    if (!is_unset(value)) return;
    value = 0;
    left_out.emplace_back(name);
  };
  fill("OI", p.OI);
  fill("FC", p.FC);
  fill("WP", p.WP);
  fill("Zr", p.Zr);
  fill("pfrac", p.pfrac);
  fill("H", p.H);
  if (!left_out.empty()) {
    state.add(Severity::warning, file, 0, 0,
              join(left_out) + (left_out.size() == 1 ? " is" : " are") +
                  std::string(messages::parameters_not_given),
              {}, std::string(messages::every_value_hint));
  }
  if (p.option == unset_integer) {
    p.option = 0;
    state.add(Severity::note, file, 0, 0,
              "the file gives no iFM: the run reads the weather file as option 4 " +
                  std::string(messages::option_4_values));
  } else if (model::acting_option(p.option) != p.option) {
    const std::size_t last = state.dry.seen.last_line_number(units::Unit::parameters);
    state.add(Severity::note, file, last, 0,
              "iFM " + std::to_string(p.option) + " acts as option 4 " +
                  std::string(messages::option_4_values),
              state.line_text(1, last));
  }
  model::derive_available_water(p);
}

// A finding about the value `name`, at its place where that is known.
void warn_at(LintState& state, const std::string& file, const ParameterPlaces& places,
             std::string_view name, std::string message, std::string_view hint = {}) {
  if (const ValuePlace* place = places.find(name)) {
    state.add(Severity::warning, file, place->line, place->column, std::move(message),
              place->line_text, std::string(hint));
    return;
  }
  state.add(Severity::warning, file, 0, 0, std::move(message), {}, std::string(hint));
}

void check_values(LintState& state, const std::string& file, const ParameterPlaces& places) {
  const model::RunParameters& p = state.parameters;
  auto warn = [&](std::string_view name, std::string message, std::string_view hint = {}) {
    warn_at(state, file, places, name, std::move(message), hint);
  };
  const std::array<std::pair<std::string_view, double>, 6> values = {
      {{"OI", p.OI}, {"FC", p.FC}, {"WP", p.WP}, {"Zr", p.Zr}, {"pfrac", p.pfrac}, {"H", p.H}}};
  for (const auto& [name, value] : values) {
    if (!std::isfinite(value)) {
      warn(name, std::string(name) + " is " + number_text(value),
           messages::not_finite_parameter_hint);
      continue;
    }
    if (name == "Zr" && value <= 0) {
      warn(name, "Zr is " + number_text(value) + ": a root depth must be above 0",
           value == 0 ? messages::Zr_zero_hint : messages::Zr_negative_hint);
      continue;
    }
    // A value beyond what the quantity can hold is most often one in another unit.
    const std::optional<model::PlausibleRange> range = model::plausible_range(name);
    if (!range || range->contains(value)) continue;
    const std::optional<std::string> fix = other_unit_fix(name, value);
    warn(name, outside_range(*range, value), fix ? *fix : outside_range_hint(*range, value));
  }
  if (!model::FC_above_WP(p.FC, p.WP))
    warn("FC", "FC " + number_text(p.FC) + " is not above WP " + number_text(p.WP),
         messages::FC_above_WP_hint);
  if (p.OI < p.WP || p.OI > p.FC)
    warn("OI",
         "OI " + number_text(p.OI) + " lies outside WP " + number_text(p.WP) + " to FC " +
             number_text(p.FC),
         messages::OI_hint);

  // The listing restates the inputs in narrow fields; one too narrow shows asterisks.
  StringSink listing;
  run::write_listing_inputs(listing, p);
  for (const std::string& record : listing.records) {
    if (record.find('*') == std::string::npos) continue;
    const std::size_t equals = record.find('=');
    std::string label = record.substr(0, equals);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    state.add(Severity::warning, file, 0, 0,
              "the listing line " + quoted(label) + std::string(messages::listing_asterisks), {},
              std::string(messages::listing_asterisks_hint));
  }
}

// A whole number read from a number with a fraction: the run drops the fraction.
void warn_fraction(LintState& state, const std::string& file, const ParameterPlaces& places,
                   std::string_view name, int read) {
  const ValuePlace* place = places.find(name);
  if (place == nullptr) return;
  const std::optional<double> value = text::number_value(place->token);
  if (!value || *value == static_cast<double>(read)) return;
  const std::string named = name == "soil type" ? "the soil type" : std::string(name);
  state.add(Severity::warning, file, place->line, place->column,
            quoted(place->token) + " is read as " + std::to_string(read) + ": the run reads " +
                named + " as a whole number and drops the fraction",
            place->line_text, "write " + named + " without a point");
}

// A read's values are not all on its first line, or its last line holds
// more numbers than it takes: the file's lines are not the run's reads.
void warn_read_lines(LintState& state, const std::string& file, const ParameterPlaces& places) {
  for (const PlacedRead& read : places.reads) {
    if (read.places.empty()) continue;
    const ValuePlace& first = read.places.front();
    std::vector<std::string> later;
    for (std::size_t i = 0; i < read.places.size(); ++i)
      if (read.places[i].line != first.line)
        later.push_back(std::string(read.names[i]) + " from line " +
                        std::to_string(read.places[i].line) + " (" + quoted(read.places[i].token) +
                        ")");
    std::vector<std::string> names(read.names.begin(), read.names.end());
    if (!later.empty())
      state.add(Severity::warning, file, first.line, first.line_text.size() + 1,
                "the line ends before the " + std::to_string(read.names.size()) +
                    " values the run reads from it (" + join(names) + "): it takes " + join(later),
                first.line_text, std::string(messages::parameter_lines_hint));
    std::vector<std::string> on_last_line;
    for (std::size_t i = 0; read.rest && i < read.places.size(); ++i)
      if (read.places[i].line == read.rest->line) on_last_line.emplace_back(read.names[i]);
    if (read.rest && text::number_value(read.rest->token))
      state.add(Severity::warning, file, read.rest->line, read.rest->column,
                "the rest of line " + std::to_string(read.rest->line) +
                    " is not read: the run takes only " + join(on_last_line) +
                    " from it, and its next read starts on the next line",
                read.rest->line_text, std::string(messages::parameter_lines_hint));
  }
}

// The run's read with the values the file left out unset, as the lints
// tell them from those it gave.
run::ParameterStopped with_unset(const LintState& state, run::ParameterStopped read) {
  model::RunParameters& p = read.values;
  const std::span<const SeenParameter> seen = state.dry.seen.parameter_values;
  const auto given = [&seen](std::string_view name) {
    return std::any_of(seen.begin(), seen.end(), [name](const SeenParameter& value) {
      return value.name == name && value.form != text::ValueForm::null &&
             value.form != text::ValueForm::slash;
    });
  };
  const std::array<std::pair<std::string_view, double*>, 6> values = {{{"OI", &p.OI},
                                                                       {"FC", &p.FC},
                                                                       {"WP", &p.WP},
                                                                       {"Zr", &p.Zr},
                                                                       {"pfrac", &p.pfrac},
                                                                       {"H", &p.H}}};
  for (const std::span<const std::string_view> names : run::parameter_reads(p.soil_type == -1))
    for (const std::string_view name : names) {
      if (given(name)) continue;
      if (name == "iFM") p.option = unset_integer;
      for (const auto& [value_name, value] : values)
        if (value_name == name) *value = unset();
    }
  return read;
}

// Where the values stand: as the run read them, and past a wrong soil type,
// where the reads the run did not make would take theirs.
ParameterPlaces places_of(LintState& state, const run::ParameterStopped& read) {
  const bool user_soil = read.values.soil_type == -1;
  std::vector<SeenParameter> values = state.dry.seen.parameter_values;
  const std::span<const SeenLine> seen = state.seen_lines(1);
  std::vector<SeenLine> lines(seen.begin(), seen.end());
  const std::size_t last = state.dry.seen.last_line_number(units::Unit::parameters);
  if (read.stop == model::ParameterStop::wrong_soil_type)
    if (std::optional<text::LineReader> rest = state.lines_after(1, last))
      read_on_places(*rest, 1, user_soil, values, lines);
  return find_parameter_places(values, lines, user_soil);
}

}  // namespace

bool check_parameter_file(LintState& state) {
  const OpenedFile* opened = state.opened(1);
  if (opened == nullptr || !opened->read || !opened->regular) return false;
  const std::string file = state.name_of(1);
  if (state.said_utf16(1)) return false;
  state.warn_byte_order_mark(1);
  SeenParameters seen;
  state.each_line(1, [&state, &file, &seen](std::size_t number, std::string_view line) {
    // A parameter file has three lines; a few more show what else it is.
    if (seen.lines.size() < seen_lines) seen.lines.emplace_back(line);
    state.warn_carriage_returns(file, number, line);
    state.warn_decimal_commas(file, number, line, 0, line.size());
  });
  if (!state.dry.seen.parameters) return false;
  const text::ReadOutcome<model::RunParameters, run::ParameterFault>& outcome =
      *state.dry.seen.parameters;
  const run::ParameterFault* fault = outcome.failed() ? &outcome.fault() : nullptr;
  if (fault != nullptr && fault->unreadable() != nullptr) {
    read_failed(state, file, *fault->unreadable(), seen);
    return false;
  }
  const run::ParameterStopped read = with_unset(
      state, fault != nullptr ? *fault->stopped() : run::ParameterStopped{{}, outcome.value()});
  const ParameterPlaces places = places_of(state, read);
  seen.soil_type = read.values.soil_type;
  const ValuePlace* soil_type = places.find("soil type");
  seen.soil_type_line = soil_type != nullptr
                            ? soil_type->line
                            : state.dry.seen.last_line_number(units::Unit::parameters);
  warn_fraction(state, file, places, "soil type", read.values.soil_type);
  if (read.values.option != unset_integer)
    warn_fraction(state, file, places, "iFM", read.values.option);
  warn_read_lines(state, file, places);
  if (read.stop != model::ParameterStop::none) {
    stopped(state, file, read, places, seen);
    return false;
  }
  if (read.values.soil_type != -1) add_evidence(state, file, seen);
  state.parameters = read.values;
  if (const ValuePlace* iFM = places.find("iFM")) state.iFM_line = iFM->line;
  fill_unset(state, file);
  check_values(state, file, places);
  return true;
}

}  // namespace topmoist::check
