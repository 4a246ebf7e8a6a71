#include "tools/batch/study.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "run/driver.h"
#include "run/run_files.h"
#include "units/reports.h"
#include "units/units.h"

namespace batch {
namespace platform = textio::platform;

namespace {

using Clock = std::chrono::steady_clock;

// How long the study waits, once interrupted, for its runs to end on their
// own before it ends those that do not answer (a run waiting on a pipe): the
// whole study then ends within a second.
constexpr std::chrono::milliseconds interrupt_patience{600};

class ListedFields final : public FieldSource {
 public:
  ListedFields(platform::OperatingSystem& system, platform::FileHandle handle, bool nul_ends)
      : system_(system), handle_(handle), end_(nul_ends ? '\0' : '\n') {}
  ~ListedFields() override { system_.close_file(handle_); }
  ListedFields(const ListedFields&) = delete;
  ListedFields& operator=(const ListedFields&) = delete;

  std::optional<std::string> next() override {
    for (;;) {
      const std::size_t end = held_.find(end_, start_);
      if (end == std::string::npos) {
        if (at_end_) {
          std::string last = held_.substr(start_);
          held_.clear();
          start_ = 0;
          if (!last.empty() && end_ == '\n' && last.back() == '\r') last.pop_back();
          if (last.empty()) return std::nullopt;
          return last;
        }
        read_more();
        continue;
      }
      std::string name = held_.substr(start_, end - start_);
      start_ = end + 1;
      if (end_ == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
      if (!name.empty()) return name;
    }
  }

 private:
  void read_more() {
    held_.erase(0, start_);
    start_ = 0;
    std::array<char, 65536> piece{};
    const platform::Transfer read = system_.read_bytes(handle_, false, 0, piece);
    if (read.os_error != 0 || read.count == 0) at_end_ = true;
    held_.append(piece.data(), read.count);
  }

  platform::OperatingSystem& system_;
  platform::FileHandle handle_;
  char end_;
  std::string held_;
  std::size_t start_ = 0;
  bool at_end_ = false;
};

class InputFields final : public FieldSource {
 public:
  explicit InputFields(std::filesystem::directory_iterator entries)
      : entries_(std::move(entries)) {}

  std::optional<std::string> next() override {
    constexpr std::string_view suffix = ".in";
    std::error_code error;
    for (; entries_ != std::filesystem::directory_iterator(); entries_.increment(error)) {
      if (error) break;
      std::string name = entries_->path().filename().string();
      if (name.size() > suffix.size() && name.ends_with(suffix)) {
        entries_.increment(error);
        name.resize(name.size() - suffix.size());
        return name;
      }
    }
    return std::nullopt;
  }

 private:
  std::filesystem::directory_iterator entries_;
};

class GivenFields final : public FieldSource {
 public:
  explicit GivenFields(std::vector<std::string> names) : names_(std::move(names)) {}

  std::optional<std::string> next() override {
    if (next_ == names_.size()) return std::nullopt;
    return std::move(names_[next_++]);
  }

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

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

// One field at a time on one thread, as a worker of the pool sees it. The
// main thread reads it too when the study ends.
struct Worker {
  std::mutex lock;
  bool busy = false;       // a field is in progress
  bool abandoned = false;  // the study ended it: its line is written
  std::size_t number = 0;  // of the field in the list, from 1
  std::string field;
  Clock::time_point started;
  StudySystem* system = nullptr;
  std::atomic<bool> finished = false;  // its thread takes no more fields
};

class Study {
 public:
  Study(FieldSource& fields, const StudyOptions& options, platform::OperatingSystem& real,
        const StudyInterrupt& interrupt)
      : fields_(fields),
        options_(options),
        real_(real),
        interrupt_(interrupt),
        working_directory_(real.working_directory()),
        scratch_start_(real.process_number()),
        workers_(options.threads) {}

  int run();

 private:
  void work(Worker& worker);
  bool take(Worker& worker);
  FieldEnd run_field(Worker& worker, std::string_view log);
  // Writes the field's log: its console text, then its report.
  void write_log(std::string_view log, std::string_view text);
  void write_line(const Worker& worker, const FieldEnd& end);
  [[noreturn]] void end_interrupted(const platform::InterruptEvent& event);

  FieldSource& fields_;
  StudyOptions options_;
  platform::OperatingSystem& real_;
  const StudyInterrupt& interrupt_;
  // Asked of the system once, before the pool starts: the runs share it.
  std::string working_directory_;
  std::uint32_t scratch_start_;
  std::mutex fields_lock_;  // the source and `taken_`
  std::size_t taken_ = 0;
  std::mutex output_lock_;
  std::atomic<bool> failed_ = false;
  std::atomic<unsigned> running_ = 0;
  std::vector<Worker> workers_;
  std::vector<std::thread> threads_;  // one for each worker
};

bool Study::take(Worker& worker) {
  if (interrupt_.event()) return false;
  std::lock_guard<std::mutex> guard(fields_lock_);
  std::optional<std::string> field = fields_.next();
  if (!field) return false;
  std::lock_guard<std::mutex> mine(worker.lock);
  worker.field = std::move(*field);
  worker.number = ++taken_;
  worker.busy = true;
  worker.started = Clock::now();
  return true;
}

void Study::write_log(std::string_view log, std::string_view text) {
  const std::string path = real_.resolve_path(log, working_directory_);
  platform::OpenOutcome opened = real_.open_file(path, true, platform::Access::read_write);
  if (opened.refusal != platform::Refusal::none) return;
  real_.write_bytes(opened.handle, opened.regular_file, 0, text);
  if (opened.regular_file) real_.truncate_file(opened.handle, text.size());
  real_.close_file(opened.handle);
}

FieldEnd Study::run_field(Worker& worker, std::string_view log) {
  FieldEnd end;
  // The log is made before the run, as the runner's job makes it: a field
  // whose log cannot be written is not run.
  const std::string log_path = real_.resolve_path(log, working_directory_);
  platform::OpenOutcome opened = real_.open_file(log_path, true, platform::Access::read_write);
  if (opened.refusal != platform::Refusal::none) {
    end.exit_status = 1;
    end.report_line = "topmoist-batch: cannot write " + std::string(log) + ": " +
                      real_.os_message(opened.os_error);
    return end;
  }
  if (opened.regular_file) real_.truncate_file(opened.handle, 0);
  real_.close_file(opened.handle);

  StudySystem system(real_, interrupt_, working_directory_,
                     scratch_start_ + static_cast<std::uint32_t>(worker.number));
  {
    std::lock_guard<std::mutex> guard(worker.lock);
    worker.system = &system;
  }
  const auto start = Clock::now();
  run::RunOutcome outcome;
  try {
    textio::Units units(system);
    const std::array<std::string_view, 1> arguments = {worker.field};
    outcome = run::run_topmoist(arguments, units, options_.balance);
    end.exit_status = outcome.exit_status;
    end.records = outcome.exit_status == 0 ? outcome.daily_records : 0;
  } catch (const std::exception& error) {
    // Not a way the run ends: a fault of this program, which ends this field
    // as the program would end, and not the others.
    end.exit_status = 134;
    end.report_line = std::string("topmoist-batch: the run failed: ") + error.what();
  }
  end.microseconds = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  if (const auto lost = system.lost_records(); lost && end.exit_status == 0) {
    // The last records could not be handed over as the file closed: the run
    // ends as it would have ended had they been refused one by one.
    end.exit_status = 38;
    end.records = 0;
    int unit = 0;
    for (const run::FileSlot& file : run::file_slots)
      if (outcome.paths[file.slot] == lost->path) unit = file.unit;
    system.abandon(textio::compose_report(
        38, unit, lost->path, lost->os_error != 0 ? real_.os_message(lost->os_error) : "",
        real_.walk_stack()));
  }
  std::lock_guard<std::mutex> guard(worker.lock);
  worker.system = nullptr;
  if (worker.abandoned) return end;
  const std::string text = system.console_and_report();
  write_log(log, text);
  if (end.report_line.empty())
    end.report_line = first_report_line(text.substr(0, text.size() - system.report().size()),
                                        system.report(), end.exit_status);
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
  real_.write_bytes(real_.standard_output(), false, 0, line);
}

void Study::work(Worker& worker) {
  while (take(worker)) {
    const FieldEnd end = run_field(worker, log_name(worker.field, real_.path_separator()));
    std::lock_guard<std::mutex> guard(worker.lock);
    if (!worker.abandoned) write_line(worker, end);
    worker.busy = false;
  }
  worker.finished = true;
  --running_;
}

// The runs that do not answer are ended here: what they gathered handed
// over, the interrupt's report in their logs, their lines written. The
// process ends under them.
void Study::end_interrupted(const platform::InterruptEvent& event) {
  const auto deadline = Clock::now() + interrupt_patience;
  while (running_ > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (Worker& worker : workers_) {
    std::unique_lock<std::mutex> guard(worker.lock, std::try_to_lock);
    if (!guard.owns_lock() || !worker.busy || worker.system == nullptr) continue;
    const std::string report = textio::compose_report(200, 0, event.name, {}, real_.walk_stack());
    worker.system->abandon(report);
    const std::string text = worker.system->console_and_report();
    write_log(log_name(worker.field, real_.path_separator()), text);
    FieldEnd end;
    end.exit_status = event.exit_status;
    end.microseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - worker.started)
            .count());
    end.report_line = first_report_line({}, report, end.exit_status);
    write_line(worker, end);
    worker.abandoned = true;
  }
  // The threads that have ended are joined; the others end with the process.
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (workers_[i].finished)
      threads_[i].join();
    else
      threads_[i].detach();
  }
  real_.exit_process(event.exit_status);
  std::abort();  // the attribute does not reach through the virtual call
}

int Study::run() {
  if (!options_.numbered && options_.balance != run::Balance::program)
    real_.write_bytes(real_.standard_output(), false, 0, balance_line(options_.balance));
  running_ = static_cast<unsigned>(workers_.size());
  threads_.reserve(workers_.size());
  for (Worker& worker : workers_) threads_.emplace_back([this, &worker] { work(worker); });
  while (running_ > 0) {
    if (const auto event = interrupt_.event()) end_interrupted(*event);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const auto event = interrupt_.event()) end_interrupted(*event);
  for (std::thread& thread : threads_) thread.join();
  return failed_ ? 1 : 0;
}

}  // namespace

std::unique_ptr<FieldSource> listed_fields(platform::OperatingSystem& system,
                                           const std::string& path, bool nul_ends) {
  const std::string resolved = system.resolve_path(path, system.working_directory());
  platform::OpenOutcome opened = system.open_file(resolved, false, platform::Access::read_only);
  if (opened.refusal != platform::Refusal::none) return nullptr;
  return std::make_unique<ListedFields>(system, opened.handle, nul_ends);
}

std::unique_ptr<FieldSource> input_fields() {
  std::error_code error;
  std::filesystem::directory_iterator entries("inputs", error);
  if (error) return nullptr;
  return std::make_unique<InputFields>(std::move(entries));
}

std::unique_ptr<FieldSource> given_fields(std::vector<std::string> names) {
  return std::make_unique<GivenFields>(std::move(names));
}

std::string balance_line(run::Balance balance) {
  return "# balance: " + std::string(run::balance_name(balance)) + "\n";
}

std::string log_name(std::string_view field, char separator) {
  if (field.find('.') == std::string_view::npos) return "output/" + std::string(field) + ".log";
  const char separators[] = {'/', separator, '\0'};
  const std::size_t slash = field.find_last_of(separators);
  return "output/" +
         std::string(slash == std::string_view::npos ? field : field.substr(slash + 1)) + ".log";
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

int run_study(FieldSource& fields, const StudyOptions& options, platform::OperatingSystem& real,
              const StudyInterrupt& interrupt) {
  Study study(fields, options, real, interrupt);
  return study.run();
}

}  // namespace batch
