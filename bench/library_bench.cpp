// Days per second of the library's balance on one thread, with no interpreter
// in between: the weather file is read as the run reads it, then balanced in
// memory again and again into the same output arrays. The Python benchmark
// prints this beside the module's figures, so the module's own cost shows.
//
//   library_bench WEATHER OPTION [REPEATS]
//
// Prints the best days per second over the repeats, each repeat balancing the
// whole series as many times as fit in about a tenth of a second.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "api/input_files.h"
#include "api/simulate.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: library_bench WEATHER OPTION [REPEATS]\n");
    return 2;
  }
  const int option = std::atoi(argv[2]);
  const int repeats = argc == 4 ? std::max(1, std::atoi(argv[3])) : 5;
  const auto system = topmoist::system::native_system();
  auto read = topmoist::api::read_weather_file(*system, argv[1], option);
  if (const auto* ending = std::get_if<topmoist::run::RunOutcome>(&read)) {
    std::fprintf(stderr, "library_bench: %s\n",
                 topmoist::api::ending_text(*ending, *system).c_str());
    return 1;
  }
  const topmoist::api::WeatherTable& table = std::get<topmoist::api::WeatherTable>(read);
  topmoist::api::Field field;
  field.option = option;
  const topmoist::api::Weather weather{table.P,    table.ET0,  table.wind, table.RHmin,
                                       table.Tmax, table.Tmin, table.Kcmid};
  const std::size_t days = table.P.size();
  if (days == 0) {
    std::fprintf(stderr, "library_bench: %s holds no records\n", argv[1]);
    return 1;
  }
  std::vector<double> theta(days), ETa(days), Dr(days), Ks(days), ETc(days), DP(days), cut(days);

  using clock = std::chrono::steady_clock;
  double best = 0;
  double checksum = 0;  // read after the loop, so that no run can be left out
  for (int repeat = 0; repeat < repeats; ++repeat) {
    long runs = 0;
    const auto start = clock::now();
    std::chrono::duration<double> spent{};
    do {
      topmoist::api::simulate_into(field, weather, {theta, ETa, Dr, Ks, ETc, DP, cut});
      checksum += theta[days - 1];
      ++runs;
      spent = clock::now() - start;
    } while (spent.count() < 0.1);
    best = std::max(best, static_cast<double>(runs) * static_cast<double>(days) / spent.count());
  }
  std::printf("%.6g\n", best);
  if (std::isnan(checksum)) {  // the bench weather gives no NaN: a broken balance would
    std::fprintf(stderr, "library_bench: theta is NaN\n");
    return 1;
  }
  return 0;
}
