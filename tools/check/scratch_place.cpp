/*
 * Explains to the user why the run could not make its scratch file. It works out which setting
 * chose the directory, tests the directory the run recorded, and joins both into one error with a
 * hint. The environment and the directories are looked at when the explanation is made, so they
 * show the state at that moment.
 */
#include "tools/check/scratch_place.h"

#include <optional>
#include <string>

#include "tools/check/messages.h"
#include "tools/check/paths.h"

namespace topmoist::check {
namespace {

using units::scratch_setting;
using units::scratch_setting_limit;
// The setting by which the platform names its directory for temporary files.
constexpr const char* temporary_setting = system::path_separator == '/' ? "TMPDIR" : "TMP";

// What is wrong with `directory` for a scratch file; empty when nothing is.
std::string unusable(LintState& state, const std::string& directory) {
  // The first test that fails gives the reason, so a missing directory is not also called
  // unwritable. Each result is a clause that follows the directory's name and a comma.
  if (!exists(state.system(), directory)) return "which does not exist";
  if (!is_directory(state.system(), directory)) return "which is not a directory";
  if (may_create_in(state.system(), directory)) return {};
  const std::string owner = owner_and_mode(state.system(), directory);
  return "in which this user may not create a file" + (owner.empty() ? "" : " (" + owner + ")");
}

}  // namespace

void explain_scratch_refusal(LintState& state) {
  const units::RaisedReport* report = state.report_on(25);
  if (report == nullptr || report->number != 43) return;
  const std::string& scratch = state.dry.scratch_directory;
  const std::optional<std::string> setting = state.system().environment(scratch_setting);
  // An empty or overlong setting counts as not given; one of exactly the limit's length still
  // counts.
  const bool by_setting = setting && !setting->empty() && setting->size() <= scratch_setting_limit;
  std::string chosen;
  if (by_setting) {
    chosen = std::string(scratch_setting) + " is " + quoted(*setting);
  } else {
    const std::optional<std::string> temporary = state.system().environment(temporary_setting);
    chosen = temporary && !temporary->empty()
                 ? std::string(temporary_setting) + " is " + quoted(*temporary)
                 : "the temporary directory is " + quoted(scratch);
    // A setting that is not empty can only get here by being too long.
    if (setting && !setting->empty())
      chosen = std::string(scratch_setting) + " is longer than " +
               std::to_string(scratch_setting_limit) +
               " characters, which the run does not take, and " + chosen;
  }
  // A directory can pass all three tests though the run was refused, so the message still needs a
  // reason.
  std::string why = unusable(state, scratch);
  if (why.empty()) why = "in which no scratch file could be made";
  // Unset, the setting leaves the run the temporary directory, where that serves.
  const std::string fallback = state.system().temporary_directory();
  // Unsetting is offered only where the fallback passes the same tests, or the advice would lead
  // to another refusal.
  const bool fallback_serves = by_setting && unusable(state, fallback).empty();
  const std::string variable = by_setting ? scratch_setting : temporary_setting;
  state.add(Severity::error, {}, 0, 0,
            chosen + ", " + why + std::string(messages::no_scratch_record) + ends_here(43, 25), {},
            "set " + variable + " to a directory that exists and this user may write" +
                (fallback_serves ? ", or unset it: the run then takes " + quoted(fallback) : ""));
}

}  // namespace topmoist::check
