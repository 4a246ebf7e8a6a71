#include "tools/check/parameter_places.h"

#include <algorithm>

#include "run/parameters.h"
#include "text/free_form.h"
#include "text/line_reader.h"

namespace topmoist::check {
namespace {

// A file this long is no parameter file the places are worth finding in.
constexpr std::size_t longest_file = 1000;
// No parameter line holds more values than the reading on after a read looks at.
constexpr std::size_t values_looked_at = 100;

bool is_plain(text::ValueForm form) {
  return form == text::ValueForm::number || form == text::ValueForm::pair;
}

class Forms final : public text::ValueWatch {
 public:
  void value_seen(const text::SeenValue& value) override {
    seen.push_back({{}, 0, value.offset, std::string(value.text), value.form});
  }
  std::vector<SeenParameter> seen;
};

// The values of `line` as the run's reader takes them, up to the first it
// cannot read: those of the read that ends on it and those it leaves.
std::vector<SeenParameter> values_in(std::string_view line) {
  const std::string bytes = std::string(line) + "\n";
  text::MemoryBytes source(bytes);
  text::LineReader lines(source, bytes.size());
  Forms forms;
  (void)read_reals(lines, values_looked_at, forms);
  return std::move(forms.seen);
}

const SeenLine* line_numbered(std::span<const SeenLine> lines, std::size_t number) {
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [number](const SeenLine& line) { return line.number == number; });
  return found == lines.end() ? nullptr : &*found;
}

// The place the run took the value of `name` from: where it read it last (a
// soil type of -1 is read again with the water contents).
const SeenParameter* last_seen(std::span<const SeenParameter> values, std::string_view name) {
  const SeenParameter* last = nullptr;
  for (const SeenParameter& value : values)
    if (value.name == name) last = &value;
  return last;
}

// The value after the read's values on its last line; false where that line
// holds what leaves the places unknown.
bool find_rest(PlacedRead& read, const SeenLine& line) {
  const std::size_t on_line = static_cast<std::size_t>(
      std::count_if(read.places.begin(), read.places.end(),
                    [&line](const ValuePlace& place) { return place.line == line.number; }));
  const std::vector<SeenParameter> values = values_in(line.text);
  for (const SeenParameter& value : values)
    if (!is_plain(value.form)) return false;
  if (values.size() > on_line && values[on_line].form == text::ValueForm::number)
    read.rest =
        ValuePlace{line.number, values[on_line].offset + 1, values[on_line].text, line.text};
  return true;
}

// The values of a read the lints make past the run's stop, with the lines
// they stand in.
class ReadOnValues final : public text::ValueWatch {
 public:
  ReadOnValues(text::LineReader& rest, std::span<const std::string_view> names,
               std::vector<SeenParameter>& values, std::vector<SeenLine>& lines)
      : rest_(rest), names_(names), values_(values), lines_(lines) {}
  void value_seen(const text::SeenValue& value) override {
    const std::size_t number = rest_.line_number();
    values_.push_back(
        {names_[value.target], number, value.offset, std::string(value.text), value.form});
    if (lines_.empty() || lines_.back().number < number)
      lines_.push_back({number, rest_.last_line_start(), std::string(rest_.last_line()),
                        rest_.last_line_goes_on()});
  }

 private:
  text::LineReader& rest_;
  std::span<const std::string_view> names_;
  std::vector<SeenParameter>& values_;
  std::vector<SeenLine>& lines_;
};

}  // namespace

void read_on_places(text::LineReader& rest, std::size_t first_read, bool user_soil,
                    std::vector<SeenParameter>& values, std::vector<SeenLine>& lines) {
  const auto reads = run::parameter_reads(user_soil);
  for (std::size_t read = first_read; read < reads.size(); ++read) {
    ReadOnValues watch(rest, reads[read], values, lines);
    const auto outcome = read_reals(rest, reads[read].size(), watch);
    if (outcome.failed() || outcome.value() == text::ReadEnd::end_of_file) return;
  }
}

const ValuePlace* ParameterPlaces::find(std::string_view name) const {
  if (!known) return nullptr;
  for (const PlacedRead& read : reads)
    for (std::size_t i = 0; i < read.names.size() && i < read.places.size(); ++i)
      if (read.names[i] == name) return &read.places[i];
  return nullptr;
}

ParameterPlaces find_parameter_places(std::span<const SeenParameter> values,
                                      std::span<const SeenLine> lines, bool user_soil) {
  ParameterPlaces found;
  for (const std::span<const std::string_view> names : run::parameter_reads(user_soil))
    found.reads.push_back({{names.begin(), names.end()}, {}, {}});
  for (const SeenParameter& value : values)
    if (!is_plain(value.form) || value.line > longest_file) return {};
  for (PlacedRead& read : found.reads) {
    for (const std::string_view name : read.names) {
      const SeenParameter* value = last_seen(values, name);
      const SeenLine* line = value == nullptr ? nullptr : line_numbered(lines, value->line);
      if (line == nullptr) break;
      read.places.push_back({value->line, value->offset + 1, value->text, line->text});
    }
    if (read.places.empty()) continue;
    const SeenLine* last = line_numbered(lines, read.places.back().line);
    if (last != nullptr && !find_rest(read, *last)) return {};
  }
  found.known = true;
  return found;
}

}  // namespace topmoist::check
