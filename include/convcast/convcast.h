#pragma once
// convcast as a library: a forecast of deep convection from one radiosonde
// sounding, by a one-column, time-dependent cloud model.
//
// Values in, values out. Nothing here touches a file unless its name says so
// (read_settings_file, import_sounding_file, ...), and nothing keeps state
// between calls: every function may be called from many threads at once.
// The results are those of the program's plain run, byte for byte.
//
// The header needs only the C++20 standard library. With CMake:
//
//     find_package(convcast REQUIRED)
//     target_link_libraries(app PRIVATE convcast::convcast)
//
// A minimal run:
//
//     convcast::api::Settings settings;                 // the example case's values
//     settings.set("cloud_radius_m", 2500);
//     convcast::api::Sounding sounding = convcast::api::read_sounding_file("input.dat");
//     convcast::api::Result result = convcast::api::run(sounding, settings);
//     if (result.outcome == convcast::api::Outcome::completed)
//         std::cout << result.report_text << result.summary.max_top_height_km << " km\n";
//     else
//         std::cerr << "convcast: " << result.message << "\n";

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace convcast::api {

// The version of the library, "MAJOR.MINOR.PATCH".
[[nodiscard]] const char* version();

// ---------------------------------------------------------------- errors

// Input that cannot be used: a settings file or sounding that cannot be read,
// a value a setting cannot hold, an import that finds no usable sounding.
// what() is the message the program prints after "convcast: ".
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written; what() names it.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- settings

// One of the 53 settings of in_settings.dat.
struct SettingInfo {
    int position;                  // 1..53, the order of the file
    std::string_view name;         // e.g. "cloud_radius_m"
    bool integer;                  // an integer (switch, level, count) or a real
    std::string_view description;  // what it sets, with its unit
};

inline constexpr int setting_count = 53;

// The 53 settings in file order.
[[nodiscard]] const std::array<SettingInfo, setting_count>& setting_list();

// The setting of that name, or null.
[[nodiscard]] const SettingInfo* find_setting(std::string_view name);

// The values of the 53 settings. An integer setting holds a whole number in
// the range of 32 bits, a real one any finite number; both are kept as doubles
// (every 32-bit integer is exact in a double). Switches: 0 off, else on.
class Settings {
public:
    // The example case's values (examples/oun_19970617_00z/in_settings.dat):
    // 81 levels of 200 m, 1800 steps of 2 s, a cloud radius of 3000 m, ...
    Settings();
    [[nodiscard]] static Settings defaults() { return Settings(); }

    // By name. get and set throw std::out_of_range for an unknown name; set
    // throws InputError for a value the setting cannot hold (not finite, or
    // for an integer setting not a whole number within 32 bits).
    [[nodiscard]] double get(std::string_view name) const;
    void set(std::string_view name, double value);

    // By position, 1..53 (std::out_of_range outside).
    [[nodiscard]] double at(int position) const;
    void set_at(int position, double value);

    // All 53 values, in file order.
    [[nodiscard]] const std::array<double, setting_count>& values() const { return values_; }

    friend bool operator==(const Settings&, const Settings&) = default;

private:
    std::array<double, setting_count> values_;
};

// Settings from the bytes of an in_settings.dat: for each entry two comment
// lines, then the value. `file_name` names the file in messages. Throws
// InputError with the program's message ("in_settings.dat:39: entry 13 (nz):
// found ...").
[[nodiscard]] Settings read_settings(std::string_view bytes, const std::string& file_name = "in_settings.dat");
// The same from a file; messages name the file as `path` gives it. Throws
// FileError when the file cannot be read.
[[nodiscard]] Settings read_settings_file(const std::string& path);

// The bytes of in_settings.dat: Windows-1251, CRLF, each value after the
// example file's two comment lines; integers as digits, reals by the shortest
// text that reads back exactly. read_settings gives the same settings back,
// and the example's values give the example's file byte for byte.
[[nodiscard]] std::string settings_file_bytes(const Settings& settings);
// Writes it to `path` (replacing it whole); throws FileError.
void write_settings_file(const std::string& path, const Settings& settings);

// ---------------------------------------------------------------- soundings

// An observed sounding: pressure (hPa), temperature (°C) and dew point (°C)
// of each level, level 1 (the lowest) first, one value of each per level.
// It is checked when it runs: the pressure must fall from each level to the
// next, the dew point must not exceed the temperature, ...
struct Sounding {
    std::vector<double> pressure_hpa;
    std::vector<double> temperature_c;
    std::vector<double> dew_point_c;
    // How messages and notes name the sounding: the file it was read or
    // imported from (set by the functions below), or a name of the caller's;
    // empty: "<sounding built in memory>".
    std::string name;

    [[nodiscard]] std::size_t size() const { return pressure_hpa.size(); }
    // The name in messages: `name`, or "<sounding built in memory>".
    [[nodiscard]] std::string display_name() const { return name.empty() ? "<sounding built in memory>" : name; }
    // Soundings are equal when their levels are, whatever their names.
    friend bool operator==(const Sounding& a, const Sounding& b) {
        return a.pressure_hpa == b.pressure_hpa && a.temperature_c == b.temperature_c &&
               a.dew_point_c == b.dew_point_c;
    }
};

// The levels of an input.dat (three numbers a level: pressure, temperature,
// dew point), read as the plain run reads them: up to the end of the file or
// the first item that is not a number; the sounding's name is `file_name`.
// Remarks on the reading go to `notes` when it is given: how it ended
// ("input.dat:12: found \"x\" where a number was expected; ..."), and a line
// written with decimal commas ("input.dat:1: found \"962,00\", a number with a
// decimal comma; a decimal point is expected ..."), which the plain run
// refuses. Never throws for bad content: an unusable sounding is refused by
// run().
[[nodiscard]] Sounding read_sounding(std::string_view text, std::vector<std::string>* notes = nullptr,
                                     const std::string& file_name = "input.dat");
// The message on the first line of the text of an input.dat whose numbers are
// written with decimal commas, as read_sounding notes it and the plain run
// refuses the file with it; empty when there is none.
[[nodiscard]] std::string decimal_comma_message(std::string_view text, const std::string& file_name = "input.dat");
// The same from a file, named by `path`; throws FileError when it cannot be read.
[[nodiscard]] Sounding read_sounding_file(const std::string& path, std::vector<std::string>* notes = nullptr);

// The text of input.dat: "pressure temperature dewpoint" a line, LF line ends,
// each number by the shortest text that reads back exactly.
[[nodiscard]] std::string sounding_file_text(const Sounding& sounding);
// Writes it to `path` (replacing it whole); throws FileError.
void write_sounding_file(const std::string& path, const Sounding& sounding);

// ---------------------------------------------------------------- import

// Which sounding of a source to take, and up to which pressure.
struct ImportOptions {
    double top_hpa = 100;  // keep the levels with pressure >= top_hpa (hPa, above 0)
    int index = 0;         // the index-th sounding (from 1) of a file holding several; 0 the first
    std::string date;      // or the one of this nominal date and hour, "YYYYMMDDHH"; not with index
};

struct ImportedSounding {
    // The levels as the program reads them from the input.dat below, named by
    // the path (import_sounding_file) or "<imported sounding>" (import_sounding).
    Sounding sounding;
    std::string input_dat;         // the text that 'convcast import' writes
    std::string format;            // "SPC %RAW%", "Wyoming TEXT:LIST", "Wyoming CSV", "CSV", "IGRA2", ...
    std::string description;       // station and time, where the source gives them
    int sounding_number = 1;       // the one taken, from 1
    int sounding_count = 1;        // soundings in the source
    std::vector<std::string> left_out;  // the levels left out: "line 57: no dew point", ...
    std::string wind_dat;          // the winds as 'convcast import' writes wind.dat; empty without winds
};

// Reads an observed sounding in any format 'convcast import' reads (SPC
// %RAW%, University of Wyoming TEXT:LIST page or text and CSV, IGRA2, Iowa
// Environmental Mesonet RAOB JSON, ARM sonde netCDF, a CSV whose header names
// pressure, temperature and dew point), recognised from the content. Throws
// InputError when no usable sounding is found or the options do not fit.
[[nodiscard]] ImportedSounding import_sounding(std::string_view content, const ImportOptions& options = {});
// The same from a file; InputError messages begin with the path, as
// 'convcast import' prints them; FileError when it cannot be read.
[[nodiscard]] ImportedSounding import_sounding_file(const std::string& path, const ImportOptions& options = {});

// True when ARM sonde netCDF files can be imported (built with netCDF).
[[nodiscard]] bool netcdf_supported();

// ---------------------------------------------------------------- the run

enum class Outcome {
    completed,       // the report was made
    input_error,     // the settings or the sounding are unusable; no report
    unstable,        // completed, but the state turned non-finite: not a forecast to trust
    file_error,      // a file could not be read or written (file functions only)
    internal_error,  // a fault of the program (out of memory); no report
};

// "completed", "input error", "unstable", "file error", "internal error".
[[nodiscard]] const char* outcome_name(Outcome outcome);
// The program's exit status for an outcome: 0, 2, 3, 4, 5.
[[nodiscard]] int exit_status(Outcome outcome);

// What the modelled cloud reached in the whole run: the report's values, at
// full precision (the report rounds them to 0.1). Heights are above the
// lowest sounding level.
struct Summary {
    double max_top_height_km = 0;  // highest cloud top, km
    double max_thickness_km = 0;   // greatest cloud thickness (top - base), km
    double max_updraft_ms = 0;     // strongest updraft, m/s
    // The layer where the mean hail radius reached 0.5 mm ("dangerous"), and
    // 1 mm ("especially dangerous"); empty when it never did. km.
    std::optional<double> dangerous_hail_bottom_km;
    std::optional<double> dangerous_hail_top_km;
    std::optional<double> especially_dangerous_hail_bottom_km;
    std::optional<double> especially_dangerous_hail_top_km;
    bool thunderstorm = false;     // a thunderstorm is forecast
    double freezing_level_km = 0;  // height of the 0 °C level of the environment, km
};

// The model column after every recorded step: the time-height section.
// Arrays "by step and level" hold steps x levels values, the levels of the
// first recorded step first (row-major, [step][level]).
struct Trace {
    int steps = 0;   // recorded steps
    int levels = 0;  // model levels (nz)
    std::vector<int> step;                    // step number of each recorded step
    std::vector<double> time_min;             // model time at its end, min
    std::vector<double> height_km;            // height of each level, km (levels values)
    // by step and level
    std::vector<double> updraft_ms;           // vertical velocity, m/s
    std::vector<double> temperature_excess_k; // cloud minus environment temperature, K
    std::vector<double> cloud_water_g_m3;     // cloud-water content, g/m³
    std::vector<double> rain_g_m3;            // rain content, g/m³
    std::vector<double> hail_g_m3;            // hail content, g/m³
    std::vector<double> hail_mean_radius_mm;  // mean hail radius, mm
    // by step: the cloud's edges after the step and the running forecast values;
    // a hail layer not reached yet is NaN.
    std::vector<double> cloud_top_km;
    std::vector<double> cloud_base_km;
    std::vector<double> max_top_km;
    std::vector<double> max_thickness_km;
    std::vector<double> max_updraft_ms;
    std::vector<double> dangerous_hail_bottom_km;
    std::vector<double> dangerous_hail_top_km;
    std::vector<double> especially_dangerous_hail_bottom_km;
    std::vector<double> especially_dangerous_hail_top_km;
};

struct RunOptions {
    // Record the trace every n-th step (n, 2n, ...) and at the last step;
    // 0 records none.
    int trace_every = 0;
};

struct Result {
    Outcome outcome = Outcome::completed;
    std::string message;             // why the run did not complete cleanly; empty when it did
    std::vector<std::string> notes;  // remarks on the input that did not stop the run
    Summary summary;                 // meaningful when has_report()
    std::string report_text;         // the report in UTF-8, LF line ends
    std::string report_bytes;        // output.dat: Windows-1251, CRLF
    std::vector<std::string> log_entries;  // the entries of error.log in UTF-8, lines joined by '\n'
    std::string error_log_bytes;     // error.log as the plain run writes it
    std::string profile_bytes;       // fort.99, the environment profile's trace
    std::optional<Trace> trace;      // with RunOptions::trace_every

    [[nodiscard]] bool has_report() const {
        return outcome == Outcome::completed || outcome == Outcome::unstable;
    }
};

// The forecast of `sounding` with `settings`: the plain run in memory, whose
// messages and notes name the sounding by its display_name(). Unusable input
// gives outcome input_error and the program's message ("input.dat: the
// sounding is unusable: ...") with the notes found before the stop ("the
// pressures look like Pa"); nothing is thrown. The notes of a completed run
// include the plain run's remark on a sounding that ends below the model's
// top ("input.dat: the sounding ends at 9.24 km (300 hPa), below the model's
// top at 16.00 km ...").
[[nodiscard]] Result run(const Sounding& sounding, const Settings& settings, const RunOptions& options = {});

// One case of run_many.
struct Case {
    Sounding sounding;
    Settings settings;
};

// run() of every case on `jobs` threads (0: one per core), results in the
// order of the cases.
[[nodiscard]] std::vector<Result> run_many(const std::vector<Case>& cases, int jobs = 0,
                                           const RunOptions& options = {});

// The parcel diagnostics and stability indices of the sounding (every level,
// no thinning) as one JSON object: "surface", "mixed_layer", "most_unstable"
// (CAPE, CIN, LCL, LFC, EL), the lifted and Showalter indices, K and the
// totals, precipitable water, the 1000-500 hPa thickness, the freezing and
// wet-bulb-zero levels, null where a value cannot be had; with `settings`
// that adjust the lowest levels, also "adjusted". Throws InputError with the
// program's message when the sounding is unusable.
[[nodiscard]] std::string indices_json(const Sounding& sounding, const Settings* settings = nullptr);

// The same as a readable table, with the reason for every missing value.
[[nodiscard]] std::string indices_table(const Sounding& sounding, const Settings* settings = nullptr);

// A wind of the sounding, as a line of wind.dat: pressure (hPa) and height
// (m as the source gives it, above sea level for radiosondes), either not a
// number when not given; the direction it blows from (degrees) and its
// speed (m/s).
struct Wind {
    double pressure_hpa = 0;
    double height_m = 0;
    double direction_deg = 0;
    double speed_ms = 0;
};

// The winds of the text of a wind.dat ('convcast import' writes it beside
// input.dat); lines that cannot be read are left out.
[[nodiscard]] std::vector<Wind> read_winds(std::string_view wind_dat);

// indices_json with the wind parameters of `winds` under "winds" (bulk
// shear, storm motions, helicity, the effective inflow layer, SHIP, SCP and
// STP; docs/winds.md); without winds the same as above.
[[nodiscard]] std::string indices_json(const Sounding& sounding, const Settings* settings,
                                       const std::vector<Wind>& winds);

}  // namespace convcast::api
