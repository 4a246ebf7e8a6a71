// Small runs of the program as data, one of each way a run can end: the files
// of a working directory, the argument, and the end the run comes to. Beside
// the stored runs (stored_runs.h), they are the cases on which topmoist-check's
// prediction is held against the program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/fields.h"
#include "tests/support/run_outcome.h"

namespace testing_support {

struct RunCase {
  std::string name;
  std::string argument;
  // Relative path and bytes; inputs/ and output/ are made first.
  std::vector<std::pair<std::string, std::string>> files;
  topmoist::run::RunOutcome expected;
  // Last and false by default, so a case names it only when the missing directory is its point.
  bool without_output_directory = false;
};

namespace run_case_parts {

// A base-name run on r with these parameter and weather files.
inline RunCase base_r(std::string name, std::string parameters, std::string weather,
                      topmoist::run::RunOutcome expected) {
  return {std::move(name),
          "r",
          {{"inputs/r.in", std::move(parameters)}, {"inputs/r.met", std::move(weather)}},
          std::move(expected)};
}

}  // namespace run_case_parts

inline std::vector<RunCase> run_cases() {
  using namespace run_case_parts;
  using namespace endings;
  const std::string calm_day = quiet_day();
  std::string ten_thousand_and_one;
  for (int day = 0; day < 10001; ++day) ten_thousand_and_one += calm_day;
  const topmoist::model::ParameterStop read_error = topmoist::model::ParameterStop::read_error;
  const topmoist::model::ParameterStop soil_error = topmoist::model::ParameterStop::wrong_soil_type;
  return {
      base_r("option 1", loam_option1, calm_day + calm_day, finish(2)),
      base_r("option 2, user soil", "-1 0.2 0.3 0.1\n0.3 0.5 0.12\n2\n",
             "2024001 0.5 0.3 0 200 0 25 12 1.1\n2024002 0 0.4 0 300 0 12 25 1.2\n", finish(2)),
      base_r("option 3", "9\n0.3 0.5 0.12\n3\n", "2024001 0 0.3 0 200 0 45 0.9\n", finish(1)),
      base_r("no option line", "4\n0.3 0.5 0.12\n", "2024001 0 0.3 0 200 0 25 12\n", finish(1)),
      base_r("empty weather file", loam_option1, "", finish(0)),
      base_r("byte 26 ends the weather file", loam_option1, calm_day + "\x1a\n" + calm_day,
             finish(1)),
      base_r("no final line end, CR LF lines", loam_option1,
             "2024001 0 0 0 200 0 45\r\n2024002 0 0 0 200 0 45", finish(2)),
      base_r("null values and a slash", loam_option1, calm_day + "2024002 /\n2024003 ,,,1/\n",
             finish(3)),
      base_r("value too wide for its field", loam_option1, "2024001 12345678.9 0 0 200 0 45\n",
             finish(1)),
      base_r("NaN in a record", loam_option1, "2024001 nan 0 0 200 0 45\n" + calm_day, finish(2)),
      base_r("more than 10000 records", loam_option1, ten_thousand_and_one, finish(10000)),
      base_r("empty parameter file", "", calm_day, report(24, 1)),
      base_r("letter for the soil type", "x\n0.3 0.5 0.12\n1\n", calm_day, report(59, 1)),
      base_r("soil type beyond 32 bits", "4444444444\n0.3 0.5 0.12\n1\n", calm_day, report(64, 1)),
      base_r("wrong soil type", "12\n0.3 0.5 0.12\n1\n", calm_day, message(soil_error)),
      base_r("parameter file ends early", "4\n", calm_day, message(read_error)),
      base_r("soil -1 without its contents", "-1\n", calm_day, message(read_error)),
      base_r("short record", loam_option1, calm_day + "2024002 0 0 0\n",
             report_at_record(24, 25, 2)),
      base_r("blank last line", loam_option1, calm_day + "\n", report_at_record(24, 25, 2)),
      base_r("letter in a value", loam_option1, "2024001 0 0.1x 0 200 0 45\n",
             report_at_record(59, 25, 1)),
      base_r("value beyond a double", loam_option1,
             calm_day + calm_day + "2024003 1e999 0 0 0 0 0\n", report_at_record(64, 25, 3)),
      {"missing parameter file", "r", {{"inputs/r.met", calm_day}}, report(29, 1)},
      {"missing weather file", "r", {{"inputs/r.in", loam_option1}}, report(29, 2)},
      {"missing output directory",
       "r",
       {{"inputs/r.in", loam_option1}, {"inputs/r.met", calm_day}},
       report(29, 3),
       true},
      {"project file",
       "f.prj",
       {{"f.prj", "in = p.in\nmet = w.met\nout = output/o.out\n"},
        {"p.in", loam_option1},
        {"w.met", calm_day}},
       finish(1)},
      {"missing project file", "nothere.prj", {}, report(29, 99)},
      {"project key without its blank",
       "f.prj",
       {{"f.prj", "in= p.in\nmet = w.met\nout = output/o.out\n"},
        {"p.in", loam_option1},
        {"w.met", calm_day}},
       report(29, 1)},
      {"name longer than 75 characters",
       "f.prj",
       {{"f.prj", "in = " + std::string(80, 'p') + ".in\nmet = w.met\nout = output/o.out\n"},
        {"w.met", calm_day}},
       report(43, 1)},
      {"daily output is the weather file",
       "f.prj",
       {{"f.prj", "in = p.in\nmet = output/o.met\nout = output/o.out\n"},
        {"p.in", loam_option1},
        {"output/o.met", calm_day}},
       report_at_record(47, 4, 1)},
      {"listing is the parameter file",
       "f.prj",
       {{"f.prj", "in = p.in\nmet = w.met\nout = p.in\n"},
        {"p.in", loam_option1},
        {"w.met", calm_day}},
       report(47, 3)},
      {"a point but no project extension", "x.txt", {}, usage()},
      {"no blank in the first 50 characters", std::string(50, 'a'), {}, usage()},
  };
}

}  // namespace testing_support
