// The run's two input files read on their units, as the run reads them: the
// program's daily loop and the library's file readers both go through here.
#pragma once

#include <string_view>

#include "run/parameters.h"
#include "run/run_parameters.h"
#include "run/weather.h"
#include "textio/units.h"

namespace run {

// Reads the parameter file on its unit. An unreadable value ends the run with
// its report; the file's two parameter errors come back as the read's stop.
ParameterRead read_parameters(textio::Units& units);

// Writes the parameter file's stop message to the console and stops. Callers
// script around this program, so the stop reports failure (status 1).
[[noreturn]] void stop_with_message(textio::Units& units, std::string_view message);

// Reads the next weather line and decodes its data part for option `iFM`
// through a scratch file of its own, so every rule of free-form reading
// applies to it exactly as to a file. False at the end of the weather file,
// where the last scratch unit stays open for the end of the run to remove.
bool read_weather_record(textio::Units& units, int iFM, WeatherLine& line, WeatherValues& w,
                         double& Kcmid);

}  // namespace run
