// The processor's floating-point mode for the whole run.
#pragma once

namespace textio {

// Subnormal operands and results count as zero from here on (flush to zero,
// denormals are zero), so that every day is computed as the stored runs were.
// Does nothing on processors without such a mode.
void set_flush_to_zero();

}  // namespace textio
