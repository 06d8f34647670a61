#pragma once
// What each format reader hands back: the levels of the chosen sounding as
// the source gives them, before any level is left out.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_reader.h"
#include "formats/import.h"

namespace convcast::import_detail {

struct SourceLevel {
    std::string where;
    std::optional<ImportedValue> pressure_hpa;   // empty: missing in the source
    std::optional<ImportedValue> temperature_c;
    std::optional<ImportedValue> dew_point_c;
    std::optional<ImportedValue> height_m;  // as the source gives it
    // The wind, when the source gives both its direction (degrees from) and
    // its speed (m/s, converted from the source's unit); `wind_fault` says
    // why a wind the source writes could not be read.
    std::optional<double> wind_direction_deg;
    std::optional<double> wind_speed_ms;
    std::string wind_fault;
};

// Knots in m/s.
inline constexpr double knot_ms = 1852.0 / 3600.0;

// Sets the level's wind from the texts of its direction and speed (speed
// times `speed_factor` gives m/s). Blank texts or missing-value markers give
// no wind; a text that is not a number gives a wind fault.
void take_wind(SourceLevel& level, std::string_view direction, std::string_view speed, double speed_factor);

// The level's height from its text; blank or a missing-value marker gives
// none, and so does a text that is not a number.
void take_height(SourceLevel& level, std::string_view height);

struct SourceSounding {
    SourceFormat format = SourceFormat::plain_csv;
    int sounding_number = 1;
    int sounding_count = 1;
    std::string description;
    std::string station;   // identifier or name; empty when unknown
    std::string date;      // YYYYMMDDHH of the nominal time; empty when unknown
    std::string day_hour;  // DDHH when the source gives the day and hour only (TEMP text)
    std::optional<double> elevation_m;
    std::optional<double> latitude_deg;   // degrees north
    std::optional<double> longitude_deg;  // degrees east
    std::optional<ForecastHour> forecast;  // BUFKIT
    std::vector<SourceLevel> levels;
    // Levels with a wind alone that the format keeps apart from its levels
    // (the maximum and significant winds of TEMP): read for their winds only.
    std::vector<SourceLevel> wind_levels;
    std::vector<std::string> notes;  // what was not read, and why
};

// Receives each sounding of a file holding several, in file order: its
// levels, or (fault not empty) why they cannot be read, the sounding's
// number, count, station and date still set.
using SourceVisitor = std::function<void(SourceSounding&& sounding, const std::string& fault)>;

// Visits the `count` soundings of a file in order: `head(k)` gives the
// station and time of sounding k, `read(k, out)` fills its levels; a sounding
// whose levels cannot be read is visited without levels and with the reason.
// A file of no sounding is refused, naming its format.
template <typename Head, typename Read>
void visit_each_sounding(std::size_t count, std::string_view format, Head head, Read read,
                         const SourceVisitor& visit) {
    if (count == 0) throw ImportError(0, "the " + std::string(format) + " file holds no sounding");
    for (std::size_t k = 0; k < count; ++k) {
        SourceSounding out = head(k);
        std::string fault;
        try {
            read(k, out);
        } catch (const ImportError& e) {
            fault = e.what();
            out.levels.clear();
        }
        visit(std::move(out), fault);
    }
}

// A sounding of a file holding several, for the choice by index or date.
struct SoundingEntry {
    int line = 0;      // where it starts, for messages
    std::string date;  // YYYYMMDDHH, empty when the source gives none
};

// The position (from 0) of the sounding that the options ask for. Throws
// ImportError when the file has no such sounding.
[[nodiscard]] std::size_t choose_sounding(const std::vector<SoundingEntry>& entries, const ImportOptions& options,
                                          SourceFormat format);

// Throws, naming the sounding as `name`, when it cannot give two levels for
// a reason worth more than a count: all its levels lie above the top (and
// above 100 hPa, where `upper_part` says what the file holds), or none has a
// dew point. Otherwise the rules that leave levels out give the count.
void explain_unusable(const SourceSounding& sounding, const ImportOptions& options, const std::string& name,
                      const std::string& upper_part);

// Formats with a single sounding: refuses --index above 1 and --date.
void check_single_sounding(const ImportOptions& options, SourceFormat format);

[[nodiscard]] SourceSounding read_spc_raw(std::string_view content, const ImportOptions& options);
[[nodiscard]] SourceSounding read_wyoming_text_list(std::string_view content, const ImportOptions& options);
[[nodiscard]] SourceSounding read_csv_table(std::string_view content, const ImportOptions& options);
[[nodiscard]] SourceSounding read_igra2(std::string_view content, const ImportOptions& options);
[[nodiscard]] SourceSounding read_iem_json(std::string_view content, const ImportOptions& options);
// netCDF from memory (`content`) or, when `path` is not empty, from the file.
[[nodiscard]] SourceSounding read_arm_netcdf(std::string_view content, const std::string& path,
                                             const ImportOptions& options);

// WMO TEMP text: every ascent of the file, one of them chosen.
[[nodiscard]] SourceSounding read_wmo_temp(std::string_view content, const ImportOptions& options);
// BUFR TEMP through ecCodes: every ascent (subset) of every message, one chosen.
[[nodiscard]] SourceSounding read_bufr_temp(std::string_view content, const ImportOptions& options);

// Every sounding of the file, each read once, handed to `visit`; what the
// file holds besides (NIL reports, messages of other templates) is returned.
// The options' index and date are not used. Throws ImportError when the file
// as a whole cannot be read.
std::vector<std::string> read_each_igra2(std::string_view content, const ImportOptions& options,
                                         const SourceVisitor& visit);
std::vector<std::string> read_each_iem_json(std::string_view content, const ImportOptions& options,
                                            const SourceVisitor& visit);
std::vector<std::string> read_each_wyoming_text_list(std::string_view content, const ImportOptions& options,
                                                     const SourceVisitor& visit);
std::vector<std::string> read_each_wmo_temp(std::string_view content, const ImportOptions& options,
                                            const SourceVisitor& visit);
// BUFKIT: every forecast hour of the file, one of them chosen.
[[nodiscard]] SourceSounding read_bufkit(std::string_view content, const ImportOptions& options);
std::vector<std::string> read_each_bufkit(std::string_view content, const ImportOptions& options,
                                          const SourceVisitor& visit);
[[nodiscard]] bool looks_like_bufkit(std::string_view content);
std::vector<std::string> read_each_bufr_temp(std::string_view content, const ImportOptions& options,
                                             const SourceVisitor& visit);

// Format-detection probes, used by detect_format.
[[nodiscard]] bool looks_like_wmo_temp(std::string_view content);
// The bytes start with a BUFR message, or with the heading of a bulletin
// and then one ("BUFR", three bytes of length, an edition of 0 to 4).
[[nodiscard]] bool is_bufr_signature(std::string_view content);
// The bytes start with a netCDF signature (classic CDF-1, CDF-2 or CDF-5)
// or with that of HDF5, which netCDF-4 files have.
[[nodiscard]] bool is_netcdf_signature(std::string_view content);
[[nodiscard]] bool looks_like_wyoming_header(std::string_view line);
[[nodiscard]] bool looks_like_igra2_header(std::string_view line);
[[nodiscard]] bool looks_like_csv_header(std::string_view line);

// The separator of a CSV header line: the comma, the semicolon or the tab,
// whichever it holds most (commas before semicolons before tabs on a tie);
// 0 when it holds none.
[[nodiscard]] char choose_separator(std::string_view header);

// The fields of one CSV line, blanks around them removed; a field may be
// quoted ("..."; "" inside for one quote). Throws ImportError with the line
// on an unclosed quote or text after a closing quote.
[[nodiscard]] std::vector<std::string> split_fields(const TextLine& line, char separator);
[[nodiscard]] bool is_wyoming_csv_header(std::string_view line);

// True when, of the neighbouring levels that both have a pressure, more
// than half rise in pressure from one to the next: a sounding listed from
// the top down.
[[nodiscard]] bool pressures_rise(const std::vector<SourceLevel>& levels);

// Missing-value markers of the formats: -9999, -99999, -8888, -999.
[[nodiscard]] bool is_missing_marker(double value);

using convcast::trim;  // common/text.h, also by this namespace's name

// Whether `bytes` are not a classic netCDF file, or one whose header's counts
// all fit in the file (the library allocates whatever a damaged header
// declares); for every reader that hands netCDF bytes to the library.
[[nodiscard]] bool classic_netcdf_header_fits(std::string_view bytes);

}  // namespace convcast::import_detail
