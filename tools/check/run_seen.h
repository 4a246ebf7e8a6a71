// What the checker's observer saw of the dry run, kept for the lints to
// judge: the lines of the project, parameter and weather files as the run cut
// them, the values it read and where they stood, and the daily record of each
// day. The lints read a file themselves only past the run's stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/weather_values.h"
#include "run/observer.h"
#include "text/free_form.h"
#include "text/read_outcome.h"

namespace topmoist::check {

struct SeenLine {
  std::size_t number = 0;  // from 1
  std::uint64_t start = 0;
  std::string text;      // the first piece, as the line rule cut it
  bool goes_on = false;  // the line is longer than a piece
};

struct SeenParameter {
  std::string_view name;  // as run::parameter_reads names it
  std::size_t line = 0;   // from 1; the line of the parameter file it stood in
  std::size_t offset = 0;
  std::string text;
  text::ValueForm form = text::ValueForm::number;
};

// Small, as there is a list of them for each of up to 10,000 records.
struct SeenWeatherValue {
  model::WeatherValue value = model::WeatherValue::P;
  text::ValueForm form = text::ValueForm::number;
  std::uint8_t offset = 0;  // in the staged record of 101 bytes: a blank, then columns 8-107
  std::uint8_t length = 0;  // as written
};

// The values of one record in their order, held in place: there is one such
// list for each of up to 10,000 records, and no read takes more values.
class SeenWeatherValues {
 public:
  void add(const SeenWeatherValue& value) {
    if (count_ < held_.size()) held_.at(count_++) = value;
  }
  const SeenWeatherValue* begin() const { return held_.data(); }
  const SeenWeatherValue* end() const { return held_.data() + count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<SeenWeatherValue, model::most_weather_values> held_{};
  std::size_t count_ = 0;
};

// One weather record, as the run read it or as the checker read on past the
// run's stop with the run's readers.
struct RecordRead {
  run::WeatherLine line;
  std::optional<text::ReadFault> fault;
  SeenWeatherValues seen;  // the values the record gave, in order
  model::WeatherValues w;  // as the read left them
  double Kcmid = 0;
  std::string daily_record;  // the run's for this day; empty when it wrote none
};

// Collects the weather values of one read.
class SeenValues : public run::RunObserver {
 public:
  void weather_value(model::WeatherValue value, const text::SeenValue& seen) override {
    values.add({value, seen.form, static_cast<std::uint8_t>(seen.offset),
                static_cast<std::uint8_t>(seen.text.size())});
  }
  SeenWeatherValues values;
};

class RunSeen final : public SeenValues {
 public:
  // No file the run reads needs more of its lines kept than the weather
  // file's record limit and the line after it; past them the lints read on.
  static constexpr std::size_t kept_lines = run::weather_record_limit + 1;

  void line_cut(units::Unit unit, std::uint64_t start, const text::LinePiece& first) override;
  void named(const run::RunFiles& files, const run::OverlongNames& overlong) override;
  void parameter_value(std::string_view name, const text::SeenValue& value) override;
  void parameters_read(
      const text::ReadOutcome<model::RunParameters, run::ParameterFault>& read) override;
  void weather_read(const run::WeatherLine& line, const text::ReadOutcome<text::ReadEnd>& values,
                    const model::WeatherValues& w, double Kcmid) override;
  void day(const model::DayStep& step, std::string_view daily_record) override;

  // The lines of `unit` the run cut, in the file's order, each once; at most
  // kept_lines of them.
  std::span<const SeenLine> lines(units::Unit unit) const;
  // The number of the line of `unit` cut last (a line read again after a
  // backspace is cut last again), and of the furthest; 0 before any.
  std::size_t last_line_number(units::Unit unit) const;
  std::size_t furthest_line_number(units::Unit unit) const;

  // The four names, once the run has them.
  std::optional<run::RunFiles> files;
  run::OverlongNames overlong;
  std::vector<SeenParameter> parameter_values;  // in the order the run read them
  // The parameter file read to its end or its fault; none where the run did
  // not get so far.
  std::optional<text::ReadOutcome<model::RunParameters, run::ParameterFault>> parameters;
  std::deque<RecordRead> records;  // the weather records the run read

 private:
  struct UnitLines {
    std::vector<SeenLine> kept;
    std::size_t last_number = 0;      // of the line cut last, kept or not
    std::size_t furthest_number = 0;  // of the furthest line cut
    std::uint64_t furthest = 0;       // where that line starts
    bool any = false;
  };
  std::map<units::Unit, UnitLines> lines_;
};

// Reads `count` values from `source` as real targets whose values are thrown
// away, telling `watch` where each stood: how the lints see the values of
// lines the run did not read.
text::ReadOutcome<text::ReadEnd> read_reals(text::LineSource& source, std::size_t count,
                                            text::ValueWatch& watch);

}  // namespace topmoist::check
