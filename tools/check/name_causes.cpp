/*
 * Finds in a name's own text the reason why it leads nowhere, and words the remedy. cause_in_name
 * runs a fixed row of finders over the name and stops at the first that returns a NameCause, whose
 * offset counts bytes from the start of the name. The finders for odd bytes and shell notation
 * come before those that try the name from another directory. LintState supplies the environment,
 * the working directory, path resolution and the project file's name, which is empty when the run
 * was given a base name. When no finder answers, a caller can turn to where_the_run_looked, which
 * reads the directory itself.
 */
#include "tools/check/name_causes.h"

#include <algorithm>

#include "system/path_steps.h"
#include "tools/check/lookalikes.h"
#include "tools/check/messages.h"
#include "tools/check/paths.h"

namespace topmoist::check {
namespace {

// Tests the path that the units resolve the name to, not the raw text, so a candidate is judged
// where an open through the units would look for it.
bool there(LintState& state, const std::string& name) {
  return exists(state.system(), state.units().resolve(name));
}

// ", which exists" where the candidate leads to a file or directory.
std::string candidate(LintState& state, const std::string& name) {
  return quoted(name) + (there(state, name) ? ", which exists" : "");
}

// Gives the whole name when it holds no separator. Callers compare the sizes to learn whether a
// directory was written: "out/a.lis" gives "out", shorter than the name, while "a.lis" comes back
// at full length. A name that begins with a separator gives an empty step.
std::string_view first_step(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size() && !system::is_path_separator(name[at])) ++at;
  return name.substr(0, at);
}

// Trailing separators are dropped first, so "/home/u/inputs/" gives "inputs" and not an empty
// step. A path of nothing but separators gives an empty one.
std::string_view last_step(std::string_view path) {
  while (!path.empty() && system::is_path_separator(path.back())) path.remove_suffix(1);
  std::size_t at = path.size();
  while (at > 0 && !system::is_path_separator(path[at - 1])) --at;
  return path.substr(at);
}

bool is_variable_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The cause stands at the first CR, but all of them are taken out for the candidate, so a name
// with several is mended in one go.
std::optional<NameCause> carriage_return(LintState& state, const std::string& name) {
  const std::size_t cr = name.find('\r');
  if (cr == std::string::npos) return std::nullopt;
  std::string plain = name;
  std::erase(plain, '\r');
  return NameCause{cr,
                   "the name holds a CR (\\r), which a line end written on Windows leaves "
                   "behind: save the script or file with LF line ends (dos2unix), and the "
                   "run opens " +
                       candidate(state, plain)};
}

// A tab stays in the name; the project file's warning has said so at its line.
std::optional<NameCause> tab(LintState& state, const std::string& name) {
  const std::size_t at = name.find('\t');
  if (at == std::string::npos) return std::nullopt;
  std::string plain = name;
  // With the tabs gone, blanks that stood beside them can be left at the end of the name;
  // file_name_text then trims them, so "p.in \t" leads to the candidate "p.in".
  std::erase(plain, '\t');
  return NameCause{at, "remove the tab, and the run opens " +
                           candidate(state, std::string(units::file_name_text(plain)))};
}

std::optional<NameCause> remark(LintState& state, const std::string& name) {
  const std::size_t at = remark_start(name);
  if (at == std::string::npos) return std::nullopt;
  // The cut at the remark leaves the blanks before it, which file_name_text drops: "p.in  ! soil"
  // has its remark at 6, the first six bytes are "p.in" and two blanks, and the candidate is
  // "p.in".
  const std::string plain(units::file_name_text(name.substr(0, at)));
  return NameCause{at, "write " + quoted(plain) + (there(state, plain) ? " (which exists)" : "") +
                           std::string(messages::remark_hint)};
}

std::optional<NameCause> lookalike(LintState& state, const std::string& name) {
  const std::optional<FoundLookalike> found = first_lookalike(name);
  if (!found) return std::nullopt;
  const Lookalike& c = *found->character;
  const std::string plain = plain_name(name);
  // The last branch takes whatever the others leave, so a new plain form in the lookalike table,
  // other than nothing, a blank, "-" or "/", would be described as a quote until it gets a branch
  // here.
  const std::string passes = c.plain.empty()  ? "which looks like nothing"
                             : c.plain == " " ? "which passes for a blank"
                             : c.plain == "-" ? "which passes for a minus or a hyphen"
                             : c.plain == "/" ? "which passes for a slash"
                                              : "which passes for a quote";
  // Without a project file the name was built from the argument, so what the user can retype is
  // the base name; with one, it is the name in the project file.
  const std::string fix = state.project_name.empty()
                              ? "type the base name again in plain characters, and the run opens "
                              : "write it in plain characters, ";
  return NameCause{found->offset, "the name holds " + std::string(c.code_point) + " (" +
                                      std::string(c.name) + "), " + passes +
                                      " but is another character: " + fix +
                                      candidate(state, plain)};
}

std::optional<NameCause> tilde(LintState& state, const std::string& name) {
  if (!name.starts_with('~')) return std::nullopt;
  // find_first_of gives npos for a name without a separator, and min turns that into the full
  // length. For "~ann/p.in" the end is 4 and the user name "~ann" is quoted; for "~/p.in" it is 1,
  // which means the user's own home.
  const std::size_t end = std::min(name.find_first_of("/\\"), name.size());
  if (end > 1)
    return NameCause{0, "the run does not expand " + quoted(name.substr(0, end)) +
                            " as a shell does: write the whole path of that user's home "
                            "directory in its place"};
  // An empty HOME counts as unset, since joining it to the rest would suggest a path from the
  // root. With HOME at /home/u, "~/p.in" gives the candidate "/home/u/p.in".
  const std::optional<std::string> home = state.system().environment("HOME");
  if (!home || home->empty())
    return NameCause{0,
                     "the run does not expand ~ as a shell does: write the whole path of "
                     "the home directory in its place"};
  return NameCause{0, "the run does not expand ~ as a shell does: write " +
                          candidate(state, *home + name.substr(1))};
}

// A variable as a shell writes one: $FIELD, ${FIELD} or %FIELD%.
struct WrittenVariable {
  std::size_t at = 0, after = 0;  // where it stands in the name
  std::string name;
};

// The first variable that stands at the start of a step of the name.
std::optional<WrittenVariable> written_variable(const std::string& name) {
  // Only the start of the name or the byte after a separator can begin a variable, so the "$" in
  // "a$b.in" is left alone as an ordinary character.
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (at > 0 && !system::is_path_separator(name[at - 1])) continue;
    const char sign = name[at];
    if (sign != '$' && sign != '%') continue;
    const bool braced = sign == '$' && at + 1 < name.size() && name[at + 1] == '{';
    const std::size_t start = at + (braced ? 2 : 1);
    std::size_t end = start;
    while (end < name.size() && is_variable_character(name[end])) ++end;
    const char close = braced ? '}' : sign == '%' ? '%' : '\0';
    // A sign with no name behind it, or one whose closing character is missing, is no variable,
    // and the search goes on to later steps. "%FIELD/p.in" is passed over, because "/" stands
    // where the second "%" should be.
    if (end == start || (close != '\0' && (end >= name.size() || name[end] != close))) continue;
    // The end steps over the closing character if there is one. "${FIELD}/p.in" gives at 0, after
    // 8 and the name FIELD; "$FIELD/p.in" gives after 6.
    return WrittenVariable{at, end + (close != '\0' ? 1 : 0), name.substr(start, end - start)};
  }
  return std::nullopt;
}

std::optional<NameCause> variable(LintState& state, const std::string& name) {
  const std::optional<WrittenVariable> written = written_variable(name);
  if (!written) return std::nullopt;
  std::string hint = "the run does not expand ";
  hint += name.substr(written->at, written->after - written->at);
  hint += " as a shell does";
  const std::optional<std::string> value = state.system().environment(written->name.c_str());
  if (!value || value->empty()) {
    hint += ", and ";
    hint += written->name;
    hint += " is not set here either: write the directory's path in its place";
  } else {
    hint += ": write ";
    // Only the written variable is replaced, and what stands before and after it is kept: with
    // FIELD set to "north", "in/$FIELD/p.in" becomes "in/north/p.in".
    hint += candidate(state, name.substr(0, written->at) + *value + name.substr(written->after));
  }
  return NameCause{written->at, hint};
}

// \\server\share\f.in: a path of a Windows network share, which this
// system reads as a directory "server" under its root.
std::optional<NameCause> network_share(LintState&, const std::string& name) {
  if (system::path_separator != '/' || name.size() < 3 || !name.starts_with("\\\\") ||
      system::is_path_separator(name[2]))
    return std::nullopt;
  return NameCause{0,
                   "a Windows network path names no share here: give the path at which the "
                   "share is mounted on this system, or run on Windows"};
}

// A project file in another directory, whose names were written from there.
std::optional<NameCause> relative_to_project(LintState& state, const std::string& name) {
  const std::string_view project_directory = directory_part(state.project_name);
  if (project_directory.empty() || name.empty() || system::is_path_separator(name.front()))
    return std::nullopt;
  // The name is tried as if it were written from the project file's directory: for "sub/run.prj"
  // and "out/a.lis" this is "sub/out/a.lis".
  const std::string beside = std::string(project_directory) + "/" + name;
  const std::string step(first_step(name));
  const bool directory = step.size() < name.size();
  // A missing directory of an output is there beside the project file, or
  // else the file itself is.
  const bool directory_beside =
      directory && !there(state, step) && there(state, std::string(project_directory) + "/" + step);
  // An output need not exist yet, so its first directory is enough, provided it is missing from
  // the working directory and present beside the project file. Otherwise the file itself must be
  // there, or the hint would send the user to another place where nothing is.
  if (!directory_beside && !there(state, beside)) return std::nullopt;
  const std::string working = state.system().working_directory();
  return NameCause{0, "names are relative to the working directory " + escaped(working) +
                          ", not to the project file's directory " +
                          escaped(state.units().resolve(project_directory)) + "; " + escaped(step) +
                          (directory ? "/" : "") + " is there: write " + quoted(beside) +
                          ", or run from there (cd " + escaped(project_directory) +
                          ", then topmoist " + escaped(last_step(state.project_name)) +
                          ") if all its names are written from there"};
}

// A run started inside the directory its names lead into.
std::optional<NameCause> inside_named_directory(LintState& state, const std::string& name) {
  const std::string working = state.system().working_directory();
  const std::string_view step = first_step(name);
  // Three things must hold: the name has a directory, the working directory's last step is that
  // same directory, and the name is found from the parent. In /home/u/inputs, "inputs/p.in"
  // qualifies if "../inputs/p.in" exists.
  if (step.size() == name.size() || step != last_step(working) || !there(state, "../" + name))
    return std::nullopt;
  const std::string parent = state.units().resolve("..");
  return NameCause{0, "the run is started inside " + escaped(step) + "/ (" + escaped(working) +
                          "), and names are relative to the working directory: run from " +
                          escaped(parent) + ", where " + escaped(name) + " is"};
}

// Identical names do not count, because the hint would then propose the name that has just failed.
// Only the letters A to Z are folded; other bytes must match exactly.
bool same_but_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && a != b &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<NameCause> cause_in_name(LintState& state, const std::string& name) {
  // The order decides which cause is told when a name has several: "$DIR/p.in ! soil" is reported
  // for its remark, not for its variable. The two finders that try other directories come last, so
  // that they do not explain a name whose own characters are the trouble.
  for (const auto find : {carriage_return, tab, remark, lookalike, tilde, variable, network_share,
                          relative_to_project, inside_named_directory})
    if (std::optional<NameCause> cause = find(state, name)) return cause;
  return std::nullopt;
}

// Only the first gap of blanks is looked at. What follows it is a remark if it opens with one of
// the listed marks, or if the gap is two blanks or wider: "p.in # soil" gives 5, "my field.in"
// gives npos. Blanks at the end with nothing behind them give npos too.
std::size_t remark_start(std::string_view name) {
  const std::size_t blank = name.find(' ');
  if (blank == std::string_view::npos) return std::string_view::npos;
  const std::size_t rest = name.find_first_not_of(' ', blank);
  if (rest == std::string_view::npos) return std::string_view::npos;
  const std::string_view after = name.substr(rest);
  const bool remark = after.starts_with('!') || after.starts_with('#') || after.starts_with(';') ||
                      after.starts_with("//") || after.starts_with("--") ||
                      after.starts_with('(') || rest - blank >= 2;
  return remark ? rest : std::string_view::npos;
}

// The separator before the last step is left out: "a/b/p.in" gives "a/b", and "p.in" gives an
// empty view. The result points into the caller's text, which must outlive it.
std::string_view directory_part(std::string_view name) {
  std::size_t at = name.size();
  while (at > 0 && !system::is_path_separator(name[at - 1])) --at;
  return at == 0 ? std::string_view() : name.substr(0, at - 1);
}

std::string where_the_run_looked(LintState& state, const std::string& missing, bool may_create) {
  const std::string_view directory = directory_part(missing);
  const std::string_view step = last_step(missing);
  const std::string in = directory.empty() ? std::string(".") : std::string(directory);
  // A directory that cannot be read is no error here; the search for another spelling is skipped
  // and the general hints below apply.
  if (auto names = state.system().read_directory(state.units().resolve(in)); names.ok()) {
    while (const std::optional<std::string> entry = names.value()->next())
      if (same_but_case(*entry, step))
        return "the system tells upper from lower case, and " +
               quoted(directory.empty() ? *entry : std::string(directory) + "/" + *entry) +
               " is there: rename it, or name it so";
  }
  // This comes after the search on purpose: where "Out" is missing but "out" is there, creating a
  // second directory would be the wrong advice.
  if (may_create) return "create it: the run never creates a directory";
  const std::string looked = "the run looks for it as " + escaped(state.units().resolve(missing));
  if (!missing.empty() && system::is_path_separator(missing.front()))
    return looked + ": name one that is there";
  if (state.project_name.empty())
    return looked +
           ": run from the directory that holds inputs/ with the files, or give the "
           "base name of files that are there";
  return looked +
         ", relative to the working directory: in the project file, name one that is "
         "there, or give its whole path";
}

}  // namespace topmoist::check
