/*
 * Splits a weather line by fixed columns, stages its data part as a record, reads that in free
 * form straight into the caller's variables, and formats the day's output record. The weather
 * option steers the later steps: `weather_values_read` gives the values and their order for both
 * the reading and the field names, while `reads_RHmin` picks the output layout. Nothing is kept
 * between calls, as results go to the caller's variables.
 */
#include "run/weather.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <vector>

#include "model/daily_step.h"
#include "run/observer.h"
#include "text/fixed_layout.h"
#include "text/free_form.h"

namespace topmoist::run {

namespace {

using text::FixedLayout;

constexpr FixedLayout weather_layout{"(A7, A100)"};
// One item for each value `format_daily_record` passes: the label and eight numbers of width 10,
// so a record has 7 + 8 * 10 = 87 characters.
constexpr FixedLayout with_RHmin{"(A7, 2F10.2, F10.1, F10.0, F10.1, F10.2, F10.3, F10.3)"};
constexpr FixedLayout with_temperatures{"(A7, 2F10.2, F10.1, F10.0, F10.1, 2F10.2, F10.3, F10.3)"};

}  // namespace

bool read_weather_line(text::LineSource& weather, WeatherLine& line) {
  // The spans stand in the order of the layout's items and match their widths, 7 and 100.
  const std::array<std::span<char>, 2> fields = {line.label, line.data_part};
  // A read that takes the end of the file itself cannot fail.
  return text::read_fixed_record(weather, weather_layout, fields, true).value() ==
         text::ReadEnd::record;
}

StagedRecord staged_data_part(const DataPart& data_part) {
  StagedRecord staged;
  staged[0] = ' ';
  // Column 8 of the line lands at index 1; with the blank, all 101 characters are set.
  std::copy(data_part.begin(), data_part.end(), staged.begin() + 1);
  return staged;
}

double* weather_value(model::WeatherValue value, model::WeatherValues& w, double& Kcmid) {
  switch (value) {
    case model::WeatherValue::P: return &w.P;
    case model::WeatherValue::ET0: return &w.ET0;
    case model::WeatherValue::third: return &w.third;
    case model::WeatherValue::wind: return &w.wind;
    case model::WeatherValue::fifth: return &w.fifth;
    case model::WeatherValue::RHmin: return &w.RHmin;
    case model::WeatherValue::Tmax: return &w.Tmax;
    case model::WeatherValue::Tmin: return &w.Tmin;
    case model::WeatherValue::Kcmid: break;
  }
  return &Kcmid;
}

text::ReadOutcome<text::ReadEnd> read_weather_values(text::LineSource& staged, int option,
                                                     model::WeatherValues& w, double& Kcmid,
                                                     RunObserver* observer) {
  std::array<text::FreeFormTarget, model::most_weather_values> targets;
  const std::span<const model::WeatherValue> values = model::weather_values_read(option);
  // Targets keep the order of `values`, so one index fits both; only the filled front of the array
  // is passed on.
  for (std::size_t i = 0; i < values.size(); ++i)
    targets.at(i) = weather_value(values[i], w, Kcmid);
  return read_free_form_told<model::WeatherValue, &RunObserver::weather_value>(
      staged, {targets.data(), values.size()}, false, observer, values);
}

std::vector<std::string_view> daily_record_fields(int option) {
  std::vector<std::string_view> names;
  // Kcmid may be read but has no column in the daily record.
  for (const model::WeatherValue value : model::weather_values_read(option))
    if (value != model::WeatherValue::Kcmid) names.push_back(model::weather_value_name(value));
  names.insert(names.end(), {"theta", "ETa"});
  return names;
}

std::string format_daily_record(std::string_view label, int option, const model::WeatherValues& w,
                                const model::DayStep& day) {
  if (model::reads_RHmin(option)) {
    const std::array<text::FieldValue, 9> values = {label,   w.P,     w.ET0,     w.third,   w.wind,
                                                    w.fifth, w.RHmin, day.theta, day.ETa_cm};
    return text::format_fixed_record(with_RHmin, values);
  }
  // One value more than above, as Tmax and Tmin take the place of RHmin: 7 + 9 * 10 = 97
  // characters.
  const std::array<text::FieldValue, 10> values = {label,   w.P,    w.ET0,  w.third,   w.wind,
                                                   w.fifth, w.Tmax, w.Tmin, day.theta, day.ETa_cm};
  return text::format_fixed_record(with_temperatures, values);
}

}  // namespace topmoist::run
