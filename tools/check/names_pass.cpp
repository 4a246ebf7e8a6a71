// The names pass: the argument, the project file and what each of the run's
// opens of units 1 to 4 did in the dry run.
#include <array>
#include <string>

#include "run/setup.h"
#include "tools/check/lookalikes.h"
#include "tools/check/messages.h"
#include "tools/check/name_causes.h"
#include "tools/check/passes.h"
#include "tools/check/paths.h"

namespace topmoist::check {
namespace {

constexpr std::size_t project_line_columns = 200;  // of a project file's line, the run reads these

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Indexed by a file slot's number in check_opens, so the order has to follow the slots.
constexpr std::array<std::string_view, 4> what_unit = {"parameter file", "weather file",
                                                       "run listing", "daily output file"};

// A pipe, a device or a socket: the dry run neither reads nor writes it.
void not_a_regular_file(LintState& state, int unit) {
  const std::string name = state.name_of(unit);
  // Units 3 and 4 are the ones the run writes, the listing and the daily output; the other units
  // that come here are read.
  const bool output = unit == 3 || unit == 4;
  state.add(Severity::warning, name, 0, 0,
            std::string(output ? messages::not_regular_output : messages::not_regular), {},
            std::string(output ? messages::not_regular_output_hint : messages::not_regular_hint));
  // Only the first reason is kept. A filled unforeseen does not stop check_opens from looking at
  // the remaining units, but it makes check_names return false at the end.
  if (state.unforeseen.empty())
    state.unforeseen =
        escaped(name) + (output ? " is not a regular file, and what it does with what the "
                                  "run writes cannot be known"
                                : " is not a regular file, and only the run reads it");
}

// A regular file that reads other than the size the system reports for it:
// the dry run neither reads nor writes it either.
void not_as_reported(LintState& state, int unit, std::uint64_t size) {
  const std::string name = state.name_of(unit);
  const bool output = unit == 3 || unit == 4;
  // Only a size of exactly 1 takes the singular, so an empty file is told as "0 bytes".
  const std::string bytes = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  state.add(
      Severity::warning, name, 0, 0,
      "the system reports " + bytes + " for this file, but it reads otherwise" +
          std::string(output ? messages::not_as_reported_output : messages::not_as_reported),
      {},
      std::string(output ? messages::not_as_reported_output_hint : messages::not_as_reported_hint));
  if (state.unforeseen.empty())
    state.unforeseen = escaped(name) + " does not read as the " + bytes +
                       " the system reports for it, and " +
                       (output ? "what it does with what the run writes cannot be known"
                               : "only the run reads it");
}

// Where a project file's line named one of the run's files: the diagnostic
// about a cause in the name stands there.
struct NamedAt {
  std::size_t line = 0;    // from 1; 0 for a name the project file did not give
  std::size_t column = 0;  // of the name's first character
  // The project file's line and not just the name: note_place cuts the name out of it again from
  // the column, and diagnostics show it as their source text.
  std::string text;
};
using ProjectPlaces = std::array<NamedAt, run::file_slots.size()>;

// Why a directory of a name may be missing, when the name does not tell:
// quotes or a drive letter the project file's warnings have named, or else
// where the run looked.
std::string missing_directory_hint(LintState& state, const std::string& directory, bool output) {
  // A quote at the front is part of the directory's name, so the directory cannot be found however
  // often it is created. This has to be told before the general hint, which for an output would
  // say to create it.
  if (directory.starts_with('"') || directory.starts_with('\''))
    return std::string(messages::quotes_in_name_hint);
  // The directory must be just the letter and the colon, the first step of "C:/data/p.in", and
  // only counts where "/" is the system's separator.
  if (system::path_separator == '/' && directory.size() == 2 && is_letter(directory[0]) &&
      directory[1] == ':')
    return std::string(messages::drive_letter_hint);
  return where_the_run_looked(state, directory, output);
}

// The user the check runs as may not open the file: the directory on the way
// that refused it, the directory that may not take a new file, or the file.
void permission_refused(LintState& state, int unit, std::string_view what,
                        const std::string& ends) {
  const std::string name = state.name_of(unit);
  const std::string path = state.path_of(unit);
  const bool output = unit == 3 || unit == 4;
  // Gives the owner and mode in brackets with a leading blank, or nothing when they cannot be
  // told, so that the message reads well either way.
  const auto owned = [&state](const std::string& at) {
    const std::string text = owner_and_mode(state.system(), at);
    return text.empty() ? std::string() : " (" + text + ")";
  };
  // An output that is not there yet has no mode of its own to blame, so the directory that would
  // receive it is named instead.
  if (output && !exists(state.system(), path)) {
    const std::string written(directory_part(name));
    const std::string directory = creation_directory(state.system(), path);
    const std::string shown = written.empty() ? "the working directory " + escaped(directory)
                                              : "the directory " + quoted(written);
    state.add(Severity::error, name, 0, 0,
              shown + owned(directory) + " does not let this user create the " + std::string(what) +
                  " in it" + ends,
              {},
              "give this user write permission on it (as its owner: chmod a+w " +
                  escaped(written.empty() ? directory : written) +
                  "), or run where this user may write");
    return;
  }
  // From here the file exists, or it is an input, and the permission asked for is on the file
  // itself.
  const std::string verb = output ? "write" : "read";
  state.add(
      Severity::error, name, 0, 0,
      "the " + std::string(what) + owned(path) + " does not let this user " + verb + " it" + ends,
      {},
      "give this user permission to " + verb + " it (as its owner: chmod a+" +
          (output ? "rw " : "r ") + escaped(name) + ")");
}

// Words the diagnostics for an open that failed on a missing file or an unusable directory, and
// decides whether they stand at the file or at the project file's line. It keeps references to the
// state and the place, so it must not outlive the call that made it; open_failed uses it as a
// local for that reason.
class OpenFailure {
 public:
  OpenFailure(LintState& state, int unit, const NamedAt& place)
      : state_(state), unit_(unit), place_(place), name_(state.name_of(unit)) {}

  // The diagnostic stands at the project file's line when the cause is in
  // the name written there.
  bool at_project_line(const std::optional<NameCause>& cause) const {
    // Both halves are needed: without a cause there is no offset to point at, and a line of 0
    // means that the project file did not give this name.
    return cause && place_.line > 0;
  }

  void missing(const std::string& message, const std::optional<NameCause>& cause,
               const std::string& otherwise) {
    // The cause's offset counts from 0 within the name and the column from 1 within the line, so
    // their sum is the column of the cause. In "in = p.in ! soil" the name starts at column 6 and
    // the remark at offset 5, which gives column 11, the "!". A cause's hint takes precedence over
    // the caller's.
    if (at_project_line(cause))
      state_.add(Severity::error, state_.project_name, place_.line, place_.column + cause->offset,
                 message, place_.text, cause->hint);
    else
      state_.add(Severity::error, name_, 0, 0, message, {}, cause ? cause->hint : otherwise);
  }

  // Every kind of trouble but a missing directory is worded and finished inside the switch. For
  // those the name may be quite right, so the search for a cause in it is made only after the
  // switch.
  void directory(const UnusableDirectory& unusable, const std::string& ends) {
    const std::string shown = quoted(unusable.directory);
    using Why = UnusableDirectory::Why;
    switch (unusable.why) {
      case Why::loop:
        add(shown + std::string(messages::link_loop_directory) + ends,
            "remove the link and create the directory " + shown +
                " with the files in it, or make the link lead to the directory that holds them");
        return;
      case Why::not_directory:
        add(shown + " is a file, not a directory" + ends,
            std::string(messages::file_for_directory_hint));
        return;
      case Why::dangling_link:
        add(shown + " is a symbolic link to " + quoted(unusable.target) + ", which does not exist" +
                ends,
            "creating " + shown +
                " would fail on the link itself: make it lead to the directory that holds the "
                "files (ln -sfn DIRECTORY " +
                escaped(unusable.directory) + "), or remove the link");
        return;
      // The braces give owner a scope of its own; without them the jump to the next case label
      // would cross its initialisation, which C++ does not allow.
      case Why::not_searchable: {
        const std::string owner =
            owner_and_mode(state_.system(), state_.units().resolve(unusable.directory));
        add("the directory " + shown + (owner.empty() ? "" : " (" + owner + ")") +
                " does not let this user reach the files in it" + ends,
            "give this user search permission on it (as its owner: chmod a+x " +
                escaped(unusable.directory) + "), or run as a user who may enter it");
        return;
      }
      // Leaves the switch for the code below, the only case that does so.
      case Why::missing: break;
    }
    const bool output = unit_ == 3 || unit_ == 4;
    // A cause behind the directory, in the file's own name, is not this one.
    std::optional<NameCause> cause = cause_in_name(state_, name_);
    // The offset is compared with the length of the directory that is missing. For "out/p.in !
    // soil" with "out" missing, the remark at offset 9 lies beyond the three bytes of "out" and
    // cannot explain it, so the directory's own hint is used. A "$DIR" at offset 0 is kept.
    if (cause && cause->offset >= unusable.directory.size()) cause.reset();
    missing("the directory " + shown + " does not exist" + ends, cause,
            missing_directory_hint(state_, unusable.directory, output));
  }

 private:
  void add(std::string message, std::string hint) {
    state_.add(Severity::error, name_, 0, 0, std::move(message), {}, std::move(hint));
  }

  // A reference, since diagnostics are added to the caller's state.
  LintState& state_;
  int unit_;
  const NamedAt& place_;
  std::string name_;
};

// The report about `unit` with which its open ended the run.
void open_failed(LintState& state, int unit, const units::RaisedReport& raised,
                 std::string_view what, const NamedAt& place = {}) {
  // The checks go from the outside in: an empty name, then the directories on the way, then links
  // at the file, and only then the report's number. The same report can come from several of
  // these, so the number alone would give a vaguer message. Each branch returns, so one failed
  // open adds one error.
  const int report = raised.number;
  const std::string name = state.name_of(unit);
  const std::string ends = ends_here(report, unit);
  // An empty name has to be dealt with before the path checks below, which need a name to follow;
  // the diagnostic carries no file for the same reason.
  if (name.empty()) {
    state.add(Severity::error, {}, 0, 0, "the " + std::string(what) + " has an empty name" + ends,
              {}, std::string(messages::empty_name_hint));
    return;
  }
  OpenFailure failure(state, unit, place);
  if (const auto unusable = first_unusable_directory(state.system(), state.units(), name)) {
    failure.directory(*unusable, ends);
    return;
  }
  if (is_link_loop(state.system(), state.path_of(unit))) {
    state.add(Severity::error, name, 0, 0,
              "the " + std::string(what) + std::string(messages::link_loop_file) + ends, {},
              std::string(messages::link_loop_file_hint));
    return;
  }
  const std::string target = dangling_link_target(state.system(), state.path_of(unit));
  // The target is empty if the path is no dangling link. For an output the wording differs,
  // because writing through such a link can create its target as long as the target's directory
  // exists.
  if (report == 29 && !target.empty()) {
    state.add(Severity::error, name, 0, 0,
              "the " + std::string(what) + " is a symbolic link to " + quoted(target) +
                  (unit == 3 || unit == 4
                       ? ", which cannot be created: a directory on its way does not exist"
                       : ", which does not exist") +
                  ends,
              {}, "make the link lead to a file in a directory that exists, or remove it");
    return;
  }
  if (report == 29) {
    std::string hint;
    // A name still holding "dummy." is taken for a default that no line of the project file
    // replaced, so the advice is about the missing line and not about the file.
    if (name.find("dummy.") != std::string::npos)
      hint = "the project file names no " + std::string(what) + "; it keeps its default name";
    else if (exists(state.system(), state.path_of(unit) + ".txt"))
      hint = "did you mean " + quoted(name + ".txt") + "? " + std::string(messages::txt_hint);
    // The search is skipped once a hint is chosen, because missing() would let a cause's hint
    // replace it.
    const std::optional<NameCause> cause = hint.empty() ? cause_in_name(state, name) : std::nullopt;
    // At the project file's line the diagnostic stands under the project file, so the message has
    // to quote the name; otherwise it stands under the name already and would say it twice.
    failure.missing("the " + std::string(what) +
                        (failure.at_project_line(cause) ? " " + quoted(name) : std::string()) +
                        " does not exist" + ends,
                    cause, hint.empty() ? where_the_run_looked(state, name, false) : hint);
    return;
  }
  if (report == 9) {
    permission_refused(state, unit, what, ends);
    return;
  }
  // The system's own word for the refusal, as the run's report line gives it.
  const std::string reason =
      raised.os_error != 0 ? " (" + state.os_message(raised.os_error) + ")" : std::string();
  state.add(Severity::error, name, 0, 0,
            "the run cannot open the " + std::string(what) + reason + ends, {},
            is_directory(state.system(), state.path_of(unit))
                ? "a directory of that name stands where the run needs a file: name a file"
                : std::string(messages::system_refusal_hint));
}

// Reports 24, 59 and 64 are the reader's, 39 a refused read, 38 and 47 a
// refused write: any other report about a named unit ends its open.
bool ended_at_open(const units::RaisedReport* report) {
  if (report == nullptr) return false;
  switch (report->number) {
    case 24:
    case 38:
    case 39:
    case 47:
    case 59:
    case 64: return false;
    default: return true;
  }
}

void refuse_argument(LintState& state, std::string_view text) {
  // Only the part of the argument that the run takes is searched, so a point beyond
  // argument_length does not count.
  const bool has_point = text.substr(0, run::argument_length).find('.') != std::string::npos;
  std::string lower(text.substr(0, run::argument_length));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The search is made in a lower-case copy, so "FIELD.PRJ" gets the hint about case, while
  // "field.dat" has a point but neither ending and gets the general one.
  const bool other_case =
      lower.find(".prj") != std::string::npos || lower.find(".lis") != std::string::npos;
  if (has_point)
    state.add(Severity::error, {}, 0, 0, quoted(text) + std::string(messages::point_but_no_project),
              {},
              std::string(other_case ? messages::project_case_hint
                                     : messages::point_but_no_project_hint));
  else
    state.add(Severity::error, {}, 0, 0, std::string(messages::no_base_name), {},
              std::string(messages::no_base_name_hint));
}

// The keys match anywhere before the "=", and "in" needs the blank after it. "in = p.in" names a
// file, but "in= p.in" does not, and its line is warned about in check_project_lines; "met=" and
// "out=" need no blank.
bool names_a_file(std::string_view keys) {
  return keys.find("in ") != std::string_view::npos || keys.find("met") != std::string_view::npos ||
         keys.find("out") != std::string_view::npos;
}

// What the name after a line's "=" holds that the user does not see or did
// not mean: the run takes every byte of it (but leading blanks and trailing
// blanks or NULs) as the name.
void check_project_name(LintState& state, std::size_t number, std::string_view line,
                        std::size_t equals, bool names_output) {
  // The checks form one chain, so a name gets at most one warning from here, in the order tab,
  // quotes, lookalike, drive letter. A value of blanks only holds no name and is left without a
  // word.
  const std::string_view value = line.substr(equals + 1);
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  const std::string_view name = units::file_name_text(value);
  // The value begins one byte after the "=", and columns count from 1, hence the 2. In "in = p.in"
  // the "=" is at index 3 and one blank leads the value, so the name stands at column 6.
  const std::size_t column = equals + 2 + first;
  auto warn = [&](std::size_t at, std::string message, std::string_view hint) {
    state.add(Severity::warning, state.project_name, number, at, std::move(message), line,
              std::string(hint));
  };
  // This position is counted from the start of the value, leading blanks included, so it is added
  // to the value's column and not to the name's as the lookalike's offset is.
  if (const std::size_t tab = value.find('\t', first); tab != std::string_view::npos) {
    warn(equals + 2 + tab,
         "the name holds a tab, which is part of it: the run opens " + quoted(name),
         messages::tab_in_name_hint);
  } else if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
             name.back() == name.front()) {
    warn(column, "the quotes are part of the name: the run opens " + quoted(name),
         messages::quotes_in_name_hint);
  } else if (const std::optional<FoundLookalike> found = first_lookalike(name);
             found && (names_output || exists(state.system(), state.units().resolve(name)))) {
    // An input that is not there is said by its open; an output is created
    // under this name, and an input of this name is read, without a word.
    const std::string plain = plain_name(name);
    warn(column + found->offset,
         "the name holds " + std::string(found->character->code_point) + " (" +
             std::string(found->character->name) + "), which is part of it: the run opens " +
             quoted(name),
         "write it in plain characters, " + quoted(plain));
  } else if (system::path_separator == '/' && name.size() >= 3 && is_letter(name[0]) &&
             name[1] == ':' && (name[2] == '\\' || name[2] == '/')) {
    warn(column,
         "a drive letter is not a directory here: the run opens " + quoted(name) +
             " as a name relative to the working directory",
         messages::drive_letter_hint);
  }
}

// "my field": the base name ends at its first blank.
void warn_base_name_cut(LintState& state, std::string_view text) {
  // Cut to the length the run takes, so a blank beyond it gives no warning.
  const std::string_view taken = text.substr(0, std::min(text.size(), run::argument_length));
  const std::size_t blank = taken.find(' ');
  // Blanks at the end alone change nothing about the base name; the warning is for a further word
  // that gets lost. "my field" is taken as "my".
  if (blank == std::string_view::npos ||
      taken.find_first_not_of(' ', blank) == std::string_view::npos)
    return;
  // The two input names are read from state.files, so names_from_base must have filled it before
  // this is called.
  state.add(
      Severity::warning, {}, 0, 0,
      "the base name ends at the first blank: the run takes " + quoted(taken.substr(0, blank)) +
          " and reads " +
          std::string(units::file_name_text(run::as_text(state.files[run::RunFiles::parameters]))) +
          " and " +
          std::string(units::file_name_text(run::as_text(state.files[run::RunFiles::weather]))),
      {}, std::string(messages::blank_in_base_name_hint));
}

// A name given again: the later line wins, and the earlier name is lost.
void note_place(LintState& state, ProjectPlaces& places, std::size_t slot, NamedAt place) {
  // Indexed by slot like what_unit, and in the same order.
  static constexpr std::array<std::string_view, 4> what = {"parameter file", "weather file",
                                                           "run listing", "daily output file"};
  NamedAt& earlier = places.at(slot);
  // A line of 0 means that the slot has not been named yet, so a first mention is stored without a
  // word.
  if (earlier.line > 0) {
    const std::string before(units::file_name_text(earlier.text.substr(earlier.column - 1)));
    const std::string now(units::file_name_text(place.text.substr(place.column - 1)));
    state.add(Severity::warning, state.project_name, place.line, place.column,
              "the " + std::string(what.at(slot)) + " is named again: line " +
                  std::to_string(earlier.line) + "'s " + quoted(before) +
                  " is lost, and the run takes " + quoted(now),
              place.text, std::string(messages::named_twice_hint));
  }
  // Stored only after the earlier place has been told, since the reference is overwritten. Later
  // diagnostics then point at the line whose name the run uses.
  earlier = std::move(place);
}

// "in = p.in   ! the soil": the run takes the remark as part of the name.
void warn_remark_after_name(LintState& state, std::size_t number, std::string_view line,
                            std::size_t column) {
  const std::string_view name = units::file_name_text(line.substr(column - 1));
  const std::size_t rest = remark_start(name);
  if (rest == std::string_view::npos) return;
  // The remark's offset is added to the name's column: in "in = p.in   ! the soil" the name is at
  // column 6 and the remark at offset 7, so the warning stands at column 13, on the "!".
  state.add(Severity::warning, state.project_name, number, column + rest,
            "the run takes what follows the name as part of it: it opens " + quoted(name), line,
            "write " + quoted(units::file_name_text(name.substr(0, rest))) +
                std::string(messages::remark_hint));
}

// Only warns and notes places; the names themselves have been taken by run::read_project_file. It
// gets a reading of its own, because it consumes the lines.
void check_project_lines(LintState& state, ByteLines lines, ProjectPlaces& places) {
  // Limited to the columns the run reads, so an "=" or a key further to the right is ignored here
  // as well.
  while (const auto line = lines.next_line_start(project_line_columns)) {
    const std::size_t number = lines.line_number();
    state.warn_carriage_returns(state.project_name, number, *line);
    const std::size_t equals = line->find('=');
    if (equals == std::string_view::npos) {
      // "in: p.in", meant as a name and read as a comment; a remark that
      // merely holds a colon is none of these.
      const std::size_t colon = line->find(':');
      std::string_view key = colon == std::string_view::npos ? "" : line->substr(0, colon);
      // For a key of blanks only, find_first_not_of gives npos, and min turns it into the whole
      // length, so that the key ends up empty instead of the call running past its end.
      key.remove_prefix(std::min(key.find_first_not_of(' '), key.size()));
      // On an empty key npos + 1 wraps to 0, and the key stays empty. The comparison below is then
      // for the exact word: " met : w.met" is warned about, while "met station: north" passes as a
      // comment.
      key = key.substr(0, key.find_last_not_of(' ') + 1);
      if (key == "in" || key == "met" || key == "out")
        state.add(Severity::warning, state.project_name, number, colon + 1,
                  std::string(messages::colon_for_equals), lines.last_line(),
                  std::string(messages::colon_for_equals_hint));
      continue;
    }
    // Everything before the first "=" is searched for keys; a further "=" belongs to the name.
    const std::string_view keys = line->substr(0, equals);
    if (!names_a_file(keys)) {
      state.add(Severity::warning, state.project_name, number, equals + 1,
                std::string(messages::line_names_no_file), lines.last_line(),
                std::string(keys.find("in") != std::string_view::npos ? messages::in_key_hint
                                                                      : messages::keys_hint));
      continue;
    }
    // "parameter file = ...": a key inside a longer word still names its file.
    const std::size_t met = keys.find("met");
    // Warns only if a letter stands right before "met", as in "parameter file = p.in", where it is
    // found at index 4 after an "a". A line that also holds "in " is left out, since it names the
    // parameter file too.
    if (met != std::string_view::npos && met > 0 && is_letter(keys[met - 1]) &&
        keys.find("in ") == std::string_view::npos)
      state.add(Severity::warning, state.project_name, number, met + 1,
                quoted(keys.substr(0, keys.find_last_not_of(' ') + 1)) +
                    " holds \"met\", so this line names the weather file",
                lines.last_line(), std::string(messages::in_key_hint));
    check_project_name(state, number, *line, equals, keys.find("out") != std::string_view::npos);
    const std::size_t first = line->find_first_not_of(' ', equals + 1);
    // With nothing after the "=" there is no name to place, and the slot keeps what an earlier
    // line gave it.
    if (first == std::string_view::npos) continue;
    warn_remark_after_name(state, number, *line, first + 1);
    // A line is noted for each slot whose key it holds, not just the first. Slots with an empty
    // key are skipped, because an empty text is found in every line. The line is copied into the
    // place, which outlives this reading.
    for (const run::FileSlot& slot : run::file_slots)
      if (!slot.project_key.empty() && keys.find(slot.project_key) != std::string_view::npos)
        note_place(state, places, slot.slot, {number, first + 1, std::string(*line)});
  }
}

// Said once the run gets to write them: outputs under the default names.
void warn_default_listing(LintState& state, const ProjectPlaces& places) {
  // Without a project file the names come from the base name and there is no line to miss. A
  // listing that was named has a line above 0.
  if (state.project_name.empty() || places.at(run::RunFiles::listing).line > 0) return;
  state.add(Severity::warning, state.project_name, 0, 0,
            "the project file names no run listing: the run writes " + quoted(state.name_of(3)) +
                " and the daily output " + quoted(state.name_of(4)),
            {}, std::string(messages::no_listing_named_hint));
}

// The names as the run takes them from the argument, or from its project file.
bool name_files(LintState& state, std::string_view text, ProjectPlaces& places) {
  // Returns false when there are no names to go on with. state.files and the places filled here
  // are what check_opens works from, so this has to run first.
  const run::ArgumentValue argument = run::argument_value(text);
  if (text.size() > run::argument_length)
    state.add(Severity::note, {}, 0, 0, std::string(messages::argument_cut));
  switch (run::naming_mode(argument)) {
    case run::NamingMode::usage: refuse_argument(state, text); return false;
    case run::NamingMode::base_name:
      // The names must be set before the warning, which quotes them.
      state.files = run::names_from_base(argument);
      warn_base_name_cut(state, text);
      return true;
    case run::NamingMode::project_file: break;
  }
  // Reached only in project file mode. The name is kept in the state because the code elsewhere
  // takes an empty project_name to mean that a base name was given.
  state.project_name = units::file_name_text(std::string_view(argument.data(), argument.size()));
  // The defaults go in first, and the project file's lines then replace those they name; a slot
  // without a line keeps its default.
  state.files = run::default_project_names();
  if (const units::RaisedReport* report = state.report_on(project_unit)) {
    open_failed(state, project_unit, *report, "project file");
    return false;
  }
  const OpenedFile* project = state.opened(project_unit);
  if (project == nullptr) return false;
  // A project file that the dry run did not read leaves the names unknown, so the check stops
  // here, unlike check_opens, which goes on to the next unit.
  if (!project->regular) {
    not_a_regular_file(state, project_unit);
    return false;
  }
  if (!project->reads_as_reported) {
    not_as_reported(state, project_unit, project->reported_size);
    return false;
  }
  // The file's encoding has been told already. Its lines are not read, the default names stay, and
  // the opens are still checked under them.
  if (state.said_utf16(project_unit)) return true;
  // No word about a UTF-8 byte-order mark here: a key matches anywhere before
  // the "=", so the run does with such a line what was meant.
  std::optional<ByteLines> lines = state.lines_of(state.path_of(project_unit));
  if (!lines) return false;
  // Takes the names and notes in state.overlong those that are too long, for check_opens. The
  // lines are then opened a second time for the warnings; if that fails, only the warnings are
  // missing and the names still stand.
  run::read_project_file(*lines, state.files, state.overlong);
  if (auto again = state.lines_of(state.path_of(project_unit)))
    check_project_lines(state, *again, places);
  return true;
}

bool check_opens(LintState& state, const ProjectPlaces& places) {
  // Follows the order of file_slots and stops at the first open that ended the run, so one failure
  // is told and not those that might have come after it.
  for (const run::FileSlot& slot : run::file_slots) {
    const int unit = units::unit_number(slot.unit);
    const std::string_view what = what_unit.at(slot.slot);
    const units::RaisedReport* report = state.report_on(unit);
    const std::string& overlong = state.overlong.at(slot.slot);
    // Told before the general case, because the diagnostic needs the overlong name itself, which
    // is kept apart from the names in state.files. Report 43 without such a name goes on to
    // open_failed.
    if (report != nullptr && report->number == 43 && !overlong.empty()) {
      state.add(Severity::error, overlong, 0, 0,
                std::string(messages::name_too_long) + std::to_string(unit), {},
                std::string(messages::name_too_long_hint));
      return false;
    }
    // A reader's report or a refused read or write does not count as a failed open, so the unit
    // passes on to the checks below.
    if (ended_at_open(report)) {
      open_failed(state, unit, *report, what, places.at(slot.slot));
      return false;
    }
    const OpenedFile* file = state.opened(unit);
    // No report and no opened file: there is nothing to say about the unit, and the pass ends
    // without a diagnostic of its own.
    if (file == nullptr) return false;
    if (!file->regular)
      not_a_regular_file(state, unit);
    else if (!file->reads_as_reported)
      not_as_reported(state, unit, file->reported_size);
  }
  warn_default_listing(state, places);
  // Used without a test for null, here and for the weather file: the loop has returned for a slot
  // with no opened file. This holds as long as file_slots lists units 2 and 4.
  const OpenedFile* daily = state.opened(4);
  // The note is for a file that was there before and gets replaced; it is not given if the write
  // was refused or the file is held by another unit, since nothing is replaced then.
  if (daily->existed && daily->regular && !daily->write_refused && !daily->held_by_other)
    state.add(Severity::note, state.name_of(4), 0, 0, std::string(messages::replaces_daily_output));
  const OpenedFile* weather = state.opened(2);
  // Compares the files' identities, not their names, so a weather file reached under another
  // spelling or through a link is recognised too.
  if (daily->held_by_other && weather->identity == daily->identity)
    state.add(Severity::note, state.name_of(4), 0, 0,
              std::string(messages::daily_output_is_weather));
  // ended_at_open lets a refused write pass, so the listing's first write is judged here, after
  // the notes on the daily output.
  if (const units::RaisedReport* report = state.report_on(3); report && report->number == 47) {
    const OpenedFile* listing = state.opened(3);
    const bool held = listing != nullptr && listing->held_by_other;
    const std::string owner = owner_and_mode(state.system(), state.path_of(3));
    // When another unit holds the file, its mode is not what stands in the way, so owner and mode
    // are left out and the hint does not speak of permissions.
    state.add(Severity::error, state.name_of(3), 0, 0,
              read_only_reason(state, 3) + (held || owner.empty() ? "" : " (" + owner + ")") +
                  ": the run cannot write the listing's first line" + ends_here(47, 3),
              {},
              held ? std::string(messages::listing_held_hint)
                   : "give this user write permission on it (as its owner: chmod a+w " +
                         escaped(state.name_of(3)) + ")");
    return false;
  }
  return true;
}

}  // namespace

// The order of the three terms matters: name_files fills the names and places, check_opens uses
// them, and unforeseen is complete only after both. It returns true only if no step failed and no
// file was left whose effect on the run cannot be known.
bool check_names(LintState& state, std::string_view argument) {
  ProjectPlaces places;
  return name_files(state, argument, places) && check_opens(state, places) &&
         state.unforeseen.empty();
}

}  // namespace topmoist::check
