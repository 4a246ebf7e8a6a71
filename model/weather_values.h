// The values of a weather record as the balance takes them, and which of
// them each weather option reads.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace topmoist::model {

// The values of one weather record. They live for the whole run: a value that
// a record leaves out (a null value or a slash) keeps the previous record's.
struct WeatherValues {
  double P = 0;
  double ET0 = 0;
  double third = 0;
  double wind = 0;
  double fifth = 0;
  double RHmin = 0;
  double Tmax = 0;
  double Tmin = 0;
};

// A value a weather record can hold. The third and fifth the run only echoes.
enum class WeatherValue { P, ET0, third, wind, fifth, RHmin, Tmax, Tmin, Kcmid };

// The value's name as the checker and the tools show it: c3 and c5 for the
// two the run only echoes.
std::string_view weather_value_name(WeatherValue value);
// The value of that name; none for another name.
std::optional<WeatherValue> weather_value_named(std::string_view name);

// The option a weather option acts as: any but 1, 2 and 3 acts as 4.
int acting_option(int option);

// The values a record of weather option `option` holds, in their order: the
// run reads these, the checker names them, and the library and the Python
// module take their series from them. Any option but 1, 2 and 3 acts as 4.
std::span<const WeatherValue> weather_values_read(int option);
// The most values an option reads.
inline constexpr std::size_t most_weather_values = 8;

// Options 1 and 3 read RHmin; the others read Tmax and Tmin and estimate it.
bool reads_RHmin(int option);
// Options 2 and 3 read a crop coefficient with every record.
bool reads_Kcmid(int option);

// Minimum relative humidity from the day's temperatures, capped at 100 %.
double estimate_RHmin(double Tmax, double Tmin);

}  // namespace topmoist::model
