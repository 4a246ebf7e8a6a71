// The daily balance of a field over a weather series held in memory, for
// programs that run many fields or many parameter sets without files: the
// same soil table, derivation, humidity estimate and balance as the run, so
// the two cannot drift. No files, no units, no global state: any number of
// threads may call it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/balance.h"
#include "model/run_parameters.h"

namespace topmoist::api {

struct Field {
  std::int32_t soil_type = 4;  // 1..9: a row of the soil table; -1: OI, FC and WP below
  double OI = 0;               // initial water content, m3/m3 (soil type -1 only)
  double FC = 0;               // field capacity, m3/m3 (soil type -1 only)
  double WP = 0;               // wilting point, m3/m3 (soil type -1 only)
  double Zr = 0.3;             // maximum root zone depth, m
  double pfrac = 0.5;          // fraction of easily extractable water
  double H = 0.12;             // vegetation height, m
  std::int32_t option = 1;     // weather option: 1, 2, 3; anything else acts as 4
  double Kcmid = 1.0;          // crop coefficient of options 1 and 4 (the run uses 1.0)
};

// Which daily series an option reads, as the weather file's columns do:
// 1 RHmin; 2 Tmax, Tmin, Kcmid; 3 RHmin, Kcmid; others Tmax, Tmin. P, ET0 and
// wind are always read.
bool option_reads_RHmin(std::int32_t option);
bool option_reads_Kcmid(std::int32_t option);

// One value per day in each series; the series an option does not read may
// be left empty and are not looked at.
struct Weather {
  std::span<const double> P;      // rainfall, cm
  std::span<const double> ET0;    // reference evapotranspiration, cm
  std::span<const double> wind;   // wind speed, hundredths of m/s
  std::span<const double> RHmin;  // minimum relative humidity, %
  std::span<const double> Tmax;   // air temperatures, degrees C
  std::span<const double> Tmin;
  std::span<const double> Kcmid;  // mid-season crop coefficient
};

// Where the daily results go, one value per day in each. Every depth is in
// mm, ETa too (the daily output file shows ETa / 10, in cm). ETc, DP and cut
// close the day's balance: in the program's balance
// 10 P = ETc + DP + (Dr before - Dr after) - cut, since the root zone is
// depleted by ETc whatever the stress; in FAO-56's
// 10 P = ETa + DP + (Dr before - Dr after), and cut is 0.
struct DailyOutputs {
  std::span<double> theta;  // soil water content, m3/m3
  std::span<double> ETa;    // actual evapotranspiration, mm (Ks x ETc)
  std::span<double> Dr;     // root-zone depletion at the end of the day, mm
  std::span<double> Ks;     // water-stress coefficient
  std::span<double> ETc;    // crop evapotranspiration, mm
  std::span<double> DP;     // drainage below the root zone, mm
  std::span<double> cut;    // depletion above TAW left out by the cap at TAW, mm
};

struct DailySeries {
  std::vector<double> theta, ETa, Dr, Ks, ETc, DP, cut;
};

// The parameters the run would read from a parameter file describing the
// field: the soil table resolved, TAW and the initial depletion derived (in
// the run's floating-point mode, which shows for subnormal root depths).
// Throws std::invalid_argument for a soil type other than -1 and 1..9, with
// the run's own message.
model::RunParameters run_parameters_for(const Field& field);

// The number of days of `weather` for the field's option. Throws
// std::invalid_argument when a series the option reads is missing or when
// the series differ in length.
std::size_t weather_days(const Field& field, const Weather& weather);

// Balances every day in order in `balance`, carrying the depletion from
// model::start_depletion, with the run's flush-to-zero mode set on the calling
// thread for the time of the call and the caller's mode restored afterwards.
// Every output must hold weather_days() values (std::invalid_argument
// otherwise).
void simulate_into(const Field& field, const Weather& weather, const DailyOutputs& outputs,
                   model::Balance balance = model::Balance::program);

// Asked on the balancing thread, every days_between_stop_questions days,
// whether to stop (a Ctrl-C in the program that called): a balance of a
// hundred million days lasts seconds. Between questions the loop is the
// plain one.
using StopRequested = std::function<bool()>;
inline constexpr std::size_t days_between_stop_questions = 4096;

// The same, asking `stop_requested` (if any) before each block of days after
// the first; false when it said to stop, the outputs of the days not
// balanced then left as they were.
bool simulate_into(const Field& field, const Weather& weather, const DailyOutputs& outputs,
                   const StopRequested& stop_requested,
                   model::Balance balance = model::Balance::program);
DailySeries simulate(const Field& field, const Weather& weather,
                     model::Balance balance = model::Balance::program);

}  // namespace topmoist::api
