// The console interrupt, the one process-wide part of the unit layer: the
// interrupt belongs to the process, so it ends every run in progress at once.
// It finds them through this registry, which a run joins at its start and
// leaves when its Units go.
#pragma once

#include <string>

#include "system/platform.h"

namespace topmoist::units {

class Units;

void enter_interrupt_registry(Units& units);
void leave_interrupt_registry(Units& units);

// The handler every run gives its system. Ends the process with the event's
// status and report 200, the scratch files of the runs in progress discarded,
// within a second; when every run is already ending on its own it returns
// and the event is let pass.
void end_runs_on_interrupt(const system::InterruptEvent& event);

// The report an interrupted run writes: report 200 for the console event, and
// the stack-trace block of `walk`.
std::string interrupt_report(const system::InterruptEvent& event, const system::StackWalk& walk);

}  // namespace topmoist::units
