// The library in either balance over random fields: FAO-56's closes every
// day as a physical balance and stays within the available water; the
// program's is what it was without the choice.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "api/simulate.h"
#include "model/balance.h"

namespace {

using topmoist::api::Field;
using topmoist::model::Balance;

struct Series {
  std::vector<double> P, ET0, wind, RHmin, Tmax, Tmin, Kcmid;
  // The braces fill Weather by position, so this order has to follow the order Weather takes its
  // series in.
  topmoist::api::Weather weather() const { return {P, ET0, wind, RHmin, Tmax, Tmin, Kcmid}; }
};

// Wet and dry spells, hot days among them, every series filled.
Series random_weather(std::mt19937& rng, std::size_t days) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Series s;
  bool wet = false;
  for (std::size_t day = 0; day < days; ++day) {
    // Each day has a one in ten chance of switching between dry and wet, so a spell lasts ten days
    // on average.
    if (unit(rng) < 0.1) wet = !wet;
    // A dry day skips the second draw, so changing a condition here shifts every random number
    // after it.
    s.P.push_back(wet && unit(rng) < 0.6 ? 4.0 * unit(rng) : 0.0);
    s.ET0.push_back(unit(rng) < 0.1 ? 0.8 + 0.6 * unit(rng) : 0.6 * unit(rng));
    s.wind.push_back(-50.0 + 950.0 * unit(rng));
    s.RHmin.push_back(10.0 + 90.0 * unit(rng));
    s.Tmax.push_back(10.0 + 25.0 * unit(rng));
    // Taken downward from the day's own Tmax, so Tmin is never above it.
    s.Tmin.push_back(s.Tmax.back() - 15.0 * unit(rng));
    s.Kcmid.push_back(0.6 + 0.7 * unit(rng));
  }
  return s;
}

Field random_field(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Field f;
  f.soil_type = static_cast<int>(rng() % 10);
  // One draw in ten becomes a soil with its own values: FC is at least 0.15 and WP stays below
  // about 0.13, so FC is always the larger.
  if (f.soil_type == 0) {
    f.soil_type = -1;
    f.FC = 0.15 + 0.25 * unit(rng);
    f.WP = 0.03 + 0.1 * unit(rng);
    f.OI = 0.5 * unit(rng);  // below the wilting point and above field capacity too
  }
  f.Zr = unit(rng) < 0.2 ? 0.02 + 0.08 * unit(rng) : 0.1 + 1.4 * unit(rng);
  f.pfrac = unit(rng);
  f.H = 2.0 * unit(rng);
  f.option = static_cast<int>(rng() % 5);
  return f;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // Sizes are compared first so that memcmp stays within both arrays. Comparing bytes is stricter
  // than ==: 0.0 and -0.0 differ, while identical NaNs match.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(BalanceChoice, Fao56ClosesEveryDayOnRandomFields) {
  std::mt19937 rng(30);
  int capped = 0, drained = 0, stressed = 0, started_outside = 0;
  for (int n = 0; n < 300; ++n) {
    const Field field = random_field(rng);
    const Series s = random_weather(rng, 1 + rng() % 400);
    SCOPED_TRACE(n);
    // The limits checked below come from the derived parameters, since a field with a numbered
    // soil type sets no FC or WP here.
    const topmoist::model::RunParameters p = topmoist::api::run_parameters_for(field);
    const auto r = topmoist::api::simulate(field, s.weather(), Balance::fao56);
    double before = topmoist::model::start_depletion(Balance::fao56, p);
    started_outside += before != p.initial_Dr;
    for (std::size_t i = 0; i < s.P.size(); ++i) {
      const double ETa = r.ETa[i];
      // P times 10 is in the unit of the other terms. With P 2.0, ETa 5, DP 3 and depletion
      // falling from 30 to 18, both sides are 20.
      ASSERT_NEAR(10.0 * s.P[i], ETa + r.DP[i] + (before - r.Dr[i]), 1e-9) << "day " << i;
      ASSERT_EQ(r.cut[i], 0.0);
      ASSERT_GE(r.Dr[i], 0.0);
      ASSERT_LE(r.Dr[i], p.TAW);
      ASSERT_GE(r.Ks[i], 0.0);
      ASSERT_LE(r.Ks[i], 1.0);
      ASSERT_NEAR(ETa, r.Ks[i] * r.ETc[i], 1e-12);
      // Compared exactly, so the grouping of the products matters: an algebraically equal form may
      // round differently and fail.
      ASSERT_EQ(r.theta[i], ((1000.0 * p.FC) * p.Zr - r.Dr[i]) / (1000.0 * p.Zr));
      capped += r.Dr[i] == p.TAW && r.Ks[i] > 0.0;
      drained += r.DP[i] > 0.0;
      stressed += r.Ks[i] < 1.0;
      // The day's closing depletion opens the next day's balance.
      before = r.Dr[i];
    }
  }
  // The fields meet every branch of the day.
  EXPECT_GT(capped, 0);
  EXPECT_GT(drained, 0);
  EXPECT_GT(stressed, 0);
  EXPECT_GT(started_outside, 0);
}

TEST(BalanceChoice, TheProgramsBalanceIsTheDefaultAndFao56Differs) {
  std::mt19937 rng(31);
  int differ = 0;
  for (int n = 0; n < 40; ++n) {
    const Field field = random_field(rng);
    const Series s = random_weather(rng, 200);
    const auto by_default = topmoist::api::simulate(field, s.weather());
    const auto program = topmoist::api::simulate(field, s.weather(), Balance::program);
    const auto fao56 = topmoist::api::simulate(field, s.weather(), Balance::fao56);
    EXPECT_TRUE(same_bits(by_default.theta, program.theta));
    EXPECT_TRUE(same_bits(by_default.ETa, program.ETa));
    EXPECT_TRUE(same_bits(by_default.cut, program.cut));
    // Counts a field once if any day's theta differs in any bit; the two balances may agree on
    // some fields, hence a threshold below 40.
    differ += !same_bits(fao56.theta, program.theta);
    // The demand is the same in both: Kc is shared.
    EXPECT_TRUE(same_bits(fao56.ETc, program.ETc));
  }
  EXPECT_GT(differ, 30);
}

}  // namespace
