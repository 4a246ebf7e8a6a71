// The weather file as the run reads it, record by record.
#pragma once

#include <array>
#include <string_view>

namespace run {

// The values of one weather record. They live for the whole run: a value that
// a record leaves out (a null value or a slash) keeps the previous record's.
struct WeatherValues {
  double P = 0;
  double ET0 = 0;
  double third = 0;
  double wind = 0;
  double fifth = 0;
  double RHmin = 0;
  double Tmax = 0;
  double Tmin = 0;
};

// Options 1 and 3 read the humidity; the others read temperatures instead.
inline bool reads_RHmin(int iFM) { return iFM == 1 || iFM == 3; }
// Options 2 and 3 read a crop coefficient with every record.
inline bool reads_Kcmid(int iFM) { return iFM == 2 || iFM == 3; }

// Reads the weather file on units::weather, which must be open. Each record's data
// part is staged in a new scratch file on units::staging and read back free-form,
// so every rule of free-form reading applies to it exactly as to a file.
class WeatherReader {
 public:
  static constexpr int record_limit = 10000;

  explicit WeatherReader(int iFM) : iFM_(iFM) {}

  // The next record into `values` and, for options 2 and 3, `Kcmid`; false at
  // the end of the file (whose last scratch unit is left open for the end of
  // the run to remove) or once the record limit has been read. A record that
  // cannot be read ends the run with its report.
  bool next(WeatherValues& values, double& Kcmid);

  int records_read() const { return records_read_; }

  // The date label of the record last read, 7 characters.
  std::string_view label() const { return {label_.data(), label_.size()}; }

 private:
  int iFM_;
  int records_read_ = 0;
  std::array<char, 7> label_{};
  std::array<char, 100> data_part_{};
};

}  // namespace run
