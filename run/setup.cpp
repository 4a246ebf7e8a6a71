#include "run/setup.h"

#include <algorithm>
#include <array>
#include <string>

#include "run/listing.h"
#include "textio/fixed_layout.h"
#include "textio/list_style.h"
#include "textio/units.h"

namespace run {
namespace {

using textio::FieldValue;
using textio::FixedLayout;

constexpr std::size_t project_line_length = 200;
constexpr int project_unit = 99;
constexpr std::string_view separator = "/";
constexpr std::array<std::string_view, 3> file_keys = {"in ", "met", "out"};

textio::RecordSink& console() { return textio::unit_output(textio::console_unit); }

// Scripts must be able to tell a refused command line from a run, so the
// usage text ends with status 2.
[[noreturn]] void stop_with_usage() {
  static const FixedLayout name = FixedLayout::parse(R"~(("Name:    topmoist"))~");
  static const FixedLayout purpose =
      FixedLayout::parse(R"~((9X, "(STRIPSIM-GUILD:calculate soil moisture between events)"))~");
  static const FixedLayout usage =
      FixedLayout::parse(R"~(("Usage:   topmoist filename (max 8 characters, no ext.)"))~");
  static const FixedLayout version =
      FixedLayout::parse(R"~(("Version: 0.7 for Windows -Nov 2022"))~");
  static const FixedLayout author =
      FixedLayout::parse("(\"Author:  " + std::string(author_credit) + "\")");
  textio::write_list_line(console());
  for (const FixedLayout* line : {&name, &purpose, &usage, &version, &author})
    textio::write_fixed_record(console(), *line, std::span<const FieldValue>{});
  textio::write_list_line(console());
  textio::stop_run(2);
}

void write_banner() {
  textio::write_list_line(console());
  textio::write_list_line(console(), "TOPMOIST v0.7, 11/2022");
  textio::write_list_line(console(), author_credit);
  textio::write_list_line(console());
}

// A fixed-length copy: cut to its length or followed by blanks.
template <std::size_t N>
std::array<char, N> fixed_copy(std::string_view text) {
  std::array<char, N> value;
  value.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), value.begin());
  return value;
}

FileName compose_name(std::string_view directory, std::string_view base, std::string_view key) {
  static const FixedLayout five_texts = FixedLayout::parse("(5A)");
  FileName name;
  const std::array<FieldValue, 5> pieces = {directory, separator, base, ".", key};
  textio::compose_fixed_text(name, five_texts, pieces);
  return name;
}

void open_run_files(const RunFiles& files) {
  static const FixedLayout name_line = FixedLayout::parse("(70A)");
  textio::write_list_line(console(), "...Opening files...");
  for (const FileName& name : files.names)
    textio::write_fixed_record(console(), name_line, {as_text(name)});
  textio::open_unit(1, as_text(files[RunFiles::parameters]), "OLD");
  textio::open_unit(2, as_text(files[RunFiles::weather]), "OLD");
  textio::open_unit(3, as_text(files[RunFiles::listing]), "unknown");
  textio::open_unit(4, as_text(files[RunFiles::daily_output]), "unknown");
}

}  // namespace

void apply_project_line(RunFiles& files, std::string_view line) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view key_area = line.substr(0, equals);
  std::string_view value = line.substr(equals + 1);
  for (std::size_t slot = 0; slot < file_keys.size(); ++slot) {
    if (key_area.find(file_keys[slot]) != std::string_view::npos)
      files.names[slot] = fixed_copy<file_name_length>(value);
  }
}

FileName daily_output_name_for(const FileName& listing_name) {
  std::string_view name = as_text(listing_name);
  std::size_t first = name.find_first_not_of(' ');
  std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  name = first == std::string_view::npos || last == std::string_view::npos || last < first
             ? std::string_view()
             : name.substr(first, last - first + 1);
  std::size_t component = name.find_last_of("/\\");
  component = component == std::string_view::npos ? 0 : component + 1;
  std::size_t dot = name.find_last_of('.');
  std::string derived(
      name.substr(0, dot != std::string_view::npos && dot >= component ? dot : name.size()));
  derived += ".met";
  return fixed_copy<file_name_length>(derived);
}

ArgumentValue argument_value(std::string_view argument) {
  return fixed_copy<argument_length>(argument);
}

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

RunFiles names_from_base(const ArgumentValue& argument) {
  const std::string_view value(argument.data(), argument.size());
  const std::string_view base = value.substr(0, value.find(' '));
  RunFiles files;
  for (std::size_t slot = 0; slot < file_keys.size(); ++slot) {
    std::string_view key = file_keys[slot];
    std::string_view directory = key[0] == 'i' || key[0] == 'm' ? "inputs" : "output";
    files.names[slot] = compose_name(directory, base, key);
  }
  files[RunFiles::daily_output] = compose_name("output", base, "met");
  return files;
}

RunFiles default_project_names() {
  RunFiles files;
  for (std::size_t slot = 0; slot < file_keys.size(); ++slot) {
    std::string_view key = file_keys[slot];
    files.names[slot] = compose_name(key[0] == 'i' ? "inputs" : "output", "dummy", key);
  }
  return files;
}

void read_project_file(textio::LineSource& project, RunFiles& files) {
  static const FixedLayout whole_line = FixedLayout::parse("(A)");
  std::array<char, project_line_length> line;
  const std::array<std::span<char>, 1> targets = {line};
  while (textio::read_fixed_record(project, whole_line, targets, true) == textio::ReadResult::ok)
    apply_project_line(files, std::string_view(line.data(), line.size()));
  // The project file has no key for the daily output file: it is named after
  // the listing so that both stay side by side.
  files[RunFiles::daily_output] = daily_output_name_for(files[RunFiles::listing]);
}

RunFiles set_up_run(std::span<const std::string_view> arguments) {
  if (arguments.size() != 1) stop_with_usage();
  const ArgumentValue argument = argument_value(arguments[0]);
  write_banner();

  RunFiles files;
  switch (naming_mode(argument)) {
    case NamingMode::usage: stop_with_usage();
    case NamingMode::base_name: files = names_from_base(argument); break;
    case NamingMode::project_file:
      files = default_project_names();
      textio::open_unit(project_unit, std::string_view(argument.data(), argument.size()), "old");
      read_project_file(textio::unit_input(project_unit), files);
      break;
  }
  open_run_files(files);
  write_listing_first_line(textio::unit_output(3), files[RunFiles::listing]);
  return files;
}

}  // namespace run
