// The field and the day that the end-to-end, fault and checker suites share:
// loam under option 1, and a day without rain or evapotranspiration, on which
// the soil stays at field capacity, with the daily record the run writes for it.
#pragma once

#include <string>

#include "tests/support/expected_console.h"

namespace testing_support {

// Soil 4 (loam), Zr 0.3, pfrac 0.5, H 0.12, option 1.
inline const std::string loam_option1 = "4\n0.3 0.5 0.12\n1\n";

// The weather line of day `day` of 2024 (2024001 for the first).
inline std::string quiet_day(int day = 1) {
  return std::to_string(2024000 + day) + " 0 0 0 200 0 45\n";
}
inline std::string quiet_day_record(int day = 1) {
  return expected_console::record(
      std::to_string(2024000 + day) +
      "      0.00      0.00       0.0      200.       0.0     45.00     0.250     0.000");
}

}  // namespace testing_support
