#pragma once
// The 53 run settings of in_settings.dat, read once and never changed.
// Integer switches: 0 means off, any other value on.

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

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

// One position of the file: its name and the member it fills.
struct SettingField {
    int position;  // 1..53, file order
    std::string_view name;
    std::variant<std::int32_t Settings::*, double Settings::*> member;
};

inline constexpr int setting_count = 53;

// The 53 positions in file order.
[[nodiscard]] const std::array<SettingField, setting_count>& setting_fields();

// The field of a member, for messages that name a setting by position and name.
[[nodiscard]] const SettingField& setting_field(std::int32_t Settings::*member);
[[nodiscard]] const SettingField& setting_field(double Settings::*member);

}  // namespace convcast
