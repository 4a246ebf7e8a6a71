#include "model/balance.h"

#include <cmath>

namespace run {
namespace {

// Both comparisons are written so that a NaN passes through unchanged, as it
// did in the stored runs: the larger of 0 and v is v unless 0 is greater than v.
double larger_of_zero_and(double v) { return 0.0 > v ? 0.0 : v; }
double smaller_of(double TAW, double x) { return TAW < x ? TAW : x; }

}  // namespace

// The grouping of every expression is the one the stored runs were computed
// with; the last bits show in written fields, so do not regroup.
DayBalance balance_day(const RunParameters& run, const DayInputs& day, double Dr) {
  const double TAW = run.TAW;
  const double f = std::pow(run.H / 3.0, 0.3);
  double u2 = day.wind / 100.0;
  if (0.0 > u2) u2 = 0.0;
  const double Kc = f * (((u2 - 2.0) * 0.04) - ((day.RHmin - 45.0) * 0.004)) + day.Kcmid;
  const double ETc = (10.0 * day.ET0) * Kc;

  double x = (Dr - 10.0 * day.P) + ETc;
  const double drained = larger_of_zero_and(-x);
  x = x + drained;
  x = larger_of_zero_and(x);
  DayBalance result;
  result.Dr = smaller_of(TAW, x);
  result.ETc = ETc;
  result.DP = drained;
  result.cut = x - result.Dr;

  const double RAW = ((5.0 - ETc) * 0.04 + run.pfrac) * TAW;
  result.Ks = result.Dr > RAW ? (TAW - result.Dr) / (TAW - RAW) : 1.0;
  result.ETa = result.Ks * ETc;
  result.theta = ((1000.0 * run.FC) * run.Zr - result.Dr) / (1000.0 * run.Zr);
  return result;
}

}  // namespace run
