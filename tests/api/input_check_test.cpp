#include "api/input_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using topmoist::api::Finding;
using topmoist::api::FindingKind;

std::vector<Finding> series_findings(const std::string& name, const std::vector<double>& values) {
  std::vector<Finding> found;
  topmoist::api::check_series(name, values, found);
  return found;
}

TEST(InputCheck, SeriesRefusedAtTheFirstBadValueAndWarnedAboutAsAWhole) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::vector<double> values;
    FindingKind kind;
    std::size_t at;
    std::size_t count;
  };
  const Case cases[] = {
      {"P", {0, 0.5, nan, -1}, FindingKind::not_finite, 2, 1},
      {"ET0", {0.2, -inf, 0.3}, FindingKind::not_finite, 1, 1},
      {"P", {0, 0.5, -0.1, nan}, FindingKind::impossible, 2, 1},
      {"wind", {200, -999, 200}, FindingKind::impossible, 1, 1},
      {"RHmin", {50, 100, 100.5}, FindingKind::impossible, 2, 1},
      {"P", {0, 30, 0, 26}, FindingKind::implausible, 1, 2},  // rain in mm?
      {"ET0", {0.1, -0.2, 0.1}, FindingKind::implausible, 1, 1},
      {"RHmin", {0.5, 1.0, 0.3}, FindingKind::fraction, 0, 3},
      {"wind", {2.5, 19.9, 3}, FindingKind::metres, 0, 3},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> found = series_findings(c.name, c.values);
    ASSERT_EQ(found.size(), 1u) << c.name << " " << c.values[c.at];
    EXPECT_EQ(found[0].kind, c.kind) << c.name;
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].at, c.at) << c.name;
    EXPECT_EQ(found[0].count, c.count) << c.name;
    if (c.kind != FindingKind::fraction && c.kind != FindingKind::metres) {
      EXPECT_TRUE(found[0].value == c.values[c.at] || std::isnan(c.values[c.at])) << c.name;
    }
  }
  // The ends of both tables are values a series may hold; temperatures are
  // any finite number, and an empty series says nothing.
  EXPECT_TRUE(series_findings("P", {0, 25}).empty());
  EXPECT_TRUE(series_findings("RHmin", {0, 100, 1.5}).empty());
  EXPECT_TRUE(series_findings("wind", {0, 20}).empty());
  EXPECT_TRUE(series_findings("Tmax", {-80, 60, 1e300}).empty());
  EXPECT_TRUE(series_findings("RHmin", {}).empty());
  EXPECT_TRUE(refuses(FindingKind::impossible) && !refuses(FindingKind::implausible));
}

TEST(InputCheck, TemperaturesOfSharedAndOwnRows) {
  // Tmin above Tmax, one shared row of Tmax beside a row of Tmin per field:
  // the first day is counted over the rows in order; a day of equal ones is
  // not swapped.
  const std::vector<double> Tmax = {20, 20, 20};
  const std::vector<double> Tmin = {10, 20, 10, 10, 25, 26};
  std::vector<Finding> found;
  topmoist::api::check_temperatures(Tmax.data(), 0, Tmin.data(), 3, 2, 3, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, FindingKind::swapped);
  EXPECT_EQ(found[0].at, 4u);
  EXPECT_EQ(found[0].count, 2u);
  EXPECT_EQ(found[0].value, 25.0);
  found.clear();
  // The other way round: 20 above 10 on the three days of 10.
  topmoist::api::check_temperatures(Tmin.data(), 3, Tmax.data(), 0, 2, 3, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].at, 0u);
  EXPECT_EQ(found[0].count, 3u);
}

TEST(InputCheck, FieldsAsTheRunDerivesThem) {
  auto field = [](double OI, double FC, double WP, double Zr, int option, double Kcmid) {
    topmoist::model::RunParameters p;
    p.OI = OI;
    p.FC = FC;
    p.WP = WP;
    p.Zr = Zr;
    p.pfrac = 0.5;
    p.H = 0.12;
    p.option = option;
    p.Kcmid = Kcmid;
    return p;
  };
  auto findings = [](const std::vector<topmoist::model::RunParameters>& fields) {
    std::vector<const topmoist::model::RunParameters*> pointers;
    for (const topmoist::model::RunParameters& p : fields) pointers.push_back(&p);
    std::vector<Finding> found;
    topmoist::api::check_fields(pointers, found);
    return found;
  };
  const topmoist::model::RunParameters good = field(0.25, 0.25, 0.12, 0.3, 1, 1.0);
  EXPECT_TRUE(findings({good, field(0.12, 0.25, 0.12, 3.0, 4, 2.0)}).empty());

  std::vector<Finding> found = findings({good, good, field(0.25, 0.25, 0.12, 0.0, 1, 1.0)});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, FindingKind::impossible);
  EXPECT_EQ(found[0].name, "Zr");
  EXPECT_EQ(found[0].at, 2u);

  found = findings({good, field(0.2, 0.2, 0.2, 0.3, 1, 1.0)});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, FindingKind::no_water);
  EXPECT_EQ(found[0].at, 1u);

  // A negative Kcmid is refused where the field's is read (options 1 and 4),
  // left alone where the weather gives it (2 and 3).
  EXPECT_EQ(findings({field(0.25, 0.25, 0.12, 0.3, 4, -1.0)}).at(0).name, "Kcmid");
  EXPECT_TRUE(findings({field(0.25, 0.25, 0.12, 0.3, 3, -1.0)}).empty());

  // Implausible values and starts outside WP..FC are counted, the first named.
  found =
      findings({good, field(0.3, 0.25, 0.12, 4.0, 1, 1.0), field(0.1, 0.25, 0.12, 5.0, 1, 1.0)});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, FindingKind::implausible);
  EXPECT_EQ(found[0].name, "Zr");
  EXPECT_EQ(found[0].at, 1u);
  EXPECT_EQ(found[0].count, 2u);
  EXPECT_EQ(found[0].value, 4.0);
  EXPECT_EQ(found[1].kind, FindingKind::start_outside);
  EXPECT_EQ(found[1].at, 1u);
  EXPECT_EQ(found[1].count, 2u);
}

}  // namespace
