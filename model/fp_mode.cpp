/*
 * Reads the thread's floating-point control register, adds the flush bits with OR so that rounding
 * and the other settings stay as they were, and writes it back.
 */
#include "model/fp_mode.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace topmoist::model {
namespace {

unsigned long current_mode() {
#if defined(__x86_64__) || defined(_M_X64)
  return _mm_getcsr();
#elif defined(__aarch64__)
  unsigned long fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
#else
  return 0;
#endif
}

void restore_mode([[maybe_unused]] unsigned long mode) {
#if defined(__x86_64__) || defined(_M_X64)
  _mm_setcsr(static_cast<unsigned>(mode));
#elif defined(__aarch64__)
  __asm__ volatile("msr fpcr, %0" : : "r"(mode));
#endif
}

}  // namespace

void set_flush_to_zero() {
#if defined(__x86_64__) || defined(_M_X64)
  constexpr unsigned long flush_to_zero = 0x8000;
  constexpr unsigned long denormals_are_zero = 0x0040;
  restore_mode(current_mode() | flush_to_zero | denormals_are_zero);
#elif defined(__aarch64__)
  restore_mode(current_mode() | 1ul << 24);  // FZ: flush subnormal inputs and outputs to zero
#endif
}

// The mode is saved before the bits are set, so nested scopes each give back the mode they found.
FlushToZeroScope::FlushToZeroScope() : saved_(current_mode()) { set_flush_to_zero(); }

// Puts the whole register back, so other mode changes made on this thread during the scope are
// undone too.
FlushToZeroScope::~FlushToZeroScope() { restore_mode(saved_); }

}  // namespace topmoist::model
