// The compiled part of the Python package `topmoist`: fields, the check of a
// balance's input and the balance over numpy arrays on one or many threads
// (both without the interpreter's lock, Ctrl-C heard), and the weather file
// read by the run's own readers. The package's __init__.py gives it its
// Python face.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "api/input_check.h"
#include "api/input_files.h"
#include "api/simulate.h"
#include "model/balance.h"
#include "model/plausible.h"
#include "model/weather_values.h"
#include "run/identity.h"
#include "run/weather.h"
#include "text/fixed_layout.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using OptionalArray = std::optional<Array>;

// A field and the parameters derived from it once, when it is made.
struct PyField {
  topmoist::api::Field field;
  topmoist::model::RunParameters derived;
};

// An unknown soil type throws here, which Python sees as ValueError.
PyField with_parameters(const topmoist::api::Field& field) {
  return {field, topmoist::api::run_parameters_for(field)};
}

// A whole number for `name`; True and False are refused although Python
// counts them as numbers, since Field(True) would be taken as sand.
int whole_number(const py::object& value, const char* name) {
  if (PyBool_Check(value.ptr()) || PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + " must be an integer, got " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  return value.cast<int>();
}

PyField make_field(const py::object& soil_number, double Zr, double pfrac, double H,
                   const py::object& option, std::optional<double> OI, std::optional<double> FC,
                   std::optional<double> WP, double Kcmid) {
  const int soil = whole_number(soil_number, "soil");
  topmoist::api::Field f;
  f.soil_type = soil;
  const bool contents = OI || FC || WP;
  if (soil == -1) {
    if (!OI || !FC || !WP) throw py::value_error("soil=-1 takes OI, FC and WP");
    f.OI = *OI;
    f.FC = *FC;
    f.WP = *WP;
  } else if (contents) {
    throw py::value_error("OI, FC and WP are given with soil=-1 only; soil " +
                          std::to_string(soil) + " takes them from the soil table");
  }
  f.Zr = Zr;
  f.pfrac = pfrac;
  f.H = H;
  f.option = whole_number(option, "option");
  f.Kcmid = Kcmid;
  return with_parameters(f);
}

std::string field_repr(const PyField& f) {
  auto number = [](double v) { return py::str(py::float_(v)).cast<std::string>(); };
  std::string text = "topmoist.Field(soil=" + std::to_string(f.field.soil_type);
  if (f.field.soil_type == -1)
    text +=
        ", OI=" + number(f.field.OI) + ", FC=" + number(f.field.FC) + ", WP=" + number(f.field.WP);
  text += ", Zr=" + number(f.field.Zr) + ", pfrac=" + number(f.field.pfrac) +
          ", H=" + number(f.field.H) + ", option=" + std::to_string(f.field.option);
  if (f.field.Kcmid != 1.0) text += ", Kcmid=" + number(f.field.Kcmid);
  return text + ")";
}

// One weather series for many fields: one row shared by all (1-D), or one row
// per field (2-D).
struct SharedSeries {
  const double* data = nullptr;
  std::size_t days = 0;
  std::size_t row_stride = 0;  // 0 when every field reads the same row
  bool given = false;

  std::span<const double> row(std::size_t field) const {
    if (!given) return {};
    return {data + field * row_stride, days};
  }
};

SharedSeries shared_series(const OptionalArray& array, const char* name, std::size_t fields) {
  SharedSeries series;
  if (!array) return series;
  series.given = true;
  series.data = array->data();
  if (array->ndim() == 1) {
    series.days = static_cast<std::size_t>(array->shape(0));
  } else if (array->ndim() == 2) {
    if (static_cast<std::size_t>(array->shape(0)) != fields)
      throw py::value_error(std::string("weather series ") + name + " has " +
                            std::to_string(array->shape(0)) + " rows for " +
                            std::to_string(fields) + " fields");
    series.days = static_cast<std::size_t>(array->shape(1));
    series.row_stride = series.days;
  } else {
    throw py::value_error(std::string("weather series ") + name +
                          " must be one row of days or one row per field");
  }
  return series;
}

std::span<const double> one_row(const OptionalArray& array, const char* name) {
  if (!array) return {};
  if (array->ndim() != 1)
    throw py::value_error(std::string("weather series ") + name + " must be one row of days");
  return {array->data(), static_cast<std::size_t>(array->shape(0))};
}

// The daily results of one field (one row) or of many (a row per field), in
// the order of topmoist::api::DailyOutputs: theta, ETa, Dr, Ks, ETc, DP, cut.
class ResultArrays {
 public:
  ResultArrays(std::size_t rows, std::size_t days, bool one_row) : days_(days) {
    for (std::size_t i = 0; i < arrays_.size(); ++i) {
      arrays_[i] = one_row
                       ? Array(static_cast<py::ssize_t>(days))
                       : Array({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(days)});
      data_[i] = arrays_[i].mutable_data();
    }
  }

  // Where the results of row `row` go; callable without the interpreter's lock.
  topmoist::api::DailyOutputs row(std::size_t row) const {
    const std::size_t at = row * days_;
    auto span = [&](std::size_t i) { return std::span<double>(data_[i] + at, days_); };
    return {span(0), span(1), span(2), span(3), span(4), span(5), span(6)};
  }

  py::tuple tuple() const {
    return py::make_tuple(arrays_[0], arrays_[1], arrays_[2], arrays_[3], arrays_[4], arrays_[5],
                          arrays_[6]);
  }

 private:
  std::size_t days_;
  std::array<Array, 7> arrays_;
  std::array<double*, 7> data_{};
};

// The balance a run names: "program" or "fao56".
topmoist::model::Balance balance_named(const std::string& name) {
  if (const auto balance = topmoist::model::balance_named(name)) return *balance;
  std::string names;
  for (topmoist::model::Balance balance : topmoist::model::balances)
    names += (names.empty() ? "\"" : " or \"") +
             std::string(topmoist::model::balance_name(balance)) + "\"";
  throw py::value_error("balance must be " + names + ", got \"" + name + "\"");
}

double start_depletion(const PyField& f, const std::string& balance) {
  return topmoist::model::start_depletion(balance_named(balance), f.derived);
}

// The interpreter's lock released for a balance, and Ctrl-C seen during it.
// Python's signal handler only notes a signal, which the interpreter acts on
// between statements; a balance without the lock would see it only when it
// returns, seconds later for a long one. So the calling thread, where it is
// the main thread (the only one that handles signals), takes the lock back
// for a moment every poll_interval to let the handlers run; an exception one
// raises (KeyboardInterrupt) stops the balance and is raised once the threads
// have stopped.
class ReleasedLock {
 public:
  ReleasedLock()
      : polls_(PyThread_get_thread_ident() == main_thread), state_(PyEval_SaveThread()) {}
  ReleasedLock(const ReleasedLock&) = delete;
  ReleasedLock& operator=(const ReleasedLock&) = delete;
  ~ReleasedLock() { PyEval_RestoreThread(state_); }

  // True once a signal's handler raised; to be called on the calling thread.
  bool interrupted() {
    if (!polls_ || raised_) return raised_;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll_ < poll_interval) return false;
    last_poll_ = now;
    PyEval_RestoreThread(state_);
    raised_ = PyErr_CheckSignals() != 0;
    state_ = PyEval_SaveThread();
    return raised_;
  }

  // Raises what a handler raised; to be called with the lock back.
  static void raise_if(bool raised) {
    if (raised) throw py::error_already_set();
  }

  static inline unsigned long main_thread = 0;  // set when the module is loaded
  static constexpr std::chrono::milliseconds poll_interval{10};

 private:
  bool polls_;
  bool raised_ = false;
  std::chrono::steady_clock::time_point last_poll_ = std::chrono::steady_clock::now();
  PyThreadState* state_;
};

py::tuple simulate_one(const PyField& f, const OptionalArray& P, const OptionalArray& ET0,
                       const OptionalArray& wind, const OptionalArray& RHmin,
                       const OptionalArray& Tmax, const OptionalArray& Tmin,
                       const OptionalArray& Kcmid, const std::string& balance_name) {
  const topmoist::model::Balance balance = balance_named(balance_name);
  const topmoist::api::Weather weather{
      one_row(P, "P"),       one_row(ET0, "ET0"),   one_row(wind, "wind"),  one_row(RHmin, "RHmin"),
      one_row(Tmax, "Tmax"), one_row(Tmin, "Tmin"), one_row(Kcmid, "Kcmid")};
  const std::size_t days = topmoist::api::weather_days(f.field, weather);
  ResultArrays results(1, days, true);
  const topmoist::api::DailyOutputs outputs = results.row(0);
  bool interrupted = false;
  {
    ReleasedLock released;
    topmoist::api::simulate_into(
        f.field, weather, outputs, [&released] { return released.interrupted(); }, balance);
    interrupted = released.interrupted();
  }
  ReleasedLock::raise_if(interrupted);
  return results.tuple();
}

// Which thread balanced a block of fields, and how many it balanced.
struct ThreadShare {
  std::size_t thread = 0;
  std::size_t fields = 0;
};

// The weather of many fields: each of the seven series shared by all or one
// row per field.
struct ManyWeather {
  std::array<SharedSeries, 7> series;

  topmoist::api::Weather of(std::size_t field) const {
    return {series[0].row(field), series[1].row(field), series[2].row(field), series[3].row(field),
            series[4].row(field), series[5].row(field), series[6].row(field)};
  }
};

// The number of days of every field's weather. Every field is checked before
// any thread starts, so that a mistake is raised here, with the field it
// concerns, and the threads cannot fail.
std::size_t checked_days(const std::vector<PyField>& fields, const ManyWeather& weather) {
  std::size_t days = weather.series[0].days;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    try {
      days = topmoist::api::weather_days(fields[i].field, weather.of(i));
    } catch (const std::invalid_argument& e) {
      throw py::value_error("field " + std::to_string(i) + ": " + e.what());
    }
  }
  return days;
}

// Calls `balance_block(block, stop_requested)` for blocks 0 to workers - 1:
// block 0, and any block whose thread could not be started, on the calling
// thread, the others on threads of their own. Setting `stop` stops them all;
// the calling thread sets it on Ctrl-C, which it keeps an eye on until the
// last thread is done. True when a signal's handler raised.
template <class BalanceBlock>
bool balance_on_threads(std::size_t workers, std::atomic<bool>& stop,
                        const BalanceBlock& balance_block) {
  const topmoist::api::StopRequested worker_stops = [&stop] {
    return stop.load(std::memory_order_relaxed);
  };
  ReleasedLock released;
  const topmoist::api::StopRequested caller_stops = [&] {
    if (released.interrupted()) stop = true;
    return stop.load(std::memory_order_relaxed);
  };
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = 0;
  std::vector<std::thread> pool;
  std::vector<std::size_t> left_over;
  for (std::size_t block = 1; block < workers; ++block) {
    try {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      pool.emplace_back([&, block] {
        balance_block(block, worker_stops);
        {
          const std::lock_guard<std::mutex> lock(mutex);
          --running;
        }
        finished.notify_one();
      });
    } catch (const std::system_error&) {
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      left_over.push_back(block);
    }
  }
  balance_block(0, caller_stops);
  for (std::size_t block : left_over) balance_block(block, caller_stops);
  // The others' end is awaited with an eye on Ctrl-C; it wakes the caller
  // as soon as the last one is done.
  std::unique_lock<std::mutex> lock(mutex);
  while (!finished.wait_for(lock, ReleasedLock::poll_interval, [&] { return running == 0; })) {
    lock.unlock();
    caller_stops();
    lock.lock();
  }
  lock.unlock();
  for (auto& thread : pool) thread.join();
  return released.interrupted();
}

// The results, and for each block of fields the thread that balanced it and
// the number it balanced, by which the tests see the work shared out.
py::tuple simulate_many(const std::vector<PyField>& fields, const OptionalArray& P,
                        const OptionalArray& ET0, const OptionalArray& wind,
                        const OptionalArray& RHmin, const OptionalArray& Tmax,
                        const OptionalArray& Tmin, const OptionalArray& Kcmid, int threads,
                        const std::string& balance_name) {
  const topmoist::model::Balance balance = balance_named(balance_name);
  const std::size_t n = fields.size();
  const ManyWeather weather{{shared_series(P, "P", n), shared_series(ET0, "ET0", n),
                             shared_series(wind, "wind", n), shared_series(RHmin, "RHmin", n),
                             shared_series(Tmax, "Tmax", n), shared_series(Tmin, "Tmin", n),
                             shared_series(Kcmid, "Kcmid", n)}};
  ResultArrays results(n, checked_days(fields, weather), false);

  // Each thread balances one block of consecutive fields, the same share for
  // each, so that every thread started has its part whatever the machine's
  // load.
  std::size_t workers = threads > 0 ? static_cast<std::size_t>(threads)
                                    : std::max(1u, std::thread::hardware_concurrency());
  workers = std::max<std::size_t>(1, std::min(workers, n));
  std::vector<ThreadShare> shares(workers);
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  // Set on Ctrl-C or by a failure: every thread stops at its next field or
  // block of days.
  std::atomic<bool> stop{false};
  auto balance_block = [&](std::size_t block, const topmoist::api::StopRequested& stop_requested) {
    try {
      shares[block].thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
      for (std::size_t i = block * n / workers; i < (block + 1) * n / workers; ++i) {
        if (stop_requested() ||
            !topmoist::api::simulate_into(fields[i].field, weather.of(i), results.row(i),
                                          stop_requested, balance))
          return;
        ++shares[block].fields;
      }
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
      stop = true;
    }
  };
  ReleasedLock::raise_if(balance_on_threads(workers, stop, balance_block));
  if (failure) std::rethrow_exception(failure);
  py::list counted;
  for (const ThreadShare& share : shares)
    counted.append(py::make_tuple(share.thread, share.fields));
  return py::make_tuple(results.tuple(), counted);
}

// The name by which Python tells the kinds of finding apart.
const char* finding_name(topmoist::api::FindingKind kind) {
  switch (kind) {
    case topmoist::api::FindingKind::not_finite: return "not finite";
    case topmoist::api::FindingKind::impossible: return "impossible";
    case topmoist::api::FindingKind::no_water: return "no water";
    case topmoist::api::FindingKind::implausible: return "implausible";
    case topmoist::api::FindingKind::start_outside: return "start outside";
    case topmoist::api::FindingKind::fraction: return "fraction";
    case topmoist::api::FindingKind::metres: return "metres";
    case topmoist::api::FindingKind::swapped: return "swapped";
  }
  return "";
}

// The check of run's and run_many's input, in one pass over each series with
// the interpreter's lock released: None when nothing is to be said (nearly
// always, at the cost of a look at each value), else the findings as
// (kind, name, at, count, value, why), series first in the order given,
// then the temperatures, then the fields. Lengths are the balance's concern.
py::object check_inputs(const std::vector<PyField>& fields, const OptionalArray& P,
                        const OptionalArray& ET0, const OptionalArray& wind,
                        const OptionalArray& RHmin, const OptionalArray& Tmax,
                        const OptionalArray& Tmin, const OptionalArray& Kcmid) {
  const std::pair<const char*, const OptionalArray*> series[] = {
      {"P", &P},       {"ET0", &ET0},   {"wind", &wind},  {"RHmin", &RHmin},
      {"Tmax", &Tmax}, {"Tmin", &Tmin}, {"Kcmid", &Kcmid}};
  std::vector<const topmoist::model::RunParameters*> derived;
  derived.reserve(fields.size());
  for (const PyField& field : fields) derived.push_back(&field.derived);
  // Rows and days of the temperatures, which may be one row for all fields
  // beside one row per field.
  auto rows_of = [](const Array& a) { return a.ndim() == 2 ? std::size_t(a.shape(0)) : 1; };
  auto days_of = [](const Array& a) { return std::size_t(a.shape(a.ndim() - 1)); };
  const bool temperatures =
      Tmax && Tmin && Tmax->ndim() > 0 && Tmin->ndim() > 0 && days_of(*Tmax) == days_of(*Tmin) &&
      (rows_of(*Tmax) == rows_of(*Tmin) || rows_of(*Tmax) == 1 || rows_of(*Tmin) == 1);
  std::vector<topmoist::api::Finding> found;
  bool interrupted = false;
  {
    ReleasedLock released;
    for (const auto& [name, array] : series) {
      if (*array)
        topmoist::api::check_series(name, {(*array)->data(), std::size_t((*array)->size())}, found);
      interrupted = released.interrupted();
      if (interrupted) break;
    }
    if (temperatures) {
      const std::size_t rows = std::max(rows_of(*Tmax), rows_of(*Tmin));
      const std::size_t days = days_of(*Tmax);
      topmoist::api::check_temperatures(Tmax->data(), rows_of(*Tmax) == 1 ? 0 : days, Tmin->data(),
                                        rows_of(*Tmin) == 1 ? 0 : days, rows, days, found);
    }
    topmoist::api::check_fields(derived, found);
  }
  ReleasedLock::raise_if(interrupted);
  if (found.empty()) return py::none();
  py::list findings;
  for (const topmoist::api::Finding& f : found)
    findings.append(py::make_tuple(finding_name(f.kind), std::string(f.name), f.at, f.count,
                                   f.value, std::string(f.why)));
  return findings;
}

Array to_array(const std::vector<double>& values) {
  Array array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::object to_array_or_none(const std::vector<double>& values, bool read) {
  return read ? py::object(to_array(values)) : py::object(py::none());
}

// The ending the run would have met reaches Python as the package's own
// ReportError (the run's exit status, the text it writes about the ending, the
// weather record). The text names the file as the system does, whatever its
// encoding: fsdecode gives back a str whose fsencode is those bytes.
template <class T>
T value_or_raise(topmoist::api::FileRead<T> read, const topmoist::system::Environment& system) {
  if (T* value = std::get_if<T>(&read)) return std::move(*value);
  const auto& ending = std::get<topmoist::run::RunOutcome>(read);
  const py::object text = py::module_::import("os").attr("fsdecode")(
      py::bytes(topmoist::api::ending_text(ending, system)));
  const py::object error =
      py::module_::import("topmoist")
          .attr("ReportError")(ending.exit_status, text, ending.weather_record);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// Paths come as bytes, as the system takes them. Each read is on a system of
// its own, so that the working directory is the one of the moment.
PyField read_parameters(const py::bytes& path) {
  const auto system = topmoist::system::native_system();
  return with_parameters(
      value_or_raise(topmoist::api::read_parameter_file(*system, std::string(path)), *system));
}

// The records are staged in memory; scratch_files=True stages them in scratch
// files as the program does, the yardstick the benchmark and the tests hold
// the in-memory staging against.
py::dict read_weather(const py::bytes& path, int option, bool scratch_files) {
  const auto system = topmoist::system::native_system();
  const topmoist::api::WeatherTable table = value_or_raise(
      topmoist::api::read_weather_file(*system, std::string(path), option,
                                       scratch_files ? topmoist::api::Staging::scratch_files
                                                     : topmoist::api::Staging::in_memory),
      *system);
  py::list labels;
  for (const auto& label : table.labels)
    labels.append(py::reinterpret_steal<py::object>(
        PyUnicode_DecodeLatin1(label.data(), static_cast<py::ssize_t>(label.size()), nullptr)));
  const bool RH = topmoist::api::option_reads_RHmin(option);
  const bool Kc = topmoist::api::option_reads_Kcmid(option);
  py::dict values;
  values["labels"] = labels;
  values["P"] = to_array(table.P);
  values["ET0"] = to_array(table.ET0);
  values["third"] = to_array(table.third);
  values["wind"] = to_array(table.wind);
  values["fifth"] = to_array(table.fifth);
  values["RHmin"] = to_array_or_none(table.RHmin, RH);
  values["Tmax"] = to_array_or_none(table.Tmax, !RH);
  values["Tmin"] = to_array_or_none(table.Tmin, !RH);
  values["Kcmid"] = to_array_or_none(table.Kcmid, Kc);
  return values;
}

// The one table of plausible values, which the checker warns from too.
py::dict plausible_table() {
  py::list ranges;
  for (const topmoist::model::PlausibleRange& r : topmoist::model::plausible_ranges)
    ranges.append(py::make_tuple(std::string(r.name), r.low, r.high, r.low_excluded,
                                 std::string(r.unit), std::string(r.hint)));
  py::dict table;
  table["ranges"] = ranges;
  py::list possible;
  for (const topmoist::api::PossibleRange& r : topmoist::api::all_possible_ranges())
    possible.append(
        py::make_tuple(std::string(r.name), r.low, r.high, r.low_excluded, std::string(r.why)));
  table["possible"] = possible;
  table["RHmin_fraction_at_most"] = topmoist::model::RHmin_fraction_at_most;
  table["wind_in_metres_below"] = topmoist::model::wind_in_metres_below;
  return table;
}

py::tuple names_tuple(const std::vector<std::string_view>& names) {
  py::list list;
  for (std::string_view name : names) list.append(std::string(name));
  return py::tuple(list);
}

// The run's one table of the values each weather option reads.
py::tuple weather_values_read(std::int32_t option) {
  std::vector<std::string_view> names;
  for (const topmoist::model::WeatherValue value : topmoist::model::weather_values_read(option))
    names.push_back(topmoist::model::weather_value_name(value));
  return names_tuple(names);
}

// The field class: its properties, its text and its pickling.
void define_field(py::module_& m) {
  py::class_<PyField>(m, "Field", R"(A field: its soil, roots, vegetation and weather option.

Field(soil=4, Zr=0.3, pfrac=0.5, H=0.12, option=1, *, OI=None, FC=None, WP=None, Kcmid=1.0)

soil:   1..9 a soil of the program's table (1 Sand, 2 LoamySand, 3 SandyLoam, 4 Loam,
        5 SiltyLoam, 6 Silt, 7 SiltyClayLoam, 8 SiltyClay, 9 Clay), starting at field
        capacity; -1 for the water contents OI (initial), FC (field capacity) and WP
        (wilting point) in m3/m3, which are then required
Zr:     maximum root zone depth, m
pfrac:  fraction of easily extractable water
H:      vegetation height, m
option: weather option: 1 RHmin; 2 Tmax, Tmin, Kcmid; 3 RHmin, Kcmid; any other acts as 4,
        Tmax and Tmin
Kcmid:  mid-season crop coefficient of options 1 and 4 (the program's is 1.0); options 2
        and 3 read it daily

soil and option must be integers (True and False are refused). Any number is taken, as
the program takes it; run and run_many (check=True) refuse values no field can have (NaN,
Zr 0 or below, FC not above WP, ...) and warn about implausible ones. TAW and initial_Dr
are derived as the program derives them.)")
      .def(py::init(&make_field), py::arg("soil") = 4, py::arg("Zr") = 0.3, py::arg("pfrac") = 0.5,
           py::arg("H") = 0.12, py::arg("option") = 1, py::kw_only(), py::arg("OI") = py::none(),
           py::arg("FC") = py::none(), py::arg("WP") = py::none(), py::arg("Kcmid") = 1.0)
      .def_property_readonly("soil", [](const PyField& f) { return f.field.soil_type; })
      .def_property_readonly("OI", [](const PyField& f) { return f.derived.OI; })
      .def_property_readonly("FC", [](const PyField& f) { return f.derived.FC; })
      .def_property_readonly("WP", [](const PyField& f) { return f.derived.WP; })
      .def_property_readonly("Zr", [](const PyField& f) { return f.field.Zr; })
      .def_property_readonly("pfrac", [](const PyField& f) { return f.field.pfrac; })
      .def_property_readonly("H", [](const PyField& f) { return f.field.H; })
      .def_property_readonly("option", [](const PyField& f) { return f.field.option; })
      .def_property_readonly("Kcmid", [](const PyField& f) { return f.field.Kcmid; })
      .def_property_readonly("TAW", [](const PyField& f) { return f.derived.TAW; })
      .def_property_readonly("initial_Dr", [](const PyField& f) { return f.derived.initial_Dr; })
      .def("__repr__", &field_repr)
      .def(py::pickle(
          [](const PyField& f) {
            const topmoist::api::Field& x = f.field;
            return py::make_tuple(x.soil_type, x.Zr, x.pfrac, x.H, x.option,
                                  x.soil_type == -1 ? py::object(py::float_(x.OI)) : py::none(),
                                  x.soil_type == -1 ? py::object(py::float_(x.FC)) : py::none(),
                                  x.soil_type == -1 ? py::object(py::float_(x.WP)) : py::none(),
                                  x.Kcmid);
          },
          [](const py::tuple& t) {
            return make_field(t[0], t[1].cast<double>(), t[2].cast<double>(), t[3].cast<double>(),
                              t[4], t[5].cast<std::optional<double>>(),
                              t[6].cast<std::optional<double>>(),
                              t[7].cast<std::optional<double>>(), t[8].cast<double>());
          }));
}

// The run's tables and layouts, as the Python tools read them.
void define_tables(py::module_& m) {
  m.def("option_reads_RHmin", &topmoist::api::option_reads_RHmin, py::arg("option"));
  m.def("option_reads_Kcmid", &topmoist::api::option_reads_Kcmid, py::arg("option"));
  m.def("weather_values_read", &weather_values_read, py::arg("option"),
        "The names of the values a weather record of the option holds, in their order; c3 and "
        "c5 are the third and fifth, which the run only echoes.");
  m.def(
      "daily_record_fields",
      [](std::int32_t option) { return names_tuple(topmoist::run::daily_record_fields(option)); },
      py::arg("option"),
      "The names of the daily output record's fields after the label for the option.");
  m.attr("weather_record_limit") = topmoist::api::weather_record_limit;
  // The date label's columns, of a weather line and of a daily output record.
  m.attr("label_columns") = topmoist::run::label_columns;
  m.def("plausible_table", &plausible_table,
        "The plausible ranges (name, low, high, low excluded, unit, hint), the thresholds of "
        "the whole-series signs of a unit mix-up, and the possible ranges (name, low, high, "
        "low excluded, why).");
  m.def("FC_above_WP", &topmoist::model::FC_above_WP, py::arg("FC"), py::arg("WP"));
  m.def("format_fixed_field", &topmoist::text::format_fixed_field, py::arg("value"),
        py::arg("width"), py::arg("decimals"),
        "The text of an Fw.d field of the daily output file.");
}

// The balance over arrays, and the check of its input.
void define_balances(py::module_& m) {
  m.def("simulate", &simulate_one, py::arg("field"), py::arg("P"), py::arg("ET0"), py::arg("wind"),
        py::arg("RHmin"), py::arg("Tmax"), py::arg("Tmin"), py::arg("Kcmid"),
        py::arg("balance") = "program");
  m.def("simulate_many", &simulate_many, py::arg("fields"), py::arg("P"), py::arg("ET0"),
        py::arg("wind"), py::arg("RHmin"), py::arg("Tmax"), py::arg("Tmin"), py::arg("Kcmid"),
        py::arg("threads"), py::arg("balance") = "program");
  m.def("start_depletion", &start_depletion, py::arg("field"), py::arg("balance"),
        "The depletion before the first day in that balance, mm.");
  m.def(
      "balance_names",
      [] {
        py::list names;
        for (topmoist::model::Balance balance : topmoist::model::balances)
          names.append(std::string(topmoist::model::balance_name(balance)));
        return py::tuple(names);
      },
      "The names of the balances a run may take, the default first.");
  m.def("check_inputs", &check_inputs, py::arg("fields"), py::arg("P"), py::arg("ET0"),
        py::arg("wind"), py::arg("RHmin"), py::arg("Tmax"), py::arg("Tmin"), py::arg("Kcmid"));
}

// The input files read as the run reads them.
void define_files(py::module_& m) {
  m.def("read_parameters", &read_parameters, py::arg("path"));
  m.def("read_weather", &read_weather, py::arg("path"), py::arg("option"), py::kw_only(),
        py::arg("scratch_files") = false);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of topmoist; use the package topmoist itself.";
  // The project's one version, the program's own (its banner shows it).
  m.attr("__version__") = std::string(topmoist::run::identity::version);
  ReleasedLock::main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  define_field(m);
  define_tables(m);
  define_balances(m);
  define_files(m);
}
