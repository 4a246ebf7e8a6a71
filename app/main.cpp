// topmoist: daily top-soil water content under grass, FAO (1998) water balance.
#include <memory>
#include <string_view>
#include <vector>

#include "run/driver.h"
#include "system/platform.h"
#include "units/units.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::unique_ptr<topmoist::system::OperatingSystem> system =
      topmoist::system::native_system();
  topmoist::units::Units units(*system);
  const topmoist::run::RunOutcome outcome = topmoist::run::run_topmoist(arguments, units);
  // The one place the program ends, an interrupted run's status included. At
  // once, as the run has closed everything: no destructors, no exit handlers.
  system->exit_process(outcome.exit_status);
}
