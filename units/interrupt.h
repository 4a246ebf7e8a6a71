// The console interrupt, the one process-wide part of the unit layer: the
// interrupt belongs to the process, so it ends every run in progress at once.
// It finds them through this registry, which a run joins at its start and
// leaves when its Units go. The registry only ends runs: each comes back to
// its entry point with the interrupt's status, and the program's top ends the
// process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "system/platform.h"
#include "units/run_ending.h"

namespace topmoist::units {

class Units;

// Joins the runs the interrupt ends. A run that joins once the interrupt has
// come is ended at once, with its report 200: it does not start.
void enter_interrupt_registry(Units& units);
void leave_interrupt_registry(Units& units);

// The handler every run gives its system. Each run in progress writes report
// 200 through its own system (within a bound, should standard error be a pipe
// nobody reads) and is ended: its next statement, or the call it waits in,
// brings it back to its entry point, which closes its files and returns the
// event's status. A run already ending on its own is left to its ending,
// unless that ending is stuck (its report to a standard error nobody reads):
// it then ends with the event's status. Returns within a second.
void end_runs_on_interrupt(const system::InterruptEvent& event);

// The interrupt that has come, if one has: a program of several runs starts
// no more once it has. Forgotten once the runs it found and every watch have
// gone, so that a process that lives on (a test's) starts afresh.
std::optional<system::InterruptEvent> interrupt_event();

// Report 200 for `event`, as the ending of a run the interrupt ended carries
// it (its text is the interrupt's to write).
RaisedReport interrupt_raised(const system::InterruptEvent& event);

// For a program that starts runs one after another (the study engine), whose
// own thread waits for its runs or for the interrupt: while a watch lives, an
// interrupt that has come stays come, between two runs too, and the watch is
// woken once the interrupt has ended the runs in progress.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Whether the interrupt has come (and has ended the runs it found).
  bool interrupted() const { return interrupted_.load(); }
  // After a change that `wait` is waiting for; the interrupt calls it too.
  void wake() const;
  // Until `done` holds, or until `deadline`.
  template <typename Done>
  void wait(Done done, std::chrono::steady_clock::time_point deadline =
                           std::chrono::steady_clock::time_point::max()) const {
    std::unique_lock<std::mutex> guard(lock_);
    if (deadline == std::chrono::steady_clock::time_point::max())
      changed_.wait(guard, done);
    else
      changed_.wait_until(guard, deadline, done);
  }

 private:
  friend void end_runs_on_interrupt(const system::InterruptEvent& event);
  void set_interrupted();

  std::atomic<bool> interrupted_ = false;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
};

}  // namespace topmoist::units
