// The parameter pass: the parameter file read with the run's own reader, its
// stops and faults at their line and column, and values no field can mean.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "run/listing.h"
#include "run/parameters.h"
#include "textio/records.h"
#include "tools/check/messages.h"
#include "tools/check/passes.h"

namespace check {
namespace {

constexpr std::int32_t unset_integer = std::numeric_limits<std::int32_t>::min() + 0x5eed;

class StringSink final : public textio::RecordSink {
 public:
  void put_record(std::string_view text) override { records.emplace_back(text); }
  std::vector<std::string> records;
};

void read_failed(LintState& state, const std::string& file, const ByteLines& lines,
                 const ReadStop& stop) {
  const std::string ends = ends_here(stop.report, 1);
  if (stop.report == 24) {
    state.add(Severity::error, file, std::max<std::size_t>(lines.line_number(), 1), 0,
              (lines.holds_no_bytes() ? std::string("the parameter file is empty")
                                      : std::string("the parameter file holds no soil type")) +
                  ends);
    return;
  }
  const std::string_view line = lines.last_line();
  const std::size_t at = std::min(stop.offset.value_or(0), line.size());
  const std::string_view token = token_at(line, at, 0);
  state.add(Severity::error, file, stop.line, at + 1, fault_message(stop.report, token) + ends,
            line, fault_hint(stop.report, token, false));
}

void stop_message(LintState& state, const std::string& file, const ByteLines& lines,
                  const run::ParameterRead& read) {
  const std::string ends =
      "; the run stops with the message " + quoted(read.stop_message) + " (status 1)";
  if (read.stop_message == run::wrong_soil_type_message) {
    state.add(
        Severity::error, file, lines.line_number(), 0,
        "soil type " + std::to_string(read.values.soil_type) + " is neither -1 nor 1 to 9" + ends,
        lines.last_line(), std::string(messages::soil_type_hint));
    return;
  }
  const bool contents = read.values.soil_type == -1 && is_unset(read.values.WP);
  state.add(
      Severity::error, file, lines.next_line_number(), 0,
      "the file ends before " +
          std::string(contents ? messages::water_contents_missing : "Zr, pfrac and H are read") +
          ends,
      {}, std::string(contents ? messages::water_contents_hint : messages::second_read_hint));
}

void fill_unset(LintState& state, const std::string& file, const ByteLines& lines) {
  run::RunParameters& p = state.parameters;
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
  if (p.iFM == unset_integer) {
    p.iFM = 0;
    state.add(Severity::note, file, 0, 0,
              "the file gives no iFM: the run reads the weather file as option 4 " +
                  std::string(messages::option_4_values));
  } else if (p.iFM < 1 || p.iFM > 4) {
    state.add(Severity::note, file, lines.line_number(), 0,
              "iFM " + std::to_string(p.iFM) + " acts as option 4 " +
                  std::string(messages::option_4_values),
              lines.last_line());
  }
  run::derive_available_water(p);
}

void check_values(LintState& state, const std::string& file) {
  const run::RunParameters& p = state.parameters;
  auto warn = [&](std::string message, std::string_view hint = {}) {
    state.add(Severity::warning, file, 0, 0, std::move(message), {}, std::string(hint));
  };
  const std::array<std::pair<std::string_view, double>, 6> values = {
      {{"OI", p.OI}, {"FC", p.FC}, {"WP", p.WP}, {"Zr", p.Zr}, {"pfrac", p.pfrac}, {"H", p.H}}};
  for (const auto& [name, value] : values) {
    if (!std::isfinite(value))
      warn(std::string(name) + " is " + number_text(value), messages::not_finite_parameter_hint);
  }
  if (p.Zr <= 0)
    warn("Zr is " + number_text(p.Zr) + ": a root depth must be above 0", messages::Zr_zero_hint);
  if (p.FC <= p.WP)
    warn("FC " + number_text(p.FC) + " is not above WP " + number_text(p.WP),
         messages::FC_above_WP_hint);
  if (p.OI < p.WP || p.OI > p.FC)
    warn("OI " + number_text(p.OI) + " lies outside WP " + number_text(p.WP) + " to FC " +
         number_text(p.FC));
  if (p.pfrac < 0 || p.pfrac > 1) warn("pfrac " + number_text(p.pfrac) + " lies outside 0 to 1");
  if (p.H < 0) warn("H " + number_text(p.H) + " is below 0: a vegetation height cannot be");

  // The listing restates the inputs in narrow fields; one too narrow shows asterisks.
  StringSink listing;
  run::write_listing_inputs(listing, p);
  for (const std::string& record : listing.records) {
    if (record.find('*') == std::string::npos) continue;
    const std::size_t equals = record.find('=');
    std::string label = record.substr(0, equals);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    warn("the listing line " + quoted(label) + std::string(messages::listing_asterisks),
         messages::listing_asterisks_hint);
  }
}

}  // namespace

bool check_parameter_file(LintState& state) {
  const OpenedFile* opened = state.opened(1);
  if (opened == nullptr || !opened->read || !opened->regular) return false;
  const std::string file = state.name_of(1);
  state.warn_byte_order_mark(1);
  std::optional<ByteLines> each = state.lines_of(state.path_of(1));
  std::optional<ByteLines> lines = state.lines_of(state.path_of(1));
  if (!each || !lines) return false;
  while (const auto line = each->next_line()) {
    state.warn_carriage_returns(file, each->line_number(), *line);
    state.warn_decimal_commas(file, each->line_number(), *line, 0, line->size());
  }
  run::RunParameters start;
  start.OI = start.FC = start.WP = start.Zr = start.pfrac = start.H = unset();
  start.iFM = unset_integer;
  run::ParameterRead read;
  try {
    read = run::read_run_parameters(*lines, start);
  } catch (const ReadStop& stop) {
    read_failed(state, file, *lines, stop);
    return false;
  }
  if (!read.stop_message.empty()) {
    stop_message(state, file, *lines, read);
    return false;
  }
  state.parameters = read.values;
  fill_unset(state, file, *lines);
  check_values(state, file);
  return true;
}

}  // namespace check
