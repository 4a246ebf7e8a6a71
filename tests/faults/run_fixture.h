// The whole run, in this process, on a system that refuses chosen calls: a
// working directory with inputs/, output/ and scratch/, the run's console and
// report streams as strings, and the exact report texts the run promises.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/driver.h"
#include "tests/support/expected_console.h"
#include "tests/support/faulty_system.h"
#include "tests/support/fields.h"
#include "tests/support/process.h"
#include "tests/support/report_check.h"
#include "tests/support/run_directory.h"
#include "units/units.h"

namespace faults {

namespace fs = std::filesystem;
using testing_support::Call;
using testing_support::Fault;
using topmoist::system::Refusal;

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;
  topmoist::run::RunOutcome::Ending ending{};
  std::vector<std::pair<std::string, topmoist::system::Access>> opens;
  int scratch_names_given = 0;  // scratch files created under their names
};

using namespace expected_console;

// The report lines, then the stack-trace block of the fake's one frame.
inline std::string report(const std::string& lines) {
  return lines + testing_support::stack_trace_header() +
         "topmoist           0000000000401A2F  Unknown               Unknown  Unknown\r\n";
}
inline std::string report_line(int number, const std::string& text) {
  return "kalvex: severe (" + std::to_string(number) + "): " + text + "\r\n";
}
inline std::string os_text_line(int os_error) {
  return "kalvex: " + topmoist::system::native_system()->os_message(os_error) + "\r\n";
}

using testing_support::loam_option1;
using testing_support::quiet_day;
using testing_support::quiet_day_record;

class FaultyRun : public testing_support::RunTest<RunResult> {
 protected:
  // The faults of the next run.
  void refuse(const Fault& fault) { faults_.push_back(fault); }
  // The runs' scratch files are created under their names (see FaultySystem).
  bool scratch_keeps_name = false;

  RunResult run(const std::vector<std::string>& arguments) override {
    testing_support::FaultySystem system(dir(), scratch());
    for (const Fault& fault : faults_) system.refuse(fault);
    system.scratch_keeps_name = scratch_keeps_name;
    faults_.clear();  // each run names its own
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    RunResult result;
    {
      // The interrupt too ends the run, not the process: the run comes back
      // with its status, and a system's exit here fails the test.
      topmoist::units::Units units(system);
      const topmoist::run::RunOutcome outcome = topmoist::run::run_topmoist(views, units);
      result.exit_status = outcome.exit_status;
      result.ending = outcome.ending;
    }
    result.out = system.out;
    result.err = system.err;
    result.opens = system.opens;
    result.scratch_names_given = system.scratch_names_given;
    EXPECT_TRUE(system.interrupts_caught());
    expect_no_scratch_left();
    return result;
  }

 private:
  std::vector<Fault> faults_;
};

}  // namespace faults
