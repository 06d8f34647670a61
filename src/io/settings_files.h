#pragma once
// Settings files beside the plain run's reading of them: the values that a
// command line gives in place of a file's, the file of `convcast init`, and a
// file rewritten with some of its values changed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "common/settings.h"

namespace convcast {

// --surface T,TD: the temperature and dew point at the ground.
struct SurfaceValues {
    double temperature_c = 0;
    double dew_point_c = 0;
};

// The adjustments of --surface taper to zero this far above the ground: at the
// lowest level's pressure minus 150 hPa (688 hPa over Denver's 838 hPa, 850 hPa
// over a 1000 hPa sea-level station), so that they cover the boundary layer
// whatever the station's elevation.
inline constexpr double surface_adjustment_depth_hpa = 150;

// Reads "T,TD" (two real numbers, °C, the dew point not above the
// temperature). Throws std::invalid_argument with an English sentence.
[[nodiscard]] SurfaceValues parse_surface_values(std::string_view text);

// The settings that --surface sets for a sounding whose lowest level has
// `lowest_pressure_hpa`: both adjustments on, the surface values, and the top
// pressure surface_adjustment_depth_hpa above the ground.
[[nodiscard]] std::vector<SettingAssignment> surface_assignments(const SurfaceValues& surface,
                                                                 double lowest_pressure_hpa);

// True for the six settings that --surface sets (the two low-level adjustments:
// switch, surface value and top pressure of each).
[[nodiscard]] bool is_low_level_adjustment(const SettingField& field);

// Notes on values given for this run to a surface value or top pressure of an
// adjustment that is off in `settings` (the settings the run uses), so that
// they change nothing.
[[nodiscard]] std::vector<std::string> idle_adjustment_notes(const Settings& settings,
                                                             const std::vector<SettingAssignment>& given);

// Where the settings of a run come from and what the command line changes in
// them. Applied in memory: no settings file is rewritten.
struct SettingsChoice {
    // Read instead of the case folder's in_settings.dat (--settings FILE).
    std::optional<std::string> file;
    // --surface T,TD, applied before the assignments.
    std::optional<SurfaceValues> surface;
    // --set NAME=VALUE, in the order given; a later one for a name wins.
    std::vector<SettingAssignment> assignments;
    // The values of one run of a sweep (--vary), one per setting. They win
    // over --surface's values; a surface value (t_surface_c, td_surface_c)
    // also turns its adjustment on, tapering to zero as --surface's do
    // (surface_adjustment_depth_hpa above the ground) unless --set gives
    // that switch or top.
    std::vector<SettingAssignment> varied;

    [[nodiscard]] bool changes_values() const {
        return surface.has_value() || !assignments.empty() || !varied.empty();
    }

    // The settings whose values the choice gives, in file order.
    [[nodiscard]] std::vector<const SettingField*> changed_fields() const;

    // The values for a sounding whose lowest level has `lowest_pressure_hpa`,
    // one per setting, in file order: --surface's, then the switches and tops
    // of the varied surface values, then the assignments, then the varied
    // values. Every run's settings beside its file are made here.
    [[nodiscard]] std::vector<SettingAssignment> values_for(double lowest_pressure_hpa) const;
};

// The adjustment that a varied surface value turns on, for a sounding whose
// lowest level has `lowest_pressure_hpa`: t_adjust_on and t_adjust_top_hpa
// for t_surface_c, td_adjust_on and td_adjust_top_hpa for td_surface_c;
// nothing for the other settings.
[[nodiscard]] std::vector<SettingAssignment> adjustment_of_varied(const SettingAssignment& varied,
                                                                  double lowest_pressure_hpa);

// Applies the assignments to `settings` in order.
void apply_assignments(Settings& settings, const std::vector<SettingAssignment>& assignments);

// A value as in_settings.dat holds it: an integer as digits, a real as
// settings_file_bytes writes it ("3000.0", "0.1").
[[nodiscard]] std::string setting_value_text(const SettingField& field, double value);

// Where each entry of a settings file stands, found as read_settings finds it:
// its two comment lines (without line ends, as the file's bytes) and its value,
// the first item of the value line.
struct SettingsFileEntry {
    std::string_view first_comment;
    std::string_view second_comment;
    int value_line = 0;            // from 1
    std::size_t value_offset = 0;  // in the content
    std::size_t value_length = 0;
};

// The entries of `content` in file order; fewer than 53 when the file ends
// early (read_settings says what is wrong with it).
[[nodiscard]] std::vector<SettingsFileEntry> settings_file_entries(std::string_view content);

// The content of a settings file with the value of each assignment written
// in place of the entry's value; every other byte (comments, remarks after the
// value, line ends) is kept. Throws RunStop(input_error) as read_settings does
// when `content` is no settings file.
[[nodiscard]] std::string settings_text_with_values(std::string_view content,
                                                    const std::vector<SettingAssignment>& assignments,
                                                    const std::string& file_name = "in_settings.dat");

// in_settings.dat as `convcast init` writes it: the bytes of
// settings_file_bytes, each entry's first comment line followed by
// " | NAME: what it is" and its second one led by "Unit: UNIT. Default:
// VALUE." (Windows-1251, CRLF), so that the file explains itself; read_settings
// reads it as any other.
[[nodiscard]] std::string described_settings_file_bytes(const Settings& settings);

}  // namespace convcast
