// Linked into the program and the study engine alone: the stray signals are
// ignored before any other code of theirs runs (static objects included), so
// that one arriving as the program starts finds it ready. Only the instants
// in which the system loads the program precede this.
#include "system/platform.h"

#if defined(__GNUC__)
namespace {
[[gnu::constructor(101)]] void ignore_stray_signals_at_start() {
  topmoist::system::ignore_stray_signals();
}
}  // namespace
#endif
