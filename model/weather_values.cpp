/*
 * Keeps one ordered list of values for each weather option and answers from it both what a record
 * holds and whether RHmin or Kcmid is read, so the answers cannot disagree with the record order.
 * Where RHmin is not read, it can be estimated from the two temperatures.
 */
#include "model/weather_values.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace topmoist::model {
namespace {

using enum WeatherValue;

constexpr std::array<WeatherValue, 6> option_1 = {P, ET0, third, wind, fifth, RHmin};
constexpr std::array<WeatherValue, 8> option_2 = {P, ET0, third, wind, fifth, Tmax, Tmin, Kcmid};
constexpr std::array<WeatherValue, 7> option_3 = {P, ET0, third, wind, fifth, RHmin, Kcmid};
constexpr std::array<WeatherValue, 7> option_4 = {P, ET0, third, wind, fifth, Tmax, Tmin};

// By WeatherValue, in its order.
constexpr std::array<std::string_view, 9> value_names = {"P",     "ET0",  "c3",   "wind", "c5",
                                                         "RHmin", "Tmax", "Tmin", "Kcmid"};

bool reads(int option, WeatherValue value) {
  const std::span<const WeatherValue> values = weather_values_read(option);
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::string_view weather_value_name(WeatherValue value) {
  return value_names[static_cast<std::size_t>(value)];
}

std::optional<WeatherValue> weather_value_named(std::string_view name) {
  const auto* at = std::find(value_names.begin(), value_names.end(), name);
  if (at == value_names.end()) return std::nullopt;
  return static_cast<WeatherValue>(at - value_names.begin());
}

int acting_option(int option) { return option >= 1 && option <= 3 ? option : 4; }

// The spans point at constants that last for the whole program, so a caller may keep them.
std::span<const WeatherValue> weather_values_read(int option) {
  switch (acting_option(option)) {
    case 1: return option_1;
    case 2: return option_2;
    case 3: return option_3;
    default: return option_4;
  }
}

bool reads_RHmin(int option) { return reads(option, RHmin); }

bool reads_Kcmid(int option) { return reads(option, Kcmid); }

// The ratio of the vapour pressures at Tmin and Tmax, with Tmin taken as the dew point. Tmax 20
// and Tmin 10 give about 2.007 / 3.819 * 100 = 52.5 %.
double estimate_RHmin(double Tmax, double Tmin) {
  const double a = std::exp((17.625 * Tmin) / (Tmin + 243.04));
  const double b = std::exp((17.625 * Tmax) / (Tmax + 243.04));
  double RHmin = (a * 61.121) / (b * 0.61121);
  // The cap acts when Tmin exceeds Tmax; a NaN fails the comparison and passes through.
  if (100.0 < RHmin) RHmin = 100.0;
  return RHmin;
}

}  // namespace topmoist::model
