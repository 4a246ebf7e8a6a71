// topmoist: daily top-soil water content under grass, FAO (1998) water balance.
#include <string_view>
#include <vector>

#include "run/driver.h"
#include "textio/units.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  textio::end_process(run::run_topmoist(arguments));
}
