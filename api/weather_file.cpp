/*
 * Reads a weather file into one column per quantity. The file is opened on its unit first, then
 * the reader decodes a record at a time and keep appends it, until next returns false and both
 * units are closed.
 */
#include "api/weather_file.h"

#include "run/weather.h"
#include "textio/units.h"

namespace api {
namespace {

constexpr int weather_unit = 2;
constexpr int staging_unit = 25;

void keep(WeatherTable& table, std::string_view label, const run::WeatherValues& w, double Kcmid,
          std::int32_t option) {
  table.labels.emplace_back(label);
  table.P.push_back(w.P);
  table.ET0.push_back(w.ET0);
  table.third.push_back(w.third);
  table.wind.push_back(w.wind);
  table.fifth.push_back(w.fifth);
  // One branch runs for every record of a call, so each filled series has one entry per label and
  // index i is the same day in all.
  if (run::reads_RHmin(option)) {
    table.RHmin.push_back(w.RHmin);
  } else {
    table.Tmax.push_back(w.Tmax);
    table.Tmin.push_back(w.Tmin);
  }
  if (run::reads_Kcmid(option)) table.Kcmid.push_back(Kcmid);
}

}  // namespace

WeatherTable read_weather_file(std::string_view path, std::int32_t option) {
  WeatherTable table;
  textio::open_unit(weather_unit, path, "OLD");
  run::WeatherReader reader(option);
  run::WeatherValues values;
  double Kcmid = 1.0;
  while (reader.next(values, Kcmid)) keep(table, reader.label(), values, Kcmid, option);
  textio::close_unit(staging_unit);
  textio::close_unit(weather_unit);
  return table;
}

}  // namespace api
