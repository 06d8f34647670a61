// convcast._convcast: the library's interface for Python. The package
// (convcast/__init__.py) wraps these functions in its classes; here the
// values cross over as tuples, bytes and numpy arrays, and the runs release
// the interpreter lock.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convcast/convcast.h"
#include "grid/column.h"
#include "grid/grid_output.h"
#include "tools/verify/verify.h"

namespace py = pybind11;
namespace api = convcast::api;

namespace {

// Set once when the module is imported and then kept for the life of the process. It is a global
// because pybind11 takes an exception translator as a plain function pointer, so the lambda that
// raises this type cannot capture it.
PyObject* input_error_type = nullptr;

// Text from the library as a str; bytes that are not UTF-8 (a file name
// given as bytes) are replaced rather than failing.
py::str text(const std::string& utf8) {
    // The length is passed explicitly, so a zero byte inside the text does not cut it short. A
    // null result means that Python has already set its own error, which error_already_set picks
    // up.
    PyObject* s = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
    if (!s) throw py::error_already_set();
    // PyUnicode_DecodeUTF8 returns a new reference. Stealing it hands that one reference to the
    // str; borrowing would add a second that nobody drops, and the string would leak.
    return py::reinterpret_steal<py::str>(s);
}

// For contents that must cross over unchanged, such as the Windows-1251 report, which text() would
// damage by replacing whatever is not UTF-8.
py::bytes bytes(const std::string& b) { return py::bytes(b.data(), b.size()); }

py::list text_list(const std::vector<std::string>& items) {
    py::list list;
    for (const std::string& item : items) list.append(text(item));
    return list;
}

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Copies the values out of Python's memory, so the result can be used after the interpreter lock
// is released. One straight range is enough because Doubles makes pybind11 convert the argument to
// contiguous doubles first.
std::vector<double> to_vector(const Doubles& array) {
    const py::buffer_info info = array.request();
    // Must come before shape[0] is read: a bare number arrives as an array of no dimensions and
    // has no such entry.
    if (info.ndim != 1) throw py::value_error("expected a one-dimensional array");
    const auto* data = static_cast<const double*>(info.ptr);
    return std::vector<double>(data, data + info.shape[0]);
}

py::array_t<double> to_array(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    // The array owns its own copy, so the vector may die afterwards. An empty vector may have a
    // null data pointer, which memcpy must not be given even for zero bytes.
    if (!values.empty()) std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(double));
    return array;
}

// For the values by step and level, row-major: with 81 columns, element [2][5] is value 2 x 81 + 5
// = 167. The vector must hold exactly rows x columns values, because the copied length is taken
// from it and not from the shape.
py::array_t<double> to_array(const std::vector<double>& values, int rows, int columns) {
    py::array_t<double> array({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
    if (!values.empty()) std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(double));
    return array;
}

// A wrong count raises ValueError here; a value that its setting cannot hold makes set_at throw
// InputError. The Python InputError derives from ValueError, so a caller can catch both as that.
api::Settings to_settings(const std::vector<double>& values) {
    if (values.size() != static_cast<std::size_t>(api::setting_count))
        throw py::value_error("expected the 53 values of the settings");
    api::Settings settings;
    // Positions count from 1 and the vector from 0, so position 53 takes values[52].
    for (int position = 1; position <= api::setting_count; ++position)
        settings.set_at(position, values[static_cast<std::size_t>(position - 1)]);
    return settings;
}

// The values as Python numbers: int for the integer settings.
py::tuple from_settings(const api::Settings& settings) {
    py::tuple values(api::setting_count);
    for (const api::SettingInfo& info : api::setting_list()) {
        const double v = settings.at(info.position);
        const auto i = static_cast<std::size_t>(info.position - 1);
        // The cast loses nothing: an integer setting holds a whole number within 32 bits, which a
        // double keeps exactly.
        if (info.integer)
            values[i] = py::int_(static_cast<long long>(v));
        else
            values[i] = py::float_(v);
    }
    return values;
}

// Only copies; the content is checked by the library when the sounding is used. Without a name,
// messages call it "<sounding built in memory>".
api::Sounding to_sounding(const Doubles& p, const Doubles& t, const Doubles& td, const std::string& name = {}) {
    api::Sounding s;
    s.pressure_hpa = to_vector(p);
    s.temperature_c = to_vector(t);
    s.dew_point_c = to_vector(td);
    s.name = name;
    return s;
}

// The name is not part of the tuple, so a caller that wants it in later messages has to pass it
// again.
py::tuple from_sounding(const api::Sounding& s) {
    return py::make_tuple(to_array(s.pressure_hpa), to_array(s.temperature_c), to_array(s.dew_point_c));
}

py::object optional_value(const std::optional<double>& v) {
    // Both branches are wrapped in py::object because the conditional operator needs one common
    // type; float_ and none have none of their own.
    return v ? py::object(py::float_(*v)) : py::object(py::none());
}

// The keys are the field names of api::Trace. Values by step and level become steps x levels
// arrays, the others stay one-dimensional. A hail layer not reached yet is NaN here, whereas the
// summary in from_result gives None.
py::dict from_trace(const api::Trace& t) {
    py::dict d;
    py::array_t<long long> step(static_cast<py::ssize_t>(t.step.size()));
    // Copied one by one, since int is widened to long long and a block copy would not fit.
    for (std::size_t i = 0; i < t.step.size(); ++i) step.mutable_at(static_cast<py::ssize_t>(i)) = t.step[i];
    d["step"] = step;
    d["time_min"] = to_array(t.time_min);
    d["height_km"] = to_array(t.height_km);
    d["updraft_ms"] = to_array(t.updraft_ms, t.steps, t.levels);
    d["temperature_excess_k"] = to_array(t.temperature_excess_k, t.steps, t.levels);
    d["cloud_water_g_m3"] = to_array(t.cloud_water_g_m3, t.steps, t.levels);
    d["rain_g_m3"] = to_array(t.rain_g_m3, t.steps, t.levels);
    d["hail_g_m3"] = to_array(t.hail_g_m3, t.steps, t.levels);
    d["hail_mean_radius_mm"] = to_array(t.hail_mean_radius_mm, t.steps, t.levels);
    d["cloud_top_km"] = to_array(t.cloud_top_km);
    d["cloud_base_km"] = to_array(t.cloud_base_km);
    d["max_top_km"] = to_array(t.max_top_km);
    d["max_thickness_km"] = to_array(t.max_thickness_km);
    d["max_updraft_ms"] = to_array(t.max_updraft_ms);
    d["dangerous_hail_bottom_km"] = to_array(t.dangerous_hail_bottom_km);
    d["dangerous_hail_top_km"] = to_array(t.dangerous_hail_top_km);
    d["especially_dangerous_hail_bottom_km"] = to_array(t.especially_dangerous_hail_bottom_km);
    d["especially_dangerous_hail_top_km"] = to_array(t.especially_dangerous_hail_top_km);
    return d;
}

// Builds Python objects throughout, so it must be called with the interpreter lock held; run and
// run_many call it only after their release block has ended. The summary is filled in for every
// outcome, but means something only for a completed or unstable run.
py::dict from_result(const api::Result& r) {
    py::dict d;
    d["outcome"] = py::str(api::outcome_name(r.outcome));
    d["exit_status"] = api::exit_status(r.outcome);
    d["message"] = text(r.message);
    d["notes"] = text_list(r.notes);
    const api::Summary& s = r.summary;
    d["max_top_height_km"] = s.max_top_height_km;
    d["max_thickness_km"] = s.max_thickness_km;
    d["max_updraft_ms"] = s.max_updraft_ms;
    d["dangerous_hail_bottom_km"] = optional_value(s.dangerous_hail_bottom_km);
    d["dangerous_hail_top_km"] = optional_value(s.dangerous_hail_top_km);
    d["especially_dangerous_hail_bottom_km"] = optional_value(s.especially_dangerous_hail_bottom_km);
    d["especially_dangerous_hail_top_km"] = optional_value(s.especially_dangerous_hail_top_km);
    d["thunderstorm"] = s.thunderstorm;
    d["freezing_level_km"] = s.freezing_level_km;
    d["report_text"] = text(r.report_text);
    d["report_bytes"] = bytes(r.report_bytes);
    d["log_entries"] = text_list(r.log_entries);
    d["error_log_bytes"] = bytes(r.error_log_bytes);
    d["profile_bytes"] = bytes(r.profile_bytes);
    d["trace"] = r.trace ? py::object(from_trace(*r.trace)) : py::object(py::none());
    return d;
}

api::RunOptions run_options(int trace_every) {
    api::RunOptions options;
    // A negative interval is taken as 0, which records no trace.
    options.trace_every = trace_every > 0 ? trace_every : 0;
    return options;
}

}  // namespace

// The columns of a grid (convcast.run_grid): per column the levels (lowest
// first) of temperature (K), height (m), humidity, u and v, and the surface
// values (NaN where absent); the outputs of OUT.nc by name, one per column.
py::dict grid_columns(const Doubles& levels_hpa, const Doubles& t, const Doubles& z, const Doubles& hum, int hum_kind,
                      const Doubles& u, const Doubles& v, const Doubles& surface, int hum2_kind,
                      const std::vector<double>& values, int jobs) {
    namespace grid = convcast::grid;
    // The temperature array sets the shape, one row per column of the grid; the other arrays are
    // measured against it.
    const py::buffer_info tl = t.request();
    if (tl.ndim != 2) throw py::value_error("expected the levels as (columns, levels) arrays");
    const auto n = static_cast<std::size_t>(tl.shape[0]), levels = static_cast<std::size_t>(tl.shape[1]);
    const std::vector<double> p = to_vector(levels_hpa);
    if (p.size() != levels) throw py::value_error("the pressure levels do not match the arrays");
    // Compares only the total number of values, not the dimensions: 10 columns of 37 levels need
    // 370 values in row order. The returned pointer stays valid after b is gone, because it points
    // into the array that the caller's argument keeps alive.
    const auto check = [&](const Doubles& a, std::size_t columns, std::size_t width, const char* what) {
        const py::buffer_info b = a.request();
        if (b.size != static_cast<py::ssize_t>(columns * width)) throw py::value_error(std::string("the shape of ") + what);
        return static_cast<const double*>(b.ptr);
    };
    const double* tp = check(t, n, levels, "t");
    const double* zp = check(z, n, levels, "z");
    const double* hp = check(hum, n, levels, "the humidity");
    // An empty u means a grid without winds: v is then not looked at, and the wind profiles of
    // each column stay empty.
    const bool winds = u.size() > 0;
    const double* up = winds ? check(u, n, levels, "u") : nullptr;
    const double* vp = winds ? check(v, n, levels, "v") : nullptr;
    const double* sp = check(surface, n, 7, "the surface values");  // sp, orog, t2m, hum2, u10, v10, unused
    if (values.size() != 53) throw py::value_error("expected the 53 values of the settings");
    convcast::Settings settings = convcast::default_settings();
    // The values are matched by index, so they must come in the order of setting_fields().
    for (std::size_t k = 0; k < 53; ++k) convcast::assign_setting(settings, convcast::setting_fields()[k], values[k]);
    // Sized before the threads start, so each worker writes its own element and nothing is
    // reallocated under another one.
    std::vector<grid::ColumnResult> results(n);
    {
        // Until the end of this block no Python object may be touched. The workers use only raw
        // pointers, C++ values and their own columns; the lock is back before the output arrays
        // are made.
        py::gil_scoped_release release;
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            // fetch_add returns the old value, so each column goes to exactly one worker, and a
            // slow column does not hold up the rest. With 3 columns and 2 threads, 0, 1 and 2 are
            // handed out, then 3 and 4 end the two loops.
            for (std::size_t c; (c = next.fetch_add(1)) < n;) {
                grid::ColumnValues col;
                col.pressure_hpa = p;
                // Column c owns the values from c x levels up to, but not including, (c + 1) x
                // levels: with 37 levels, column 2 has 74 to 110.
                col.temperature_k.assign(tp + c * levels, tp + (c + 1) * levels);
                col.height_m.assign(zp + c * levels, zp + (c + 1) * levels);
                col.humidity.assign(hp + c * levels, hp + (c + 1) * levels);
                col.humidity_kind = static_cast<grid::Humidity>(hum_kind);
                if (winds) {
                    col.u_ms.assign(up + c * levels, up + (c + 1) * levels);
                    col.v_ms.assign(vp + c * levels, vp + (c + 1) * levels);
                }
                const double* s = sp + c * 7;
                col.surface_pressure_pa = s[0];
                col.orography_m = s[1];
                col.temperature_2m_k = s[2];
                col.humidity_2m = s[3];
                col.humidity_2m_kind = static_cast<grid::Humidity>(hum2_kind);
                col.u_10m_ms = s[4];
                col.v_10m_ms = s[5];
                results[c] = grid::run_column(col, settings, {}, "column " + std::to_string(c));
            }
        };
        std::vector<std::thread> pool;
        // At least one thread and no more than there are columns: 8 jobs for 3 columns give 3, and
        // 0 jobs give 1, unlike run_many, where 0 means one per core. The inner max comes before
        // the cast, as a negative number would turn into a huge unsigned one. The last keeps the
        // upper bound at 1 for an empty grid, since clamp needs its bounds in order.
        const std::size_t threads = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), 1, std::max<std::size_t>(n, 1));
        // Counts from 1 because the calling thread is a worker too.
        for (std::size_t k = 1; k < threads; ++k) pool.emplace_back(work);
        work();
        // The workers hold references to the locals of this function, so all must have ended
        // before the block is left.
        for (std::thread& th : pool) th.join();
    }
    py::dict out;
    const auto& variables = grid::output_variables();
    // Turns the results round, from one record per column to one array per variable, with element
    // c belonging to column c of the input.
    for (std::size_t k = 0; k < variables.size(); ++k) {
        py::array_t<double> a(static_cast<py::ssize_t>(n));
        double* d = a.mutable_data();
        for (std::size_t c = 0; c < n; ++c) d[c] = grid::output_value(results[c], k);
        out[variables[k].name] = a;
    }
    return out;
}

// Comes from the same table as the keys of grid_columns, so the names and their order agree.
py::list grid_variables() {
    py::list list;
    for (const auto& v : convcast::grid::output_variables()) list.append(py::make_tuple(v.name, v.long_name, v.units));
    return list;
}

PYBIND11_MODULE(_convcast, m) {
    m.doc() = "The convcast library for Python; use the package convcast, which wraps it.";

    input_error_type = PyErr_NewException("convcast.InputError", PyExc_ValueError, nullptr);
    // The attribute takes a reference of its own; the global keeps the one that PyErr_NewException
    // returned.
    m.attr("InputError") = py::handle(input_error_type);
    // pybind11 asks the translator registered last first, so these two types are caught here
    // before its default turns them into RuntimeError as runtime_errors. Any other exception
    // leaves the lambda and goes on to the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const api::InputError& e) {
            PyErr_SetObject(input_error_type, text(e.what()).ptr());
        } catch (const api::FileError& e) {
            PyErr_SetObject(PyExc_OSError, text(e.what()).ptr());
        }
    });

    m.def("version", &api::version);
    m.def("grid_columns", &grid_columns);
    m.def("grid_variables", &grid_variables);
    m.def("netcdf_supported", &api::netcdf_supported);

    m.def("setting_list", [] {
        py::list list;
        for (const api::SettingInfo& info : api::setting_list())
            list.append(py::make_tuple(info.position, py::str(std::string(info.name)), info.integer,
                                       text(std::string(info.description))));
        return list;
    });
    m.def("default_values", [] { return from_settings(api::Settings::defaults()); });
    m.def("read_settings", [](const py::bytes& data, const std::string& file_name) {
        const std::string content = data;
        api::Settings settings;
        {
            // The bytes were copied into content beforehand, so the parser needs nothing from
            // Python. If it throws, unwinding takes the lock back before the exception is
            // translated.
            py::gil_scoped_release release;
            settings = api::read_settings(content, file_name);
        }
        return from_settings(settings);
    });
    m.def("settings_file_bytes",
          [](const std::vector<double>& values) { return bytes(api::settings_file_bytes(to_settings(values))); });

    m.def("read_sounding", [](const py::bytes& data, const std::string& file_name) {
        const std::string content = data;
        std::vector<std::string> notes;
        const api::Sounding s = api::read_sounding(content, &notes, file_name);
        // The third item is the message on decimal commas, empty when there are none. It is given
        // apart from the notes so that a caller can tell this case without searching them.
        return py::make_tuple(from_sounding(s), text_list(notes), text(api::decimal_comma_message(content, file_name)));
    });
    m.def("sounding_file_text", [](const Doubles& p, const Doubles& t, const Doubles& td) {
        return text(api::sounding_file_text(to_sounding(p, t, td)));
    });
    m.def("import_sounding", [](const py::bytes& data, double top_hpa, int index, const std::string& date) {
        const std::string content = data;
        api::ImportOptions options;
        options.top_hpa = top_hpa;
        options.index = index;
        options.date = date;
        api::ImportedSounding imported;
        {
            py::gil_scoped_release release;
            imported = api::import_sounding(content, options);
        }
        py::dict d;
        // Only the levels are handed over; the name that the library gives an imported sounding is
        // dropped by from_sounding.
        d["levels"] = from_sounding(imported.sounding);
        d["input_dat"] = text(imported.input_dat);
        d["format"] = text(imported.format);
        d["description"] = text(imported.description);
        d["sounding_number"] = imported.sounding_number;
        d["sounding_count"] = imported.sounding_count;
        d["left_out"] = text_list(imported.left_out);
        d["wind_dat"] = text(imported.wind_dat);
        return d;
    });

    m.def("indices_json", [](const Doubles& p, const Doubles& t, const Doubles& td, const std::string& name,
                             const std::optional<std::vector<double>>& values,
                             const std::vector<std::array<double, 4>>& winds) {
        const api::Sounding sounding = to_sounding(p, t, td, name);
        std::optional<api::Settings> settings;
        if (values) settings = to_settings(*values);
        std::vector<api::Wind> levels;
        // Each row is pressure, height, direction and speed, the order in which read_winds returns
        // them, so its rows can be passed on as they are.
        for (const auto& [pressure, height, direction, speed] : winds)
            levels.push_back({pressure, height, direction, speed});
        // Without values the settings pointer is null, and the result has no "adjusted" part.
        return text(api::indices_json(sounding, settings ? &*settings : nullptr, levels));
    });
    // The verification of convcast.verify: the same C++ code and JSON as 'convcast verify --json'.
    m.def("verify_json", [](const std::vector<std::string>& names, const std::vector<Doubles>& values,
                            const std::vector<bool>& yes_no, const Doubles& observed, int bootstrap,
                            std::uint64_t seed, double level, bool common_rows) {
        std::vector<convcast::verify::ForecastInput> forecasts;
        // The three lists run in parallel and the names set the count, so values and yes_no need
        // an entry for each name.
        for (std::size_t k = 0; k < names.size(); ++k)
            forecasts.push_back({names[k],
                                 yes_no[k] ? convcast::verify::ForecastKind::yes_no
                                           : convcast::verify::ForecastKind::continuous,
                                 to_vector(values[k])});
        const std::vector<double> events = to_vector(observed);
        convcast::verify::VerifyOptions options;
        options.bootstrap = bootstrap;
        options.seed = seed;
        options.level = level;
        options.common_rows = common_rows;
        std::string json;
        {
            py::gil_scoped_release unlocked;
            try {
                json = convcast::verify::report_json(convcast::verify::verify(forecasts, events, options));
            } catch (const std::invalid_argument& e) {
                // Takes the lock back while the Python error is made. As the exception leaves,
                // this guard gives the lock up first and the outer one then takes it again, so
                // pybind11 translates it with the lock held.
                py::gil_scoped_acquire locked;
                throw py::value_error(e.what());
            }
        }
        return text(json);
    });
    m.def("read_winds", [](const std::string& wind_dat) {
        std::vector<std::array<double, 4>> rows;
        for (const api::Wind& w : api::read_winds(wind_dat))
            rows.push_back({w.pressure_hpa, w.height_m, w.direction_deg, w.speed_ms});
        return rows;
    });
    // An unusable sounding does not raise: it comes back as the outcome "input error" with its
    // message. A setting that cannot hold its value does raise, in to_settings, before the run
    // starts.
    m.def("run", [](const Doubles& p, const Doubles& t, const Doubles& td, const std::string& name,
                    const std::vector<double>& values, int trace_every) {
        const api::Sounding sounding = to_sounding(p, t, td, name);
        const api::Settings settings = to_settings(values);
        const api::RunOptions options = run_options(trace_every);
        api::Result result;
        {
            py::gil_scoped_release release;
            result = api::run(sounding, settings, options);
        }
        return from_result(result);
    });
    m.def("run_many", [](const py::list& items, int jobs, int trace_every) {
        std::vector<api::Case> cases;
        cases.reserve(items.size());
        for (const py::handle item : items) {
            // reinterpret_borrow neither checks nor converts, so each item must already be a
            // tuple: pressure, temperature, dew point, name and the 53 settings values.
            const py::tuple values = py::reinterpret_borrow<py::tuple>(item);
            cases.push_back({to_sounding(values[0].cast<Doubles>(), values[1].cast<Doubles>(), values[2].cast<Doubles>(),
                                         values[3].cast<std::string>()),
                             to_settings(values[4].cast<std::vector<double>>())});
        }
        const api::RunOptions options = run_options(trace_every);
        std::vector<api::Result> results;
        {
            py::gil_scoped_release release;
            // All cases were copied into C++ values above, so the threads need no Python object.
            // The results keep the order of the cases, and with it the order of the returned list.
            results = api::run_many(cases, jobs, options);
        }
        py::list list;
        for (const api::Result& r : results) list.append(from_result(r));
        return list;
    });
}
