#include "run/weather.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <vector>

#include "model/daily_step.h"
#include "text/fixed_layout.h"
#include "text/free_form.h"

namespace run {

namespace {

using textio::FixedLayout;

constexpr FixedLayout weather_layout{"(A7, A100)"};
constexpr FixedLayout with_RHmin{"(A7, 2F10.2, F10.1, F10.0, F10.1, F10.2, F10.3, F10.3)"};
constexpr FixedLayout with_temperatures{"(A7, 2F10.2, F10.1, F10.0, F10.1, 2F10.2, F10.3, F10.3)"};

}  // namespace

bool read_weather_line(textio::LineSource& weather, WeatherLine& line) {
  const std::array<std::span<char>, 2> fields = {line.label, line.data_part};
  // A read that takes the end of the file itself cannot fail.
  return textio::read_fixed_record(weather, weather_layout, fields, true).value() ==
         textio::ReadEnd::record;
}

StagedRecord staged_data_part(const DataPart& data_part) {
  StagedRecord staged;
  staged[0] = ' ';
  std::copy(data_part.begin(), data_part.end(), staged.begin() + 1);
  return staged;
}

double* weather_value(WeatherValue value, WeatherValues& w, double& Kcmid) {
  switch (value) {
    case WeatherValue::P: return &w.P;
    case WeatherValue::ET0: return &w.ET0;
    case WeatherValue::third: return &w.third;
    case WeatherValue::wind: return &w.wind;
    case WeatherValue::fifth: return &w.fifth;
    case WeatherValue::RHmin: return &w.RHmin;
    case WeatherValue::Tmax: return &w.Tmax;
    case WeatherValue::Tmin: return &w.Tmin;
    case WeatherValue::Kcmid: break;
  }
  return &Kcmid;
}

textio::ReadOutcome<textio::ReadEnd> read_weather_values(textio::LineSource& staged, int option,
                                                         WeatherValues& w, double& Kcmid) {
  std::array<textio::FreeFormTarget, most_weather_values> targets;
  const std::span<const WeatherValue> values = weather_values_read(option);
  for (std::size_t i = 0; i < values.size(); ++i)
    targets.at(i) = weather_value(values[i], w, Kcmid);
  return textio::read_free_form(staged, {targets.data(), values.size()}, false);
}

std::vector<std::string_view> daily_record_fields(int option) {
  std::vector<std::string_view> names;
  for (const WeatherValue value : weather_values_read(option))
    if (value != WeatherValue::Kcmid) names.push_back(weather_value_name(value));
  names.insert(names.end(), {"theta", "ETa"});
  return names;
}

std::string format_daily_record(std::string_view label, int option, const WeatherValues& w,
                                const DayStep& day) {
  if (reads_RHmin(option)) {
    const std::array<textio::FieldValue, 9> values = {
        label, w.P, w.ET0, w.third, w.wind, w.fifth, w.RHmin, day.theta, day.ETa_cm};
    return textio::format_fixed_record(with_RHmin, values);
  }
  const std::array<textio::FieldValue, 10> values = {
      label, w.P, w.ET0, w.third, w.wind, w.fifth, w.Tmax, w.Tmin, day.theta, day.ETa_cm};
  return textio::format_fixed_record(with_temperatures, values);
}

}  // namespace run
