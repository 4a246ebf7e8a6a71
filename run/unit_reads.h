// The run's two input files read on their units, as the run reads them: the
// program's daily loop and the library's file readers both go through here.
#pragma once

#include "run/parameters.h"
#include "run/run_parameters.h"
#include "run/weather.h"

namespace run {

// Reads the parameter file on its unit. Its two parameter errors end the run
// after their console line. Callers script around this program, so the stop
// reports failure (status 1).
RunParameters read_parameters_or_stop();
// The same read, with the message the run would stop with handed back
// instead of written.
ParameterRead read_parameters_on_unit();

// Reads the next weather line and decodes its data part for option `iFM`
// through a scratch file of its own, so every rule of free-form reading
// applies to it exactly as to a file. False at the end of the weather file,
// where the last scratch unit stays open for the end of the run to remove.
bool read_weather_record(int iFM, WeatherLine& line, WeatherValues& w, double& Kcmid);

}  // namespace run
