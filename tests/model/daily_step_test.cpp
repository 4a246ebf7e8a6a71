// The one daily step of the program, the checker and the library, against
// figures worked out by hand.
#include "model/daily_step.h"

#include <gtest/gtest.h>

namespace {

// Sand at field capacity, 0.3 m of roots, vegetation 3 m high (so the wind
// and humidity adjustment of Kc is not scaled): TAW 22.5 mm.
topmoist::model::RunParameters sand(int option) {
  topmoist::model::RunParameters p;
  p.FC = 0.12;
  p.WP = 0.045;
  p.OI = p.FC;
  p.Zr = 0.3;
  p.pfrac = 0.5;
  p.H = 3.0;
  p.option = option;
  p.TAW = 22.5;
  return p;
}

topmoist::model::WeatherValues dry_day(double RHmin, double Tmax, double Tmin) {
  topmoist::model::WeatherValues w;
  w.ET0 = 0.3;  // cm
  w.wind = 200;
  w.RHmin = RHmin;
  w.Tmax = Tmax;
  w.Tmin = Tmin;
  return w;
}

TEST(DailyStep, ReadsOrEstimatesRHminAsTheOptionSays) {
  const struct {
    int option;
    double RHmin;  // what the step balances with
    double ETa_cm;
  } cases[] = {
      // RHmin 45 read: Kc 1, ETc 3 mm.
      {1, 45.0, 0.3},
      {3, 45.0, 0.3},
      // Tmax = Tmin: RHmin 100, Kc 1 - 55 x 0.004 = 0.78, ETc 2.34 mm.
      {2, 100.0, 0.234},
      {4, 100.0, 0.234},
      {0, 100.0, 0.234},  // an option of no number acts as 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    double Dr = 0;
    const topmoist::model::DayStep day =
        topmoist::model::step_day(sand(c.option), dry_day(45.0, 20.0, 20.0), 1.0, Dr);
    EXPECT_DOUBLE_EQ(day.RHmin, c.RHmin);
    EXPECT_NEAR(day.ETa_cm, c.ETa_cm, 1e-12);
    // Well within RAW, so all of ETc leaves the root zone: theta = FC - Dr / 300 mm.
    EXPECT_NEAR(Dr, c.ETa_cm * 10.0, 1e-12);
    EXPECT_NEAR(day.theta, 0.12 - Dr / 300.0, 1e-12);
    EXPECT_DOUBLE_EQ(day.balance.Dr, Dr);
  }
}

TEST(DailyStep, CarriesTheDepletionFromDayToDay) {
  const topmoist::model::RunParameters p = sand(1);
  double Dr = 0;
  topmoist::model::step_day(p, dry_day(45.0, 0, 0), 1.0, Dr);
  topmoist::model::step_day(p, dry_day(45.0, 0, 0), 1.0, Dr);
  EXPECT_NEAR(Dr, 6.0, 1e-12);  // two days of 3 mm
  topmoist::model::WeatherValues rain = dry_day(45.0, 0, 0);
  rain.P = 1.0;  // 10 mm refills the 6 mm and more drains away
  const topmoist::model::DayStep day = topmoist::model::step_day(p, rain, 1.0, Dr);
  EXPECT_NEAR(Dr, 0.0, 1e-12);
  EXPECT_NEAR(day.theta, 0.12, 1e-12);
  // A crop coefficient of 1.5 makes the same dry day 4.5 mm.
  topmoist::model::step_day(p, dry_day(45.0, 0, 0), 1.5, Dr);
  EXPECT_NEAR(Dr, 4.5, 1e-12);
}

}  // namespace
