#include "api/input_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/process.h"

namespace {

using topmoist::api::Staging;

// What a read gives: the table, or the ending it reports.
struct WeatherRead {
  struct Ending {
    int number = 0;
    std::string text;
    std::size_t record = 0;
  };
  std::optional<topmoist::api::WeatherTable> table;
  std::optional<Ending> report;
};

WeatherRead read(const std::string& path, int option, Staging staging) {
  WeatherRead result;
  const auto system = topmoist::system::native_system();
  auto read = topmoist::api::read_weather_file(*system, path, option, staging);
  if (auto* table = std::get_if<topmoist::api::WeatherTable>(&read)) {
    result.table = std::move(*table);
  } else {
    const auto& ending = std::get<topmoist::run::RunOutcome>(read);
    result.report = {ending.exit_status, topmoist::api::ending_text(ending, *system),
                     ending.weather_record};
  }
  return result;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // An empty vector may have no data at all, which memcmp may not be given.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The records staged in memory must read as those staged in the system's
// scratch files, which is how the program stages them: the same values to the
// bit, or the same report (number, text with its scratch file name, record).
void expect_same_as_scratch_files(const std::string& path, int option, const std::string& what) {
  SCOPED_TRACE(what + ", option " + std::to_string(option));
  const WeatherRead memory = read(path, option, Staging::in_memory);
  const WeatherRead files = read(path, option, Staging::scratch_files);
  ASSERT_EQ(memory.report.has_value(), files.report.has_value())
      << (files.report ? files.report->text : memory.report->text);
  if (files.report) {
    EXPECT_EQ(memory.report->number, files.report->number);
    EXPECT_EQ(memory.report->text, files.report->text);
    EXPECT_EQ(memory.report->record, files.report->record);
    return;
  }
  const topmoist::api::WeatherTable& m = *memory.table;
  const topmoist::api::WeatherTable& f = *files.table;
  EXPECT_EQ(m.labels, f.labels);
  for (auto series : {&topmoist::api::WeatherTable::P, &topmoist::api::WeatherTable::ET0,
                      &topmoist::api::WeatherTable::third, &topmoist::api::WeatherTable::wind,
                      &topmoist::api::WeatherTable::fifth, &topmoist::api::WeatherTable::RHmin,
                      &topmoist::api::WeatherTable::Tmax, &topmoist::api::WeatherTable::Tmin,
                      &topmoist::api::WeatherTable::Kcmid})
    EXPECT_TRUE(same_bits(m.*series, f.*series));
}

std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

TEST(ReadWeatherFile, InMemoryStagingReadsAsScratchFiles) {
  const std::string day = "2024001 0.5 0.31 12.5 250 7.5 45 12 1.1\r\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain days", day + "2024002 1E-3,0.2 -4 300 0 60 8 0.9\r\n"},
      {"null values and a slash", day + "2024002 0.1,,3 4 5 /\r\n2024003 ,,,,,,,,\r\n"},
      {"too few values on record 2", day + "2024002 1 2 3 4\r\n"},
      {"a letter on record 3", day + day + "2024003 1 2 x 4 5 6 7 8\r\n"},
      {"a repeat count without value", day + "2024002 1 2 3 4 5 0*6\r\n"},
      {"quoted text and logicals", day + "2024002 '1' 2 T 4 5 6 7 8\r\n"},
      {"a blank line", day + "\r\n" + day},
      {"byte 26 ends the file", day + "\x1a\r\n2024003 x\r\n"},
      {"byte 26 inside a line", day + "2024002 1 2 3\x1a 4 5 6 7 8\r\n"},
      {"CR only", "2024001 1 2 3 4 5 6 7 8\r2024002 1 2 3 4 5 6 7 8\r"},
      {"LF only, no line end at the end", "2024001 1 2 3 4 5 6 7 8\n2024002 1 2 3 4 5 6 7 8"},
      {"a value cut at column 107", "2024001 1 2 3 4 5 6 7" + std::string(82, ' ') + "8.25\r\n"},
      {"a line far longer than a record",
       "2024001 1 2 3 4 5 6 7 8" + std::string(200000, ' ') + "x\r\n" + day},
      {"10001 lines", repeated(day, 10000) + "2024999 x\r\n"},
      {"an empty file", ""},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = (dir.path() / "w.met").string();
    testing_support::write_file(path, c.text);
    for (int option : {1, 2, 3, 4}) expect_same_as_scratch_files(path, option, c.name);
  }
  expect_same_as_scratch_files((dir.path() / "none.met").string(), 1, "a missing file");
}

// Lines of bytes that free-form reading treats each in its own way, at random.
TEST(ReadWeatherFile, InMemoryStagingReadsAsScratchFilesOnRandomLines) {
  const std::string alphabet = "0123456789 .,/*eE+-dDTFx'\"\t\r\n\x1a()";
  std::mt19937 random(27);
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "w.met").string();
  for (int file = 0; file < 300; ++file) {
    std::string text;
    const int lines = static_cast<int>(random() % 4) + 1;
    for (int line = 0; line < lines; ++line) {
      text += "2024001";
      const int length = static_cast<int>(random() % 120);
      for (int i = 0; i < length; ++i) {
        // Digits and blanks most of the time, so that records are often read whole.
        const unsigned pick = random() % 100;
        text += pick < 60   ? "0123456789"[pick % 10]
                : pick < 80 ? ' '
                            : alphabet[random() % alphabet.size()];
      }
      text += "\r\n";
    }
    testing_support::write_file(path, text);
    expect_same_as_scratch_files(path, static_cast<int>(random() % 4) + 1,
                                 "random file " + std::to_string(file));
    if (HasFailure()) return;
  }
}

// The ending a read reports, as the run would have written it: the parameter
// file's message as its console line, a report as its lines without the
// stack-trace block, the system's own text first where the run shows one.
TEST(ReadParameterFile, ReportsTheEndingAsTheRunWritesIt) {
  testing_support::TempDir dir;
  const std::string file = (dir.path() / "field.in").string();
  const std::string folder = dir.path().string();
  const auto system = topmoist::system::native_system();
  const struct {
    std::string contents;  // of field.in
    std::string path;
    int status;
    std::string text;
  } cases[] = {
      {"0\n", file, 1, " ERROR: wrong soil type selection (-1,9)\r\n"},
      {"4\n", file, 1, " Error reading input file, please check inputs\r\n"},
      {"4\n", folder, 30,
       "kalvex: " + system->os_message(EISDIR) +
           "\r\nkalvex: severe (30): open failure, unit 1, file " + folder + "\r\n"},
      {"4\n0.3 x 0.12\n", file, 59,
       "kalvex: severe (59): list-directed I/O syntax error, unit 1, file " + file + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing_support::write_file(file, c.contents);
    const auto read = topmoist::api::read_parameter_file(*system, c.path);
    const auto* ending = std::get_if<topmoist::run::RunOutcome>(&read);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->exit_status, c.status);
    EXPECT_EQ(topmoist::api::ending_text(*ending, *system), c.text);
    EXPECT_EQ(ending->weather_record, 0u);
  }
}

}  // namespace
