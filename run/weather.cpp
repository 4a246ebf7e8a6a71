#include "run/weather.h"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "run/run_files.h"
#include "textio/fixed_layout.h"
#include "textio/free_form.h"
#include "textio/units.h"

namespace run {
namespace {

void decode_data_part(const std::array<char, 100>& data_part, int iFM, WeatherValues& w,
                      double& Kcmid) {
  std::array<char, 101> staged;
  staged[0] = ' ';
  std::copy(data_part.begin(), data_part.end(), staged.begin() + 1);
  textio::unit_output(units::staging).put_record({staged.data(), staged.size()});
  textio::rewind_unit(units::staging);

  auto read = [](std::initializer_list<textio::FreeFormTarget> targets) {
    textio::read_free_form(textio::unit_input(units::staging), {targets.begin(), targets.size()},
                           false);
  };
  switch (iFM) {
    case 1: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.RHmin}); break;
    case 2: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.Tmax, &w.Tmin, &Kcmid}); break;
    case 3: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.RHmin, &Kcmid}); break;
    default: read({&w.P, &w.ET0, &w.third, &w.wind, &w.fifth, &w.Tmax, &w.Tmin}); break;
  }
  textio::close_unit(units::staging);
}

}  // namespace

bool WeatherReader::next(WeatherValues& values, double& Kcmid) {
  static const textio::FixedLayout weather_line = textio::FixedLayout::parse("(A7, A100)");
  if (records_read_ >= record_limit) return false;
  textio::open_unit(units::staging, std::nullopt, "scratch");
  const std::array<std::span<char>, 2> fields = {label_, data_part_};
  if (textio::read_fixed_record(textio::unit_input(units::weather), weather_line, fields, true) ==
      textio::ReadResult::end_of_file)
    return false;
  decode_data_part(data_part_, iFM_, values, Kcmid);
  ++records_read_;
  return true;
}

}  // namespace run
