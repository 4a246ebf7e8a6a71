// What a run tells one who watches it, as it goes: the files it opens, each
// line as the line rule cut it with where it starts, each value of the
// parameter and weather files as read with where in its line it stood, and
// each day's step. The checker judges what it saw rather than read the files
// again with readers of its own. The program gives no observer; a run without
// one pays one test of a pointer per line, per value and per day.
#pragma once

#include <span>
#include <string_view>

#include "model/daily_step.h"
#include "model/weather_values.h"
#include "run/parameters.h"
#include "run/run_files.h"
#include "run/setup.h"
#include "run/weather.h"
#include "text/free_form.h"
#include "text/read_outcome.h"
#include "units/unit_watch.h"

namespace topmoist::run {

// Each call comes as the run gets there; a run that ends early makes no more.
class RunObserver : public units::UnitWatch {
 public:
  void opened(units::Unit /*unit*/, std::string_view /*path*/) override {}
  void line_cut(units::Unit /*unit*/, std::uint64_t /*start*/,
                const text::LinePiece& /*first*/) override {}
  // The four names, from the argument or the project file, before any opens.
  virtual void named(const RunFiles& /*files*/, const OverlongNames& /*overlong*/) {}
  // A value of the parameter file, named as parameter_reads names it, in the
  // line of unit 1 cut last. The soil type is seen again when -1 is read again.
  virtual void parameter_value(std::string_view /*name*/, const text::SeenValue& /*value*/) {}
  // The parameter file read to its end or its fault.
  virtual void parameters_read(
      const text::ReadOutcome<model::RunParameters, ParameterFault>& /*read*/) {}
  // A value of the weather record being read, in its staged record (a blank,
  // then columns 8-107 of the line).
  virtual void weather_value(model::WeatherValue /*value*/, const text::SeenValue& /*seen*/) {}
  // The weather record taken apart and read, or the fault that ends the run;
  // `w` and `Kcmid` as the read left them.
  virtual void weather_read(const WeatherLine& /*line*/,
                            const text::ReadOutcome<text::ReadEnd>& /*values*/,
                            const model::WeatherValues& /*w*/, double /*Kcmid*/) {}
  // The day's step and the daily record the run wrote for it.
  virtual void day(const model::DayStep& /*step*/, std::string_view /*daily_record*/) {}
};

// Tells `observer`, through `tell`, of each value of one read with what its
// target is (by the target's place in the read).
template <class Target, void (RunObserver::*tell)(Target, const text::SeenValue&)>
class ValuesTold final : public text::ValueWatch {
 public:
  ValuesTold(RunObserver& observer, std::span<const Target> targets)
      : observer_(observer), targets_(targets) {}
  void value_seen(const text::SeenValue& value) override {
    (observer_.*tell)(targets_[value.target], value);
  }

 private:
  RunObserver& observer_;
  std::span<const Target> targets_;
};

// The free-form read, with the values told to `observer` when there is one.
template <class Target, void (RunObserver::*tell)(Target, const text::SeenValue&)>
text::ReadOutcome<text::ReadEnd> read_free_form_told(text::LineSource& source,
                                                     std::span<const text::FreeFormTarget> targets,
                                                     bool eof_wanted, RunObserver* observer,
                                                     std::span<const Target> what) {
  if (observer == nullptr) return text::read_free_form(source, targets, eof_wanted);
  ValuesTold<Target, tell> watch(*observer, what);
  return text::read_free_form(source, targets, eof_wanted, &watch);
}

}  // namespace topmoist::run
