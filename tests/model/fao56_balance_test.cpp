// FAO-56's standard balance, day by day against figures worked out by hand,
// beside the program's balance on the same days where the two part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/balance.h"
#include "model/daily_step.h"
#include "model/soil_table.h"
#include "run/listing.h"
#include "tests/support/string_io.h"

namespace {

using topmoist::model::Balance;
using topmoist::model::DayBalance;
using topmoist::model::DayInputs;
using topmoist::model::RunParameters;

// Sand, no vegetation height (so Kc is Kcmid, whatever the wind and
// humidity): TAW = 75 mm/m x Zr, 22.5 mm for 0.3 m.
RunParameters sand(double Zr = 0.3, double pfrac = 0.5, double OI = 0.12) {
  RunParameters p;
  p.soil_type = -1;
  p.FC = 0.12;
  p.WP = 0.045;
  p.OI = OI;
  p.Zr = Zr;
  p.pfrac = pfrac;
  p.H = 0.0;
  p.option = 1;
  topmoist::model::derive_available_water(p);
  return p;
}

DayInputs day(double P_cm, double ET0_cm) { return {P_cm, ET0_cm, 200, 45, 1.0}; }

DayBalance fao56(const RunParameters& p, const DayInputs& d, double Dr) {
  return topmoist::model::balance_day(Balance::fao56, p, d, Dr);
}

struct Expected {
  double ETc, Ks, ETa, DP, Dr, theta;
};

// Every term of one day, and the day's closure P = ETa + DP + dS.
void expect_day(const DayBalance& got, const Expected& e, double P_cm, double Dr_before) {
  EXPECT_NEAR(got.ETc, e.ETc, 1e-12);
  EXPECT_NEAR(got.Ks, e.Ks, 1e-12);
  EXPECT_NEAR(got.ETa, e.ETa, 1e-12);
  EXPECT_NEAR(got.DP, e.DP, 1e-12);
  EXPECT_NEAR(got.Dr, e.Dr, 1e-12);
  EXPECT_NEAR(got.theta, e.theta, 1e-12);
  EXPECT_EQ(got.cut, 0.0);
  EXPECT_NEAR(10.0 * P_cm, got.ETa + got.DP + (Dr_before - got.Dr), 1e-12);
}

TEST(Fao56Balance, HandWorkedDays) {
  // Sand, 0.3 m: TAW 22.5 mm. ETc 3 mm (ET0 0.3 cm) corrects pfrac 0.5 to
  // p = 0.5 + 0.04 x 2 = 0.58: RAW 13.05 mm, TAW - RAW 9.45 mm.
  struct Case {
    const char* what;
    RunParameters p;
    double P_cm, ET0_cm, Dr_before;
    Expected e;
  };
  const double r = 1.0 / 9.45;
  const Case cases[] = {
      // The day that ends past RAW is not yet stressed: its Ks comes from the
      // depletion of the day before, 13 <= 13.05.
      {"last day without stress", sand(), 0.0, 0.3, 13.0, {3, 1, 3, 0, 16, 20 / 300.0}},
      // The next one is: Ks = (22.5 - 16) / 9.45, and the zone loses ETa only.
      {"stress starting",
       sand(),
       0.0,
       0.3,
       16.0,
       {3, 6.5 * r, 19.5 * r, 0, 16 + 19.5 * r, (20 - 19.5 * r) / 300.0}},
      // 20 mm on a depletion of 10 mm and 3 mm of ETa: 7 mm drain, zone full.
      {"rain that drains", sand(), 2.0, 0.3, 10.0, {3, 1, 3, 7, 0, 0.12}},
      // Under stress a rain day keeps the day before's Ks, 4.5 / 9.45.
      {"rain that drains, stressed",
       sand(),
       3.0,
       0.3,
       18.0,
       {3, 4.5 * r, 13.5 * r, 12 - 13.5 * r, 0, 0.12}},
      // 0.1 m: TAW 7.5 mm; ETc 10 mm, p 0.3, RAW 2.25 mm. The demand would
      // pass TAW: ETa is what the store holds, TAW - Dr + P (eq. 86), and Ks
      // is ETa / ETc.
      {"capped at TAW", sand(0.1), 0.0, 1.0, 0.0, {10, 0.75, 7.5, 0, 7.5, 0.045}},
      {"capped at TAW, with rain", sand(0.1), 0.1, 1.0, 1.0, {10, 0.75, 7.5, 0, 7.5, 0.045}},
      // pfrac 0.1 and ETc 10 mm: p = -0.1, kept at 0.1, RAW 2.25 mm, so a
      // depletion of 2 mm is not stressed (the program's RAW is -2.25 mm).
      {"p kept at 0.1", sand(0.3, 0.1), 0.0, 1.0, 2.0, {10, 1, 10, 0, 12, 24 / 300.0}},
      // pfrac 0.95 and ETc 1 mm: p = 1.11, kept at 0.8, RAW 18 mm.
      {"p kept at 0.8",
       sand(0.3, 0.95),
       0.0,
       0.1,
       19.0,
       {1, 3.5 / 4.5, 3.5 / 4.5, 0, 19 + 3.5 / 4.5, (17 - 3.5 / 4.5) / 300.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_day(fao56(c.p, day(c.P_cm, c.ET0_cm), c.Dr_before), c.e, c.P_cm, c.Dr_before);
  }
}

TEST(Fao56Balance, DrySpellApproachesTheWiltingPointWithoutReachingIt) {
  // 3 mm of ETc a day on sand from field capacity: no stress while the day
  // before ended within RAW (13.05 mm), so days 1 to 5 end at 3, 6, ... 15
  // mm; from then on each day takes the share 3 / 9.45 of what is left above
  // the wilting point, TAW - Dr = 7.5 x (6.45 / 9.45)^(n - 5) after day n.
  const RunParameters p = sand();
  double Dr = topmoist::model::start_depletion(Balance::fao56, p);
  topmoist::model::WeatherValues w;
  w.ET0 = 0.3;
  w.wind = 200;
  w.RHmin = 45;
  for (int n = 1; n <= 80; ++n) {
    const double before = Dr;
    const topmoist::model::DayStep step = topmoist::model::step_day(p, w, 1.0, Dr, Balance::fao56);
    const double left = n <= 5 ? 22.5 - 3.0 * n : 7.5 * std::pow(6.45 / 9.45, n - 5);
    ASSERT_NEAR(p.TAW - Dr, left, 1e-9) << "day " << n;
    ASSERT_GT(p.TAW - Dr, 0.0) << "day " << n;
    EXPECT_NEAR(step.balance.ETa, Dr - before, 1e-12) << "day " << n;
    EXPECT_EQ(step.ETa_cm, step.balance.ETa / 10.0);
    EXPECT_GT(step.theta, p.WP);
  }
  EXPECT_LT(p.TAW - Dr, 1e-11);  // theta at the wilting point to rounding
  EXPECT_LT(topmoist::model::step_day(p, w, 1.0, Dr, Balance::fao56).balance.Ks, 1e-12);
}

TEST(Fao56Balance, StartIsKeptWithinTheAvailableWater) {
  struct Case {
    const char* what;
    double OI, program, fao56;
  };
  // Sand, 0.3 m: Dr0 = (0.12 - OI) x 300 mm, TAW 22.5 mm.
  const Case cases[] = {
      {"at field capacity", 0.12, 0.0, 0.0},
      {"between", 0.09, 9.0, 9.0},
      {"below the wilting point", 0.03, 27.0, 22.5},
      {"above field capacity", 0.15, -9.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunParameters p = sand(0.3, 0.5, c.OI);
    EXPECT_NEAR(topmoist::model::start_depletion(Balance::program, p), c.program, 1e-9);
    EXPECT_EQ(topmoist::model::start_depletion(Balance::program, p), p.initial_Dr);
    EXPECT_NEAR(topmoist::model::start_depletion(Balance::fao56, p), c.fao56, 1e-9);
  }
  // Below the wilting point the first dry day has Ks 0, not a negative one,
  // and theta stays at the wilting point.
  const RunParameters dry = sand(0.3, 0.5, 0.03);
  const double start = topmoist::model::start_depletion(Balance::fao56, dry);
  expect_day(fao56(dry, day(0.0, 0.3), start), {3, 0, 0, 0, dry.TAW, 0.045}, 0.0, start);
  const DayBalance unclamped = fao56(dry, day(0.0, 0.3), dry.initial_Dr);
  EXPECT_LT(unclamped.Ks, 0.0);  // what the bound keeps away
}

TEST(Fao56Balance, PartsFromTheProgramsBalanceWhereTheyDiffer) {
  // On the day stress starts the program takes Ks from the depletion just
  // computed (16 > 13.05), FAO-56 from the day before's (13 <= 13.05).
  const DayBalance program =
      topmoist::model::balance_day(Balance::program, sand(), day(0.0, 0.3), 13.0);
  EXPECT_NEAR(program.Ks, 6.5 / 9.45, 1e-12);
  EXPECT_EQ(fao56(sand(), day(0.0, 0.3), 13.0).Ks, 1.0);
  // Under stress the program depletes by ETc, FAO-56 by ETa.
  EXPECT_NEAR(topmoist::model::balance_day(Balance::program, sand(), day(0.0, 0.3), 16.0).Dr, 19.0,
              1e-12);
  EXPECT_NEAR(fao56(sand(), day(0.0, 0.3), 16.0).Dr, 16 + 19.5 / 9.45, 1e-12);
  // The dispatch leaves the program's day as it was, bit for bit.
  const DayBalance direct = topmoist::model::balance_day(sand(), day(0.4, 0.7), 11.0);
  const DayBalance chosen =
      topmoist::model::balance_day(Balance::program, sand(), day(0.4, 0.7), 11.0);
  EXPECT_EQ(direct.Dr, chosen.Dr);
  EXPECT_EQ(direct.ETa, chosen.ETa);
  EXPECT_EQ(direct.Ks, chosen.Ks);
}

TEST(Fao56Balance, NamesOfTheBalances) {
  EXPECT_EQ(topmoist::model::balance_named("program"), Balance::program);
  EXPECT_EQ(topmoist::model::balance_named("fao56"), Balance::fao56);
  for (const char* wrong : {"", "FAO56", "fao-56", "standard", "fao56 "})
    EXPECT_EQ(topmoist::model::balance_named(wrong), std::nullopt) << wrong;
  EXPECT_EQ(topmoist::model::balance_name(Balance::fao56), "fao56");
  EXPECT_EQ(topmoist::model::balance_name(Balance::program), "program");
}

TEST(Fao56Balance, ListingNamesTheBalanceOnlyForFao56) {
  RunParameters p = sand();
  p.soil_type = 1;
  testing_support::StringSink program, fao56;
  topmoist::run::write_listing_inputs(program, p);
  topmoist::run::write_listing_inputs(fao56, p, Balance::fao56);
  ASSERT_EQ(fao56.records.size(), program.records.size() + 1);
  // The line stands between the weather option's and the block's last one.
  const std::size_t at = program.records.size() - 1;
  EXPECT_EQ(fao56.records[at], std::string("Water balance") + std::string(35, ' ') + "=     fao56");
  EXPECT_EQ(fao56.records[at - 1], program.records[at - 1]);
  EXPECT_EQ(fao56.records[at + 1], program.records[at]);
  EXPECT_EQ(program.records[at], "  ");
}

}  // namespace
