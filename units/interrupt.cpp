#include "units/interrupt.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "units/reports.h"
#include "units/units.h"

namespace topmoist::units {
namespace {

// The runs in progress. A run holds the registry's lock only to join or
// leave, never while it holds its own; the interrupt takes it first.
struct Registry {
  std::mutex lock;
  std::vector<Units*> runs;
};

Registry& registry() {
  static Registry runs;
  return runs;
}

// How long the interrupt waits for the runs' unit statements to finish. A
// record to a regular file is handed over well within it, so no such record
// is torn; a statement still going after it is waiting on something that may
// never come (a pipe nobody reads, a named pipe nobody opens), and the run
// ends without it.
constexpr std::chrono::milliseconds interrupt_patience{400};
// How long the interrupt's report may take: standard error may be a pipe
// nobody reads (the one standard output shares, full).
constexpr std::chrono::milliseconds report_patience{250};

using RunLock = std::unique_lock<std::recursive_mutex>;
using Clock = std::chrono::steady_clock;

// Takes the lock if it comes free before `deadline`. Tried in turns rather
// than timed by the mutex, which the thread sanitizer can then follow.
bool lock_before(RunLock& lock, Clock::time_point deadline) {
  while (!lock.try_lock()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Writes the interrupt's report from a thread of its own, and gives up
// waiting for it after `patience`: the process then ends without it. Where
// no thread can be had, the report is written here, without that bound. The
// process ends next: a refused write has no stream left to be told on.
void write_report_within(system::OperatingSystem& os, const std::string& text,
                         std::chrono::milliseconds patience) {
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  try {
    std::thread([&os, text, written] {
      static_cast<void>(os.write_bytes(os.standard_error(), false, 0, text));
      written->set_value();
    }).detach();
  } catch (const std::system_error&) {
    static_cast<void>(os.write_bytes(os.standard_error(), false, 0, text));
    return;
  }
  done.wait_for(patience);
}

struct Interrupted {
  Units* units;
  bool locked;
};

}  // namespace

void enter_interrupt_registry(Units& units) {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  runs.runs.push_back(&units);
}

void leave_interrupt_registry(Units& units) {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  std::erase(runs.runs, &units);
}

// Each run's lock keeps the interrupt out of the middle of a unit statement
// (a scratch file created but not yet recorded); a lock taken is held until
// the process ends. The interrupt leaves the connections' state alone, since
// a run may be reading them without its lock: it discards the scratch files
// in the way the platform allows, and the end of the process closes the rest.
// A run blocked in a statement past the patience is not waited for: its
// scratch files then go with the process (they have no name, or the system
// removes them). Where the process ending is only a test's exception, the
// locks come free again as it passes.
void end_runs_on_interrupt(const system::InterruptEvent& event) {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  if (runs.runs.empty()) return;
  const Clock::time_point deadline = Clock::now() + interrupt_patience;
  std::vector<RunLock> held;
  std::vector<Interrupted> interrupted;
  bool stuck = false;
  for (Units* run : runs.runs) {
    RunLock& lock = held.emplace_back(run->lock(), std::defer_lock);
    const bool locked = lock_before(lock, deadline);
    if (run->decide_ending())
      interrupted.push_back({run, locked});
    else if (!locked)
      stuck = true;
  }
  system::OperatingSystem& first = runs.runs.front()->system();
  if (interrupted.empty()) {
    // Every run is ending on its own: one report each, and none from here. An
    // ending that holds its lock past the patience is stuck writing its report
    // to a standard error nobody reads, and the interrupt ends the process
    // without a word more.
    if (stuck) first.exit_process(event.exit_status);
    return;
  }
  system::OperatingSystem& os = interrupted.front().units->system();
  write_report_within(os, interrupt_report(event, os.walk_run_stack()), report_patience);
  for (const Interrupted& run : interrupted)
    if (run.locked) run.units->remove_scratch_files();
  os.exit_process(event.exit_status);
}

std::string interrupt_report(const system::InterruptEvent& event, const system::StackWalk& walk) {
  return compose_report(200, 0, event.name, {}, walk);
}

}  // namespace topmoist::units
