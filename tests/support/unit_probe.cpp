// Performs the unit statements named by its arguments, in order, as a run
// would, so that tests can watch the streams, the exit status and the files a
// process leaves. Statements:
//   open UNIT STATUS NAME   ('#' in NAME stands for a NUL byte)
//   scratch UNIT            open UNIT with status scratch
//   write UNIT TEXT         (unit -1 is the console)
//   read UNIT               the next line, shown as "line:<text>"; at the end of
//                           the file the read fails with report 24
//   read-or-eof UNIT        as read, but shows "eof" at the end of the file
//   rewind UNIT | backspace UNIT | close UNIT
//   path UNIT               shows "path:<resolved path>"
//   fail UNIT NUMBER        a read of the unit fails with report NUMBER
//   report NUMBER UNIT FILE raises the severe report NUMBER naming FILE
//   stop [STATUS]           ends with status 0, or with STATUS
// The probe ends with status 0 after the last statement.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "system/platform.h"
#include "units/units.h"

namespace {

int number(const std::string& text) { return std::stoi(text); }
topmoist::units::Unit unit_of(const std::string& text) {
  return static_cast<topmoist::units::Unit>(number(text));
}

// A status word as a run's open statement writes it: in any case, with
// trailing blanks.
topmoist::units::OpenStatus status_of(std::string word) {
  while (!word.empty() && word.back() == ' ') word.pop_back();
  std::transform(word.begin(), word.end(), word.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  if (word == "old") return topmoist::units::OpenStatus::old;
  if (word == "unknown") return topmoist::units::OpenStatus::unknown;
  if (word == "scratch") return topmoist::units::OpenStatus::scratch;
  throw std::invalid_argument("open status " + word);
}

void show(topmoist::units::Units& units, std::string_view text) {
  units.output(topmoist::units::Unit::console).put_record(text);
}

// The exit status with which the statements end, unless a report ends them.
int perform(topmoist::units::Units& units, const std::vector<std::string>& args) {
  std::size_t i = 0;
  auto next = [&]() -> const std::string& {
    if (i >= args.size()) throw std::invalid_argument("statement incomplete");
    return args[i++];
  };
  while (i < args.size()) {
    const std::string& statement = next();
    if (statement == "open") {
      const topmoist::units::Unit unit = unit_of(next());
      const topmoist::units::OpenStatus status = status_of(next());
      std::string name = next();
      std::replace(name.begin(), name.end(), '#', '\0');
      units.open(unit, name, status);
    } else if (statement == "scratch") {
      units.open(unit_of(next()), std::nullopt, topmoist::units::OpenStatus::scratch);
    } else if (statement == "write") {
      const topmoist::units::Unit unit = unit_of(next());
      units.output(unit).put_record(next());
    } else if (statement == "read" || statement == "read-or-eof") {
      const topmoist::units::Unit unit = unit_of(next());
      topmoist::text::LineSource& source = units.input(unit);
      auto line = source.next_line();
      if (line)
        show(units, "line:" + std::string(*line));
      else if (statement == "read")
        units.raise_severe(24, unit);
      else
        show(units, "eof");
    } else if (statement == "rewind") {
      units.rewind(unit_of(next()));
    } else if (statement == "backspace") {
      units.backspace(unit_of(next()));
    } else if (statement == "close") {
      units.close(unit_of(next()));
    } else if (statement == "path") {
      show(units, "path:" + units.path_of(unit_of(next())));
    } else if (statement == "fail") {
      const topmoist::units::Unit unit = unit_of(next());
      units.input(unit);  // a unit that is not connected is a fault of the test
      units.raise_severe(number(next()), unit);
    } else if (statement == "report") {
      int report = number(next());
      const topmoist::units::Unit unit = unit_of(next());
      units.raise_severe(report, unit, next());
    } else if (statement == "stop") {
      return i < args.size() ? number(next()) : 0;
    } else {
      std::cerr << "unit_probe: unknown statement " << statement << "\n";
      std::exit(125);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto system = topmoist::system::native_system();
  topmoist::units::Units units(*system);
  units.start();
  int status = 0;
  std::string report;
  try {
    status = perform(units, std::vector<std::string>(argv + 1, argv + argc));
  } catch (const topmoist::units::RunEnding& ending) {
    status = ending.exit_status();
    report = ending.report();
  }
  if (const auto interrupt = units.end_run(report)) status = interrupt->exit_status;
  system->exit_process(status);
}
