// The processor's floating-point mode for the whole run.
#pragma once

namespace topmoist::model {

// Subnormal operands and results count as zero from here on (flush to zero,
// denormals are zero), so that every day is computed as the stored runs were.
// Does nothing on processors without such a mode. The mode belongs to the
// calling thread.
void set_flush_to_zero();

// The run's mode for the life of the object, on the creating thread, and the
// thread's previous mode back afterwards: for hosts (a Python interpreter,
// say) whose own arithmetic must not change.
class FlushToZeroScope {
 public:
  FlushToZeroScope();
  ~FlushToZeroScope();
  FlushToZeroScope(const FlushToZeroScope&) = delete;
  FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

 private:
  unsigned long saved_;
};

}  // namespace topmoist::model
