// The compiled part of the Python package `topmoist`: fields, the balance over
// numpy arrays on one or many threads, and the weather file read by the run's
// own readers. The package's __init__.py gives it its Python face.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/input_files.h"
#include "api/simulate.h"
#include "text/fixed_layout.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using OptionalArray = std::optional<Array>;

// A field and the parameters derived from it once, when it is made.
struct PyField {
  api::Field field;
  run::RunParameters derived;
};

// An unknown soil type throws here, which Python sees as ValueError.
PyField with_parameters(const api::Field& field) { return {field, api::run_parameters_for(field)}; }

PyField make_field(int soil, double Zr, double pfrac, double H, int option,
                   std::optional<double> OI, std::optional<double> FC, std::optional<double> WP,
                   double Kcmid) {
  api::Field f;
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
  f.option = option;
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

Array new_row(std::size_t days) { return Array(static_cast<py::ssize_t>(days)); }

Array new_rows(std::size_t rows, std::size_t days) {
  return Array({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(days)});
}

py::tuple simulate_one(const PyField& f, const OptionalArray& P, const OptionalArray& ET0,
                       const OptionalArray& wind, const OptionalArray& RHmin,
                       const OptionalArray& Tmax, const OptionalArray& Tmin,
                       const OptionalArray& Kcmid) {
  const api::Weather weather{one_row(P, "P"),         one_row(ET0, "ET0"),   one_row(wind, "wind"),
                             one_row(RHmin, "RHmin"), one_row(Tmax, "Tmax"), one_row(Tmin, "Tmin"),
                             one_row(Kcmid, "Kcmid")};
  const std::size_t days = api::weather_days(f.field, weather);
  Array theta = new_row(days), ETa = new_row(days), Dr = new_row(days), Ks = new_row(days);
  const api::DailyOutputs outputs{{theta.mutable_data(), days},
                                  {ETa.mutable_data(), days},
                                  {Dr.mutable_data(), days},
                                  {Ks.mutable_data(), days}};
  {
    py::gil_scoped_release released;
    api::simulate_into(f.field, weather, outputs);
  }
  return py::make_tuple(theta, ETa, Dr, Ks);
}

py::tuple simulate_many(const std::vector<PyField>& fields, const OptionalArray& P,
                        const OptionalArray& ET0, const OptionalArray& wind,
                        const OptionalArray& RHmin, const OptionalArray& Tmax,
                        const OptionalArray& Tmin, const OptionalArray& Kcmid, int threads) {
  const std::size_t n = fields.size();
  const SharedSeries series[] = {shared_series(P, "P", n),        shared_series(ET0, "ET0", n),
                                 shared_series(wind, "wind", n),  shared_series(RHmin, "RHmin", n),
                                 shared_series(Tmax, "Tmax", n),  shared_series(Tmin, "Tmin", n),
                                 shared_series(Kcmid, "Kcmid", n)};
  auto weather_of = [&series](std::size_t i) {
    return api::Weather{series[0].row(i), series[1].row(i), series[2].row(i), series[3].row(i),
                        series[4].row(i), series[5].row(i), series[6].row(i)};
  };
  // Every field is checked before any thread starts, so that a mistake is
  // raised here, with the field it concerns, and the threads cannot fail.
  std::size_t days = series[0].days;
  for (std::size_t i = 0; i < n; ++i) {
    try {
      days = api::weather_days(fields[i].field, weather_of(i));
    } catch (const std::invalid_argument& e) {
      throw py::value_error("field " + std::to_string(i) + ": " + e.what());
    }
  }
  Array theta = new_rows(n, days), ETa = new_rows(n, days), Dr = new_rows(n, days),
        Ks = new_rows(n, days);
  double* out[] = {theta.mutable_data(), ETa.mutable_data(), Dr.mutable_data(), Ks.mutable_data()};

  std::size_t workers = threads > 0 ? static_cast<std::size_t>(threads)
                                    : std::max(1u, std::thread::hardware_concurrency());
  workers = std::max<std::size_t>(1, std::min(workers, n));
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < n;) {
        const std::size_t at = i * days;
        api::simulate_into(
            fields[i].field, weather_of(i),
            {{out[0] + at, days}, {out[1] + at, days}, {out[2] + at, days}, {out[3] + at, days}});
      }
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
    }
  };
  {
    py::gil_scoped_release released;
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
  }
  if (failure) std::rethrow_exception(failure);
  return py::make_tuple(theta, ETa, Dr, Ks);
}

Array to_array(const std::vector<double>& values) {
  Array array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::object to_array_or_none(const std::vector<double>& values, bool read) {
  return read ? py::object(to_array(values)) : py::object(py::none());
}

// A report the run would have ended with reaches Python as the package's own
// ReportError (number, text, record), through the translator registered below.
void raise_report_error(const api::RunReport& report) {
  const py::object error =
      py::module_::import("topmoist")
          .attr("ReportError")(report.number(), report.report(), report.record());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

PyField read_parameters(const std::string& path) {
  return with_parameters(api::read_parameter_file(path));
}

py::dict read_weather(const std::string& path, int option) {
  const api::WeatherTable table = api::read_weather_file(path, option);
  py::list labels;
  for (const auto& label : table.labels)
    labels.append(py::reinterpret_steal<py::object>(
        PyUnicode_DecodeLatin1(label.data(), static_cast<py::ssize_t>(label.size()), nullptr)));
  const bool RH = api::option_reads_RHmin(option);
  const bool Kc = api::option_reads_Kcmid(option);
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

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of topmoist; use the package topmoist itself.";
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const api::RunReport& report) {
      raise_report_error(report);
    }
  });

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

No value is checked for range, as in the program. TAW and initial_Dr are derived as the
program derives them.)")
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
            const api::Field& x = f.field;
            return py::make_tuple(x.soil_type, x.Zr, x.pfrac, x.H, x.option,
                                  x.soil_type == -1 ? py::object(py::float_(x.OI)) : py::none(),
                                  x.soil_type == -1 ? py::object(py::float_(x.FC)) : py::none(),
                                  x.soil_type == -1 ? py::object(py::float_(x.WP)) : py::none(),
                                  x.Kcmid);
          },
          [](const py::tuple& t) {
            return make_field(t[0].cast<int>(), t[1].cast<double>(), t[2].cast<double>(),
                              t[3].cast<double>(), t[4].cast<int>(),
                              t[5].cast<std::optional<double>>(),
                              t[6].cast<std::optional<double>>(),
                              t[7].cast<std::optional<double>>(), t[8].cast<double>());
          }));

  m.def("option_reads_RHmin", &api::option_reads_RHmin, py::arg("option"));
  m.def("option_reads_Kcmid", &api::option_reads_Kcmid, py::arg("option"));
  m.def("simulate", &simulate_one, py::arg("field"), py::arg("P"), py::arg("ET0"), py::arg("wind"),
        py::arg("RHmin"), py::arg("Tmax"), py::arg("Tmin"), py::arg("Kcmid"));
  m.def("simulate_many", &simulate_many, py::arg("fields"), py::arg("P"), py::arg("ET0"),
        py::arg("wind"), py::arg("RHmin"), py::arg("Tmax"), py::arg("Tmin"), py::arg("Kcmid"),
        py::arg("threads"));
  m.def("read_parameters", &read_parameters, py::arg("path"));
  m.def("read_weather", &read_weather, py::arg("path"), py::arg("option"));
  m.def("format_fixed_field", &textio::format_fixed_field, py::arg("value"), py::arg("width"),
        py::arg("decimals"), "The text of an Fw.d field of the daily output file.");
}
