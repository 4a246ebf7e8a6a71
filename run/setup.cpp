#include "run/setup.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

#include "run/identity.h"
#include "run/listing.h"
#include "text/fixed_layout.h"
#include "text/list_style.h"
#include "units/units.h"

namespace topmoist::run {
namespace {

using text::FieldValue;
using text::FixedLayout;

constexpr std::size_t project_line_length = 200;
constexpr std::string_view separator = "/";

// The usage text, between two blank list lines.
constexpr auto name_line = "Name:    " + identity::name;
constexpr std::string_view purpose_line =
    "         (STRIPSIM-GUILD:calculate soil moisture between events)";
constexpr auto usage_line = "Usage:   " + identity::name + " filename (max 8 characters, no ext.)";
constexpr auto version_line =
    "Version: " + identity::version + " for Windows -" + identity::release_words;
constexpr auto author_line = "Author:  " + identity::credit;
constexpr std::array<std::string_view, 5> usage_lines = {name_line, purpose_line, usage_line,
                                                         version_line, author_line};

// An A without a width takes each text at its own length, so the five pieces join without padding:
// "inputs", "/", "run1", ".", "in " become "inputs/run1.in ".
constexpr FixedLayout five_texts{"(5A)"};
constexpr FixedLayout whole_line{"(A)"};
constexpr FixedLayout shown_name{"(70A)"};

void write_usage(units::Units& units) {
  text::RecordSink& console = units.output(units::Unit::console);
  text::write_list_line(console);
  for (const std::string_view line : usage_lines) console.put_record(line);
  text::write_list_line(console);
}

void write_banner(text::RecordSink& console) {
  text::write_list_line(console);
  text::write_list_line(console, identity::title);
  text::write_list_line(console, identity::credit);
  text::write_list_line(console);
}

// A fixed-length copy: cut to its length or followed by blanks.
template <std::size_t N>
std::array<char, N> fixed_copy(std::string_view text) {
  std::array<char, N> value;
  value.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), value.begin());
  return value;
}

// The longest case is 6 + 1 + 50 + 1 + 3 = 61 characters in a slot of 75. A longer directory or
// key in the file table, or a longer argument slot, has to keep this sum within the slot.
FileName compose_name(std::string_view directory, std::string_view base, std::string_view key) {
  FileName name;
  const std::array<FieldValue, 5> pieces = {directory, separator, base, ".", key};
  // The pieces are at most "output", a base name of 50 characters and a key
  // of 3, well within the slot: an overflow here is a fault of this program.
  if (!text::compose_fixed_text(name, five_texts, pieces))
    throw std::logic_error("a composed file name overflows its slot");
  return name;
}

}  // namespace

void apply_project_line(RunFiles& files, std::string_view line) {
  OverlongNames ignored;
  apply_project_line(files, line, ignored);
}

void apply_project_line(RunFiles& files, std::string_view line, OverlongNames& overlong) {
  // Only the first equals sign divides the line; later ones belong to the name. A line without one
  // changes nothing.
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view key_area = line.substr(0, equals);
  std::string_view value = line.substr(equals + 1);
  // The value runs to the end of the line buffer, so it is measured without its trailing blanks;
  // otherwise a short name in a 200-character line would count as too long.
  const bool fits = name_length(value) <= file_name_length;
  for (const FileSlot& file : file_slots) {
    // The key may stand anywhere before the equals sign, in the same letter case. The blank in "in
    // " counts: "in =a.in" names the parameter file, "in=a.in" does not. There is no break, so one
    // line can name several files.
    if (!file.project_key.empty() && key_area.find(file.project_key) != std::string_view::npos) {
      files[file.slot] = fixed_copy<file_name_length>(value);
      // A name that fits clears the entry, so that when a later line names the same file again, an
      // earlier overlong name no longer has it refused.
      overlong[file.slot] = fits ? std::string() : std::string(value.substr(0, name_length(value)));
    }
  }
}

std::size_t name_length(std::string_view text) {
  // The length 2 is given because a view made from the bare literal would stop at the NUL and hold
  // only the blank.
  std::size_t last = text.find_last_not_of(std::string_view(" \0", 2));
  return last == std::string_view::npos ? 0 : last + 1;
}

FileName daily_output_name_for(const FileName& listing_name) {
  return fixed_copy<file_name_length>(daily_output_text_for(as_text(listing_name)));
}

std::string daily_output_text_for(std::string_view listing_name) {
  std::string_view name = listing_name;
  std::size_t first = name.find_first_not_of(' ');
  std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  name = first == std::string_view::npos || last == std::string_view::npos || last < first
             ? std::string_view()
             : name.substr(first, last - first + 1);
  // A dot counts as the start of an extension only in the last path component. "output/run1.out"
  // has its component at 7 and its dot at 11, giving "output/run1.met"; "output.d/run1" has them
  // at 9 and 6, so it keeps its whole text and becomes "output.d/run1.met".
  std::size_t component = name.find_last_of("/\\");
  component = component == std::string_view::npos ? 0 : component + 1;
  std::size_t dot = name.find_last_of('.');
  std::string derived(
      name.substr(0, dot != std::string_view::npos && dot >= component ? dot : name.size()));
  derived += ".met";
  return derived;
}

ArgumentValue argument_value(std::string_view argument) {
  return fixed_copy<argument_length>(argument);
}

// Works on the padded slot, so an extension beyond its 50 characters is not seen. "run1" is a base
// name, "run1.prj" a project file, and "run1.in" gets the usage text.
NamingMode naming_mode(const ArgumentValue& argument) {
  const std::string_view value(argument.data(), argument.size());
  if (value.find('.') == std::string_view::npos) {
    // Without a blank in the first 50 characters there is no base name; the
    // run would silently work on inputs/.in and the like.
    return value.find(' ') == std::string_view::npos ? NamingMode::usage : NamingMode::base_name;
  }
  if (value.find(".prj") == std::string_view::npos && value.find(".lis") == std::string_view::npos)
    return NamingMode::usage;
  return NamingMode::project_file;
}

// Expects an argument that naming_mode classed as a base name, which ensures that a blank ends the
// base.
RunFiles names_from_base(const ArgumentValue& argument) {
  const std::string_view value(argument.data(), argument.size());
  const std::string_view base = value.substr(0, value.find(' '));
  RunFiles files;
  for (const FileSlot& file : file_slots)
    files[file.slot] = compose_name(file.directory, base, file.extension);
  return files;
}

// The daily output slot has no key and stays NUL here; read_project_file fills it once the
// listing's name is known. A file that no project line names keeps its "dummy" name.
RunFiles default_project_names() {
  RunFiles files;
  for (const FileSlot& file : file_slots)
    if (!file.project_key.empty())
      files[file.slot] = compose_name(file.project_directory, "dummy", file.project_key);
  return files;
}

void read_project_file(text::LineSource& project, RunFiles& files, OverlongNames& overlong) {
  std::array<char, project_line_length> line;
  const std::array<std::span<char>, 1> targets = {line};
  // A read that takes the end of the file itself cannot fail.
  while (text::read_fixed_record(project, whole_line, targets, true).value() ==
         text::ReadEnd::record)
    apply_project_line(files, std::string_view(line.data(), line.size()), overlong);
  // The project file has no key for the daily output file: it is named after
  // the listing so that both stay side by side.
  const std::string& listing = overlong[RunFiles::listing];
  // An overlong listing name is used whole, since its cut form may have lost the extension that is
  // to be replaced.
  const std::string daily =
      daily_output_text_for(listing.empty() ? as_text(files[RunFiles::listing]) : listing);
  files[RunFiles::daily_output] = fixed_copy<file_name_length>(daily);
  // The derived name can be too long although the listing's fits: 75 characters without an
  // extension become 79 with ".met".
  if (name_length(daily) > file_name_length) overlong[RunFiles::daily_output] = daily;
}

std::optional<RunFiles> name_run_files(units::Units& units,
                                       std::span<const std::string_view> arguments,
                                       OverlongNames& overlong) {
  // A wrong number of arguments gets the usage text without the banner; an unusable single
  // argument gets both.
  if (arguments.size() != 1) {
    write_usage(units);
    return std::nullopt;
  }
  const ArgumentValue argument = argument_value(arguments[0]);
  write_banner(units.output(units::Unit::console));

  switch (naming_mode(argument)) {
    case NamingMode::usage: write_usage(units); return std::nullopt;
    case NamingMode::base_name: return names_from_base(argument);
    case NamingMode::project_file: break;
  }
  RunFiles files = default_project_names();
  units.open(units::Unit::project, std::string_view(argument.data(), argument.size()),
             units::OpenStatus::old, units::UnitUse::read_only);
  read_project_file(units.input(units::Unit::project), files, overlong);
  return files;
}

// Units 1 and 2 are only read, so they are opened for reading alone. A name
// longer than its slot is refused: its cut form names another file.
void open_run_files(units::Units& units, const RunFiles& files, const OverlongNames& overlong) {
  text::RecordSink& console = units.output(units::Unit::console);
  text::write_list_line(console, "...Opening files...");
  // All the names are shown before the first open, so the console has the full list even when an
  // open ends the run.
  for (const FileSlot& file : file_slots)
    text::write_fixed_record(console, shown_name, {as_text(files[file.slot])});
  for (const FileSlot& file : file_slots) {
    // The report names the resolved path of the whole name.
    if (!overlong[file.slot].empty())
      units.raise_severe(43, file.unit, units.resolve(overlong[file.slot]));
    units.open(file.unit, as_text(files[file.slot]), file.open_status,
               file.only_read ? units::UnitUse::read_only : units::UnitUse::read_and_write);
  }
  // Has to follow the loop, which opens the listing unit.
  write_listing_first_line(units.output(units::Unit::listing), files[RunFiles::listing]);
}

}  // namespace topmoist::run
