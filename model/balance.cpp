#include "model/balance.h"

#include <cmath>

namespace topmoist::model {
namespace {

// Both comparisons are written so that a NaN passes through unchanged, as it
// did in the stored runs: the larger of 0 and v is v unless 0 is greater than v.
double larger_of_zero_and(double v) { return 0.0 > v ? 0.0 : v; }
double smaller_of(double TAW, double x) { return TAW < x ? TAW : x; }

// What the two balances share. The grouping of every expression is the one
// the stored runs were computed with; the last bits show in written fields,
// so do not regroup.

// ETc in mm, from Kc adjusted for the vegetation height, the wind and the
// humidity.
double crop_evapotranspiration(const RunParameters& run, const DayInputs& day) {
  const double f = std::pow(run.H / 3.0, 0.3);
  double u2 = day.wind / 100.0;
  if (0.0 > u2) u2 = 0.0;
  const double Kc = f * (((u2 - 2.0) * 0.04) - ((day.RHmin - 45.0) * 0.004)) + day.Kcmid;
  return (10.0 * day.ET0) * Kc;
}

// pfrac corrected by 0.04 per mm of ETc below 5 mm.
double depletion_fraction(double ETc, double pfrac) { return (5.0 - ETc) * 0.04 + pfrac; }

double theta_at(const RunParameters& run, double Dr) {
  return ((1000.0 * run.FC) * run.Zr - Dr) / (1000.0 * run.Zr);
}

// FAO-56 bounds the corrected depletion fraction; a NaN passes through.
double within_fao56_bounds(double p) {
  if (p < 0.1) return 0.1;
  if (p > 0.8) return 0.8;
  return p;
}

// FAO-56's single-coefficient balance: Ks from the depletion of the day
// before (eq. 84), ETa = Ks ETc (eq. 80), the drainage (eq. 88) and the new
// depletion (eq. 85), capped at TAW where the demand of a day exceeds what
// the store still holds (eq. 86).
DayBalance balance_day_fao56(const RunParameters& run, const DayInputs& day, double Dr) {
  const double TAW = run.TAW;
  const double P = 10.0 * day.P;
  DayBalance result;
  result.ETc = crop_evapotranspiration(run, day);
  const double RAW = within_fao56_bounds(depletion_fraction(result.ETc, run.pfrac)) * TAW;
  result.Ks = Dr <= RAW ? 1.0 : (TAW - Dr) / (TAW - RAW);
  result.ETa = result.Ks * result.ETc;
  // DP is P - ETa - Dr with the last two taken in the other order: it is
  // then exactly the negative of the first two terms of the new depletion,
  // so that a day that drains ends at field capacity exactly.
  result.DP = larger_of_zero_and((P - Dr) - result.ETa);
  result.Dr = ((Dr - P) + result.ETa) + result.DP;
  if (result.Dr > TAW) {
    result.ETa = (TAW - Dr) + P;
    result.Dr = TAW;
    result.Ks = result.ETa / result.ETc;  // so that ETa = Ks ETc still holds
  }
  result.theta = theta_at(run, result.Dr);
  return result;
}

}  // namespace

std::string_view balance_name(Balance balance) {
  return balance == Balance::fao56 ? "fao56" : "program";
}

std::optional<Balance> balance_named(std::string_view name) {
  for (Balance balance : balances)
    if (name == balance_name(balance)) return balance;
  return std::nullopt;
}

DayBalance balance_day(const RunParameters& run, const DayInputs& day, double Dr) {
  const double TAW = run.TAW;
  const double ETc = crop_evapotranspiration(run, day);

  double x = (Dr - 10.0 * day.P) + ETc;
  const double drained = larger_of_zero_and(-x);
  x = x + drained;
  x = larger_of_zero_and(x);
  DayBalance result;
  result.Dr = smaller_of(TAW, x);
  result.ETc = ETc;
  result.DP = drained;
  result.cut = x - result.Dr;

  const double RAW = depletion_fraction(ETc, run.pfrac) * TAW;
  result.Ks = result.Dr > RAW ? (TAW - result.Dr) / (TAW - RAW) : 1.0;
  result.ETa = result.Ks * ETc;
  result.theta = theta_at(run, result.Dr);
  return result;
}

DayBalance balance_day(Balance balance, const RunParameters& run, const DayInputs& day, double Dr) {
  return balance == Balance::fao56 ? balance_day_fao56(run, day, Dr) : balance_day(run, day, Dr);
}

double start_depletion(Balance balance, const RunParameters& run) {
  if (balance != Balance::fao56) return run.initial_Dr;
  const double Dr = smaller_of(run.TAW, run.initial_Dr);
  return larger_of_zero_and(Dr);
}

}  // namespace topmoist::model
