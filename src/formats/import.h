#pragma once
// Observed soundings from the text and netCDF formats of archives and data
// feeds, turned into the levels of input.dat.
//
// Formats, recognised from the content (never from the file name):
//   - SPC %RAW% (SHARPpy files): %TITLE%, a column line, %RAW% ... %END%;
//   - University of Wyoming TEXT:LIST, as the page or its <PRE> text;
//   - University of Wyoming CSV (time, longitude, latitude, pressure_hPa, ...);
//   - IGRA2 data files (v2 sounding-data format, several soundings a file);
//   - Iowa Environmental Mesonet RAOB JSON ({"profiles": [...]});
//   - ARM sonde netCDF (variables pres, tdry, dp), when built with netCDF;
//   - WMO TEMP text (FM 35 TEMP, FM 36 TEMP SHIP): bulletins of reports,
//     the parts of each ascent merged, one sounding per ascent;
//   - WMO BUFR TEMP (FM 94, templates 3 09 052, 3 09 057, 3 09 007), through
//     the ecCodes library when built with it; one sounding per subset;
//   - BUFKIT forecast soundings of the numerical models (GFS, NAM, RAP,
//     HRRR, ...): one sounding per forecast hour, columns by the names of
//     SNPARM;
//   - any CSV whose header names the pressure, temperature and dew-point
//     columns, optionally with units (hPa, Pa, kPa; C, K).
//
// Levels are taken in source order (TEMP text: the parts of an ascent
// merged in order of pressure; BUFR: the order of the message, in time for
// high-resolution data). A level is left out when a value is
// missing, when its pressure is below the top (100 hPa by default), when its
// dew point exceeds its temperature, or when its pressure is not strictly
// below that of the last level kept. Each value keeps the source's own digits
// where the source writes a plain decimal; converted values (IGRA2 Pa and
// tenths, Kelvin, Pa) are converted exactly in decimal; binary floats are
// written by their shortest decimal that reads back as the same float.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace convcast {

enum class SourceFormat {
    spc_raw,
    wyoming_text_list,
    wyoming_csv,
    plain_csv,
    igra2,
    iem_json,
    arm_netcdf,
    wmo_temp,
    bufr_temp,
    bufkit,
};

// "SPC %RAW%", "Wyoming TEXT:LIST", ... for messages.
[[nodiscard]] std::string_view format_name(SourceFormat format);

struct ImportOptions {
    double top_hpa = 100;  // keep levels with pressure >= top_hpa (hPa, > 0)
    // Which sounding of a file holding several (IGRA2, IEM JSON, a Wyoming
    // page listing several, the ascents of a TEMP bulletin or a BUFR file):
    // `index` counts from 1, `date` is YYYYMMDDHH of the nominal time (TEMP
    // text gives only the day and hour, which alone are compared; BUFR also
    // matches the hour of the launch). At most one of them is set; neither
    // means the first.
    int index = 0;
    std::string date;
};

// A value as written to input.dat: the number and its text, which reads back
// as exactly that number.
struct ImportedValue {
    double value = 0;
    std::string text;
};

// A station parameter of a forecast sounding (BUFKIT STNPRM: the model's own
// CAPE, LCL, PWAT, ...) by its name; empty when the file gives -9999.
struct StationParameter {
    std::string name;
    std::optional<double> value;
};

// What a model's forecast sounding is beside its levels: which run, which
// hour. The sounding's `date` is its valid time.
struct ForecastHour {
    std::string model;           // "GFS", "NAM", ...; empty when unknown (BUFKIT text does not name it)
    std::string run_time;        // YYYYMMDDHH of the model run; empty when the file does not give the hour
    std::optional<int> hour;     // forecast hour (BUFKIT STIM)
    std::string station_number;  // BUFKIT STNM
    std::vector<StationParameter> parameters;  // in file order
};

struct ImportedLevel {
    ImportedValue pressure_hpa;
    ImportedValue temperature_c;
    ImportedValue dew_point_c;
    std::string where;  // "line 12", "entry 4 (line 1)", "record 57"
};

enum class LeftOutReason {
    missing_value,
    above_top,
    dew_point_above_temperature,
    pressure_not_decreasing,
    wind_out_of_range,  // of a wind only: its level's temperatures are kept
};

struct LeftOutLevel {
    std::string where;
    std::size_t position = 0;  // among the source's levels, from 0 (runs of them can be reported together)
    LeftOutReason reason = LeftOutReason::missing_value;
    std::string detail;  // e.g. "no dew point", "dew point -62.18 above temperature -62.50"
};

// A wind of the source: at a pressure, a height (as the source gives it,
// above sea level for radiosondes) or both, from every level that has one,
// also levels without temperature or dew point.
struct ImportedWind {
    std::optional<ImportedValue> pressure_hpa;
    std::optional<ImportedValue> height_m;
    double direction_deg = 0;  // where it blows from, 0-360
    double speed_ms = 0;
    std::string where;
};

struct ImportedSounding {
    SourceFormat format = SourceFormat::plain_csv;
    int sounding_number = 1;  // the chosen one, from 1
    int sounding_count = 1;   // soundings in the file
    std::string description;  // station and time where the source gives them
    std::string station;      // identifier or name ("USM00072357", "KOUN", "47401"); empty when unknown
    std::string date;         // YYYYMMDDHH of the nominal time; empty when unknown
    std::string day_hour;     // DDHH where the source gives only the day and hour (TEMP text)
    std::optional<double> elevation_m;  // of the station, where the source gives it
    // The station's position (degrees north, degrees east), where the source
    // gives it: Wyoming TEXT:LIST, IGRA2, SPC %RAW% with a position in its
    // title, BUFR TEMP.
    std::optional<double> latitude_deg;
    std::optional<double> longitude_deg;
    // Of a model's forecast sounding (BUFKIT): its run, hour and the model's parameters.
    std::optional<ForecastHour> forecast;
    std::vector<ImportedLevel> levels;  // lowest first, pressure strictly decreasing
    std::vector<LeftOutLevel> left_out; // in source order
    // The winds, in source order (TEMP text: by pressure, lowest first), of
    // every format that gives them: SPC %RAW%, Wyoming TEXT:LIST and CSV,
    // IGRA2, IEM JSON, ARM netCDF, TEMP text (with the maximum winds and the
    // 21212 section), BUFR TEMP 3 09 052 and 3 09 057, CSV with named wind
    // columns. Those with a direction and a speed, a pressure at or below the
    // top or a height alone, a direction within 0-360 and a speed of at most
    // 150 m/s; the others with a value out of range or unreadable are in
    // left_out_winds.
    std::vector<ImportedWind> winds;
    std::vector<LeftOutLevel> left_out_winds;
    // What else the file holds and could not be read, each naming what and why: the
    // NIL, PILOT and unreadable reports of a TEMP bulletin, the BUFR messages
    // of other templates or damaged ones.
    std::vector<std::string> notes;
};

// Unreadable input. line() is the 1-based line of the source, 0 when the
// fault has no line (binary formats, a wrong choice of sounding).
class ImportError : public std::runtime_error {
public:
    ImportError(int line, const std::string& message);
    [[nodiscard]] int line() const { return line_; }
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    int line_;
    std::string message_;
};

// The format of `content`, or nothing when it is none of the above.
[[nodiscard]] std::optional<SourceFormat> detect_format(std::string_view content);

// Reads the sounding of `content` in whatever format it is. Throws
// ImportError on unreadable input, on an option that does not fit the file,
// and when fewer than two levels are left.
[[nodiscard]] ImportedSounding import_sounding(std::string_view content, const ImportOptions& options);

// An ARM sonde netCDF file read through the netCDF library from its path.
// Throws ImportError (also when the program was built without netCDF).
[[nodiscard]] ImportedSounding import_netcdf_file(const std::filesystem::path& path, const ImportOptions& options);

// Reads the file and imports it; netCDF goes through import_netcdf_file.
// Throws std::runtime_error when the file cannot be read.
[[nodiscard]] ImportedSounding import_sounding_file(const std::filesystem::path& path, const ImportOptions& options);

// True when the program was built with the netCDF library.
[[nodiscard]] bool netcdf_supported();

// True when the program was built with the ecCodes library (BUFR).
[[nodiscard]] bool bufr_supported();

// One sounding of a file holding several, as import_each_sounding hands it
// over: imported, or why it cannot be used.
struct SoundingOfFile {
    // Its number, count, station, date and description are set either way;
    // levels and left_out only when `fault` is empty.
    ImportedSounding sounding;
    std::string fault;  // e.g. "1 level with pressure, ... a sounding needs at least 2"
};

// What import_each_sounding found in the file as a whole.
struct FileContents {
    SourceFormat format = SourceFormat::plain_csv;
    int sounding_count = 0;
    // What the file holds besides its soundings and could not be read (as
    // ImportedSounding::notes); the soundings' own notes are left empty.
    std::vector<std::string> notes;
};

using SoundingVisitor = std::function<void(SoundingOfFile&& sounding)>;

// Reads every sounding of `content` in one pass, handing each to `visit` in
// file order as soon as it is read: IGRA2, IEM RAOB JSON, Wyoming TEXT:LIST,
// WMO TEMP and BUFR TEMP files give each of theirs, the other formats their
// one. The options' index and date are not used. Throws ImportError when the
// file as a whole cannot be read; a single-sounding file that is not a
// usable sounding is such a file.
FileContents import_each_sounding(std::string_view content, const ImportOptions& options,
                                  const SoundingVisitor& visit);

// The same from a file; netCDF is read through the library from its path.
FileContents import_each_sounding_file(const std::filesystem::path& path, const ImportOptions& options,
                                       const SoundingVisitor& visit);

// Every sounding of the file at once (import_each_sounding, collected).
struct AllSoundings {
    FileContents contents;
    std::vector<SoundingOfFile> soundings;
};
[[nodiscard]] AllSoundings import_all_soundings(std::string_view content, const ImportOptions& options);
[[nodiscard]] AllSoundings import_all_soundings_file(const std::filesystem::path& path, const ImportOptions& options);

// The model a BUFKIT file's name names by the usual naming of the feeds
// ("gfs3_kdsm.buf", "2017040100Z_nam_kmso.buf": a part between '_' or '.'
// that is gfs, gfs3, nam, namm, nam4km, hrrr, rap or ruc): "GFS", "NAM",
// "NAM nest", "NAM 4 km", "HRRR", "RAP", "RUC"; empty otherwise. BUFKIT text
// itself does not name its model.
[[nodiscard]] std::string bufkit_model_from_file_name(std::string_view file_name);

// The text of input.dat: "pressure temperature dewpoint" a line, LF ends.
[[nodiscard]] std::string format_input_dat(const ImportedSounding& sounding);

// The text of wind.dat, the winds beside input.dat: one wind a line,
// "pressure height direction speed" (hPa, m as the source gives it,
// degrees from, m/s to 3 decimals), "-" for a pressure or height the source
// does not give, LF ends. Empty when the sounding has no winds.
[[nodiscard]] std::string format_wind_dat(const ImportedSounding& sounding);

}  // namespace convcast
