/*
 * Looks up a soil's water contents and turns them into millimetres of water over the root depth.
 * For a table soil, take_soil_row must run before derive_available_water, which reads the contents
 * it sets.
 */
#include "model/soil_table.h"

#include <array>

namespace topmoist::model {
namespace {

constexpr std::array<SoilRow, 9> soil_table = {{
    {"Sand         ", 0.12, 0.045},
    {"LoamySand    ", 0.15, 0.065},
    {"SandyLoam    ", 0.23, 0.11},
    {"Loam         ", 0.25, 0.12},
    {"SiltyLoam    ", 0.29, 0.15},
    {"Silt         ", 0.32, 0.17},
    {"SiltyClayLoam", 0.335, 0.205},
    {"SiltyClay    ", 0.36, 0.23},
    {"Clay         ", 0.36, 0.22},
}};

}  // namespace

const SoilRow* soil_table_row(int soil_type) {
  if (soil_type < 1 || soil_type > static_cast<int>(soil_table.size())) return nullptr;
  return &soil_table[static_cast<std::size_t>(soil_type - 1)];
}

bool take_soil_row(RunParameters& p) {
  const SoilRow* row = soil_table_row(p.soil_type);
  // Type -1 ends here too, with the contents in p untouched.
  if (row == nullptr) return false;
  p.FC = row->FC;
  p.WP = row->WP;
  p.OI = p.FC;
  return true;
}

void derive_available_water(RunParameters& p) {
  // Loam with Zr 0.3 gives (0.25 - 0.12) * 1000 * 0.3 = 39 mm.
  p.TAW = ((p.FC - p.WP) * 1000.0) * p.Zr;
  p.initial_Dr = ((p.FC - p.OI) * 1000.0) * p.Zr;
}

}  // namespace topmoist::model
