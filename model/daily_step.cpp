/*
 * Settles RHmin first because the balance needs it, then overwrites the caller's Dr with the day's
 * end value, so days must be stepped in order.
 */
#include "model/daily_step.h"

namespace topmoist::model {

DayStep step_day(const RunParameters& p, const WeatherValues& w, double Kcmid, double& Dr,
                 Balance balance) {
  DayStep day;
  day.RHmin = reads_RHmin(p.option) ? w.RHmin : estimate_RHmin(w.Tmax, w.Tmin);
  day.balance = balance_day(balance, p, {w.P, w.ET0, w.wind, day.RHmin, Kcmid}, Dr);
  Dr = day.balance.Dr;
  day.theta = day.balance.theta;
  day.ETa_cm = day.balance.ETa / 10.0;
  return day;
}

}  // namespace topmoist::model
