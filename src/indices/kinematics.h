#pragma once
// The wind parameters of a sounding: bulk shear, the Bunkers storm motions,
// storm-relative helicity, the effective inflow layer with its helicity and
// bulk shear, and the composite parameters SHIP, SCP and STP.
//
// Sources (docs/winds.md has the table of definitions):
//   Bunkers, M. J., B. A. Klimowski, J. W. Zeitler, R. L. Thompson and
//     M. L. Weisman, 2000: Predicting supercell motion using a new hodograph
//     technique. Wea. Forecasting, 15, 61-79.
//   Davies-Jones, R., D. Burgess and M. Foster, 1990: Test of helicity as a
//     tornado forecast parameter. Preprints, 16th Conf. on Severe Local
//     Storms, Kananaskis Park, AMS, 588-592; Markowski, P., and
//     Y. Richardson, 2010: Mesoscale Meteorology in Midlatitudes, Wiley,
//     section 8.4 (the discrete form of the helicity).
//   Thompson, R. L., R. Edwards, J. A. Hart, K. L. Elmore and P. Markowski,
//     2003: Close proximity soundings within supercell environments obtained
//     from the Rapid Update Cycle. Wea. Forecasting, 18, 1243-1261 (the
//     fixed-layer STP).
//   Thompson, R. L., C. M. Mead and R. Edwards, 2007: Effective
//     storm-relative helicity and bulk shear in supercell thunderstorm
//     environments. Wea. Forecasting, 22, 102-115 (the effective inflow
//     layer, the effective bulk shear, the effective-layer SCP).
//   Storm Prediction Center, Mesoscale Analysis help: the significant hail
//     parameter (SHIP) with its limits and reductions.
//
// Heights are above the lowest level of the sounding. Winds are taken
// linear in height between the wind levels, component by component.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "indices/indices.h"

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

// The parameters of the thermodynamic levels (lowest first, as for
// compute_indices), their indices, and the winds.
//
// Heights of the wind levels above the lowest level: a level with a pressure
// within the levels gets the hypsometric height of the indices there
// (interpolated in ln p); another level with a height gets that height less
// the given height of the lowest level that has both (or, without
// thermodynamic levels, less the lowest given height). Levels that are
// unusable, below the lowest level, or have no height this way are left out
// with a note; of levels at one height the first is kept. A lowest wind at
// most 10 m above the lowest level stands for the wind there.
[[nodiscard]] Kinematics compute_kinematics(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                                            std::span<const double> dew_point_c, const Indices& indices,
                                            std::span<const WindLevel> winds);

// The same of a sounding (all its levels) and its indices.
[[nodiscard]] Kinematics compute_kinematics(const Sounding& sounding, const Indices& indices,
                                            std::span<const WindLevel> winds);

// Every value in output order, with its name ("bulk_shear_0_6_ms"), label,
// unit and decimals.
[[nodiscard]] std::vector<IndexValue> kinematic_values(const Kinematics& kinematics);

// The east (u) and north (v) components of a wind from `direction_deg`.
[[nodiscard]] HodographPoint wind_components(double direction_deg, double speed_ms);

}  // namespace convcast
