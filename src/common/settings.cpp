#include "common/settings.h"

#include <stdexcept>

namespace convcast {

const std::array<SettingField, setting_count>& setting_fields() {
    static const std::array<SettingField, setting_count> fields{{
        SettingField{1, "reserved_01", &Settings::reserved_01},
        SettingField{2, "reserved_02", &Settings::reserved_02},
        SettingField{3, "thinning_on", &Settings::thinning_on},
        SettingField{4, "thinning_min_dp_hpa", &Settings::thinning_min_dp_hpa},
        SettingField{5, "t_adjust_on", &Settings::t_adjust_on},
        SettingField{6, "t_surface_c", &Settings::t_surface_c},
        SettingField{7, "t_adjust_top_hpa", &Settings::t_adjust_top_hpa},
        SettingField{8, "td_adjust_on", &Settings::td_adjust_on},
        SettingField{9, "td_surface_c", &Settings::td_surface_c},
        SettingField{10, "td_adjust_top_hpa", &Settings::td_adjust_top_hpa},
        SettingField{11, "ice_phase_on", &Settings::ice_phase_on},
        SettingField{12, "dz_m", &Settings::dz_m},
        SettingField{13, "nz", &Settings::nz},
        SettingField{14, "dt_s", &Settings::dt_s},
        SettingField{15, "step_count", &Settings::step_count},
        SettingField{16, "surface_excess_k", &Settings::surface_excess_k},
        SettingField{17, "surface_excess_end_min", &Settings::surface_excess_end_min},
        SettingField{18, "surface_cooling_on", &Settings::surface_cooling_on},
        SettingField{19, "surface_cooling_end_min", &Settings::surface_cooling_end_min},
        SettingField{20, "surface_cooling_period_min", &Settings::surface_cooling_period_min},
        SettingField{21, "surface_cooling_k", &Settings::surface_cooling_k},
        SettingField{22, "impulse_bottom_level", &Settings::impulse_bottom_level},
        SettingField{23, "impulse_top_level", &Settings::impulse_top_level},
        SettingField{24, "impulse_time_min", &Settings::impulse_time_min},
        SettingField{25, "impulse_updraft_ms", &Settings::impulse_updraft_ms},
        SettingField{26, "forcing_level", &Settings::forcing_level},
        SettingField{27, "forcing_accel", &Settings::forcing_accel},
        SettingField{28, "forcing_end_min", &Settings::forcing_end_min},
        SettingField{29, "bottom_updraft_ms", &Settings::bottom_updraft_ms},
        SettingField{30, "moisture_bottom_level", &Settings::moisture_bottom_level},
        SettingField{31, "moisture_top_level", &Settings::moisture_top_level},
        SettingField{32, "moisture_time_min", &Settings::moisture_time_min},
        SettingField{33, "cloud_radius_m", &Settings::cloud_radius_m},
        SettingField{34, "mixing_coefficient", &Settings::mixing_coefficient},
        SettingField{35, "mixing_thickness_km", &Settings::mixing_thickness_km},
        SettingField{36, "reserved_36", &Settings::reserved_36},
        SettingField{37, "hail_density_gcm3", &Settings::hail_density_gcm3},
        SettingField{38, "hail_collection_eff", &Settings::hail_collection_eff},
        SettingField{39, "riming_loss_fraction", &Settings::riming_loss_fraction},
        SettingField{40, "melt_rate_factor", &Settings::melt_rate_factor},
        SettingField{41, "rain_evap_factor", &Settings::rain_evap_factor},
        SettingField{42, "hail_evap_factor", &Settings::hail_evap_factor},
        SettingField{43, "humidity_from_rh", &Settings::humidity_from_rh},
        SettingField{44, "transfer_step", &Settings::transfer_step},
        SettingField{45, "transfer_bottom_m", &Settings::transfer_bottom_m},
        SettingField{46, "transfer_top_m", &Settings::transfer_top_m},
        SettingField{47, "transfer_fraction", &Settings::transfer_fraction},
        SettingField{48, "reserved_48", &Settings::reserved_48},
        SettingField{49, "band_bottom_m", &Settings::band_bottom_m},
        SettingField{50, "band_top_m", &Settings::band_top_m},
        SettingField{51, "band_start_min", &Settings::band_start_min},
        SettingField{52, "band_end_min", &Settings::band_end_min},
        SettingField{53, "band_accel", &Settings::band_accel},
    }};
    return fields;
}

namespace {

template <typename Member>
const SettingField& find_field(Member member) {
    for (const SettingField& field : setting_fields()) {
        if (const auto* candidate = std::get_if<Member>(&field.member); candidate && *candidate == member)
            return field;
    }
    throw std::logic_error("unknown setting member");
}

}  // namespace

const SettingField& setting_field(std::int32_t Settings::*member) { return find_field(member); }
const SettingField& setting_field(double Settings::*member) { return find_field(member); }

}  // namespace convcast
