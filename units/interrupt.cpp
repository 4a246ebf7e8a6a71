#include "units/interrupt.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "units/reports.h"
#include "units/units.h"

namespace topmoist::units {
namespace {

// The runs in progress, and the interrupt once it has come. A run holds the
// registry's lock only to join or leave, never while it holds its own; the
// interrupt takes it first.
struct Registry {
  std::mutex lock;
  std::vector<Units*> runs;
  std::vector<InterruptWatch*> watches;
  std::optional<system::InterruptEvent> event;

  void forget_event_when_alone() {
    if (runs.empty() && watches.empty()) event.reset();
  }
};

Registry& registry() {
  static Registry runs;
  return runs;
}

// How long the interrupt waits for the runs' unit statements to finish. A
// record to a regular file is handed over well within it, so no such record
// is torn; a statement still going after it is waiting on something that may
// never come (a pipe nobody reads, a named pipe nobody opens), and is cut
// short.
constexpr std::chrono::milliseconds interrupt_patience{400};
// How long the interrupt's reports may take: standard error may be a pipe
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

// Report 200: the console event, and the stack-trace block of where the run
// was.
std::string interrupt_report(const system::InterruptEvent& event, const system::StackWalk& walk) {
  return compose_report(200, 0, event.name, {}, walk);
}

// A run's report 200, to be written through the run's own system.
struct Report {
  system::OperatingSystem* system;
  std::string text;
};

// The run ends next: a refused write has no stream left to be told on.
void write_reports(const std::vector<Report>& reports) {
  for (const Report& report : reports)
    static_cast<void>(
        report.system->write_bytes(report.system->standard_error(), false, 0, report.text));
}

// Writes the reports from a thread of their own, and gives up waiting for
// them after `patience`: the runs then end without them. Where no thread can
// be had, they are written here, without that bound (the system's own
// patience then cuts the write short).
void write_reports_within(const std::vector<Report>& reports, std::chrono::milliseconds patience) {
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  try {
    std::thread([reports, written] {
      write_reports(reports);
      written->set_value();
    }).detach();
  } catch (const std::system_error&) {
    write_reports(reports);
    return;
  }
  done.wait_for(patience);
}

// The report of a run the interrupt ends, composed on the interrupt's side;
// without memory for it the run ends all the same, without its report.
void add_report(std::vector<Report>& reports, Units& run, const system::InterruptEvent& event) {
  try {
    system::OperatingSystem& os = run.system();
    reports.push_back({&os, interrupt_report(event, os.walk_run_stack())});
  } catch (const std::bad_alloc&) {
  }
}

struct Interrupted {
  Units* units;
  bool locked;
};

}  // namespace

void enter_interrupt_registry(Units& units) {
  Registry& runs = registry();
  std::optional<system::InterruptEvent> event;
  {
    std::lock_guard<std::mutex> guard(runs.lock);
    runs.runs.push_back(&units);
    event = runs.event;
  }
  if (!event || !units.decide_ending()) return;
  // Its first statement ends it. The report is written on the run's own
  // thread, which has not yet begun to wait on anything.
  std::vector<Report> report;
  add_report(report, units, *event);
  units.end_on_interrupt(*event);
  write_reports(report);
  units.system().cut_short_calls();
}

RaisedReport interrupt_raised(const system::InterruptEvent& event) {
  return RaisedReport{200, 0, std::string(event.name), 0, 0};
}

void leave_interrupt_registry(Units& units) {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  std::erase(runs.runs, &units);
  runs.forget_event_when_alone();
}

InterruptWatch::InterruptWatch() {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  runs.watches.push_back(this);
  if (runs.event) interrupted_ = true;
}

// The registry is left under its lock, which the interrupt holds while it
// wakes the watches.
InterruptWatch::~InterruptWatch() {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  std::erase(runs.watches, this);
  runs.forget_event_when_alone();
}

void InterruptWatch::wake() const {
  // Under the lock, so that a waiter that has just found nothing done is
  // already waiting when the change is announced.
  const std::lock_guard<std::mutex> guard(lock_);
  changed_.notify_all();
}

// The flag is read by the waiters' conditions without the registry's lock.
void InterruptWatch::set_interrupted() {
  interrupted_ = true;
  wake();
}

std::optional<system::InterruptEvent> interrupt_event() {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  return runs.event;
}

// Each run's lock keeps the interrupt out of the middle of a unit statement
// (a scratch file created but not yet recorded): the run is ended between two
// statements, or, when a statement is still going past the patience, in the
// call it waits in, which is cut short. The interrupt discards the scratch
// files of the runs it holds in the way the platform allows, and leaves the
// connections' state alone, since a run may be reading them without its
// lock: the run closes the rest itself on its way back. A run blocked in a
// statement past the patience keeps its scratch files until it comes back or
// the process ends (they have no name, or the system removes them). A second
// interrupt finds the runs it ended ending already.
void end_runs_on_interrupt(const system::InterruptEvent& event) {
  Registry& runs = registry();
  std::lock_guard<std::mutex> guard(runs.lock);
  if (!runs.event) runs.event = event;
  const Clock::time_point deadline = Clock::now() + interrupt_patience;
  std::vector<RunLock> held;
  std::vector<Interrupted> interrupted;
  std::vector<Units*> stuck;
  for (Units* run : runs.runs) {
    if (run->ended_by_interrupt()) continue;
    RunLock& lock = held.emplace_back(run->lock(), std::defer_lock);
    const bool locked = lock_before(lock, deadline);
    if (run->decide_ending())
      interrupted.push_back({run, locked});
    else if (!locked)
      stuck.push_back(run);
  }
  // The runs are ended first, so that a call of theirs cut short while their
  // reports are on their way (by the system's own patience) ends them too;
  // their calls are cut short by the interrupt once the reports are written.
  for (const Interrupted& run : interrupted) run.units->end_on_interrupt(event);
  std::vector<Report> reports;
  for (const Interrupted& run : interrupted) add_report(reports, *run.units, event);
  write_reports_within(reports, report_patience);
  for (const Interrupted& run : interrupted) {
    if (run.locked) run.units->remove_scratch_files();
    run.units->system().cut_short_calls();
  }
  // Every other run is ending on its own: one report each, and none from
  // here. An ending that holds its lock past the patience is stuck writing
  // its report to a standard error nobody reads, and is ended without a word
  // more.
  for (Units* run : stuck) run->end_on_interrupt(event);
  for (Units* run : stuck) run->system().cut_short_calls();
  for (InterruptWatch* watch : runs.watches) watch->set_interrupted();
}

}  // namespace topmoist::units
