#include "run/weather.h"

#include <algorithm>
#include <initializer_list>
#include <span>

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

std::array<char, 101> staged_data_part(const std::array<char, 100>& data_part) {
  std::array<char, 101> staged;
  staged[0] = ' ';
  std::copy(data_part.begin(), data_part.end(), staged.begin() + 1);
  return staged;
}

textio::ReadOutcome<textio::ReadEnd> read_weather_values(textio::LineSource& staged, int option,
                                                         WeatherValues& w, double& Kcmid) {
  auto read = [&staged](std::initializer_list<textio::FreeFormTarget> targets) {
    return textio::read_free_form(staged, {targets.begin(), targets.size()}, false);
  };
  switch (option) {
    case 1: return read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.RHmin});
    case 2: return read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.Tmax, &w.Tmin, &Kcmid});
    case 3: return read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.RHmin, &Kcmid});
    default: return read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.Tmax, &w.Tmin});
  }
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
