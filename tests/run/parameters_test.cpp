// The parameter reader's outcome: the values, one of the file's two stops,
// or the fault with the report the run ends with and where it was found.
#include "run/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines of a string; stepping back returns to the line last taken.
class Lines final : public topmoist::run::ParameterLines {
 public:
  // The lines are handed out as views into this copy, and it is not changed after construction, so
  // a view stays good as long as this object lives.
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::optional<std::string_view> next_line() override {
    // Set before the check for the end, so that at the end a step back stays there. After a line
    // was given, last_ is that line's index and the next call gives the same line again.
    last_ = next_;
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  // Goes back one line at most: a second call with no next_line between them changes nothing.
  void step_back() override { next_ = last_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::size_t last_ = 0;
};

TEST(ReadRunParameters, GivesTheValuesAStopOrTheFault) {
  using topmoist::model::ParameterStop;
  // A row with stop none and no fault expects success; no row sets both a stop and a fault.
  const struct {
    std::vector<std::string> lines;
    ParameterStop stop;
    // The second number of a fault is where in the line the unreadable text begins, counted from
    // 0: the x of "0.3 x 0.12" is at 4. With no line at all it is empty.
    std::optional<topmoist::text::ReadFault> fault;
  } cases[] = {
      {{"4", "0.3 0.5 0.12", "1"}, ParameterStop::none, {}},
      {{"4", "0.3 0.5 0.12"}, ParameterStop::none, {}},  // no iFM: option 0
      {{"-1 0.2 0.3 0.1", "0.3 0.5 0.12", "2"}, ParameterStop::none, {}},
      {{"12", "0.3 0.5 0.12", "1"}, ParameterStop::wrong_soil_type, {}},
      {{"0"}, ParameterStop::wrong_soil_type, {}},
      {{"-1 0.2 0.3"}, ParameterStop::read_error, {}},
      {{"4"}, ParameterStop::read_error, {}},
      {{}, ParameterStop::none, topmoist::text::ReadFault{24, std::nullopt}},
      {{"4", "0.3 x 0.12"}, ParameterStop::none, topmoist::text::ReadFault{59, 4}},
      {{"4", "0.3 0.5 0.12", "'1'"}, ParameterStop::none, topmoist::text::ReadFault{64, 0}},
      {{"soil 4"}, ParameterStop::none, topmoist::text::ReadFault{59, 0}},
  };
  for (const auto& c : cases) {
    // front() must not be called on an empty vector, so the row without lines gets a label of its
    // own.
    SCOPED_TRACE(c.lines.empty() ? std::string("(empty)") : c.lines.front());
    Lines lines(c.lines);
    const auto read = topmoist::run::read_run_parameters(lines);
    ASSERT_EQ(read.failed(), c.fault.has_value() || c.stop != ParameterStop::none);
    // For a row that succeeds only the success itself is checked; the values are left to the next
    // test.
    if (!read.failed()) continue;
    const topmoist::text::ReadFault* unreadable = read.fault().unreadable();
    // Must hold before the branch below, which takes stopped() as present whenever there is no
    // unreadable fault.
    ASSERT_EQ(unreadable != nullptr, c.fault.has_value());
    if (unreadable != nullptr)
      EXPECT_EQ(*unreadable, *c.fault);
    else
      EXPECT_EQ(read.fault().stopped()->stop, c.stop);
  }
}

// The 0.2, 0.3 and 0.1 of the first line and the Zr of 0.5 from the second give both amounts of
// water, which the input itself does not contain.
TEST(ReadRunParameters, DerivesTheAvailableWaterOfAReadFile) {
  Lines lines({"-1 0.2 0.3 0.1", "0.5 0.4 0.12", "3"});
  const auto read = topmoist::run::read_run_parameters(lines);
  ASSERT_FALSE(read.failed());
  const topmoist::model::RunParameters& p = read.value();
  EXPECT_EQ(p.option, 3);
  EXPECT_DOUBLE_EQ(p.Zr, 0.5);
  EXPECT_NEAR(p.TAW, 100.0, 1e-9);        // (0.3 - 0.1) x 1000 x 0.5
  EXPECT_NEAR(p.initial_Dr, 50.0, 1e-9);  // (0.3 - 0.2) x 1000 x 0.5
}

TEST(StopMessage, IsTheConsoleTextOfEachStop) {
  EXPECT_EQ(topmoist::model::stop_message(topmoist::model::ParameterStop::wrong_soil_type),
            "ERROR: wrong soil type selection (-1,9)");
  EXPECT_EQ(topmoist::model::stop_message(topmoist::model::ParameterStop::read_error),
            "Error reading input file, please check inputs");
  EXPECT_EQ(topmoist::model::stop_message(topmoist::model::ParameterStop::none), "");
}

}  // namespace
