// The run's two input files read on their units, as the run reads them: the
// program's daily loop and the library's file readers both go through here.
#pragma once

#include <string_view>

#include "model/run_parameters.h"
#include "run/parameters.h"
#include "run/weather.h"
#include "text/read_outcome.h"
#include "units/units.h"

namespace topmoist::run {

// Reads the parameter file on its unit. An unreadable value ends the run with
// its report; the file's two parameter errors come back as the read's fault.
text::ReadOutcome<model::RunParameters, model::ParameterStop> read_parameters(units::Units& units);

// Writes the message of the parameter file's `stop` to the console; the run
// then ends with the message.
void write_parameter_message(units::Units& units, model::ParameterStop stop);

// Reads the next weather line and decodes its data part for the weather option `option`
// through a scratch file of its own, so every rule of free-form reading
// applies to it exactly as to a file. False at the end of the weather file,
// where the last scratch unit stays open for the end of the run to remove.
bool read_weather_record(units::Units& units, int option, WeatherLine& line,
                         model::WeatherValues& w, double& Kcmid);

}  // namespace topmoist::run
