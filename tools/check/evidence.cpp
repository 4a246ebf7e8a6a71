/*
 * Looks up an option's value names and shortens a number for the text of findings.
 */
#include "tools/check/evidence.h"

#include <cmath>

#include "model/weather_values.h"
#include "tools/check/lint.h"

namespace topmoist::check {

std::vector<std::string_view> names_read(int option) {
  std::vector<std::string_view> names;
  for (const model::WeatherValue value : model::weather_values_read(option))
    names.push_back(model::weather_value_name(value));
  return names;
}

// 0.123456 becomes 1234.56, then 1235, then 0.1235.
std::string suggested_value(double v) { return number_text(std::round(v * 1e4) / 1e4); }

}  // namespace topmoist::check
