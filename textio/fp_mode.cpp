/*
 * Sets flush bits in the calling thread's floating-point control register and leaves its other
 * bits as they were.
 */
#include "textio/fp_mode.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace textio {

void set_flush_to_zero() {
#if defined(__x86_64__) || defined(_M_X64)
  // This bit acts on results, the next on operands; x86-64 needs both.
  constexpr unsigned flush_to_zero = 0x8000;
  constexpr unsigned denormals_are_zero = 0x0040;
  _mm_setcsr(_mm_getcsr() | flush_to_zero | denormals_are_zero);
#elif defined(__aarch64__)
  unsigned long fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= 1ul << 24;  // FZ: flush subnormal inputs and outputs to zero
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

}  // namespace textio
