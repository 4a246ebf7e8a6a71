// topmoist-check: reads the files a topmoist run would read, with the run's
// own readers, and tells what the run will make of them, before it runs.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/fp_mode.h"
#include "run/identity.h"
#include "system/platform.h"
#include "tools/check/checker.h"

namespace {

// The exit statuses here repeat what the end of `main` returns; keep them in step.
constexpr std::string_view usage =
    "usage: topmoist-check [--quiet] BASE\n"
    "       topmoist-check [--quiet] PROJECT.prj\n"
    "Reads the files that `topmoist BASE` (or `topmoist PROJECT.prj`) would read,\n"
    "writes nothing, and tells what the run will make of them: diagnostics in the\n"
    "form file:line:column: severity: text, then one line with the run's outcome.\n"
    "\n"
    "  --quiet    only the outcome line\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 all clean, 1 warnings only, 2 the run would not finish.\n";

constexpr auto version_text = "topmoist-check " + topmoist::run::identity::version +
                              " (checks the inputs of " + topmoist::run::identity::title + ")\n" +
                              topmoist::run::identity::credit + "\n";

// Writes by length, since a `string_view` need not end in a NUL.
void put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  // With `argc` 0 there is no program name to skip, and the range is empty.
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  bool quiet = false;
  std::vector<std::string_view> names;
  bool options_done = false;
  for (std::string_view argument : arguments) {
    // After "--" every argument is a name, so `-- --quiet` checks a base name of "--quiet".
    if (!options_done && argument == "--") {
      options_done = true;
    } else if (!options_done && argument == "--help") {
      put(stdout, usage);
      return 0;
    } else if (!options_done && argument == "--version") {
      put(stdout, version_text);
      return 0;
    } else if (!options_done && argument == "--quiet") {
      // Silences the diagnostics only; the outcome line and the exit status stay as they are.
      quiet = true;
    } else if (!options_done && argument.starts_with("--")) {
      // Only a double dash makes an option: "-q" falls through and is taken as a name.
      put(stderr, "topmoist-check: unknown option " + std::string(argument) + "\n");
      put(stderr, usage);
      return 2;
    } else {
      names.push_back(argument);
    }
  }
  // The run takes one argument, so no name and two names alike get the usage and status 2.
  if (names.size() != 1) {
    put(stderr, usage);
    return 2;
  }
  // The passes read values as the run reads them, in the same floating-point mode.
  topmoist::model::set_flush_to_zero();
  const auto system = topmoist::system::native_system();
  const topmoist::check::CheckResult result = topmoist::check::check_run(*system, names[0]);
  if (!quiet) put(stdout, result.diagnostics.text());
  put(stdout, topmoist::check::outcome_line(result.outcome) + "\n");
  // Tested ahead of the decided outcomes: an end that cannot be foreseen gives 1 even when no
  // warning was counted.
  if (result.outcome.kind == topmoist::check::Outcome::Kind::unforeseen) return 1;
  // A decided outcome gives 2, whatever the number of warnings; only past this point do they
  // choose between 1 and 0.
  if (result.outcome.decided()) return 2;
  return result.diagnostics.count(topmoist::check::Severity::warning) > 0 ? 1 : 0;
}
