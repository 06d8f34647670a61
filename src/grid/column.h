#pragma once
// One column of a grid: its levels above the ground made into a sounding
// (pressure, temperature, dew point) and a wind profile, and the forecast and
// indices of it.
//
// Levels left out (below the ground, or incomplete):
//   - a level without temperature, height or humidity (its wind is still used
//     when it is above the ground);
//   - with a surface pressure: every level at or above it in pressure;
//   - else with an orography: every level whose geopotential height is at or
//     below the ground's height;
//   - else (neither given): every level whose height is below 0 m (sea level),
//     and every level whose height is not above the next complete level below
//     the level above it: the heights of the levels kept rise from each level
//     to the next. Under high ground such a file's lowest levels above sea
//     level cannot be recognised as below the ground.
// With a surface pressure, a 2 m temperature and a 2 m humidity, the ground
// itself is the lowest level (at the surface pressure), and the 10 m wind,
// when given, its wind.
//
// Humidity becomes a dew point by one formula, that of the indices
// (indices/thermodynamics.h): the vapour pressure e from the humidity, then
// Td = 243.5 x / (17.67 - x) with x = ln(e / 6.112 hPa), the inverse of
// Bolton's (1980) saturation vapour pressure over water
// es(T) = 6.112 exp(17.67 T / (T + 243.5)) (T in C), so that:
//   relative humidity RH (%):  e = RH / 100 x es(T), RH taken within 1-100 %
//     (the saturation over water at every temperature);
//   specific humidity q (kg/kg): e = q p / (0.622 + 0.378 q), at least 1 % and
//     at most 100 % of es(T);
//   a dew point is taken as it is, at most the temperature.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/settings.h"
#include "grid/grid_field.h"
#include "indices/wind_record.h"
#include "io/settings_files.h"

namespace convcast::grid {

// The values of one column, lowest level first; NaN where missing.
struct ColumnValues {
    std::vector<double> pressure_hpa;
    std::vector<double> temperature_k;
    std::vector<double> height_m;
    std::vector<double> humidity;  // of the kind `humidity`
    Humidity humidity_kind = Humidity::relative_percent;
    std::vector<double> u_ms, v_ms;  // empty: no winds
    double surface_pressure_pa = NAN;
    double orography_m = NAN;
    double temperature_2m_k = NAN;
    double humidity_2m = NAN;
    Humidity humidity_2m_kind = Humidity::relative_percent;
    double u_10m_ms = NAN, v_10m_ms = NAN;
};

// The values of point `point` of `field`.
[[nodiscard]] ColumnValues column_values(const GridField& field, std::size_t point);

struct ColumnSounding {
    Sounding sounding;             // the levels kept, lowest first
    std::vector<WindLevel> winds;  // at the pressures of the levels kept (and the ground's 10 m wind)
    int levels_below_ground = 0;   // levels left out for being below the ground
    int levels_incomplete = 0;     // levels left out for a missing value
    bool ground_level = false;     // the lowest level is the ground (2 m values)
};

// The dew point (C) of a humidity at temperature t_k and pressure p_hpa, by
// the formula above; nothing when the humidity is not a finite number.
[[nodiscard]] std::optional<double> dew_point_c(Humidity kind, double value, double t_k, double p_hpa);

[[nodiscard]] ColumnSounding build_column(const ColumnValues& values);

// What became of a column, as OUT.nc's `outcome` numbers it.
enum class ColumnOutcome : std::int8_t {
    completed = 0,
    unstable = 1,        // completed, but the model state became non-finite
    input_error = 2,     // the sounding or the settings refused by the run
    internal_error = 3,
    too_few_levels = 4,  // fewer than two levels above the ground
    not_selected = 5,    // outside --region (a point of a projected grid's box)
};

inline constexpr const char* column_outcome_meanings =
    "completed unstable input_error internal_error too_few_levels outside_region";

struct ColumnResult {
    ColumnOutcome outcome = ColumnOutcome::not_selected;
    std::string message;  // why it did not complete
    bool has_forecast = false;
    ForecastSummary summary;
    int levels_used = 0;
    int levels_below_ground = 0;
    double lowest_level_hpa = NAN;
    // The indices of the sounding the run used (adjusted when the settings adjust it); NaN when empty.
    double ml_cape = NAN, ml_cin = NAN, mu_cape = NAN, mu_cin = NAN, lifted_index = NAN;
    double shear_0_6 = NAN, srh_0_1 = NAN, srh_0_3 = NAN, ship = NAN;
};

// The forecast and indices of one column with `settings` and, per column,
// the command line's choice (`choice`, whose --surface depends on the
// column's lowest pressure). `name` names the column in messages.
[[nodiscard]] ColumnResult run_column(const ColumnValues& values, const Settings& settings,
                                      const SettingsChoice& choice, const std::string& name);

}  // namespace convcast::grid
