// The names pass: the argument, the project file and what each of the run's
// opens of units 1 to 4 will do.
#include <array>
#include <string>

#include "run/setup.h"
#include "tools/check/messages.h"
#include "tools/check/passes.h"

namespace check {
namespace {

constexpr std::size_t project_line_columns = 200;  // of a project file's line, the run reads these

void not_a_regular_file(LintState& state, const FoundFile& found) {
  state.add(Severity::warning, found.name, 0, 0, std::string(messages::not_regular), {},
            std::string(messages::not_regular_hint));
  if (state.unforeseen.empty()) state.unforeseen = found.name;
}

void open_failed(LintState& state, const FoundFile& found, std::string_view what) {
  std::string place = "when it opens ";
  place += found.name.empty() ? "an empty name" : found.name;
  state.end_with_report(found.report, found.unit, place);
  const std::string ends = ends_here(found.report, found.unit);
  if (found.name.empty()) {
    state.add(Severity::error, {}, 0, 0, "the " + std::string(what) + " has an empty name" + ends,
              {}, std::string(messages::empty_name_hint));
    return;
  }
  if (!found.missing_directory.empty()) {
    state.add(Severity::error, found.name, 0, 0,
              "the directory " + quoted(found.missing_directory) + " does not exist" + ends, {},
              std::string(messages::create_directory_hint));
    return;
  }
  if (found.report == 29) {
    std::string hint;
    if (found.name.find("dummy.") != std::string::npos)
      hint = "the project file names no " + std::string(what) + "; it keeps its default name";
    state.add(Severity::error, found.name, 0, 0,
              "the " + std::string(what) + " does not exist" + ends, {}, hint);
    return;
  }
  state.add(Severity::error, found.name, 0, 0,
            "the run cannot open the " + std::string(what) + ends);
}

bool refuse_argument(LintState& state, std::string_view text) {
  const bool has_point = text.substr(0, run::argument_length).find('.') != std::string::npos;
  if (has_point)
    state.add(Severity::error, {}, 0, 0, quoted(text) + std::string(messages::point_but_no_project),
              {}, std::string(messages::point_but_no_project_hint));
  else
    state.add(Severity::error, {}, 0, 0, std::string(messages::no_base_name), {},
              std::string(messages::no_base_name_hint));
  state.ending.kind = Outcome::Kind::usage;
  return false;
}

void check_project_lines(LintState& state, const FoundFile& project) {
  ByteLines lines = state.opens.lines(project);
  while (const auto line = lines.next_line_start(project_line_columns)) {
    const std::size_t equals = line->find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view keys = line->substr(0, equals);
    if (keys.find("in ") != std::string_view::npos || keys.find("met") != std::string_view::npos ||
        keys.find("out") != std::string_view::npos)
      continue;
    state.add(Severity::warning, project.name, lines.line_number(), equals + 1,
              std::string(messages::line_names_no_file), lines.last_line(),
              std::string(keys.find("in") != std::string_view::npos ? messages::in_key_hint
                                                                    : messages::keys_hint));
  }
}

// The names as the run takes them from the argument, or from its project file.
bool name_files(LintState& state, std::string_view text) {
  const run::ArgumentValue argument = run::argument_value(text);
  if (text.size() > run::argument_length)
    state.add(Severity::note, {}, 0, 0, std::string(messages::argument_cut));
  switch (run::naming_mode(argument)) {
    case run::NamingMode::usage: return refuse_argument(state, text);
    case run::NamingMode::base_name: state.files = run::names_from_base(argument); return true;
    case run::NamingMode::project_file: break;
  }
  state.files = run::default_project_names();
  FoundFile project =
      state.opens.open(99, std::string_view(argument.data(), argument.size()), false, true);
  if (project.report != 0) {
    open_failed(state, project, "project file");
    return false;
  }
  if (!project.regular) {
    not_a_regular_file(state, project);
    return false;
  }
  state.warn_byte_order_mark(project);
  ByteLines lines = state.opens.lines(project);
  run::read_project_file(lines, state.files, state.overlong);
  check_project_lines(state, project);
  return true;
}

bool open_files(LintState& state) {
  using run::RunFiles;
  const std::array<std::string_view, 4> what = {"parameter file", "weather file", "run listing",
                                                "daily output file"};
  for (int unit = 1; unit <= 4; ++unit) {
    const auto slot = static_cast<RunFiles::Slot>(unit - 1);
    const std::string& overlong = state.overlong[slot];
    if (!overlong.empty()) {
      state.add(Severity::error, overlong, 0, 0,
                std::string(messages::name_too_long) + std::to_string(unit), {},
                std::string(messages::name_too_long_hint));
      state.end_with_report(43, unit, "when it opens " + overlong);
      return false;
    }
    FoundFile found = state.opens.open(unit, run::as_text(state.files[slot]), unit >= 3, unit <= 2);
    if (found.report != 0) {
      open_failed(state, found, what[static_cast<std::size_t>(unit - 1)]);
      return false;
    }
    if (unit <= 2 && !found.regular) not_a_regular_file(state, found);
    state.found[static_cast<std::size_t>(unit - 1)] = std::move(found);
  }
  const FoundFile& listing = state.found[2];
  const FoundFile& daily = state.found[3];
  if (daily.exists && !daily.read_only)
    state.add(Severity::note, daily.name, 0, 0, std::string(messages::replaces_daily_output));
  if (daily.shared_with && daily.holder == 2)
    state.add(Severity::note, daily.name, 0, 0, std::string(messages::daily_output_is_weather));
  if (listing.read_only) {
    state.add(Severity::error, listing.name, 0, 0,
              read_only_reason(listing) + ": the run cannot write the listing's first line" +
                  ends_here(47, 3));
    state.end_with_report(47, 3, "at the listing's first line");
    return false;
  }
  return true;
}

}  // namespace

bool check_names(LintState& state, std::string_view argument) {
  return name_files(state, argument) && open_files(state) && state.unforeseen.empty();
}

}  // namespace check
