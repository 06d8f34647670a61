// The library's public interface over the forecast core, the file layer's
// primitives and the importers.

#include "convcast/convcast.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <thread>

#include "common/error_log.h"
#include "common/number_reader.h"
#include "common/records.h"
#include "common/run_stop.h"
#include "common/settings.h"
#include "common/text_output.h"
#include "environment/environment_profile.h"
#include "files/files.h"
#include "forecast/forecast.h"
#include "forecast/settings_text.h"
#include "formats/import.h"
#include "indices/indices.h"
#include "indices/kinematics.h"
#include "sounding/sounding_file.h"
#include "tools/trace/trace.h"

#ifndef CONVCAST_VERSION
// The fallback when the build does not define a version of its own; the guard lets a compiler
// option take precedence without a redefinition.
#define CONVCAST_VERSION "0.1.0"
#endif

namespace convcast::api {

const char* version() { return CONVCAST_VERSION; }

// ---------------------------------------------------------------- settings

namespace {

// What each setting sets, from the settings table: its description and,
// when it has one, its unit ("cloud radius ..., in m").
const std::array<std::string, setting_count>& setting_descriptions() {
    // Built on the first call and kept until the program ends. The language makes this
    // initialisation safe across threads, which matters because workers of run_many come here
    // through to_core, Settings::at, info_at and setting_list.
    static const std::array<std::string, setting_count> descriptions = [] {
        std::array<std::string, setting_count> d;
        for (const SettingField& field : setting_fields()) {
            // Positions count from 1 and the array from 0, so position 1 fills element 0. The
            // table's rows may come in any order, since each row names its own place.
            std::string& text = d[static_cast<std::size_t>(field.position - 1)];
            text = field.description;
            if (!field.unit.empty()) text += ", in " + std::string(field.unit);
        }
        return d;
    }();
    return descriptions;
}

// The example case's values, in file order.
const std::array<double, setting_count>& example_values() {
    // The same one-time construction as for the descriptions; v{} starts from zeros, so no element
    // is ever read uninitialised.
    static const std::array<double, setting_count> values = [] {
        std::array<double, setting_count> v{};
        for (const SettingField& field : setting_fields())
            v[static_cast<std::size_t>(field.position - 1)] = field.default_value;
        return v;
    }();
    return values;
}

// Goes through the settings table instead of naming members, so a field added to the table is
// carried over without a change here. from_core below is the inverse and walks the same table.
convcast::Settings to_core(const Settings& settings) {
    convcast::Settings core;
    for (const SettingField& field : setting_fields()) assign_setting(core, field, settings.at(field.position));
    return core;
}

// Each value passes through set_at, so a value from the core meets the same finiteness and integer
// checks as one set by a caller, and a refused one throws InputError.
Settings from_core(const convcast::Settings& core) {
    Settings settings;
    for (const SettingField& field : setting_fields()) settings.set_at(field.position, setting_value(core, field));
    return settings;
}

// The range check that at and set_at share. The names take the same route: get and set look up the
// position with info_named and then call at and set_at. A position outside the range throws
// std::out_of_range before any array is indexed.
const SettingInfo& info_at(int position) {
    if (position < 1 || position > setting_count)
        throw std::out_of_range("no setting at position " + std::to_string(position) + "; positions are 1 to 53");
    return setting_list()[static_cast<std::size_t>(position - 1)];
}

const SettingInfo& info_named(std::string_view name) {
    if (const SettingInfo* info = find_setting(name)) return *info;
    throw std::out_of_range("no setting named '" + std::string(name) + "'");
}

// Turns any standard exception from the file layer into FileError with the same text, so callers
// of the library can tell a file that could not be read from bad content, which is an InputError.
std::string read_input_file(const std::string& path) {
    try {
        return read_file(path);
    } catch (const std::exception& e) {
        throw FileError(e.what());
    }
}

// The writing counterpart of read_input_file, with the same translation to FileError.
void write_output_file(const std::string& path, std::string_view bytes) {
    try {
        write_file_atomically(path, bytes);
    } catch (const std::exception& e) {
        throw FileError(e.what());
    }
}

}  // namespace

// Element i describes position i + 1. The list is a function-local static, so references and
// pointers to its elements, such as those find_setting returns, stay valid for the rest of the
// program.
const std::array<SettingInfo, setting_count>& setting_list() {
    static const std::array<SettingInfo, setting_count> list = [] {
        std::array<SettingInfo, setting_count> l{};
        for (const SettingField& field : setting_fields()) {
            const std::size_t i = static_cast<std::size_t>(field.position - 1);
            l[i] = SettingInfo{field.position, field.name, field.is_integer(), setting_descriptions()[i]};
        }
        return l;
    }();
    return list;
}

// Looks the name up in the core's table and returns the public entry of the same position, or null
// for an unknown name. The convcast:: qualifier is essential: without it the function would call
// itself.
const SettingInfo* find_setting(std::string_view name) {
    const SettingField* field = convcast::find_setting(name);
    return field ? &setting_list()[static_cast<std::size_t>(field->position - 1)] : nullptr;
}

// A new object holds the example case, so a caller need only set what differs from it.
Settings::Settings() : values_(example_values()) {}

double Settings::get(std::string_view name) const { return at(info_named(name).position); }

void Settings::set(std::string_view name, double value) { set_at(info_named(name).position, value); }

// The position is passed through info_at for its range check alone; the number that comes back is
// the one that went in.
double Settings::at(int position) const { return values_[static_cast<std::size_t>(info_at(position).position - 1)]; }

// Assigns only after both checks have passed, so a refused value leaves the old one in place. For
// an integer setting 3.0 is accepted, while 2.5 and 2147483648 throw InputError; for a real
// setting finiteness is the only condition.
void Settings::set_at(int position, double value) {
    const SettingInfo& info = info_at(position);
    const std::string entry = "entry " + std::to_string(info.position) + " (" + std::string(info.name) + ")";
    if (!std::isfinite(value)) throw InputError(entry + " is " + number_text(value) + "; expected a finite number");
    // The finiteness test has to come first, as an infinity equals its own truncation. Both 32-bit
    // limits are exactly representable as doubles, so the comparisons are exact at the ends of the
    // range.
    if (info.integer && (value != std::trunc(value) || value < std::numeric_limits<std::int32_t>::min() ||
                         value > std::numeric_limits<std::int32_t>::max()))
        throw InputError(entry + " is " + number_text(value, 17) +
                         "; expected an integer from -2147483648 to 2147483647");
    values_[static_cast<std::size_t>(info.position - 1)] = value;
}

// The core reports bad input by throwing RunStop; callers of the library get an InputError with
// the same text.
Settings read_settings(std::string_view bytes, const std::string& file_name) {
    try {
        return from_core(convcast::read_settings(bytes, file_name));
    } catch (const RunStop& stop) {
        throw InputError(stop.what());
    }
}

// The path serves twice: to read the bytes and as the file name that messages quote. A failed read
// leaves as FileError before any parsing.
Settings read_settings_file(const std::string& path) { return read_settings(read_input_file(path), path); }

std::string settings_file_bytes(const Settings& settings) { return convcast::settings_file_bytes(to_core(settings)); }

void write_settings_file(const std::string& path, const Settings& settings) {
    write_output_file(path, settings_file_bytes(settings));
}

// ---------------------------------------------------------------- soundings

Sounding read_sounding(std::string_view text, std::vector<std::string>* notes, const std::string& file_name) {
    // Filled in by the reader and used after it: the note on a decimal comma and the other reading
    // notes are both derived from this record, not from the levels.
    SoundingReadEnd end;
    convcast::Sounding read;
    try {
        read = read_sounding_levels(text, &end);
    } catch (const RunStop& stop) {
        throw InputError(stop.what());
    }
    // The public sounding holds three plain parallel vectors, where element 0 is level 1; the
    // core's arrays are indexed from 1.
    Sounding sounding;
    sounding.pressure_hpa.assign(read.pressure_hpa.values().begin(), read.pressure_hpa.values().end());
    sounding.temperature_c.assign(read.temperature_c.values().begin(), read.temperature_c.values().end());
    sounding.dew_point_c.assign(read.dew_point_c.values().begin(), read.dew_point_c.values().end());
    sounding.name = file_name;
    // A null pointer means that the caller wants no notes. Otherwise notes are appended, so what
    // the vector already held is kept, and the decimal comma note comes ahead of the others.
    if (notes) {
        // The remarks of the plain run on the reading, whose refusal of a
        // decimal comma is a note here: the levels are the caller's to run or not.
        if (std::string comma = convcast::decimal_comma_message(end, file_name); !comma.empty())
            notes->push_back(std::move(comma));
        for (std::string& note : sounding_read_notes(end, read.level_count, file_name))
            notes->push_back(std::move(note));
    }
    return sounding;
}

// Reads the whole text just for its end record; the levels are thrown away.
std::string decimal_comma_message(std::string_view text, const std::string& file_name) {
    SoundingReadEnd end;
    (void)read_sounding_levels(text, &end);
    return convcast::decimal_comma_message(end, file_name);
}

Sounding read_sounding_file(const std::string& path, std::vector<std::string>* notes) {
    return read_sounding(read_input_file(path), notes, path);
}

// Writes one line per level: pressure, temperature and dew point, parted by single spaces. The
// count is that of the shortest array, so arrays of 10, 10 and 9 values give 9 lines and no
// element past an end is read. An empty sounding gives empty text.
std::string sounding_file_text(const Sounding& sounding) {
    const std::size_t n = std::min({sounding.pressure_hpa.size(), sounding.temperature_c.size(),
                                    sounding.dew_point_c.size()});
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += setting_real_text(sounding.pressure_hpa[i]);
        text += ' ';
        text += setting_real_text(sounding.temperature_c[i]);
        text += ' ';
        text += setting_real_text(sounding.dew_point_c[i]);
        text += '\n';
    }
    return text;
}

void write_sounding_file(const std::string& path, const Sounding& sounding) {
    write_output_file(path, sounding_file_text(sounding));
}

// ---------------------------------------------------------------- import

namespace {

// Formats the imported levels as input text first and then reads that text back, so the sounding
// returned holds the very numbers that a run on the saved text would use, with any rounding of the
// formatting included.
ImportedSounding from_core(const convcast::ImportedSounding& imported, const std::string& name) {
    ImportedSounding result;
    result.input_dat = format_input_dat(imported);
    result.sounding = read_sounding(result.input_dat, nullptr, name);
    result.format = std::string(format_name(imported.format));
    result.description = imported.description;
    result.sounding_number = imported.sounding_number;
    result.sounding_count = imported.sounding_count;
    for (const LeftOutLevel& level : imported.left_out) result.left_out.push_back(level.where + ": " + level.detail);
    // Without winds wind_dat stays empty, which is how a caller can tell that there is nothing to
    // write.
    if (!imported.winds.empty()) result.wind_dat = format_wind_dat(imported);
    return result;
}

convcast::ImportOptions to_core(const ImportOptions& options) {
    convcast::ImportOptions core;
    core.top_hpa = options.top_hpa;
    core.index = options.index;
    core.date = options.date;
    return core;
}

}  // namespace

// There is no path to name here, so the sounding gets a placeholder name, which later messages
// about it can show.
ImportedSounding import_sounding(std::string_view content, const ImportOptions& options) {
    try {
        return from_core(convcast::import_sounding(content, to_core(options)), "<imported sounding>");
    } catch (const ImportError& e) {
        throw InputError(e.what());
    }
}

// The content is read even for a netCDF file, because the format is detected from the bytes; such
// a file is then opened a second time by its path. The read stands outside the try block, so its
// FileError passes through unchanged.
ImportedSounding import_sounding_file(const std::string& path, const ImportOptions& options) {
    const std::string content = read_input_file(path);
    try {
        // The netCDF library reads a file from its path.
        if (detect_format(content) == SourceFormat::arm_netcdf)
            return from_core(import_netcdf_file(path, to_core(options)), path);
        return from_core(convcast::import_sounding(content, to_core(options)), path);
    } catch (const ImportError& e) {
        // The path is put in front because the importer's message comes from content alone;
        // import_sounding, which has no path, passes the message on as it is.
        throw InputError(path + ": " + e.what());
    }
}

bool netcdf_supported() { return convcast::netcdf_supported(); }

// ---------------------------------------------------------------- the run

namespace {

// The core's outcome of the library's.
RunOutcome to_core(Outcome outcome) {
    // There is no default label, so compilers that check switches over enumerations can point out
    // an outcome added later. The switch in from_core below is the inverse and has to be extended
    // together with this one.
    switch (outcome) {
    case Outcome::completed: return RunOutcome::completed;
    case Outcome::input_error: return RunOutcome::input_error;
    case Outcome::unstable: return RunOutcome::unstable;
    case Outcome::file_error: return RunOutcome::file_error;
    case Outcome::internal_error: return RunOutcome::internal_error;
    }
    // Reached only by a value that is none of the enumerators, for instance one made by a cast; it
    // counts as an internal error.
    return RunOutcome::internal_error;
}

}  // namespace

// Goes through the core's enumeration, so the names and, in exit_status, the status numbers are
// defined in one place.
const char* outcome_name(Outcome outcome) { return convcast::outcome_name(to_core(outcome)); }

int exit_status(Outcome outcome) { return convcast::exit_status(to_core(outcome)); }

namespace {

Outcome from_core(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::completed: return Outcome::completed;
    case RunOutcome::input_error: return Outcome::input_error;
    case RunOutcome::unstable: return Outcome::unstable;
    case RunOutcome::file_error: return Outcome::file_error;
    case RunOutcome::internal_error: return Outcome::internal_error;
    }
    return Outcome::internal_error;
}

// The sounding's arrays as the core takes them, or the reason they cannot be.
std::string sounding_fault(const Sounding& s) {
    // Returns an empty string when the sounding can be converted, otherwise the message for the
    // caller. run_checked calls this before to_core, which sizes everything by the pressures and
    // would read past the end of a shorter temperature or dew point array.
    const std::string name = s.display_name();
    if (s.pressure_hpa.size() != s.temperature_c.size() || s.pressure_hpa.size() != s.dew_point_c.size())
        return name + ": the sounding has " + std::to_string(s.pressure_hpa.size()) + " pressures, " +
               std::to_string(s.temperature_c.size()) + " temperatures and " + std::to_string(s.dew_point_c.size()) +
               " dew points; expected one of each per level";
    // Level counts are int in the core. This bound keeps the cast in to_core within range, with
    // room to spare for index arithmetic.
    if (s.pressure_hpa.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2))
        return name + ": the sounding has " + std::to_string(s.pressure_hpa.size()) + " levels, far too many";
    // Stops at the first bad value, going level by level and within a level by pressure,
    // temperature, dew point. Levels are counted from 1 in the message: a NaN in temperature_c[2]
    // is reported as the temperature of level 3.
    for (std::size_t i = 0; i < s.pressure_hpa.size(); ++i) {
        const struct {
            const char* name;
            double value;
        } values[] = {{"pressure", s.pressure_hpa[i]}, {"temperature", s.temperature_c[i]},
                      {"dew point", s.dew_point_c[i]}};
        for (const auto& v : values)
            if (!std::isfinite(v.value))
                return name + ": the sounding is unusable: level " + std::to_string(i + 1) + " has a " + v.name +
                       " of " + number_text(v.value) + "; expected finite numbers";
    }
    return {};
}

// Precondition: the three vectors are of equal length and their size fits an int, as the size is
// taken from the pressures alone.
convcast::Sounding to_core(const Sounding& s) {
    convcast::Sounding core(static_cast<int>(s.pressure_hpa.size()));
    // The core counts levels from 1 and the public vectors from 0, hence j = i - 1.
    for (int i = 1; i <= core.level_count; ++i) {
        const std::size_t j = static_cast<std::size_t>(i - 1);
        core.pressure_hpa[i] = s.pressure_hpa[j];
        core.temperature_c[i] = s.temperature_c[j];
        core.dew_point_c[i] = s.dew_point_c[j];
    }
    return core;
}

// A hail layer is reached when its top is above 0.
std::optional<double> layer_value(double value, double top_km) {
    // Bottom and top are both judged by the top, so a layer has both values or neither. A layer
    // from 0 to 2.5 km keeps its bottom of 0, which a test of the bottom itself would have
    // dropped; with a top of 0 both are absent.
    return top_km > 0 ? std::optional<double>(value) : std::nullopt;
}

// Records the column after every `every`-th step and after the last.
class TraceRecorder {
public:
    // Keeps a reference to the trace, which must outlive the recorder. The interval has to be
    // above 0, since it is a divisor below; run_checked builds a recorder only in that case.
    TraceRecorder(Trace& trace, int every, const convcast::Settings& settings)
        : trace_(trace), every_(every), dt_s_(settings.dt_s), step_count_(settings.step_count) {
        trace_.levels = settings.nz;
        // An upper estimate of the kept steps, where the extra one is for the last step. With 100
        // steps and an interval of 30 the steps 30, 60, 90 and 100 are kept, and 100 / 30 + 1 is
        // 4; with 90 steps one place stays spare.
        const std::size_t kept = settings.step_count > 0 ? static_cast<std::size_t>(settings.step_count / every + 1) : 0;
        const std::size_t cells = kept * static_cast<std::size_t>(settings.nz);
        for (std::vector<double>* v : level_arrays()) v->reserve(cells);
    }

    // Called through the forecast's observer. A step that is not kept leaves the trace untouched;
    // a kept one adds one entry to each per-step array and one per level to each of the six level
    // arrays, so the arrays stay aligned.
    void record(const ModelColumn& c, const ForecastSummary& s) {
        const int step = c.step_number;
        if (!trace_keeps(step, every_, step_count_)) return;
        // Has to be decided before the loop, which fills height_km. The heights are stored once,
        // from the first kept step, and serve for all the later ones.
        const bool first = trace_.height_km.empty();
        ++trace_.steps;
        trace_.step.push_back(step);
        trace_.time_min.push_back(trace_minutes(step, dt_s_));
        // The level arrays are flat, step after step: counting kept steps n from 0, level k is at
        // n * levels + k - 1. With 50 levels, level 3 of the second kept step is element 52. This
        // relies on the column having the same nz as the settings.
        for (int k = 1; k <= c.nz; ++k) {
            const TraceLevel level = trace_level(c, k);
            if (first) trace_.height_km.push_back(level.height_km);
            trace_.updraft_ms.push_back(level.updraft_ms);
            trace_.temperature_excess_k.push_back(level.temperature_excess_k);
            trace_.cloud_water_g_m3.push_back(level.cloud_water_g_m3);
            trace_.rain_g_m3.push_back(level.rain_g_m3);
            trace_.hail_g_m3.push_back(level.hail_g_m3);
            trace_.hail_mean_radius_mm.push_back(level.hail_mean_radius_mm);
        }
        // The trace arrays hold plain doubles, so a hail layer that was not reached is stored as
        // NaN. Skipping the entry instead would shift all later steps against the step array.
        constexpr double absent = std::numeric_limits<double>::quiet_NaN();
        trace_.cloud_top_km.push_back(c.cloud_top_km);
        trace_.cloud_base_km.push_back(c.cloud_base_km);
        trace_.max_top_km.push_back(s.max_top_height_km);
        trace_.max_thickness_km.push_back(s.max_thickness_km);
        trace_.max_updraft_ms.push_back(s.max_updraft_ms);
        trace_.dangerous_hail_bottom_km.push_back(layer_value(s.dangerous_hail_bottom_km, s.dangerous_hail_top_km).value_or(absent));
        trace_.dangerous_hail_top_km.push_back(layer_value(s.dangerous_hail_top_km, s.dangerous_hail_top_km).value_or(absent));
        // What the public interface calls especially dangerous hail is the core's severe hail;
        // run_checked maps the summary in the same way.
        trace_.especially_dangerous_hail_bottom_km.push_back(
            layer_value(s.severe_hail_bottom_km, s.severe_hail_top_km).value_or(absent));
        trace_.especially_dangerous_hail_top_km.push_back(
            layer_value(s.severe_hail_top_km, s.severe_hail_top_km).value_or(absent));
    }

private:
    // The arrays with one value per level and kept step, listed so that the constructor can
    // reserve them together. An array added to the loop in record belongs here too.
    std::array<std::vector<double>*, 6> level_arrays() {
        return {&trace_.updraft_ms,  &trace_.temperature_excess_k, &trace_.cloud_water_g_m3,
                &trace_.rain_g_m3,   &trace_.hail_g_m3,            &trace_.hail_mean_radius_mm};
    }

    Trace& trace_;
    int every_;
    double dt_s_;
    int step_count_;
};

// The entries of error.log: each begins with a line of one space.
std::vector<std::string> log_entries_of(const std::string& bytes) {
    // The bytes " \r\nA\r\nB\r\n \r\nC\r\n" give two entries, "A\nB" and "C".
    std::vector<std::string> entries;
    bool in_entry = false;
    const std::vector<TextLine> lines = split_lines(bytes);
    for (const TextLine& line : lines) {
        // split_lines keeps a line's blanks but its CR; the separator is " ".
        std::string_view text = line.text;
        while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // A final line break leaves an empty last line, which is no part of an entry. Comparing
        // addresses singles out that one line, so empty lines further up are still handled as
        // text.
        if (text.empty() && &line == &lines.back()) break;
        // Only a line of exactly one blank separates entries; a line of two blanks is text.
        if (text == " ") {
            entries.emplace_back();
            in_entry = true;
            continue;
        }
        // Text ahead of the first separator gets an entry of its own; without this, entries.back()
        // would be called on an empty vector.
        if (!in_entry) entries.emplace_back(), in_entry = true;
        std::string& entry = entries.back();
        // The line break goes between lines and not after each, so an entry does not end with one
        // of its own accord.
        if (!entry.empty()) entry += '\n';
        entry += cp1251_to_utf8(text);
    }
    return entries;
}

// Converts to UTF-8 and drops the carriage returns, so CR LF line ends become LF. Removing them
// after the conversion is sound because no multi-byte UTF-8 sequence contains the byte of a CR.
std::string report_text_of(const std::string& bytes) {
    std::string text = cp1251_to_utf8(bytes);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Does the work of run but lets exceptions out; run turns them into results. A faulty sounding is
// not an exception here: it gives a result with the outcome input_error and the reason as its
// message.
Result run_checked(const Sounding& sounding, const Settings& settings, const RunOptions& options) {
    Result result;
    if (std::string fault = sounding_fault(sounding); !fault.empty()) {
        result.outcome = Outcome::input_error;
        result.message = std::move(fault);
        return result;
    }
    const convcast::Settings core_settings = to_core(settings);
    ForecastOptions forecast_options;
    forecast_options.sounding_name = sounding.display_name();
    // Declared outside the if block because the observer captures it by reference and is called
    // during forecast, after that block has ended. It also comes after result, so it is destroyed
    // before the trace it refers to.
    std::optional<TraceRecorder> recorder;
    // An interval of 0 or less means no trace: neither the trace nor an observer is set up.
    if (options.trace_every > 0) {
        // The trace must exist before the recorder, which binds a reference to it.
        result.trace.emplace();
        recorder.emplace(*result.trace, options.trace_every, core_settings);
        forecast_options.observer = [&recorder](const ModelColumn& column, const ForecastSummary& summary) {
            recorder->record(column, summary);
        };
    }
    const Forecast f = forecast(core_settings, to_core(sounding), forecast_options);

    result.outcome = from_core(f.outcome);
    result.message = f.message;
    result.notes = f.notes;
    const ForecastSummary& s = f.summary;
    result.summary.max_top_height_km = s.max_top_height_km;
    result.summary.max_thickness_km = s.max_thickness_km;
    result.summary.max_updraft_ms = s.max_updraft_ms;
    // The core marks a layer that was not reached by a top of 0; in the public summary its bottom
    // and top become empty optionals.
    result.summary.dangerous_hail_bottom_km = layer_value(s.dangerous_hail_bottom_km, s.dangerous_hail_top_km);
    result.summary.dangerous_hail_top_km = layer_value(s.dangerous_hail_top_km, s.dangerous_hail_top_km);
    result.summary.especially_dangerous_hail_bottom_km = layer_value(s.severe_hail_bottom_km, s.severe_hail_top_km);
    result.summary.especially_dangerous_hail_top_km = layer_value(s.severe_hail_top_km, s.severe_hail_top_km);
    result.summary.thunderstorm = s.thunderstorm_forecast == 1;
    result.summary.freezing_level_km = f.freezing_level_km;
    // The report is given twice: byte for byte as the core made it, for writing to a file, and as
    // UTF-8 text for display.
    result.report_bytes = f.report;
    result.report_text = report_text_of(f.report);
    result.log_entries = log_entries_of(f.log_entries);
    result.error_log_bytes = error_log_bytes(f);
    if (f.profile_built) result.profile_bytes = profile_trace_bytes(f.profile_trace);
    // Has to come after the fields above are filled in, since has_report looks at the finished
    // result. A run without a report gives no trace either, even if some steps were recorded.
    if (!result.has_report()) result.trace.reset();
    return result;
}

}  // namespace

// Standard exceptions become results with the outcome internal_error. run_many depends on this: an
// exception that leaves a thread's function ends the whole program. bad_alloc is caught first
// because it derives from std::exception and would otherwise land in the general handler.
Result run(const Sounding& sounding, const Settings& settings, const RunOptions& options) {
    try {
        return run_checked(sounding, settings, options);
    } catch (const std::bad_alloc&) {
        Result result;
        result.outcome = Outcome::internal_error;
        result.message = "internal error: the model's storage could not be obtained (out of memory)";
        return result;
    } catch (const std::exception& e) {
        Result result;
        result.outcome = Outcome::internal_error;
        result.message = std::string("internal error: ") + e.what();
        return result;
    }
}

// The result at index i belongs to the case at index i, whatever order the cases finish in.
std::vector<Result> run_many(const std::vector<Case>& cases, int jobs, const RunOptions& options) {
    std::vector<Result> results(cases.size());
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // No more threads than cases: 3 cases with 8 jobs use 3. No cases give 0, and the
    // single-threaded path below then returns an empty vector.
    const std::size_t threads = std::min(cases.size(), static_cast<std::size_t>(jobs));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to one worker only, and a worker comes back for
        // the next case as soon as it is done, so long cases do not hold up the rest. The vector
        // has its final size already and each element has one writer, so no lock is needed.
        for (std::size_t i = next++; i < cases.size(); i = next++)
            results[i] = run(cases[i].sounding, cases[i].settings, options);
    };
    if (threads <= 1) {
        work();
        return results;
    }
    std::vector<std::thread> pool;
    // One fewer than the count, because the calling thread works as well. Reserving up front also
    // keeps a failed allocation out of the stage where threads are already running.
    pool.reserve(threads - 1);
    // The exception must not leave the function here: destroying a vector of threads that are
    // still joinable would terminate the program.
    try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked for: the ones there are take every case.
    }
    work();
    // Joining comes before the return because the workers use results, cases and next by
    // reference; it also makes their writes visible to this thread.
    for (std::thread& thread : pool) thread.join();
    return results;
}

namespace {

// Shared by the JSON and table functions. Settings may be null, in which case the report is made
// without them; winds are optional and empty by default.
convcast::IndicesReport indices_of(const Sounding& sounding, const Settings* settings,
                                   const std::vector<Wind>& winds = {}) {
    std::vector<convcast::WindLevel> levels;
    for (const Wind& w : winds) {
        convcast::WindLevel level;
        // NaN in a public Wind stands for a value that was not given; it stays an empty optional
        // in the core, so it cannot enter a calculation as a number.
        if (!std::isnan(w.pressure_hpa)) level.pressure_hpa = w.pressure_hpa;
        if (!std::isnan(w.height_m)) level.height_m = w.height_m;
        level.direction_deg = w.direction_deg;
        level.speed_ms = w.speed_ms;
        levels.push_back(level);
    }
    const convcast::Sounding core = to_core(sounding);
    // validate_sounding needs a log to write to; its contents are not passed on, and only a
    // refusal reaches the caller, as an InputError that names the sounding.
    convcast::ErrorLog log;
    try {
        convcast::validate_sounding(core, log);
    } catch (const convcast::RunStop& stop) {
        throw InputError(sounding.display_name() + ": the sounding is unusable: " + std::string(stop.what()));
    }
    if (!settings) return convcast::indices_report(core, nullptr, levels);
    const convcast::Settings core_settings = to_core(*settings);
    return convcast::indices_report(core, &core_settings, levels);
}

}  // namespace

std::string indices_json(const Sounding& sounding, const Settings* settings) {
    return convcast::indices_json(indices_of(sounding, settings));
}

std::string indices_table(const Sounding& sounding, const Settings* settings) {
    return convcast::indices_table(indices_of(sounding, settings));
}

// The reverse of the conversion in indices_of: a missing pressure or height becomes NaN, so winds
// read here can be handed straight to indices_json.
std::vector<Wind> read_winds(std::string_view wind_dat) {
    std::vector<Wind> winds;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    for (const convcast::WindLevel& level : convcast::read_wind_file(wind_dat).levels)
        winds.push_back({level.pressure_hpa.value_or(none), level.height_m.value_or(none), level.direction_deg,
                         level.speed_ms});
    return winds;
}

std::string indices_json(const Sounding& sounding, const Settings* settings, const std::vector<Wind>& winds) {
    return convcast::indices_json(indices_of(sounding, settings, winds));
}

}  // namespace convcast::api
