#include "model/balance.h"
#include "model/weather_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using topmoist::model::balance_day;
using topmoist::model::DayInputs;
using topmoist::model::RunParameters;

// Sand, 0.3 m of roots, no vegetation height (so Kc is Kcmid): TAW 22.5 mm.
RunParameters sand(double pfrac = 0.5, double H = 0.0) {
  RunParameters p;
  p.FC = 0.12;
  p.WP = 0.045;
  p.Zr = 0.3;
  p.pfrac = pfrac;
  p.H = H;
  p.TAW = ((p.FC - p.WP) * 1000.0) * p.Zr;
  return p;
}

DayInputs day(double P, double ET0, double wind = 200, double RHmin = 45, double Kcmid = 1.0) {
  return {P, ET0, wind, RHmin, Kcmid};
}

TEST(Balance, FirstDryDayDepletesByCropEvapotranspiration) {
  auto result = balance_day(sand(), day(0.0, 0.3), 0.0);
  EXPECT_DOUBLE_EQ(result.Dr, 3.0);
  EXPECT_DOUBLE_EQ(result.ETa, 3.0);  // RAW 13.05 mm is not reached: no stress
  EXPECT_EQ(result.Ks, 1.0);
  EXPECT_DOUBLE_EQ(result.theta, 0.11);
}

TEST(Balance, HeavyRainRefillsToFieldCapacityAndLosesTheRest) {
  auto result = balance_day(sand(), day(2.0, 0.3), 10.0);
  EXPECT_EQ(result.Dr, 0.0);
  EXPECT_DOUBLE_EQ(result.theta, 0.12);
  EXPECT_DOUBLE_EQ(result.ETa, 3.0);
}

TEST(Balance, DrySpellStopsAtTotalAvailableWaterWithNoEvapotranspiration) {
  auto p = sand();
  auto result = balance_day(p, day(0.0, 0.5), 21.0);
  EXPECT_EQ(result.Dr, p.TAW);
  EXPECT_EQ(result.ETa, 0.0);  // Ks = (TAW - Dr) / (TAW - RAW) = 0
  EXPECT_EQ(result.Ks, 0.0);
  EXPECT_DOUBLE_EQ(result.theta, 0.045);
  // A further dry day changes nothing.
  auto next = balance_day(p, day(0.0, 0.5), result.Dr);
  EXPECT_EQ(next.Dr, p.TAW);
}

TEST(Balance, HighCropEvapotranspirationLowersReadilyAvailableWater) {
  // ETc 8 mm: RAW = 0.38 x 22.5 = 8.55 mm, below Dr = 13, so
  // Ks = 9.5 / 13.95 = 0.68100358... and ETa = 8 Ks = 5.44802867... mm.
  auto result = balance_day(sand(), day(0.0, 0.8), 5.0);
  EXPECT_DOUBLE_EQ(result.Dr, 13.0);
  EXPECT_NEAR(result.Ks, 0.6810035842293907, 1e-12);
  EXPECT_NEAR(result.ETa, 5.448028673835125, 1e-12);
}

TEST(Balance, LowCropEvapotranspirationCanKeepStressAwayUntilEmpty) {
  // ETc 1 mm with pfrac 0.95: corrected fraction 1.11, so Ks stays 1 at Dr = TAW.
  auto p = sand(0.95);
  auto result = balance_day(p, day(0.0, 0.1), 22.0);
  EXPECT_EQ(result.Dr, p.TAW);
  EXPECT_DOUBLE_EQ(result.ETa, 1.0);
}

TEST(Balance, WindAndHumidityAdjustCropCoefficient) {
  struct Case {
    double wind, RHmin, Kcmid, expected_Kc;
  };
  // Height 3 m gives a height factor of exactly 1.
  const Case cases[] = {
      {200, 45, 1.0, 1.0},   // 2 m/s and 45 %: no adjustment
      {-50, 45, 1.0, 0.92},  // negative wind counts as calm: 2 m/s below, 0.04 each
      {400, 45, 1.1, 1.18},  // faster wind raises Kc
      {200, 25, 1.0, 1.08},  // drier air raises Kc: 20 % below 45, 0.004 each
      {200, 95, 1.0, 0.8},   // humid air lowers it, unbounded
  };
  for (const auto& c : cases) {
    auto result = balance_day(sand(0.5, 3.0), day(0.0, 0.1, c.wind, c.RHmin, c.Kcmid), 0.0);
    EXPECT_NEAR(result.ETa, c.expected_Kc, 1e-12) << "wind " << c.wind << " RHmin " << c.RHmin;
  }
}

TEST(Balance, ZeroHeightLeavesKcAtKcmid) {
  auto result = balance_day(sand(0.5, 0.0), day(0.0, 0.2, 900, 10, 1.15), 0.0);
  EXPECT_DOUBLE_EQ(result.ETa, 2.0 * 1.15);
}

TEST(Balance, NegativeReferenceEvapotranspirationIsUsedAsGiven) {
  auto result = balance_day(sand(), day(0.0, -0.1), 5.0);
  EXPECT_DOUBLE_EQ(result.Dr, 4.0);
  EXPECT_DOUBLE_EQ(result.ETa, -1.0);
}

TEST(Balance, NotANumberPassesThroughTheBounds) {
  auto result = balance_day(sand(), day(0.0, 0.3, std::nan("")), 3.0);
  EXPECT_TRUE(std::isnan(result.Dr));
  EXPECT_TRUE(std::isnan(result.theta));
  EXPECT_TRUE(std::isnan(result.ETa));
}

TEST(Balance, SequenceMatchesIndependentComputation) {
  // Loam, 0.3 m, pfrac 0.5, H 0.12 m; expected values from an independent
  // script evaluating the same formulas in the same order.
  RunParameters p;
  p.FC = 0.25;
  p.WP = 0.12;
  p.Zr = 0.3;
  p.pfrac = 0.5;
  p.H = 0.12;
  p.TAW = ((p.FC - p.WP) * 1000.0) * p.Zr;
  ASSERT_EQ(p.TAW, 39.0);
  struct Step {
    DayInputs in;
    double Dr, theta, ETa;
  };
  const Step steps[] = {
      {day(0.0, 0.45, 250, 40), 4.568531541793772, 0.2347715615273541, 4.568531541793772},
      {day(1.2, 0.3, 180, 70), 0.0, 0.25, 2.876643224771211},
      {day(0.0, 0.62, 400, 30), 6.530474323761077, 0.22823175225412973, 6.530474323761077},
      {day(0.0, 0.55, -20, 35), 11.946713550457579, 0.21017762149847474, 5.416239226696502},
      {day(0.3, 0.5, 300, 50), 13.984786629231897, 0.203384044569227, 5.0380730787743175},
      {day(0.0, 0.7, 350, 25), 21.35790280122021, 0.1788069906625993, 5.606279152709303},
  };
  double Dr = 0.0;
  for (const auto& step : steps) {
    auto result = balance_day(p, step.in, Dr);
    EXPECT_EQ(result.Dr, step.Dr);
    EXPECT_EQ(result.theta, step.theta);
    EXPECT_EQ(result.ETa, step.ETa);
    Dr = result.Dr;
  }
}

TEST(Balance, TermsCloseTheDay) {
  // Sand: TAW 22.5 mm, ETc 3 mm a day (ET0 0.3 cm). Rain that passes the
  // depletion drains; a demand past TAW is cut; neither happens in between.
  struct Case {
    const char* what;
    double P, carried, DP, cut;
  };
  const Case cases[] = {
      {"drains", 2.0, 10.0, 7.0, 0.0},      // 20 mm on 10 + 3: 7 mm drain, Dr 0
      {"cut at TAW", 0.0, 21.0, 0.0, 1.5},  // 21 + 3 = 24 mm, 1.5 mm above TAW
      {"neither", 0.5, 10.0, 0.0, 0.0},     // 10 - 5 + 3 = 8 mm
  };
  for (const Case& c : cases) {
    const auto result = balance_day(sand(), day(c.P, 0.3), c.carried);
    EXPECT_DOUBLE_EQ(result.ETc, 3.0) << c.what;
    EXPECT_DOUBLE_EQ(result.DP, c.DP) << c.what;
    EXPECT_DOUBLE_EQ(result.cut, c.cut) << c.what;
    const double dS = c.carried - result.Dr;
    EXPECT_NEAR(10.0 * c.P, result.ETc + result.DP + dS - result.cut, 1e-12) << c.what;
  }
}

TEST(HumidityEstimate, FromTemperaturesCappedAtSaturation) {
  // 100 e(Tmin) / e(Tmax) from the saturation vapour pressures of FAO-56's
  // table 2.3 (1.228, 1.705, 2.339, 3.168, 4.243 and 5.624 kPa at 10, 15, 20,
  // 25, 30 and 35 degrees), which the run's curve follows to within 0.06 points.
  EXPECT_NEAR(topmoist::model::estimate_RHmin(30.0, 10.0), 28.94, 0.06);
  EXPECT_NEAR(topmoist::model::estimate_RHmin(25.0, 15.0), 53.82, 0.06);
  EXPECT_NEAR(topmoist::model::estimate_RHmin(35.0, 20.0), 41.59, 0.06);
  EXPECT_NEAR(topmoist::model::estimate_RHmin(15.0, 15.0), 100.0, 1e-12);
  EXPECT_EQ(topmoist::model::estimate_RHmin(10.0, 20.0), 100.0);  // Tmin above Tmax
  EXPECT_TRUE(std::isnan(topmoist::model::estimate_RHmin(std::nan(""), 10.0)));
}

}  // namespace
