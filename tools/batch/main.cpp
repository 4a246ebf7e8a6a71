// topmoist-batch: a study of many fields in one process, each field the run
// of the program itself, on a pool of threads.
#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "model/balance.h"
#include "system/platform.h"
#include "tools/batch/study.h"
#include "tools/batch/study_system.h"
#include "units/interrupt.h"

namespace {

constexpr std::string_view usage_text =
    "Usage: topmoist-batch [-j N | -jN] [-f LIST [-0] | [--] FIELD...] [--numbered [--number-from "
    "K]]\n"
    "                      [--balance program|fao56]\n"
    "Runs every field of the working directory (inputs/*.in, the base names and project files\n"
    "listed in LIST, one a line, or ended by NUL bytes with -0, or the FIELDs given) through\n"
    "the run of topmoist, on N threads (default: one per core), and writes a job log line per\n"
    "field. --balance fao56 runs FAO-56's standard balance in place of the program's.\n";

struct CommandLine {
  topmoist::batch::StudyOptions options;
  std::string list;
  bool nul_ends = false;
  std::vector<std::string> fields;
};

int refuse(topmoist::system::OperatingSystem& system, std::string_view message, bool with_usage) {
  std::string text = "topmoist-batch: " + std::string(message) + "\n";
  if (with_usage) text += usage_text;
  // The status says it all the same where the message cannot be written.
  static_cast<void>(system.write_bytes(system.standard_error(), false, 0, text));
  return 2;
}

std::optional<unsigned> positive(std::string_view text) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count == 0) return std::nullopt;
  return count;
}

// "program or fao56", from the balances themselves.
std::string balance_names() {
  std::string names;
  for (topmoist::model::Balance balance : topmoist::model::balances)
    names += (names.empty() ? "" : " or ") + std::string(topmoist::model::balance_name(balance));
  return names;
}

// More threads than this only wait on each other and the disk, and each
// takes its stack: a count above it is refused rather than tried.
constexpr unsigned most_threads = 1024;

// The one reading of -j's count, "-j N" or "-jN": the threads, or what is
// wrong with the count.
std::string thread_count(std::string_view text, unsigned& threads) {
  const auto count = positive(text);
  if (!count) return "not a number of threads: " + std::string(text);
  if (*count > most_threads)
    return "too many threads: " + std::string(text) + " (at most " + std::to_string(most_threads) +
           ")";
  threads = *count;
  return {};
}

// Empty when the command line is usable, else what is wrong with it.
std::string parse(std::span<char*> arguments, CommandLine& line) {
  const unsigned cores = std::thread::hardware_concurrency();
  line.options.threads = std::clamp(cores, 1U, most_threads);
  bool only_fields = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (only_fields || !argument.starts_with('-')) {
      line.fields.emplace_back(argument);
      continue;
    }
    const bool takes_value = argument == "-j" || argument == "-f" || argument == "--number-from" ||
                             argument == "--balance";
    if (takes_value && i + 1 == arguments.size()) return std::string(argument) + " needs a value";
    if (argument == "--") {
      only_fields = true;
    } else if (argument.starts_with("-j")) {
      const std::string_view count = argument == "-j" ? arguments[++i] : argument.substr(2);
      if (std::string wrong = thread_count(count, line.options.threads); !wrong.empty())
        return wrong;
    } else if (argument == "--number-from") {
      const auto first = positive(arguments[++i]);
      if (!first) return "not a field number: " + std::string(arguments[i]);
      line.options.first_number = *first;
    } else if (argument == "--balance") {
      const auto balance = topmoist::model::balance_named(arguments[++i]);
      if (!balance)
        return "not a balance: " + std::string(arguments[i]) + " (" + balance_names() + ")";
      line.options.balance = *balance;
    } else if (argument == "-f") {
      line.list = arguments[++i];
    } else if (argument == "-0") {
      line.nul_ends = true;
    } else if (argument == "--numbered") {
      line.options.numbered = true;
    } else {
      return "unknown argument: " + std::string(argument);
    }
  }
  if (line.nul_ends && line.list.empty()) return "-0 needs -f";
  if (!line.list.empty() && !line.fields.empty())
    return "fields are given by -f or by name, not both";
  return {};
}

int study_main(std::unique_ptr<topmoist::system::OperatingSystem>& real, int argc, char** argv) {
  real = topmoist::system::native_system();
  real->open_missing_standard_streams();
  CommandLine line;
  const std::string wrong = parse(std::span<char*>(argv + (argc > 0 ? 1 : 0), argv + argc), line);
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    // Asked for, the usage text is all the engine does: there is no study
    // whose status a lost text could spoil.
    static_cast<void>(real->write_bytes(real->standard_output(), false, 0, usage_text));
    return 0;
  }
  if (!wrong.empty()) return refuse(*real, wrong, true);
  const std::string output = topmoist::system::resolve_path("output", real->working_directory());
  if (real->file_kind(output) != topmoist::system::FileKind::directory)
    return refuse(*real, "no output directory here (the program never creates it)", false);
  topmoist::batch::Fields fields;
  if (!line.fields.empty())
    fields = topmoist::batch::given_fields(std::move(line.fields));
  else if (line.list.empty())
    fields.source = topmoist::batch::input_fields(*real);
  else
    fields = topmoist::batch::listed_fields(*real, line.list, line.nul_ends);
  if (!fields.refusal.empty()) return refuse(*real, fields.refusal, false);
  if (!fields.source)
    return refuse(
        *real,
        line.list.empty() ? "no inputs directory here" : "cannot read the field list " + line.list,
        false);
  // Before the pool starts, so that its threads leave the interrupt to the
  // interrupt's own thread, which ends the runs as it ends the program's.
  const topmoist::units::InterruptWatch watch;
  real->catch_interrupts(topmoist::units::end_runs_on_interrupt);
  const int status = topmoist::batch::run_study(*fields.source, line.options, *real);
  // Runs that did not answer the interrupt may still be waiting, and the
  // interrupt's thread goes on: the process ends at once, under them.
  if (watch.interrupted()) real->exit_process(status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A process under a memory limit ends with a message, not an abort.
  std::unique_ptr<topmoist::system::OperatingSystem> real;
  try {
    return study_main(real, argc, argv);
  } catch (const std::bad_alloc&) {
    if (real)
      static_cast<void>(real->write_bytes(real->standard_error(), false, 0,
                                          "topmoist-batch: not enough memory\n"));
    return 2;
  }
}
