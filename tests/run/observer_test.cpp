// What a run tells its observer, in this process: the files it opens, each
// line as the line rule cut it, each value with where it stood, each day; and
// that a run told nothing ends exactly as one that tells.
#include "run/observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/driver.h"
#include "tests/support/faulty_system.h"
#include "tests/support/fields.h"
#include "tests/support/run_directory.h"
#include "units/units.h"

namespace {

using topmoist::units::Unit;

// Turns each callback into one line of text in the order of the calls, so a test can compare a
// whole run with a plain list of strings.
class RecordingObserver final : public topmoist::run::RunObserver {
 public:
  explicit RecordingObserver(std::string directory) : directory_(std::move(directory)) {}

  void opened(Unit unit, std::string_view path) override {
    // Opens of the staging unit are left out of the record, while the lines and values read by way
    // of it are still recorded.
    if (unit == Unit::staging) return;
    // Drops the run directory and the separator after it, leaving "inputs/obs.in". The min keeps
    // substr from throwing when the path is shorter than that prefix.
    seen.push_back("open " + std::to_string(static_cast<int>(unit)) + " " +
                   std::string(path.substr(std::min(path.size(), directory_.size() + 1))));
  }
  // The start is an offset in the unit's file, unlike the offsets of values, which count from the
  // start of their line. A trailing "+" marks a first piece with more to follow.
  void line_cut(Unit unit, std::uint64_t start, const topmoist::text::LinePiece& first) override {
    seen.push_back("line " + std::to_string(static_cast<int>(unit)) + "@" + std::to_string(start) +
                   " " + std::string(first.text) + (first.more ? "+" : ""));
  }
  void named(const topmoist::run::RunFiles& /*files*/,
             const topmoist::run::OverlongNames& /*overlong*/) override {
    seen.emplace_back("named");
  }
  void parameter_value(std::string_view name, const topmoist::text::SeenValue& value) override {
    seen.push_back(std::string(name) + "@" + std::to_string(value.offset) + " " +
                   std::string(value.text));
  }
  void parameters_read(
      const topmoist::text::ReadOutcome<topmoist::model::RunParameters,
                                        topmoist::run::ParameterFault>& read) override {
    // The outcome is tested first because a fault exists only on failure; a null unreadable() then
    // means the run stopped over something other than a read fault, so there is no report number
    // to write.
    if (!read.failed()) {
      seen.emplace_back("parameters read");
    } else if (const topmoist::text::ReadFault* unreadable = read.fault().unreadable()) {
      seen.push_back("parameters fault " + std::to_string(unreadable->report));
    } else {
      seen.emplace_back("parameters stopped");
    }
  }
  void weather_value(topmoist::model::WeatherValue value,
                     const topmoist::text::SeenValue& seen_value) override {
    seen.push_back(std::string(topmoist::model::weather_value_name(value)) + "@" +
                   std::to_string(seen_value.offset) + " " + std::string(seen_value.text));
  }
  // On a fault only the report number is recorded and w is left out of the text. Otherwise RHmin
  // is cut to a whole number, enough for the 45 and 50 used here.
  void weather_read(const topmoist::run::WeatherLine& line,
                    const topmoist::text::ReadOutcome<topmoist::text::ReadEnd>& values,
                    const topmoist::model::WeatherValues& w, double /*Kcmid*/) override {
    seen.push_back("record " + std::string(line.label_text()) +
                   (values.failed() ? " fault " + std::to_string(values.fault().report)
                                    : " RHmin " + std::to_string(static_cast<int>(w.RHmin))));
  }
  void day(const topmoist::model::DayStep& /*step*/, std::string_view daily_record) override {
    seen.push_back("day " + std::string(daily_record));
  }

  std::vector<std::string> seen;

 private:
  std::string directory_;
};

// The scratch record a weather line's data part is staged in: a blank, then
// columns 8-107.
std::string staged(const std::string& data_part) {
  // The leading blank moves each value one column right: in " 0 0 0 200 0 45" the first 0 goes
  // from offset 1 to 2, hence "P@2". The data part must not exceed 100 characters, or the unsigned
  // subtraction wraps and the string constructor throws.
  return " " + data_part + std::string(100 - data_part.size(), ' ');
}

class RunObserverTest : public ::testing::Test, protected testing_support::RunDirectory {
 protected:
  // The run on base name "obs", told to `observer` when one is given.
  topmoist::run::RunOutcome run(topmoist::run::RunObserver* observer) {
    // System and units are built anew for each call, so two runs in one test share nothing but the
    // files in the directory.
    testing_support::FaultySystem system(dir(), scratch());
    topmoist::units::Units units(system);
    const std::vector<std::string_view> arguments = {"obs"};
    return topmoist::run::run_topmoist(arguments, units, topmoist::model::Balance::program,
                                       observer);
  }
};

TEST_F(RunObserverTest, SeesTheOpensLinesValuesAndDaysInTheRunsOrder) {
  // A user soil: the line of -1 is read again from its start for the contents.
  write_inputs("obs", "-1 0.25 0.4 0.1\n0.3,0.5 0.12\n1\n",
               testing_support::quiet_day(1) + "2024002 1 0 0 200 0 50\n");
  RecordingObserver observer(dir().string());
  const topmoist::run::RunOutcome outcome = run(&observer);
  EXPECT_EQ(outcome.ending, topmoist::run::RunOutcome::Ending::finish);
  const std::string daily = read("output/obs.met");
  const std::string first_day = daily.substr(0, daily.find("\r\n"));
  // Skips the two characters of the line ending, then takes as many characters as the first record
  // has, which relies on both daily records being equally long.
  const std::string second_day = daily.substr(first_day.size() + 2, first_day.size());
  // Line starts follow from the bytes before them: the first parameter line is 15 characters and a
  // newline, so the second starts at 16; that one takes 13 bytes, so the third starts at 29. The
  // first weather line takes 23.
  const std::vector<std::string> expected = {
      "named",
      "open 1 inputs/obs.in",
      "open 2 inputs/obs.met",
      "open 3 output/obs.out",
      "open 4 output/obs.met",
      "line 1@0 -1 0.25 0.4 0.1",
      "soil type@0 -1",
      "line 1@0 -1 0.25 0.4 0.1",
      "soil type@0 -1",
      "OI@3 0.25",
      "FC@8 0.4",
      "WP@12 0.1",
      "line 1@16 0.3,0.5 0.12",
      "Zr@0 0.3",
      "pfrac@4 0.5",
      "H@8 0.12",
      "line 1@29 1",
      "iFM@0 1",
      "parameters read",
      "line 2@0 2024001 0 0 0 200 0 45",
      "line 25@0 " + staged(" 0 0 0 200 0 45"),
      "P@2 0",
      "ET0@4 0",
      "c3@6 0",
      "wind@8 200",
      "c5@12 0",
      "RHmin@14 45",
      "record 2024001 RHmin 45",
      "day " + first_day,
      "line 2@23 2024002 1 0 0 200 0 50",
      "line 25@0 " + staged(" 1 0 0 200 0 50"),
      "P@2 1",
      "ET0@4 0",
      "c3@6 0",
      "wind@8 200",
      "c5@12 0",
      "RHmin@14 50",
      "record 2024002 RHmin 50",
      "day " + second_day,
  };
  // Comparing the whole list catches an extra or missing call as well as one out of order.
  EXPECT_EQ(observer.seen, expected);
  // The expected days were taken from the run's own output, so the first is also held against the
  // helper's record.
  EXPECT_EQ(first_day + "\r\n", testing_support::quiet_day_record(1));
}

TEST_F(RunObserverTest, AFaultIsToldBeforeTheRunEndsWithIt) {
  // The x stands where the wind belongs, so P, ET0 and c3 are told first, c3 is the last value
  // seen, and no day follows the faulty record.
  write_inputs("obs", testing_support::loam_option1, "2024001 0 0 0 x 0 45\n");
  RecordingObserver observer(dir().string());
  const topmoist::run::RunOutcome outcome = run(&observer);
  EXPECT_EQ(outcome.report.number, 59);
  // Stops the test here if the list is too short, since back() and the index below need two
  // entries.
  ASSERT_GE(observer.seen.size(), 2U);
  EXPECT_EQ(observer.seen.back(), "record 2024001 fault 59");
  EXPECT_EQ(observer.seen[observer.seen.size() - 2], "c3@6 0");
}

// The outcome and every file the run leaves are the same with an observer as
// without one.
TEST_F(RunObserverTest, ARunEndsAlikeToldOrNot) {
  // One run that finishes and three with bad input: a weather value, the soil type, and a number
  // on the second parameter line.
  const struct {
    const char* name;
    std::string parameters, weather;
  } cases[] = {
      {"finish", testing_support::loam_option1, testing_support::quiet_day(1)},
      {"weather fault", testing_support::loam_option1, "2024001 0 0 x\n"},
      {"wrong soil type", "12\n0.3 0.5 0.12\n1\n", testing_support::quiet_day(1)},
      {"parameter fault", "4\n0.3 abc 0.12\n1\n", testing_support::quiet_day(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_inputs("obs", c.parameters, c.weather);
    const topmoist::run::RunOutcome untold = run(nullptr);
    // Both files are read before the second run, which writes to the same paths.
    const std::string listing = read("output/obs.out");
    const std::string daily = read("output/obs.met");
    RecordingObserver observer(dir().string());
    const topmoist::run::RunOutcome told = run(&observer);
    // Without this, an observer that was never called would pass all the comparisons below.
    EXPECT_FALSE(observer.seen.empty());
    EXPECT_EQ(told.ending, untold.ending);
    EXPECT_EQ(told.exit_status, untold.exit_status);
    EXPECT_EQ(told.report.number, untold.report.number);
    EXPECT_EQ(told.weather_record, untold.weather_record);
    EXPECT_EQ(told.daily_records, untold.daily_records);
    EXPECT_EQ(read("output/obs.out"), listing);
    EXPECT_EQ(read("output/obs.met"), daily);
  }
}

}  // namespace
