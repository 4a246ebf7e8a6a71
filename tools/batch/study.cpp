#include "tools/batch/study.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "run/driver.h"
#include "units/interrupt.h"
#include "units/units.h"

namespace topmoist::batch {

namespace {

using Clock = std::chrono::steady_clock;

// How long the study waits, once the interrupt has ended its runs, for them
// to come back before it logs those that do not (a run waiting on a pipe):
// the whole study then ends within a second or so.
constexpr std::chrono::milliseconds interrupt_patience{600};

// Whether the system took all of `text`.
bool wrote_whole(system::OperatingSystem& os, system::FileHandle file, std::string_view text) {
  const system::Result<std::size_t> written = os.write_bytes(file, false, 0, text);
  return written.ok() && written.value() == text.size();
}

// The job log's form of a name or report line: a tab, line end or backslash
// written as \t, \n, \r or \\, so that any byte survives a tab-separated line.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A worker's thread needs what a run needs (measured: a run and its report's
// stack walk fit in 24 KiB), not the default of the stack limit, which a
// process under a memory limit cannot give fifteen times. The sanitizers'
// runtimes take several times more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t worker_stack_size = std::size_t{4} << 20;
#else
constexpr std::size_t worker_stack_size = std::size_t{256} << 10;
#endif

// A field's log is written whole under a name of the engine's own in
// output/, created there as a new file (never an older one or the target of a
// link), and then renamed over the log's name, so that a field's old log
// stays whole until the new one is, and a symbolic link at that name is
// replaced, not written through. No field's log name begins with a dot.
std::string temporary_log_name(std::uint32_t process, std::size_t worker) {
  return "output/.topmoist-batch-" + std::to_string(process) + "-" + std::to_string(worker) +
         ".tmp";
}

// One field at a time on one thread, as a worker of the pool sees it. The
// main thread reads it too when the study ends.
struct Worker {
  std::mutex lock;
  bool busy = false;       // a field is in progress
  bool logged = false;     // the study's end wrote its line: the run did not answer
  std::size_t number = 0;  // of the field in the list, from 1
  std::string field;
  std::string log;            // output/NAME.log
  std::string temporary_log;  // where the log is written before it takes its name
  system::FileHandle log_file;
  Clock::time_point started;
  StudySystem* system = nullptr;
  std::atomic<bool> finished = false;  // its thread takes no more fields
};

class Study {
 public:
  Study(FieldSource& fields, const StudyOptions& options, system::OperatingSystem& real)
      : fields_(fields),
        options_(options),
        real_(real),
        working_directory_(real.working_directory()),
        scratch_start_(real.process_number()),
        workers_(options.threads) {}

  int run();
  // Whether threads of runs that did not answer the interrupt still run,
  // on this study's state.
  bool runs_left_waiting() const { return runs_left_waiting_; }

 private:
  void work(Worker& worker);
  bool take(Worker& worker);
  FieldEnd run_field(Worker& worker);
  // Makes the field's log ready to be written: empty when it is, else why not.
  std::string open_log(Worker& worker);
  // Writes the field's log (its console text, then its report) and gives it
  // its name: empty when done, else the message that says why not.
  std::string write_log(Worker& worker, std::string_view text);
  void write_line(const Worker& worker, const FieldEnd& end);
  void say(std::string_view message);
  // The status the study ends with.
  int end_interrupted(const system::InterruptEvent& event);

  FieldSource& fields_;
  StudyOptions options_;
  system::OperatingSystem& real_;
  // Woken by the workers as they end and by the interrupt.
  units::InterruptWatch watch_;
  // Asked of the system once, before the pool starts: the runs share it.
  std::string working_directory_;
  std::uint32_t scratch_start_;
  std::mutex fields_lock_;  // the source and `taken_`
  std::size_t taken_ = 0;
  std::mutex output_lock_;
  std::atomic<bool> failed_ = false;
  std::atomic<unsigned> running_ = 0;
  // The workers wait until every thread has started, or one could not be.
  std::mutex start_lock_;
  std::condition_variable start_;
  bool started_ = false;
  bool start_failed_ = false;
  std::vector<Worker> workers_;
  std::vector<std::thread> threads_;  // one for each worker
  bool runs_left_waiting_ = false;
};

bool Study::take(Worker& worker) {
  if (watch_.interrupted()) return false;
  std::lock_guard<std::mutex> guard(fields_lock_);
  std::optional<std::string> field = fields_.next();
  if (!field) return false;
  std::lock_guard<std::mutex> mine(worker.lock);
  worker.field = std::move(*field);
  worker.log = log_name(worker.field);
  worker.number = ++taken_;
  worker.busy = true;
  worker.started = Clock::now();
  return true;
}

void Study::say(std::string_view message) {
  const std::string line = "topmoist-batch: " + std::string(message) + "\n";
  std::lock_guard<std::mutex> guard(output_lock_);
  // The engine's messages have no other stream to go to.
  static_cast<void>(real_.write_bytes(real_.standard_error(), false, 0, line));
}

std::string Study::open_log(Worker& worker) {
  const std::string cannot = "cannot write " + worker.log + ": ";
  // A symbolic link there is replaced by the log, whatever it leads to.
  const std::string path = system::resolve_path(worker.log, working_directory_);
  if (!real_.link_target(path).ok() && real_.file_kind(path) == system::FileKind::directory)
    return cannot + real_.os_message(EISDIR);
  const std::string temporary = system::resolve_path(worker.temporary_log, working_directory_);
  system::Result<system::OpenFile> created = real_.create_new_file(temporary);
  if (!created.ok() && real_.file_kind(temporary) != system::FileKind::missing) {
    // Left by an engine killed under the same process number: the engine's
    // own. Whether it went, the second creation says.
    static_cast<void>(real_.remove_file(temporary));
    created = real_.create_new_file(temporary);
  }
  if (!created.ok())
    return cannot + real_.os_message(created.error().code != 0 ? created.error().code : EIO);
  worker.log_file = created.value().handle;
  return {};
}

std::string Study::write_log(Worker& worker, std::string_view text) {
  const system::FileHandle file = std::exchange(worker.log_file, system::FileHandle{});
  if (!file.valid()) return {};
  const system::Result<std::size_t> written = real_.write_bytes(file, true, 0, text);
  bool whole = written.ok() && written.value() == text.size();
  int os_error = written.ok() ? 0 : written.error().code;
  if (const system::Result<void> closed = real_.close_file(file); !closed.ok() && whole) {
    whole = false;
    os_error = closed.error().code;
  }
  const std::string temporary = system::resolve_path(worker.temporary_log, working_directory_);
  if (whole) {
    const system::Result<void> renamed =
        real_.rename_file(temporary, system::resolve_path(worker.log, working_directory_));
    if (renamed.ok()) return {};
    os_error = renamed.error().code;
  }
  // A temporary log left behind is the next engine's to remove (open_log).
  static_cast<void>(real_.remove_file(temporary));
  return "cannot write " + worker.log + ": " + real_.os_message(os_error != 0 ? os_error : EIO);
}

FieldEnd Study::run_field(Worker& worker) {
  FieldEnd end;
  // The log is made ready before the run, as the runner's job makes it: a
  // field whose log cannot be written is not run.
  if (std::string refused = open_log(worker); !refused.empty()) {
    end.exit_status = 1;
    end.report_line = "topmoist-batch: " + refused;
    return end;
  }
  StudySystem system(real_, working_directory_,
                     scratch_start_ + static_cast<std::uint32_t>(worker.number),
                     system::resolve_path(worker.log, working_directory_));
  {
    std::lock_guard<std::mutex> guard(worker.lock);
    worker.system = &system;
  }
  const auto start = Clock::now();
  run::RunOutcome outcome;
  std::optional<LogClash> clash;
  try {
    units::Units units(system);
    const std::array<std::string_view, 1> arguments = {worker.field};
    outcome = run::run_topmoist(arguments, units, options_.balance);
    end.exit_status = outcome.exit_status;
    end.records = outcome.ending == run::RunOutcome::Ending::finish ? outcome.daily_records : 0;
  } catch (const LogClash& found) {
    clash = found;
  } catch (const std::exception& error) {
    // Not a way the run ends: a fault of this program, which ends this field
    // as the program would end, and not the others.
    end.exit_status = 134;
    end.report_line = std::string("topmoist-batch: the run failed: ") + error.what();
  }
  end.microseconds = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  std::lock_guard<std::mutex> guard(worker.lock);
  worker.system = nullptr;
  if (worker.logged) return end;
  if (clash) {
    // The log would replace the run's own output: neither is written.
    // Nothing was written to it, and a temporary log left behind is the next
    // engine's to remove (open_log).
    static_cast<void>(real_.close_file(std::exchange(worker.log_file, system::FileHandle{})));
    static_cast<void>(
        real_.remove_file(system::resolve_path(worker.temporary_log, working_directory_)));
    end.exit_status = 1;
    end.records = 0;
    end.report_line =
        "topmoist-batch: the field names its own log, " + worker.log + ", as an output; not run";
    return end;
  }
  const std::string text = system.console_and_report();
  if (end.report_line.empty())
    end.report_line = first_report_line(text.substr(0, text.size() - system.report().size()),
                                        system.report(), end.exit_status);
  if (const std::string unwritten = write_log(worker, text); !unwritten.empty()) {
    // The field's results are not whole without their log: run it again.
    say(unwritten);
    end.report_line = "topmoist-batch: " + unwritten;
    if (end.exit_status == 0) end.exit_status = 1;
    end.records = 0;
  }
  return end;
}

void Study::write_line(const Worker& worker, const FieldEnd& end) {
  std::string line;
  if (options_.numbered) {
    line = std::to_string(worker.number + options_.first_number - 1) + '\t' +
           std::to_string(end.exit_status) + '\t' + std::to_string(end.microseconds) + '\t' +
           std::to_string(end.records) + '\t' + end.report_line + '\n';
  } else {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(end.microseconds) / 1e6);
    line = escaped(worker.field) + '\t' + std::to_string(end.exit_status) + '\t' + seconds + '\t' +
           escaped(end.report_line) + '\n';
  }
  if (end.exit_status != 0) failed_ = true;
  std::lock_guard<std::mutex> guard(output_lock_);
  // A field without its line in the job log is as good as not run: the
  // study's status says so.
  if (!wrote_whole(real_, real_.standard_output(), line)) failed_ = true;
}

void Study::work(Worker& worker) {
  {
    std::unique_lock<std::mutex> guard(start_lock_);
    start_.wait(guard, [this] { return started_; });
  }
  try {
    while (!start_failed_ && take(worker)) {
      const FieldEnd end = run_field(worker);
      std::lock_guard<std::mutex> guard(worker.lock);
      if (!worker.logged) write_line(worker, end);
      worker.busy = false;
    }
  } catch (const std::exception& error) {
    // No memory for a field's name or line: the others go on.
    say(std::string("a worker stopped: ") + error.what());
    failed_ = true;
  }
  worker.finished = true;
  --running_;
  watch_.wake();
}

// The interrupt has ended every run in progress, its report 200 written to
// its log's text and its records handed over. The runs that do not come back
// (one waiting on a pipe) are logged here as they stand; the caller ends the
// process under them.
int Study::end_interrupted(const system::InterruptEvent& event) {
  watch_.wait([this] { return running_ == 0; }, Clock::now() + interrupt_patience);
  for (Worker& worker : workers_) {
    std::unique_lock<std::mutex> guard(worker.lock, std::try_to_lock);
    if (!guard.owns_lock() || !worker.busy || worker.system == nullptr) continue;
    FieldEnd end;
    end.exit_status = event.exit_status;
    end.microseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - worker.started)
            .count());
    end.report_line = first_report_line({}, worker.system->report(), end.exit_status);
    if (const std::string unwritten = write_log(worker, worker.system->console_and_report());
        !unwritten.empty()) {
      say(unwritten);
      end.report_line = "topmoist-batch: " + unwritten;
    }
    write_line(worker, end);
    worker.logged = true;
  }
  // The threads that have ended are joined; the others end with the process.
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (workers_[i].finished) {
      threads_[i].join();
    } else {
      threads_[i].detach();
      runs_left_waiting_ = true;
    }
  }
  return event.exit_status;
}

int Study::run() {
  if (!options_.numbered && options_.balance != model::Balance::program)
    if (const std::string line = balance_line(options_.balance);
        !wrote_whole(real_, real_.standard_output(), line))
      failed_ = true;
  system::size_new_thread_stacks(worker_stack_size);
  threads_.reserve(workers_.size());
  std::string unstarted;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    Worker& worker = workers_[i];
    worker.temporary_log = temporary_log_name(scratch_start_, i);
    try {
      threads_.emplace_back([this, &worker] { work(worker); });
      ++running_;
    } catch (const std::system_error& error) {
      unstarted = "could start only " + std::to_string(i) + " of the " +
                  std::to_string(workers_.size()) + " threads asked for (" +
                  real_.os_message(error.code().value()) + "); nothing was run: give " +
                  (i > 0 ? "-j a smaller count or " : "") + "the process more memory";
      break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(start_lock_);
    started_ = true;
    start_failed_ = !unstarted.empty();
  }
  start_.notify_all();
  if (!unstarted.empty()) {
    for (std::thread& thread : threads_) thread.join();
    say(unstarted);
    return 2;
  }
  // Wakes as the last worker ends, or at the interrupt.
  watch_.wait([this] { return running_ == 0 || watch_.interrupted(); });
  if (const auto event = units::interrupt_event()) return end_interrupted(*event);
  for (std::thread& thread : threads_) thread.join();
  return failed_ ? 1 : 0;
}

}  // namespace

std::string balance_line(model::Balance balance) {
  return "# balance: " + std::string(model::balance_name(balance)) + "\n";
}

// As the runner's job takes it: the report's first line; without a report,
// for a run that did not finish, the usage line or the last console line
// that says something; carriage returns dropped and leading blanks too.
std::string first_report_line(std::string_view console, std::string_view report, int exit_status) {
  std::string line;
  if (!report.empty()) {
    line = report.substr(0, report.find('\n'));
  } else if (exit_status != 0) {
    std::string_view last;
    for (std::size_t start = 0; start < console.size();) {
      std::size_t end = console.find('\n', start);
      if (end == std::string_view::npos) end = console.size();
      const std::string_view text = console.substr(start, end - start);
      if (text.starts_with("Usage:")) {
        last = text;
        break;
      }
      for (char c : text)
        if (!is_space(c)) {
          last = text;
          break;
        }
      start = end + 1;
    }
    line = last;
  }
  std::erase(line, '\r');
  std::erase(line, '\0');  // the shell drops them as it reads the line
  line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                 : line.find_first_not_of(' '));
  return line;
}

int run_study(FieldSource& fields, const StudyOptions& options, system::OperatingSystem& real) {
  auto study = std::make_unique<Study>(fields, options, real);
  const int status = study->run();
  // The runs still waiting use the study until the caller ends the process.
  if (study->runs_left_waiting()) static_cast<void>(study.release());
  return status;
}

}  // namespace topmoist::batch
