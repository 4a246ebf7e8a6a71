// The values of the parameter file and what the run derives from them once.
#pragma once

#include <cstdint>

namespace run {

struct RunParameters {
  std::int32_t soil_type = 0;  // -1: contents from the file; 1..9: a row of the soil table
  double OI = 0;               // top soil initial water content, m3/m3
  double FC = 0;               // field capacity, m3/m3
  double WP = 0;               // wilting point, m3/m3
  double Zr = 0;               // maximum root zone depth, m
  double pfrac = 0;            // fraction of easily extractable water
  double H = 0;                // vegetation height, m
  std::int32_t option = 0;     // weather-file option; anything but 1, 2, 3 acts as 4
  double Kcmid = 1.0;          // mid-season crop coefficient; options 2 and 3 read it daily
  double TAW = 0;              // total available water, mm
  double initial_Dr = 0;       // root-zone depletion before the first day, mm
};

}  // namespace run
