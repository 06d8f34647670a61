#pragma once
// The 53 run settings of in_settings.dat, read once and never changed.
// Integer switches: 0 means off, any other value on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace convcast {

struct Settings {
    std::int32_t reserved_01 = 0;
    std::int32_t reserved_02 = 0;
    std::int32_t thinning_on = 0;
    double thinning_min_dp_hpa = 0;
    std::int32_t t_adjust_on = 0;
    double t_surface_c = 0;
    double t_adjust_top_hpa = 0;
    std::int32_t td_adjust_on = 0;
    double td_surface_c = 0;
    double td_adjust_top_hpa = 0;
    std::int32_t ice_phase_on = 0;
    double dz_m = 0;
    std::int32_t nz = 0;
    double dt_s = 0;
    std::int32_t step_count = 0;
    double surface_excess_k = 0;
    double surface_excess_end_min = 0;
    std::int32_t surface_cooling_on = 0;
    double surface_cooling_end_min = 0;
    double surface_cooling_period_min = 0;
    double surface_cooling_k = 0;
    std::int32_t impulse_bottom_level = 0;
    std::int32_t impulse_top_level = 0;
    double impulse_time_min = 0;
    double impulse_updraft_ms = 0;
    std::int32_t forcing_level = 0;
    double forcing_accel = 0;
    double forcing_end_min = 0;
    double bottom_updraft_ms = 0;
    std::int32_t moisture_bottom_level = 0;
    std::int32_t moisture_top_level = 0;
    double moisture_time_min = 0;
    double cloud_radius_m = 0;
    double mixing_coefficient = 0;
    double mixing_thickness_km = 0;
    std::int32_t reserved_36 = 0;
    double hail_density_gcm3 = 0;
    double hail_collection_eff = 0;
    double riming_loss_fraction = 0;
    double melt_rate_factor = 0;
    double rain_evap_factor = 0;
    double hail_evap_factor = 0;
    std::int32_t humidity_from_rh = 0;
    double transfer_step = 0;
    double transfer_bottom_m = 0;
    double transfer_top_m = 0;
    double transfer_fraction = 0;
    std::int32_t reserved_48 = 0;
    double band_bottom_m = 0;
    double band_top_m = 0;
    double band_start_min = 0;
    double band_end_min = 0;
    double band_accel = 0;
};

// One position of the file: its name, the member it fills, and what a person
// needs to choose its value.
struct SettingField {
    int position;  // 1..53, file order
    std::string_view name;
    std::variant<std::int32_t Settings::*, double Settings::*> member;
    std::string_view unit;         // "hPa", "°C", "m/s", ... (Windows-1251 has no superscripts: "m/s2"); empty for a switch, a count or a pure number
    std::string_view description;  // one line of English: what the value does
    double default_value;          // the example case's value (an integer setting's is whole)

    [[nodiscard]] bool is_integer() const { return std::holds_alternative<std::int32_t Settings::*>(member); }
};

inline constexpr int setting_count = 53;

// The 53 positions in file order.
[[nodiscard]] const std::array<SettingField, setting_count>& setting_fields();

// The defaults: the values of the example case (examples/oun_19970617_00z),
// which grow realistic storms from real soundings.
[[nodiscard]] Settings default_settings();

// The value of a setting as a double (an integer setting's exactly).
[[nodiscard]] double setting_value(const Settings& settings, const SettingField& field);

// The field of a name ("cloud_radius_m"), or null.
[[nodiscard]] const SettingField* find_setting(std::string_view name);

// The names nearest to a name that is none (by edit distance, ignoring case),
// at most `at_most` of them, nearest first: for "did you mean ...?".
[[nodiscard]] std::vector<std::string_view> nearest_setting_names(std::string_view name, std::size_t at_most = 3);

// A value given for a setting by name, as "NAME=VALUE".
struct SettingAssignment {
    const SettingField* field = nullptr;
    double value = 0;  // an integer setting's is whole and within 32 bits
    std::string text;  // the value as given
};

// Reads "NAME=VALUE": the name one of the 53, the value of the setting's type
// (an integer setting takes digits only, a real one any finite number).
// Throws std::invalid_argument with an English sentence otherwise; an unknown
// name is answered with the nearest names.
[[nodiscard]] SettingAssignment parse_setting_assignment(std::string_view text);

// Reads the VALUE of "NAME=VALUE" for `field`; nothing when it is not of the setting's type.
[[nodiscard]] std::optional<double> parse_setting_value(const SettingField& field, std::string_view text);

// "an integer (digits only)" or "a real number", for messages.
[[nodiscard]] std::string_view setting_type_text(const SettingField& field);

// Sets the member of `field` to `value` (whole for an integer setting).
void assign_setting(Settings& settings, const SettingField& field, double value);

// The field of a member, for messages that name a setting by position and name.
[[nodiscard]] const SettingField& setting_field(std::int32_t Settings::*member);
[[nodiscard]] const SettingField& setting_field(double Settings::*member);

}  // namespace convcast
