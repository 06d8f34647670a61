// The library core for the web page, compiled to WebAssembly with embind: the
// page's worker calls these functions instead of the command-line program.
//
//   settingsFile(bytes)                  the entries of an in_settings.dat as read
//   settingValue(name, text)             a value typed into the page, read as its setting's type
//   settingsBytes(bytes, assignments)    the file with those values written in place
//   checkSettings(bytes, assignments)    the run's checks of the settings, before the run
//   readSounding(bytes, name, index)     input.dat or any format import reads; several soundings listed
//   run(request)                         the plain run: report, log, fort.99, notes, summary,
//                                        indices with winds, the plot's page and data, the trace
//
// Bytes go in as Uint8Array (or strings) and come out as Uint8Array; the
// files are those the native program writes for the same inputs. Nothing is
// kept between calls.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/plot_page.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/settings.h"
#include "common/text_output.h"
#include "forecast/checks.h"
#include "forecast/report_text.h"
#include "forecast/settings_text.h"
#include "formats/import.h"
#include "indices/indices.h"
#include "indices/kinematics.h"
#include "io/case_run.h"
#include "io/settings_files.h"
#include "sounding/sounding_file.h"
#include "tools/plot/svg_plot.h"
#include "tools/trace/trace.h"

using emscripten::val;

namespace convcast::web {

namespace {

// Converts between JavaScript values and the C++ core, so that a page can read settings and
// soundings, check them and run the model in memory. Input passes through the core's own readers,
// and the results are copied into plain objects, arrays and byte arrays. Errors are turned into an
// object with ok false and a message. The usual path is readSounding, whose inputDat and windDat
// fit the request of run, together with the settings bytes and a list of assignments. The settings
// functions and run share one conversion of those assignments, so they accept and refuse the same
// values.
val bytes_of(std::string_view bytes) {
    // The memory view merely points into the WebAssembly heap and goes stale when the string is
    // freed or the heap grows. Constructing a new Uint8Array from it copies the bytes, so the
    // result outlives the C++ data.
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())));
}

template <typename T>
val array_of(const std::vector<T>& values) {
    val array = val::array();
    for (const T& v : values) array.call<void>("push", v);
    return array;
}

val numbers(const std::vector<double>& values) { return array_of(values); }

// Tests whether a value is present, not whether it is nonzero: 0 stays the number 0 and only an
// absent value becomes null.
val optional_number(const std::optional<double>& value) { return value ? val(*value) : val::null(); }

// The one shape for refusals, so the page can test ok before it looks at any other key.
val failure(const std::string& message) {
    val out = val::object();
    out.set("ok", false);
    out.set("message", message);
    return out;
}

// [{name, value}, ...] of the page as assignments; throws std::invalid_argument.
std::vector<SettingAssignment> assignments_of(const val& list) {
    std::vector<SettingAssignment> assignments;
    // An empty list gives no assignments, which leaves the settings file's own values in force.
    const int n = list["length"].as<int>();
    for (int i = 0; i < n; ++i) {
        const std::string name = list[i]["name"].as<std::string>();
        const double value = list[i]["value"].as<double>();
        const SettingField* field = find_setting(name);
        if (!field) throw std::invalid_argument("no setting named '" + name + "'");
        // A finite value is first written as the setting's text and then parsed back below, so
        // what is accepted here is also readable in the settings file. NaN and infinity skip the
        // setting's formatter and are refused by the next test.
        const std::string text = std::isfinite(value) ? setting_value_text(*field, value) : number_text(value);
        if (!std::isfinite(value) || !parse_setting_value(*field, text) ||
            (field->is_integer() && value != std::trunc(value)))
            throw std::invalid_argument("entry " + std::to_string(field->position) + " (" + name + "): " +
                                        number_text(value, 17) + " is not " + std::string(setting_type_text(*field)));
        // Keeps both the number, for the run, and the text that was just proved to parse, for the
        // file.
        assignments.push_back({field, value, text});
    }
    return assignments;
}

// Needs no input file: it walks the built-in table, so the page can show the settings and their
// defaults before a file is chosen.
val setting_list() {
    val list = val::array();
    for (const SettingField& field : setting_fields()) {
        val e = val::object();
        e.set("position", field.position);
        e.set("name", std::string(field.name));
        e.set("integer", field.is_integer());
        e.set("unit", std::string(field.unit));  // UTF-8 in the table, as the descriptions
        e.set("description", std::string(field.description));
        e.set("defaultValue", field.default_value);
        list.call<void>("push", e);
    }
    return list;
}

// The entries of a settings file: its values, their texts and comments.
val settings_file(const std::string& bytes, const std::string& name) {
    std::vector<std::string> notes;
    Settings settings;
    try {
        // Reads the file in full first, so a malformed one is refused with the reader's message
        // before its entries are looked up by position.
        settings = read_settings(bytes, name, notes);
    } catch (const RunStop& stop) {
        return failure(stop.what());
    }
    const std::vector<SettingsFileEntry> entries = settings_file_entries(bytes);
    val out = val::object();
    out.set("ok", true);
    out.set("notes", array_of(notes));
    val list = val::array();
    for (const SettingField& field : setting_fields()) {
        // Positions count from 1 and the vector from 0, so position 1 is entries[0]. There is no
        // bounds check: this relies on the file having an entry for each setting in the table.
        const SettingsFileEntry& entry = entries[static_cast<std::size_t>(field.position - 1)];
        val e = val::object();
        e.set("position", field.position);
        e.set("name", std::string(field.name));
        e.set("value", setting_value(settings, field));
        // Cut from the file by offset and length, so the text stays as written: an entry 1.50
        // keeps its last zero here, while value is the number 1.5.
        e.set("text", std::string(std::string_view(bytes).substr(entry.value_offset, entry.value_length)));
        e.set("line", entry.value_line);
        // The file's comments are in the Windows Cyrillic code page, and embind expects strings in
        // UTF-8. The space stays even if one of the two comments is empty.
        e.set("comment", cp1251_to_utf8(std::string(entry.first_comment) + " " + std::string(entry.second_comment)));
        list.call<void>("push", e);
    }
    out.set("entries", list);
    return out;
}

// A value typed into the page for a setting: the setting's own grammar, and
// a decimal comma ("30,9") read as a decimal point, which `comma` tells.
val setting_value_of(const std::string& name, const std::string& typed) {
    const SettingField* field = find_setting(name);
    if (!field) return failure("no setting named '" + name + "'");
    // Trims a copy; the original typed text is kept for the error message.
    std::string text = typed;
    while (!text.empty() && is_blank(text.front())) text.erase(text.begin());
    while (!text.empty() && is_blank(text.back())) text.pop_back();
    bool comma = false;
    // Replaces a comma only if it is the single one, there is no point and the setting is not an
    // integer. So 1,234.5 and 1,2,3 go to the parser unchanged instead of being guessed at.
    if (const std::size_t at = text.find(','); at != std::string::npos && text.find(',', at + 1) == std::string::npos &&
                                               text.find('.') == std::string::npos && !field->is_integer()) {
        text[at] = '.';
        comma = true;
    }
    const std::string entry = "entry " + std::to_string(field->position) + " (" + std::string(field->name) + ")";
    // Tested after trimming, so an entry of blanks alone gets the message for an empty one.
    if (text.empty()) return failure(entry + ": empty; expected " + std::string(setting_type_text(*field)));
    const std::optional<double> value = parse_setting_value(*field, text);
    if (!value)
        return failure(entry + ": found \"" + typed + "\"; expected " + std::string(setting_type_text(*field)) +
                       (field->is_integer() ? "" : " (a decimal point or comma, an exponent e)"));
    val out = val::object();
    out.set("ok", true);
    out.set("value", *value);
    out.set("comma", comma);
    // Written by the same formatter as the assignments, so the page can show the text that would
    // go into the file, not the text typed.
    out.set("text", setting_value_text(*field, *value));
    return out;
}

// The file's bytes are taken as they are and the new values go in through
// settings_text_with_values. One bad assignment refuses the whole list, so no partly changed file
// is returned.
val settings_bytes(const std::string& bytes, const val& assignments) {
    try {
        return [&] {
            val out = val::object();
            out.set("ok", true);
            // If either call throws, the half-filled object is dropped and the catch returns a
            // failure instead.
            out.set("bytes", bytes_of(settings_text_with_values(bytes, assignments_of(assignments))));
            return out;
        }();
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

// The checks the run makes of its settings (ranges, levels within the
// model, ...), made before it: ok, or the program's message.
val check_settings(const std::string& bytes, const val& assignments) {
    try {
        // The order matters: the page's values are laid over the file's before the checks, so
        // limits that involve several settings are tested on the combination the run would use.
        Settings settings = read_settings(bytes);
        apply_assignments(settings, assignments_of(assignments));
        check_model_settings(settings);
        val out = val::object();
        out.set("ok", true);
        return out;
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

// Ten characters are taken as year, month, day and hour: 2001020306 gives "2001-02-03 06 UTC".
// Failing that, four characters are day and hour: 0306 gives "day 03, 06 UTC". Other lengths give
// an empty text, so the slices never run past the end.
std::string time_text(const ImportedSounding& s) {
    if (s.date.size() == 10)
        return s.date.substr(0, 4) + "-" + s.date.substr(4, 2) + "-" + s.date.substr(6, 2) + " " + s.date.substr(8, 2) +
               " UTC";
    if (s.day_hour.size() == 4) return "day " + s.day_hour.substr(0, 2) + ", " + s.day_hour.substr(2, 2) + " UTC";
    return {};
}

// Sounding levels are numbered from 1 to level_count, while the arrays handed to the page start at
// 0. A sounding without levels gives three empty arrays.
val levels_of(const Sounding& s) {
    val out = val::object();
    std::vector<double> p, t, td;
    for (int i = 1; i <= s.level_count; ++i) {
        p.push_back(s.pressure_hpa[i]);
        t.push_back(s.temperature_c[i]);
        td.push_back(s.dew_point_c[i]);
    }
    out.set("pressure", numbers(p));
    out.set("temperature", numbers(t));
    out.set("dewPoint", numbers(td));
    return out;
}

// A sounding chosen in the page: input.dat (asIs) as the plain run reads it,
// or a file of any format that import reads, its `index`-th sounding (from 1;
// 0 the first), with the list of the file's soundings when it holds several.
val read_sounding(const std::string& bytes, const std::string& name, bool as_is, int index) {
    val out = val::object();
    std::string input_dat = bytes;
    if (!as_is) {
        // An unrecognised file leaves this empty, which matches neither format below, so it goes
        // on to the importer and gets its error message.
        const std::optional<SourceFormat> format = detect_format(bytes);
        // These two formats are refused before the import, with the command that converts them on
        // a computer.
        if (format == SourceFormat::arm_netcdf || format == SourceFormat::bufr_temp) {
            const std::string what = *format == SourceFormat::arm_netcdf ? "an ARM sonde netCDF file" : "a BUFR TEMP file";
            return failure(name + " is " + what + ", which the page cannot read. On a computer, the command-line " +
                           "program reads it: convcast import " + name + " -o input.dat (the program built with " +
                           (*format == SourceFormat::arm_netcdf ? "netCDF" : "ecCodes") +
                           "), and the input.dat it writes can be chosen here.");
        }
        ImportOptions options;
        options.index = index;
        ImportedSounding imported;
        try {
            imported = import_sounding(bytes, options);
        } catch (const ImportError& e) {
            return failure(name + ": " + e.what());
        }
        // From here an imported file is treated like a chosen input.dat: both are read by the same
        // reader below, so the page shows the levels as they stand after the conversion.
        input_dat = format_input_dat(imported);
        out.set("format", std::string(format_name(imported.format)));
        out.set("description", imported.description);
        out.set("station", imported.station);
        out.set("time", time_text(imported));
        out.set("number", imported.sounding_number);
        out.set("count", imported.sounding_count);
        std::vector<std::string> left_out;
        for (const LeftOutLevel& level : imported.left_out) left_out.push_back(level.where + ": " + level.detail);
        out.set("leftOut", array_of(left_out));
        out.set("importNotes", array_of(imported.notes));
        // Empty text stands for no winds, and run reads an empty windDat the same way, so the
        // value can be passed on without a test.
        out.set("windDat", imported.winds.empty() ? std::string() : format_wind_dat(imported));
        val list = val::array();
        // With a single sounding there is nothing to choose from and the list stays empty; the key
        // is still set.
        if (imported.sounding_count > 1) {
            for (int i = 1; i <= imported.sounding_count; ++i) {
                val row = val::object();
                row.set("number", i);
                try {
                    ImportOptions one;
                    one.index = i;
                    // The chosen sounding is already imported and is reused; each of the others is
                    // imported from the full bytes, so the cost grows with the number of soundings
                    // in the file.
                    const ImportedSounding s = i == imported.sounding_number ? imported : import_sounding(bytes, one);
                    row.set("station", s.station.empty() ? s.description : s.station);
                    row.set("time", time_text(s));
                    row.set("levels", static_cast<int>(s.levels.size()));
                } catch (const std::exception& e) {
                    // A fault in one sounding marks its own row and the loop goes on, so the
                    // others can still be chosen.
                    row.set("fault", std::string(e.what()));
                }
                list.call<void>("push", row);
            }
        }
        out.set("soundings", list);
    }
    SoundingReadEnd end;
    const Sounding sounding = read_sounding_levels(input_dat, &end);
    out.set("ok", true);
    out.set("inputDat", bytes_of(input_dat));
    out.set("levels", sounding.level_count);
    // Level 1 holds the value, so it may be read only when there is at least one level; otherwise
    // the page gets null.
    out.set("lowestPressure", sounding.level_count > 0 ? val(sounding.pressure_hpa[1]) : val::null());
    out.set("surfaceDepth", surface_adjustment_depth_hpa);
    out.set("profile", levels_of(sounding));
    return out;
}

// Any of the three special pressures may be absent for a parcel, and then arrives as null.
val parcel_of(const ParcelDrawing& d) {
    val p = val::object();
    p.set("name", d.name);
    p.set("pressure", numbers(d.pressure_hpa));
    p.set("temperature", numbers(d.temperature_c));
    p.set("lcl", optional_number(d.lcl_pressure_hpa));
    p.set("lfc", optional_number(d.lfc_pressure_hpa));
    p.set("el", optional_number(d.el_pressure_hpa));
    return p;
}

// What the page draws on its own Skew-T and hodograph.
val plot_data(const PlotInput& input) {
    val out = val::object();
    val adjusted = val::object();
    adjusted.set("pressure", numbers(input.sounding_pressure_hpa));
    adjusted.set("temperature", numbers(input.sounding_temperature_c));
    adjusted.set("dewPoint", numbers(input.sounding_dew_point_c));
    out.set("model", adjusted);
    out.set("levelHeightKm", numbers(input.level_height_km));
    out.set("levelPressure", numbers(input.level_pressure_hpa));
    val parcels = val::array();
    for (const ParcelDrawing& d : input.parcels) parcels.call<void>("push", parcel_of(d));
    out.set("parcels", parcels);
    // Without a cloud profile the key is left out altogether, not set to null; the hodograph below
    // is handled alike. Parcels and winds are always arrays, possibly empty.
    if (input.cloud_profile) {
        val c = val::object();
        c.set("timeMin", input.cloud_profile->time_min);
        c.set("topKm", input.cloud_profile->top_km);
        c.set("pressure", numbers(input.cloud_profile->pressure_hpa));
        c.set("temperature", numbers(input.cloud_profile->temperature_c));
        out.set("cloud", c);
    }
    val barbs = val::array();
    for (const WindBarb& b : input.wind_barbs) {
        val w = val::object();
        w.set("pressure", b.pressure_hpa);
        w.set("direction", b.direction_deg);
        w.set("speed", b.speed_ms);
        barbs.call<void>("push", w);
    }
    out.set("winds", barbs);
    if (input.hodograph) {
        const HodographDrawing& h = *input.hodograph;
        val o = val::object();
        o.set("heightM", numbers(h.height_m));
        o.set("u", numbers(h.u_ms));
        o.set("v", numbers(h.v_ms));
        o.set("rightU", optional_number(h.right_u_ms));
        o.set("rightV", optional_number(h.right_v_ms));
        o.set("leftU", optional_number(h.left_u_ms));
        o.set("leftV", optional_number(h.left_v_ms));
        out.set("hodograph", o);
    }
    out.set("freezingLevelKm", input.freezing_level_km);
    return out;
}

val summary_of(const ForecastSummary& s, double freezing_level_km) {
    val out = val::object();
    out.set("maxTopKm", s.max_top_height_km);
    out.set("maxThicknessKm", s.max_thickness_km);
    out.set("maxUpdraftMs", s.max_updraft_ms);
    // A layer exists only if its top is above 0; otherwise the page gets null. The test is written
    // as a negation so that a NaN top counts as no layer too.
    const auto layer = [](double bottom, double top) {
        if (!(top > 0)) return val::null();
        val l = val::object();
        l.set("bottomKm", bottom);
        l.set("topKm", top);
        return l;
    };
    out.set("dangerousHail", layer(s.dangerous_hail_bottom_km, s.dangerous_hail_top_km));
    out.set("especiallyDangerousHail", layer(s.severe_hail_bottom_km, s.severe_hail_top_km));
    // Only the value 1 becomes true; any other forecast value reads as false.
    out.set("thunderstorm", s.thunderstorm_forecast == 1);
    out.set("freezingLevelKm", freezing_level_km);
    return out;
}

// The plain run of a case in memory, once: request {settings: bytes of
// in_settings.dat, assignments: [{name, value}], inputDat: bytes, windDat:
// text, caseName, station, time, trace: bool}.
val run(const val& request) {
    // embind takes a Uint8Array as a std::string byte for byte, so the file's single-byte text and
    // line ends arrive unaltered.
    const std::string settings_bytes_in = request["settings"].as<std::string>();
    const std::string input_dat = request["inputDat"].as<std::string>();
    // An absent or null windDat is not a string and becomes empty text, which means a run without
    // winds.
    const std::string wind_dat = request["windDat"].isString() ? request["windDat"].as<std::string>() : std::string();
    const bool want_trace = request["trace"].as<bool>();

    RunOptions options;
    try {
        // Done before anything runs: a bad assignment ends the call with ok false, unlike a fault
        // met during the run itself.
        options.settings.assignments = assignments_of(request["assignments"]);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    PlotInput input;
    input.case_name = request["caseName"].as<std::string>();
    input.station = request["station"].as<std::string>();
    input.time = request["time"].as<std::string>();
    PlotRecorder recorder(input);
    TimeHeightTrace trace(1);
    // Both callbacks capture by reference, so input, recorder and trace must stay alive until
    // run_case_contents returns. The trace is started here with the prepared settings, before the
    // observer records into it.
    options.on_prepared = [&](const Settings& settings, const ConditionedSounding& sounding,
                              const EnvironmentProfile&) {
        recorder.prepared(settings, sounding);
        if (want_trace) trace.start(settings);
    };
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        recorder.observe(column, summary);
        if (want_trace) trace.record(column, summary);
    };

    // Declared outside the try, so that whatever the run had filled in before an exception, such
    // as notes or the error log, still reaches the page.
    RunResult result;
    CaseRunFiles files;
    try {
        // The sounding is handed over as a function that supplies its text; here that text is
        // already in memory.
        run_case_contents(settings_bytes_in, [&input_dat] { return input_dat; }, options, result, files);
    } catch (const RunStop& stop) {
        // Every stop reason other than an input error is reported as a file error.
        result.outcome = stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
        result.message = stop.what();
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::internal_error;
        result.message = std::string("internal error: ") + e.what();
    }

    val out = val::object();
    // Means that the call was carried out, not that the run succeeded. The page has to look at
    // outcome and status for that.
    out.set("ok", true);
    out.set("outcome", std::string(outcome_name(result.outcome)));
    out.set("status", exit_status(result.outcome));
    out.set("message", result.message);
    out.set("notes", array_of(result.notes));
    std::vector<std::string> changed;
    for (const SettingAssignment& a : result.changed_settings)
        changed.push_back(std::string(a.field->name) + "=" + setting_value_text(*a.field, a.value));
    out.set("changedSettings", array_of(changed));
    out.set("errorLog", bytes_of(files.error_log));
    // The report and the profile are set only if the run produced them, so a missing key means no
    // such file.
    if (files.report) out.set("report", bytes_of(*files.report));
    if (files.profile) out.set("fort99", bytes_of(*files.profile));
    try {
        // The argument is evaluated before set is called, so if it throws the key is simply
        // absent.
        out.set("settingsFile",
                bytes_of(settings_text_with_values(settings_bytes_in, options.settings.assignments)));
    } catch (const std::exception&) {
        // The settings could not be read: the run's message says so.
    }
    // An unstable run counts as well: it stopped short of completion but still has a report to
    // show.
    const bool has_report = result.outcome == RunOutcome::completed || result.outcome == RunOutcome::unstable;
    if (has_report && files.report) {
        out.set("summary", summary_of(result.summary, result.freezing_level_km));
        // The same report twice: report keeps the file's bytes for saving, reportText is converted
        // to UTF-8 for display.
        out.set("reportText", cp1251_to_utf8(*files.report));
    }
    // A run that stopped before both were read has nothing to compute indices from; the page gets
    // the outcome, message and logs gathered so far.
    if (!result.sounding || !result.settings) return out;

    // The indices of the sounding the run read, with the winds beside it.
    std::vector<WindLevel> winds;
    if (!wind_dat.empty()) winds = read_wind_file(wind_dat).levels;
    try {
        // A log of its own, so that validating the sounding again adds nothing to the run's error
        // log, which has already been copied out.
        ErrorLog log;
        validate_sounding(*result.sounding, log);
        const IndicesReport report = indices_report(*result.sounding, &*result.settings, winds);
        out.set("indicesJson", indices_json(report));
        out.set("indicesTable", indices_table(report));
    } catch (const std::exception& e) {
        // Trouble with the indices is reported under its own key and does not undo the run's
        // results.
        out.set("indicesMessage", std::string(e.what()));
    }
    // The levels as read from input.dat, to be set against the sounding under plot.model, which
    // comes from the plot input.
    out.set("observed", levels_of(*result.sounding));
    // A failed run still returns the indices and the observed levels, but no plot or trace.
    if (!has_report) return out;

    // The recorder saw the run as it went; the final results are added here. All of this,
    // including add_sounding_indices, must come before svg_page and plot_data, which draw on the
    // same input.
    input.summary = result.summary;
    input.report_lines = forecast_report_lines(result.summary);
    input.freezing_level_km = result.freezing_level_km;
    // Only an unstable run can reach this with another outcome, so its message becomes the warning
    // on the plot.
    if (result.outcome != RunOutcome::completed) input.warning = result.message;
    add_sounding_indices(input, *result.sounding, *result.settings, winds);
    out.set("svg", bytes_of(svg_page(input)));
    out.set("plot", plot_data(input));
    // Under the same condition as the start of the trace, so the CSV is never asked of a trace
    // that was not started.
    if (want_trace) out.set("trace", bytes_of(trace.csv()));
    return out;
}

// The boundary to JavaScript: an exception not handled inside becomes a failure that names the
// file, instead of leaving the module as a raw C++ exception.
val read_sounding_js(const std::string& bytes, const std::string& name, bool as_is, int index) {
    try {
        return read_sounding(bytes, name, as_is, index);
    } catch (const std::exception& e) {
        return failure(name + ": " + e.what());
    }
}

// Catches what run does not turn into an outcome itself, for example a request whose fields cannot
// be converted.
val run_js(const val& request) {
    try {
        return run(request);
    } catch (const std::exception& e) {
        return failure(std::string("internal error: ") + e.what());
    }
}

// The inner function already answers for the reader's own stops; this catches the rest, such as an
// error while the entries are being located.
val settings_file_js(const std::string& bytes, const std::string& name) {
    try {
        return settings_file(bytes, name);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

}  // namespace

}  // namespace convcast::web

// The quoted names are the interface the page's worker calls, so renaming one breaks it without a
// compile error. embind derives the argument conversions from the C++ signatures. Three entries
// bind the _js wrappers, not the functions they wrap, to keep the outer catch in place.
EMSCRIPTEN_BINDINGS(convcast_core) {
    emscripten::function("settingList", &convcast::web::setting_list);
    emscripten::function("settingsFile", &convcast::web::settings_file_js);
    emscripten::function("settingValue", &convcast::web::setting_value_of);
    emscripten::function("settingsBytes", &convcast::web::settings_bytes);
    emscripten::function("checkSettings", &convcast::web::check_settings);
    emscripten::function("readSounding", &convcast::web::read_sounding_js);
    emscripten::function("run", &convcast::web::run_js);
}
