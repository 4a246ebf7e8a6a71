// Memory the system cannot lend for a transfer: the run ends with the report
// of a refused read, never with an abort. Allocations are refused from a size
// the run only asks for when it reads a file into its buffer.
#include <cstdlib>
#include <new>

#include "tests/faults/run_fixture.h"

namespace {

// The size from which allocations fail; 0: none fail.
std::size_t refused_from = 0;

}  // namespace

// The replacements pair malloc with free themselves; the compiler, seeing
// free called from a delete, takes it for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (refused_from != 0 && size >= refused_from) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace faults {
namespace {

class AllocationFault : public FaultyRun {
 protected:
  ~AllocationFault() override { refused_from = 0; }
};

TEST_F(AllocationFault, RefusedReadBufferIsReport39ForTheFileRead) {
  write_inputs("run7", loam_option1, quiet_day(1));
  refused_from = 64 * 1024;
  RunResult result = run({"run7"});
  refused_from = 0;
  EXPECT_EQ(result.exit_status, 39);
  EXPECT_EQ(result.out, plain_names_console("run7"));
  EXPECT_EQ(result.err,
            report(os_text_line(ENOMEM) + report_line(39, "error during read, unit 1, file " +
                                                              absolute("inputs/run7.in"))));
  EXPECT_EQ(read("output/run7.out"), listing_first_line("output/run7.out"));
}

}  // namespace
}  // namespace faults
