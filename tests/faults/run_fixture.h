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
#include "tests/support/process.h"
#include "tests/support/report_check.h"
#include "units/units.h"

namespace faults {

namespace fs = std::filesystem;
using testing_support::Call;
using testing_support::Fault;
using textio::platform::Refusal;

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;
  std::vector<std::pair<std::string, textio::platform::Access>> opens;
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
  return "kalvex: " + textio::platform::native_system()->os_message(os_error) + "\r\n";
}

// Soil 4 (loam), Zr 0.3, pfrac 0.5, H 0.12, option 1.
inline const std::string loam_parameters = "4\n0.3 0.5 0.12\n1\n";
// A day without rain or evapotranspiration: the soil stays at field capacity.
inline std::string quiet_day(int day) {
  return std::to_string(2024000 + day) + " 0 0 0 200 0 45\n";
}
inline std::string quiet_daily_record(int day) {
  return record(std::to_string(2024000 + day) +
                "      0.00      0.00       0.0      200.       0.0     45.00     0.250     0.000");
}

class FaultyRun : public ::testing::Test {
 protected:
  FaultyRun() {
    fs::create_directories(dir() / "inputs");
    fs::create_directories(dir() / "output");
    fs::create_directories(scratch());
  }

  const fs::path& dir() const { return temp_.path(); }
  fs::path scratch() const { return dir() / "scratch"; }
  std::string absolute(const std::string& relative) const { return (dir() / relative).string(); }
  void write(const std::string& relative, const std::string& bytes) {
    testing_support::write_file(dir() / relative, bytes);
  }
  std::string read(const std::string& relative) const {
    return testing_support::read_file(dir() / relative);
  }
  bool exists(const std::string& relative) const { return fs::exists(dir() / relative); }

  // The faults of the next run.
  void refuse(const Fault& fault) { faults_.push_back(fault); }
  // The runs' scratch files are created under their names (see FaultySystem).
  bool scratch_keeps_name = false;

  RunResult run(const std::vector<std::string>& arguments) {
    testing_support::FaultySystem system(dir(), scratch());
    for (const Fault& fault : faults_) system.refuse(fault);
    system.scratch_keeps_name = scratch_keeps_name;
    faults_.clear();  // each run names its own
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    RunResult result;
    {
      textio::Units units(system);
      try {
        result.exit_status = run::run_topmoist(views, units).exit_status;
      } catch (const testing_support::ProcessEnded& ended) {
        // The interrupt ended the process holding the run's lock and leaving
        // the connections to the system; here the locks come free as the
        // ending passes, and the units close their files as they go.
        result.exit_status = ended.exit_status;
      }
    }
    result.out = system.out;
    result.err = system.err;
    result.opens = system.opens;
    result.scratch_names_given = system.scratch_names_given;
    EXPECT_TRUE(system.interrupts_caught());
    EXPECT_TRUE(fs::is_empty(scratch())) << "a scratch file was left behind";
    return result;
  }

  RunResult run7(const std::string& parameters, const std::string& weather) {
    write("inputs/run7.in", parameters);
    write("inputs/run7.met", weather);
    return run({"run7"});
  }

 private:
  testing_support::TempDir temp_;
  std::vector<Fault> faults_;
};

}  // namespace faults
