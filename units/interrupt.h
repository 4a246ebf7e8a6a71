// The console interrupt, the one process-wide part of the unit layer: the
// interrupt belongs to the process, so it ends every run in progress at once.
// It finds them through this registry, which a run joins at its start and
// leaves when its Units go. The registry only ends runs: each comes back to
// its entry point with the interrupt's status, and the program's top ends the
// process.
#pragma once

#include <optional>
#include <string>

#include "system/platform.h"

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

// For a program that starts runs one after another (the study engine): while
// a watch lives, an interrupt that has come stays come, between two runs too.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

}  // namespace topmoist::units
