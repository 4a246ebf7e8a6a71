/*
 * Checks the daily soil water balance as callers of the library reach it, from a field's settings
 * to seven output series. Most tests build synthetic weather, run it through the simulation and
 * compare results either with formulas recomputed here or bit for bit with another run. The rest
 * cover refused input, stopping part way, the floating-point mode of the calling thread and
 * concurrent use. Nothing is read from disk, and the tests share only the helpers that build and
 * compare series.
 */
#include "api/simulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using topmoist::api::Field;
using topmoist::api::simulate;
using topmoist::api::Weather;

struct Series {
  std::vector<double> P, ET0, wind, RHmin, Tmax, Tmin, Kcmid;
  // The initialiser is positional, so this order must stay that of Weather's members; two swapped
  // series would still compile.
  Weather weather() const { return {P, ET0, wind, RHmin, Tmax, Tmin, Kcmid}; }
};

// Two months with a dry spell long enough for stress, then rain.
Series two_months() {
  Series s;
  for (int day = 0; day < 60; ++day) {
    // Rain falls on days 16, 33 and 50, so 16 dry days come before the first.
    s.P.push_back(day % 17 == 16 ? 5.0 : 0.0);
    s.ET0.push_back(0.25 + 0.01 * (day % 9));
    s.wind.push_back(120.0 + 13.0 * (day % 7));
    s.RHmin.push_back(35.0 + (day % 11));
    s.Tmax.push_back(22.0 + (day % 5));
    s.Tmin.push_back(9.0 + (day % 3));
    s.Kcmid.push_back(0.8 + 0.02 * (day % 6));
  }
  return s;
}

// Comparing bytes lets equal NaNs match and tells 0.0 from -0.0, which == on doubles would not do.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Simulate, FieldsBecomeTheRunsParameters) {
  Field loam;  // soil 4
  auto p = topmoist::api::run_parameters_for(loam);
  EXPECT_EQ(p.FC, 0.25);
  EXPECT_EQ(p.WP, 0.12);
  EXPECT_EQ(p.OI, 0.25);
  // About 39 mm. The grouping matters because the comparison is exact: another order of
  // multiplication could round differently.
  EXPECT_EQ(p.TAW, ((0.25 - 0.12) * 1000.0) * 0.3);
  EXPECT_EQ(p.initial_Dr, 0.0);

  Field user;
  user.soil_type = -1;
  user.OI = 0.25;
  user.FC = 0.30;
  user.WP = 0.10;
  user.Zr = 0.5;
  p = topmoist::api::run_parameters_for(user);
  // (0.30 - 0.25) * 1000 * 0.5 = 25 mm missing at the start, out of (0.30 - 0.10) * 1000 * 0.5 =
  // 100 mm.
  EXPECT_NEAR(p.initial_Dr, 25.0, 1e-9);
  EXPECT_NEAR(p.TAW, 100.0, 1e-9);

  // These are the neighbours of the accepted numbers: -1 for the user's own soil and 1 to 9 for
  // the table.
  for (int soil : {0, 10, -2}) {
    Field bad;
    bad.soil_type = soil;
    EXPECT_THROW(topmoist::api::run_parameters_for(bad), std::invalid_argument) << soil;
  }
}

TEST(Simulate, ResultsOfEveryDay) {
  const Series s = two_months();
  Field field;
  field.option = 1;
  const auto r = simulate(field, s.weather());
  ASSERT_EQ(r.theta.size(), 60u);
  bool stressed = false;
  double drained = 0, cut = 0;
  for (std::size_t i = 0; i < 60; ++i) {
    const auto p = topmoist::api::run_parameters_for(field);
    EXPECT_EQ(r.theta[i], ((1000.0 * p.FC) * p.Zr - r.Dr[i]) / (1000.0 * p.Zr));
    EXPECT_GE(r.Dr[i], 0.0);
    EXPECT_LE(r.Dr[i], p.TAW);
    stressed = stressed || r.Ks[i] < 1.0;
    // The day's rainfall in mm is what the balance's terms account for.
    const double before = i == 0 ? p.initial_Dr : r.Dr[i - 1];
    // Solved for Dr, depletion grows by ETc and DP and shrinks by rain and cut. P is in cm, hence
    // the factor 10; the tolerance allows for rounding in the sum.
    EXPECT_NEAR(10.0 * s.P[i], r.ETc[i] + r.DP[i] + (before - r.Dr[i]) - r.cut[i], 1e-9) << i;
    drained += r.DP[i];
    cut += r.cut[i];
  }
  EXPECT_TRUE(stressed);
  EXPECT_GT(drained, 0.0);  // both terms are met in these two months
  EXPECT_GT(cut, 0.0);
  // Depletion cannot exceed TAW, about 39 mm here, so 50 mm covers it and leaves some 11 mm for
  // that day's ETc.
  EXPECT_EQ(r.Dr[16], 0.0);  // 50 mm of rain refill the root zone
}

TEST(Simulate, OptionsReadTheirSeries) {
  Series s = two_months();
  Field field;
  field.option = 1;
  const auto humidity = simulate(field, s.weather());
  field.option = 3;  // the same, with a daily crop coefficient
  const auto daily = simulate(field, s.weather());
  EXPECT_FALSE(same_bits(humidity.Dr, daily.Dr));
  // Stays in force for the rest of the test, so the comparisons of options 4, 0 and 2 below also
  // run with a coefficient of 1.
  s.Kcmid.assign(60, 1.0);
  EXPECT_TRUE(same_bits(simulate(field, s.weather()).Dr, humidity.Dr));

  field.option = 4;
  const auto temperatures = simulate(field, s.weather());
  field.option = 0;  // acts as 4
  EXPECT_TRUE(same_bits(simulate(field, s.weather()).ETa, temperatures.ETa));
  field.option = 2;
  EXPECT_TRUE(same_bits(simulate(field, s.weather()).ETa, temperatures.ETa));  // Kcmid all 1
  // Guards the equalities above: they would prove little if humidity and temperatures gave the
  // same results.
  EXPECT_FALSE(same_bits(temperatures.ETa, humidity.ETa));
}

TEST(Simulate, RefusesWeatherThatDoesNotFit) {
  Series s = two_months();
  Field field;
  field.option = 2;
  Series no_Kcmid = s;
  no_Kcmid.Kcmid.clear();
  EXPECT_THROW(simulate(field, no_Kcmid.weather()), std::invalid_argument);
  field.option = 1;
  EXPECT_NO_THROW(simulate(field, no_Kcmid.weather()));  // option 1 does not read it
  Series short_wind = s;
  short_wind.wind.pop_back();
  EXPECT_THROW(simulate(field, short_wind.weather()), std::invalid_argument);
  // One day short and exactly right for 60 days of weather. A vector can stand for several outputs
  // at once because its values are never looked at.
  std::vector<double> out(59), day_each(60);
  EXPECT_THROW(
      topmoist::api::simulate_into(field, s.weather(), {out, out, out, out, out, out, out}),
      std::invalid_argument);
  // Each output is checked, the balance terms too.
  EXPECT_THROW(
      topmoist::api::simulate_into(
          field, s.weather(), {day_each, day_each, day_each, day_each, day_each, day_each, out}),
      std::invalid_argument);
}

TEST(Simulate, StopsBetweenBlocksOfDaysWhenAsked) {
  // Three blocks of days and a little more; the question comes before each
  // block after the first, and a stop leaves the later days as they were.
  const std::size_t days = 3 * topmoist::api::days_between_stop_questions + 10;
  Series s;
  // Tmax, Tmin and Kcmid stay empty, so this test relies on the default option not needing them.
  for (std::size_t day = 0; day < days; ++day) {
    s.P.push_back(day % 23 == 0 ? 2.0 : 0.0);
    s.ET0.push_back(0.3);
    s.wind.push_back(200.0);
    s.RHmin.push_back(45.0);
  }
  Field field;
  const topmoist::api::DailySeries whole = simulate(field, s.weather());
  for (const int answered_no : {0, 1, 2, 3}) {
    // No balanced day can give a theta of -1, so it marks the days that were never written.
    std::vector<double> theta(days, -1.0), ETa(days), Dr(days), Ks(days), ETc(days), DP(days),
        cut(days);
    int asked = 0;
    const bool finished =
        topmoist::api::simulate_into(field, s.weather(), {theta, ETa, Dr, Ks, ETc, DP, cut},
                                     [&] { return asked++ >= answered_no; });
    EXPECT_EQ(finished, answered_no == 3) << answered_no;
    EXPECT_EQ(asked, std::min(answered_no + 1, 3)) << answered_no;
    const std::size_t balanced =
        finished ? days : (answered_no + 1) * topmoist::api::days_between_stop_questions;
    for (std::size_t day = 0; day < days; ++day) {
      ASSERT_EQ(theta[day], day < balanced ? whole.theta[day] : -1.0) << answered_no << " " << day;
    }
  }
}

#if defined(__x86_64__)
TEST(Simulate, RunsInTheRunsModeAndRestoresTheCallers) {
  // Clears flush-to-zero (0x8000) and denormals-are-zero (0x0040), so that a mode left behind by
  // the simulation would show.
  const unsigned callers = _mm_getcsr() & ~(0x8000u | 0x0040u);
  _mm_setcsr(callers);
  // A subnormal root depth counts as zero in the run's mode: TAW 0, theta 0 / 0.
  Field field;
  // Below the smallest normal double, about 2.2e-308. Without the run's mode, 1000 * Zr would be
  // 1e-307 and the division would not be by zero.
  field.Zr = 1e-310;
  const Series s = two_months();
  const auto r = simulate(field, s.weather());
  EXPECT_TRUE(std::isnan(r.theta[0]));
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, callers & ~0x3Fu);  // exception flags aside

  // The opposite case: a caller with both bits already set must keep them, which a restore that
  // merely cleared them would fail.
  _mm_setcsr(callers | 0x8000u | 0x0040u);
  simulate(field, s.weather());
  EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
  _mm_setcsr(callers);
}
#endif

TEST(Simulate, ManyThreadsAtOnceGiveTheSingleThreadsResults) {
  const Series s = two_months();
  std::vector<Field> fields(24);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Soil cycles through 9 values and option through 4, so the 24 fields all differ in that pair;
    // Zr runs from 0.1 to 1.25.
    fields[i].soil_type = static_cast<int>(i % 9) + 1;
    fields[i].Zr = 0.1 + 0.05 * static_cast<double>(i);
    fields[i].option = static_cast<int>(i % 4) + 1;
  }
  std::vector<topmoist::api::DailySeries> alone;
  for (const auto& f : fields) alone.push_back(simulate(f, s.weather()));
  // Sized before any thread starts, so each thread's reference stays valid and each writes only
  // its own element.
  std::vector<std::vector<topmoist::api::DailySeries>> together(8);
  std::vector<std::thread> threads;
  for (auto& results : together)
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        // Only the last of the 50 rounds is kept for comparison; the earlier ones serve to keep
        // the threads overlapping.
        results.clear();
        for (const auto& f : fields) results.push_back(simulate(f, s.weather()));
      }
    });
  // Must come before the comparison, which reads what the threads wrote without a lock.
  for (auto& t : threads) t.join();
  for (const auto& results : together)
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_TRUE(same_bits(results[i].theta, alone[i].theta));
      EXPECT_TRUE(same_bits(results[i].Ks, alone[i].Ks));
    }
}

}  // namespace
