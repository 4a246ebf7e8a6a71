/*
 * Runs the daily water balance over series in memory, writing into spans the caller owns or,
 * through simulate, into vectors made here. The field is first resolved into run parameters and
 * the lengths of the series are checked; then the option's two properties, humidity estimated or
 * read and Kcmid daily or fixed, choose one of four compiled loops. Days must go in order, because
 * the depletion left by one day is where the next begins.
 */
#include "api/simulate.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "model/daily_step.h"
#include "model/fp_mode.h"
#include "model/run_parameters.h"
#include "model/soil_table.h"
#include "model/weather_values.h"

namespace topmoist::api {
namespace {

// One loop per kind of option, so that the daily loop holds no test of the
// option and the compiler sees a plain sequence of balances.
template <bool estimates_RHmin, bool daily_Kcmid>
bool balance_days(const model::RunParameters& p, const Weather& w, const DailyOutputs& out,
                  std::size_t days, model::Balance balance, const StopRequested& stop_requested) {
  // The one value carried between days; it passes through step_day's argument and is not reset at
  // a block's start.
  double Dr = model::start_depletion(balance, p);
  // With 10000 days the blocks start at 0, 4096 and 8192, so the question is put twice, and min
  // ends the last block at 10000.
  for (std::size_t first = 0; first < days; first += days_between_stop_questions) {
    // An empty std::function throws when called, hence the test before the call.
    if (first > 0 && stop_requested && stop_requested()) return false;
    const std::size_t end = std::min(days, first + days_between_stop_questions);
    for (std::size_t i = first; i < end; ++i) {
      model::WeatherValues weather;
      weather.P = w.P[i];
      weather.ET0 = w.ET0[i];
      weather.wind = w.wind[i];
      // Only the series the option reads may be indexed: the others can be empty spans, and the
      // untaken branch is not compiled in.
      if constexpr (estimates_RHmin) {
        weather.Tmax = w.Tmax[i];
        weather.Tmin = w.Tmin[i];
      } else {
        weather.RHmin = w.RHmin[i];
      }
      const model::DayStep day =
          model::step_day(p, weather, daily_Kcmid ? w.Kcmid[i] : p.Kcmid, Dr, balance);
      out.theta[i] = day.theta;
      out.ETa[i] = day.balance.ETa;
      out.Dr[i] = day.balance.Dr;
      out.Ks[i] = day.balance.Ks;
      out.ETc[i] = day.balance.ETc;
      out.DP[i] = day.balance.DP;
      out.cut[i] = day.balance.cut;
    }
  }
  return true;
}

void require_length(std::span<const double> series, const char* name, std::size_t days) {
  // An absent series gets its own message rather than one about 0 values. With 0 days an empty
  // series is correct and passes both tests.
  if (series.empty() && days > 0)
    throw std::invalid_argument(std::string("weather series ") + name + " is missing");
  if (series.size() != days)
    throw std::invalid_argument(std::string("weather series ") + name + " holds " +
                                std::to_string(series.size()) + " values where P holds " +
                                std::to_string(days));
}

}  // namespace

bool option_reads_RHmin(std::int32_t option) { return model::reads_RHmin(option); }
bool option_reads_Kcmid(std::int32_t option) { return model::reads_Kcmid(option); }

model::RunParameters run_parameters_for(const Field& field) {
  const model::FlushToZeroScope run_mode;  // the run derives TAW in its own mode too
  model::RunParameters p;
  p.soil_type = field.soil_type;
  // Only type -1 uses the field's own contents; for another type they are ignored. The soil type
  // has to be in p already, since take_soil_row gets nothing else.
  if (field.soil_type == -1) {
    p.OI = field.OI;
    p.FC = field.FC;
    p.WP = field.WP;
  } else if (!model::take_soil_row(p)) {
    throw std::invalid_argument(
        std::string(model::stop_message(model::ParameterStop::wrong_soil_type)));
  }
  p.Zr = field.Zr;
  p.pfrac = field.pfrac;
  p.H = field.H;
  p.option = field.option;
  p.Kcmid = field.Kcmid;
  // Has to come last: it derives from what p holds at this point.
  model::derive_available_water(p);
  return p;
}

// P sets the length the others are held to, so an empty P beside 365 values of ET0 is reported as
// a fault of ET0.
std::size_t weather_days(const Field& field, const Weather& weather) {
  const std::size_t days = weather.P.size();
  require_length(weather.ET0, "ET0", days);
  require_length(weather.wind, "wind", days);
  if (option_reads_RHmin(field.option)) {
    require_length(weather.RHmin, "RHmin", days);
  } else {
    require_length(weather.Tmax, "Tmax", days);
    require_length(weather.Tmin, "Tmin", days);
  }
  if (option_reads_Kcmid(field.option)) require_length(weather.Kcmid, "Kcmid", days);
  return days;
}

// With no question to ask, the balance runs to its last day, so the result is not needed.
void simulate_into(const Field& field, const Weather& weather, const DailyOutputs& outputs,
                   model::Balance balance) {
  simulate_into(field, weather, outputs, StopRequested(), balance);
}

bool simulate_into(const Field& field, const Weather& weather, const DailyOutputs& outputs,
                   const StopRequested& stop_requested, model::Balance balance) {
  // Set before the parameters are derived and held until the loop returns, so that both work in
  // one mode.
  const model::FlushToZeroScope run_mode;
  const model::RunParameters p = run_parameters_for(field);
  const std::size_t days = weather_days(field, weather);
  // Checked before the loop, which indexes without bounds tests. A longer buffer is refused too
  // and must be cut to the days first.
  for (std::size_t size :
       {outputs.theta.size(), outputs.ETa.size(), outputs.Dr.size(), outputs.Ks.size(),
        outputs.ETc.size(), outputs.DP.size(), outputs.cut.size()})
    if (size != days) throw std::invalid_argument("an output series does not hold one value a day");

  // Option 1 runs <false, false>, 2 <true, true>, 3 <false, true> and the rest <true, false>.
  const bool estimates = !option_reads_RHmin(field.option);
  const bool daily_Kcmid = option_reads_Kcmid(field.option);
  if (estimates && daily_Kcmid)
    return balance_days<true, true>(p, weather, outputs, days, balance, stop_requested);
  if (estimates)
    return balance_days<true, false>(p, weather, outputs, days, balance, stop_requested);
  if (daily_Kcmid)
    return balance_days<false, true>(p, weather, outputs, days, balance, stop_requested);
  return balance_days<false, false>(p, weather, outputs, days, balance, stop_requested);
}

DailySeries simulate(const Field& field, const Weather& weather, model::Balance balance) {
  // Called first for the size of the vectors, so a fault in the weather is thrown before one in
  // the soil type; simulate_into checks both again.
  const std::size_t days = weather_days(field, weather);
  const std::vector<double> zeros(days);
  DailySeries series{zeros, zeros, zeros, zeros, zeros, zeros, zeros};
  // The braces make spans over the vectors of `series`, filled in place. Their order must match
  // DailyOutputs: the members share one type, so a swap would still compile.
  simulate_into(field, weather,
                {series.theta, series.ETa, series.Dr, series.Ks, series.ETc, series.DP, series.cut},
                balance);
  return series;
}

}  // namespace topmoist::api
