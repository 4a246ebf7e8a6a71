// The parameter pass: the parameter file read with the run's own reader, its
// stops and faults at their line and column, and values no field can mean.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/plausible.h"
#include "model/weather_values.h"
#include "run/listing.h"
#include "run/parameters.h"
#include "text/records.h"
#include "tools/check/messages.h"
#include "tools/check/parameter_evidence.h"
#include "tools/check/parameter_places.h"
#include "tools/check/passes.h"

namespace topmoist::check {
namespace {

// Bounds the lines kept as evidence, not the lines checked; a fault beyond this line gets no
// comment_line finding.
constexpr std::size_t seen_lines = 20;
// Marks an iFM the file did not give. It is planted before the read and compared afterwards, so it
// has to be a number no real parameter file would hold.
constexpr std::int32_t unset_integer = std::numeric_limits<std::int32_t>::min() + 0x5eed;

// Keeps the listing's records in memory, so that check_values can search the text the run would
// write.
class StringSink final : public text::RecordSink {
 public:
  // The text is copied into a string of its own, so the record outlasts the view it came in.
  void put_record(std::string_view text) override { records.emplace_back(text); }
  std::vector<std::string> records;
};

// What the lines and values say of the cause, where the run's message names
// only the value.
void add_evidence(LintState& state, const std::string& file, const SeenParameters& seen) {
  // The temporary list lives until the loop ends, so message and hint can be moved out of its
  // findings.
  for (Finding& found : weigh_parameter_file(seen))
    state.add(found.severity, file, found.line, found.column, std::move(found.message),
              found.line_text, std::move(found.hint));
}

// Reports a value the run could not read as a number, or a file that ends before its first value,
// and then adds what the lines say of the cause.
void read_failed(LintState& state, const std::string& file, const ByteLines& lines,
                 const ReadStop& stop, SeenParameters& seen) {
  const std::string ends = ends_here(stop.report, 1);
  // Here the input ended before a soil type was found. There is no token to quote and no faulty
  // line to weigh, so the finding stands alone; max keeps its line at 1 or above when no line was
  // read.
  if (stop.report == 24) {
    state.add(Severity::error, file, std::max<std::size_t>(lines.line_number(), 1), 0,
              (lines.holds_no_bytes() ? std::string("the parameter file is empty")
                                      : std::string("the parameter file holds no soil type")) +
                  ends);
    return;
  }
  const std::string_view line = lines.last_line();
  // A stop without an offset points at the start of the line. The offset is held to the line's
  // length so that the token search stays inside the text, and the column reported is one more, as
  // columns count from 1.
  const std::size_t at = std::min(stop.offset.value_or(0), line.size());
  const std::string_view token = token_at(line, at, 0);
  state.add(Severity::error, file, stop.line, at + 1, fault_message(stop.report, token) + ends,
            line, fault_hint(stop.report, token, false));
  // This has to be set before the evidence is weighed, since comment_line works from it. The soil
  // type is still empty at this point, so own_soil adds nothing.
  seen.fault_line = stop.line;
  add_evidence(state, file, seen);
}

// Reports a run that read its numbers but stops on them: either the soil type is refused, or the
// file ends before the values are complete. Both messages close with the run's own stop message
// and its exit status.
void stopped(LintState& state, const std::string& file, const ByteLines& lines,
             const run::ParameterStopped& read, const ParameterPlaces& places,
             const SeenParameters& seen) {
  const std::string ends =
      "; the run stops with the message " + quoted(model::stop_message(read.stop)) + " (status 1)";
  if (read.stop == model::ParameterStop::wrong_soil_type) {
    state.add(
        Severity::error, file, lines.line_number(), 0,
        "soil type " + std::to_string(read.values.soil_type) + " is neither -1 nor 1 to 9" + ends,
        lines.last_line(), std::string(messages::soil_type_hint));
    // The refused type may be a sign of something else, such as a weather record or the contents
    // of one's own soil behind a 0, so the evidence follows the error.
    add_evidence(state, file, seen);
    return;
  }
  // The fields were marked unset before the read. With soil type -1, a WP still marked means that
  // the file ended before the water contents were complete; otherwise it is the second read that
  // fell short.
  const bool contents = read.values.soil_type == -1 && is_unset(read.values.WP);
  // Of the second read, the values the file still gave.
  std::string given;
  std::string missing = "Zr, pfrac and H are read";
  // The values found can be named only when their places are known and the second read got at
  // least one; otherwise the general wording above stays.
  if (!contents && places.known && !places.reads[1].places.empty()) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < places.reads[1].places.size(); ++i)
      taken.push_back(std::string(places.reads[1].names[i]) + " (" +
                      quoted(places.reads[1].places[i].token) + ", line " +
                      std::to_string(places.reads[1].places[i].line) + ")");
    given = " after " + join(taken) + ",";
    // The places match the first names of the read in order, so the names from places.size() on
    // are the missing ones. If only Zr was found, the message says the file ends after Zr and
    // before pfrac and H.
    std::vector<std::string> rest(
        places.reads[1].names.begin() + static_cast<std::ptrdiff_t>(places.reads[1].places.size()),
        places.reads[1].names.end());
    missing = join(rest) + " are read";
  }
  // The finding points at the line after the last one read, where the missing values would have to
  // be added.
  state.add(Severity::error, file, lines.next_line_number(), 0,
            "the file ends" + given + " before " +
                (contents ? std::string(messages::water_contents_missing) : missing) + ends,
            {}, std::string(contents ? messages::water_contents_hint : messages::second_read_hint));
}

// Replaces the unset marks in state.parameters with 0 and says which values were left out. It has
// to run before check_values, which would otherwise judge the marks as if the user had written
// them.
void fill_unset(LintState& state, const std::string& file, const ByteLines& lines) {
  model::RunParameters& p = state.parameters;
  std::vector<std::string> left_out;
  // A value the file did give is left alone, even if it is 0; the names gather in call order, so
  // one warning covers them together.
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
  // A missing iFM becomes 0 and gets a note of its own; the branch below is for a number the file
  // does give but which acts as another option. That number is reported and kept as written.
  if (p.option == unset_integer) {
    p.option = 0;
    state.add(Severity::note, file, 0, 0,
              "the file gives no iFM: the run reads the weather file as option 4 " +
                  std::string(messages::option_4_values));
  } else if (model::acting_option(p.option) != p.option) {
    state.add(Severity::note, file, lines.line_number(), 0,
              "iFM " + std::to_string(p.option) + " acts as option 4 " +
                  std::string(messages::option_4_values),
              lines.last_line());
  }
  // This comes after the fills so that it works from 0 and not from an unset mark.
  model::derive_available_water(p);
}

// A finding about the value `name`, at its place where that is known.
void warn_at(LintState& state, const std::string& file, const ParameterPlaces& places,
             std::string_view name, std::string message, std::string_view hint = {}) {
  // Without a known place the finding goes to the file as a whole, with line and column 0 and no
  // line text.
  if (const ValuePlace* place = places.find(name)) {
    state.add(Severity::warning, file, place->line, place->column, std::move(message),
              place->line_text, std::string(hint));
    return;
  }
  state.add(Severity::warning, file, 0, 0, std::move(message), {}, std::string(hint));
}

// Warns of values that are read without trouble but make no sense alone, against each other or in
// the listing. It expects state.parameters to be filled already, and nothing here makes the pass
// fail.
void check_values(LintState& state, const std::string& file, const ParameterPlaces& places) {
  const model::RunParameters& p = state.parameters;
  auto warn = [&](std::string_view name, std::string message, std::string_view hint = {}) {
    warn_at(state, file, places, name, std::move(message), hint);
  };
  const std::array<std::pair<std::string_view, double>, 6> values = {
      {{"OI", p.OI}, {"FC", p.FC}, {"WP", p.WP}, {"Zr", p.Zr}, {"pfrac", p.pfrac}, {"H", p.H}}};
  for (const auto& [name, value] : values) {
    // Tested first because comparisons with NaN are false and would let it slip through the tests
    // below. Each branch ends with continue, so a value gets one finding from this loop at most.
    if (!std::isfinite(value)) {
      warn(name, std::string(name) + " is " + number_text(value),
           messages::not_finite_parameter_hint);
      continue;
    }
    // Zr has a limit of its own with separate hints for 0 and below. A Zr missing from the file
    // arrives here as 0 from fill_unset, so it draws this warning too.
    if (name == "Zr" && value <= 0) {
      warn(name, "Zr is " + number_text(value) + ": a root depth must be above 0",
           value == 0 ? messages::Zr_zero_hint : messages::Zr_negative_hint);
      continue;
    }
    // A value beyond what the quantity can hold is most often one in another unit.
    const std::optional<model::PlausibleRange> range = model::plausible_range(name);
    if (!range || range->contains(value)) continue;
    // The hint names the converted value when dividing by 100 gives a typical one, and otherwise
    // falls back to the general hint for the range.
    const std::optional<std::string> fix = other_unit_fix(name, value);
    warn(name, outside_range(*range, value), fix ? *fix : outside_range_hint(*range, value));
  }
  if (!model::FC_above_WP(p.FC, p.WP))
    warn("FC", "FC " + number_text(p.FC) + " is not above WP " + number_text(p.WP),
         messages::FC_above_WP_hint);
  // The limits themselves are allowed: an OI equal to FC is a soil that starts at field capacity,
  // the very form own_soil suggests when OI is missing.
  if (p.OI < p.WP || p.OI > p.FC)
    warn("OI",
         "OI " + number_text(p.OI) + " lies outside WP " + number_text(p.WP) + " to FC " +
             number_text(p.FC),
         messages::OI_hint);

  // The listing restates the inputs in narrow fields; one too narrow shows asterisks.
  StringSink listing;
  // The listing is written by the run's own code, so the widths tested are the real ones and need
  // no copy here.
  run::write_listing_inputs(listing, p);
  for (const std::string& record : listing.records) {
    if (record.find('*') == std::string::npos) continue;
    const std::size_t equals = record.find('=');
    // The label is the text before the equals sign, without its trailing blanks. A record with no
    // equals sign gives npos, and substr then takes it whole.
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
  const std::optional<double> value = number_in(place->token);
  // The number as written is compared with the integer read: "4.7" read as 4 is reported, while
  // "4.0" equals 4 and passes.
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
    // A read that got no values has no first line to compare with, and front() on an empty list is
    // undefined.
    if (read.places.empty()) continue;
    const ValuePlace& first = read.places.front();
    std::vector<std::string> later;
    for (std::size_t i = 0; i < read.places.size(); ++i)
      if (read.places[i].line != first.line)
        later.push_back(std::string(read.names[i]) + " from line " +
                        std::to_string(read.places[i].line) + " (" + quoted(read.places[i].token) +
                        ")");
    std::vector<std::string> names(read.names.begin(), read.names.end());
    // The column is one past the end of the first line, the spot where the values found further
    // down were expected.
    if (!later.empty())
      state.add(Severity::warning, file, first.line, first.line_text.size() + 1,
                "the line ends before the " + std::to_string(read.names.size()) +
                    " values the run reads from it (" + join(names) + "): it takes " + join(later),
                first.line_text, std::string(messages::parameter_lines_hint));
    // Gathers the names that were taken from the line with the leftover text, so the message can
    // say what the run did use of it. Without leftover text the loop does not start.
    std::vector<std::string> on_last_line;
    for (std::size_t i = 0; read.rest && i < read.places.size(); ++i)
      if (read.places[i].line == read.rest->line) on_last_line.emplace_back(read.names[i]);
    // Leftover text that starts with a word is passed over; a number there looks like a value the
    // user meant to be read.
    if (read.rest && number_in(read.rest->token))
      state.add(Severity::warning, file, read.rest->line, read.rest->column,
                "the rest of line " + std::to_string(read.rest->line) +
                    " is not read: the run takes only " + join(on_last_line) +
                    " from it, and its next read starts on the next line",
                read.rest->line_text, std::string(messages::parameter_lines_hint));
  }
}

}  // namespace

// Returns true when state.parameters holds a complete set of values, even if warnings were raised
// about them. On false the file could not be examined or the run would stop on it, and
// state.parameters is not set.
bool check_parameter_file(LintState& state) {
  const OpenedFile* opened = state.opened(1);
  if (opened == nullptr || !opened->read || !opened->regular) return false;
  const std::string file = state.name_of(1);
  if (state.said_utf16(1)) return false;
  state.warn_byte_order_mark(1);
  // The file is gone through separately for the line checks and for the run's reader, because
  // reading moves a ByteLines forward. The reader's copy must stand where the run stopped, as
  // later messages take their line from it.
  std::optional<ByteLines> each = state.lines_of(state.path_of(1));
  std::optional<ByteLines> lines = state.lines_of(state.path_of(1));
  if (!each || !lines) return false;
  SeenParameters seen;
  while (const auto line = each->next_line()) {
    // A parameter file has three lines; a few more show what else it is.
    if (seen.lines.size() < seen_lines) seen.lines.emplace_back(*line);
    state.warn_carriage_returns(file, each->line_number(), *line);
    state.warn_decimal_commas(file, each->line_number(), *line, 0, line->size());
  }
  model::RunParameters start;
  // The marks have to be in place before the read: fields the reader does not reach keep them,
  // which is how stopped and fill_unset tell a missing value from a written 0.
  start.OI = start.FC = start.WP = start.Zr = start.pfrac = start.H = unset();
  start.option = unset_integer;
  const auto outcome = run::read_run_parameters(*lines, start);
  const run::ParameterFault* fault = outcome.failed() ? &outcome.fault() : nullptr;
  // A fault is either a value that could not be read, which ends the pass here, or a stop that
  // still carries the values read so far.
  if (fault != nullptr && fault->unreadable() != nullptr) {
    read_failed(state, file, *lines, lines->stop(*fault->unreadable()), seen);
    return false;
  }
  // Success and stop are brought into one form, so the places and the line warnings below serve
  // both.
  const run::ParameterStopped read =
      fault != nullptr ? *fault->stopped() : run::ParameterStopped{{}, outcome.value()};
  ParameterPlaces places;
  // Whether the soil type is -1 decides which values the first read takes, so the places can be
  // sought only after the run's read. If the file cannot be opened again, the places stay empty.
  if (std::optional<ByteLines> again = state.lines_of(state.path_of(1)))
    places = find_parameter_places(*again, read.values.soil_type == -1);
  seen.soil_type = read.values.soil_type;
  const ValuePlace* soil_type = places.find("soil type");
  seen.soil_type_line = soil_type != nullptr ? soil_type->line : lines->line_number();
  // These warnings come before the stop is reported, since a dropped fraction or a value on the
  // wrong line may be why the run stops.
  warn_fraction(state, file, places, "soil type", read.values.soil_type);
  // An iFM the file did not give still holds its mark, and there is no written number to compare
  // it with.
  if (read.values.option != unset_integer)
    warn_fraction(state, file, places, "iFM", read.values.option);
  warn_read_lines(state, file, places);
  if (read.stop != model::ParameterStop::none) {
    stopped(state, file, *lines, read, places, seen);
    return false;
  }
  // The run accepts a table soil and ignores contents written after it, so this is where "3 0.28
  // 0.30 0.12" is noticed. A refused type has already been weighed in stopped.
  if (read.values.soil_type != -1) add_evidence(state, file, seen);
  // The values go into the state first because fill_unset and check_values both work on them
  // there; filling comes before checking.
  state.parameters = read.values;
  if (const ValuePlace* iFM = places.find("iFM")) state.iFM_line = iFM->line;
  fill_unset(state, file, *lines);
  check_values(state, file, places);
  return true;
}

}  // namespace topmoist::check
