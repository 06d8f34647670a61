#pragma once
// The records of the wind parameters (indices/kinematics.h computes them):
// a level of a wind profile, a point of the hodograph, and the parameters.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indices/null_reason.h"

namespace convcast {

// One level of a wind profile: where it is (a pressure, a height, or both)
// and the wind there. The height is as the source gives it (above sea level
// for radiosonde data); heights above the lowest level are found as
// compute_kinematics says.
struct WindLevel {
    std::optional<double> pressure_hpa;
    std::optional<double> height_m;
    double direction_deg = 0;  // where the wind blows from, 0-360, 0 and 360 north
    double speed_ms = 0;
};

// The largest speed taken as a wind; above it a level is left out.
inline constexpr double largest_wind_speed_ms = 150;

// Why a wind level cannot be used, or an empty string: a value that is not a
// finite number, a direction outside 0-360, a speed below 0 or above 150 m/s,
// a pressure that is not positive, neither a pressure nor a height.
[[nodiscard]] std::string unusable_wind(const WindLevel& level);

// A point of the hodograph: the wind at a height above the lowest level.
struct HodographPoint {
    double height_m = 0;
    double u_ms = 0;  // towards the east
    double v_ms = 0;  // towards the north
};

struct Kinematics {
    int wind_level_count = 0;               // wind levels used
    std::vector<HodographPoint> hodograph;  // the wind levels used, lowest first

    std::optional<double> bulk_shear_0_1_ms;
    std::optional<double> bulk_shear_0_3_ms;
    std::optional<double> bulk_shear_0_6_ms;
    std::optional<double> bulk_shear_0_9_ms;
    std::optional<double> mean_wind_0_6_u_ms;  // non-pressure-weighted
    std::optional<double> mean_wind_0_6_v_ms;
    std::optional<double> right_mover_u_ms;  // Bunkers
    std::optional<double> right_mover_v_ms;
    std::optional<double> right_mover_direction_deg;  // from
    std::optional<double> right_mover_speed_ms;
    std::optional<double> left_mover_u_ms;
    std::optional<double> left_mover_v_ms;
    std::optional<double> left_mover_direction_deg;
    std::optional<double> left_mover_speed_ms;
    std::optional<double> srh_0_1_m2s2;  // for the right mover
    std::optional<double> srh_0_3_m2s2;
    std::optional<double> effective_inflow_bottom_m;
    std::optional<double> effective_inflow_top_m;
    std::optional<double> effective_inflow_bottom_hpa;
    std::optional<double> effective_inflow_top_hpa;
    std::optional<double> effective_srh_m2s2;        // right mover, over the effective inflow layer
    std::optional<double> effective_bulk_shear_ms;   // bottom of that layer to half the MU EL height
    std::optional<double> lapse_rate_700_500_kkm;
    std::optional<double> temperature_500_c;
    std::optional<double> most_unstable_mixing_ratio_gkg;
    std::optional<double> ship;  // significant hail parameter
    std::optional<double> scp;   // supercell composite parameter, effective layer
    std::optional<double> stp;   // significant tornado parameter, fixed layer

    std::vector<NullReason> null_reasons;  // one for each empty value, in field order
    std::vector<std::string> notes;        // wind levels left out

    [[nodiscard]] const std::string* reason(std::string_view name) const;
};

}  // namespace convcast
