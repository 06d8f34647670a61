#pragma once
// Parcel diagnostics and stability indices of a sounding, from its levels
// alone: the surface, mixed-layer and most-unstable parcels (CAPE, CIN, LCL,
// LFC, EL), the lifted and Showalter indices, K and the totals, precipitable
// water, the 1000-500 hPa thickness, the freezing and wet-bulb-zero levels.
//
// They describe the sounding as observed (every level of input.dat, no
// thinning) and, when the settings adjust the lowest levels, the sounding as
// the run sees it after that adjustment. They are computed in double
// precision with the formulas named in indices/thermodynamics.h and do not
// enter the forecast.
//
// A value that cannot be had is empty, and the record keeps the reason under
// the value's name ("lifted_index", "surface.el_pressure_hpa"). Every value
// that is set is finite.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "common/settings.h"
#include "indices/null_reason.h"
#include "indices/wind_record.h"

namespace convcast {

// One point of a parcel's path, for drawing it on a thermodynamic diagram.
struct ParcelPoint {
    double pressure_hpa = 0;
    double temperature_c = 0;
    double virtual_temperature_c = 0;
};

// A lifted parcel: dry-adiabatic from its start to the LCL, pseudo-adiabatic
// above. CAPE and CIN integrate its virtual-temperature excess over the
// environment; heights are above the lowest level of the sounding.
struct Parcel {
    std::optional<double> start_pressure_hpa;
    std::optional<double> cape_jkg;  // positive area between the LFC and the EL (or the top); 0 without an LFC
    std::optional<double> cin_jkg;   // negative area below the LFC, <= 0; 0 without an LFC
    std::optional<double> lcl_pressure_hpa;
    std::optional<double> lcl_temperature_k;
    std::optional<double> lcl_height_m;
    std::optional<double> lfc_pressure_hpa;
    std::optional<double> lfc_height_m;
    std::optional<double> el_pressure_hpa;
    std::optional<double> el_height_m;
    // Start, LCL, every level above the start and steps between them, up to
    // where the parcel was followed (the top of the sounding); lowest first.
    std::vector<ParcelPoint> path;
};

// The mixed-layer parcel: mean potential temperature and mixing ratio of the
// lowest 500 m (weighted by pressure), started at the lowest level.
struct MixedLayerParcel : Parcel {
    std::optional<double> mean_potential_temperature_k;
    std::optional<double> mean_mixing_ratio_gkg;
};

struct Indices {
    int level_count = 0;  // levels of the sounding used (see notes when fewer than given)
    Parcel surface;
    MixedLayerParcel mixed_layer;
    Parcel most_unstable;
    std::optional<double> lifted_index;          // K, T(500) environment minus mixed-layer parcel
    std::optional<double> lifted_index_virtual;  // K, the same with virtual temperatures
    std::optional<double> showalter_index;       // K, the same for the parcel of 850 hPa
    std::optional<double> k_index;
    std::optional<double> cross_totals;
    std::optional<double> vertical_totals;
    std::optional<double> totals_totals;
    std::optional<double> precipitable_water_mm;  // whole sounding
    std::optional<double> thickness_1000_500_m;
    std::optional<double> freezing_level_m;       // above the lowest level
    std::optional<double> wet_bulb_zero_m;        // above the lowest level
    std::vector<NullReason> null_reasons;         // one for each empty value, in field order
    std::vector<std::string> notes;               // what was done to the levels before the indices
    // The wind parameters (indices/kinematics.h), when the sounding has winds.
    std::optional<Kinematics> winds;

    // The reason an empty value is empty, or nullptr.
    [[nodiscard]] const std::string* reason(std::string_view name) const;
};

// The low-level adjustment an adjusted set was made with (settings 5 to 10):
// the values at the ground and the pressures where the changes taper to
// nothing; empty for an adjustment that is off.
struct LowLevelAdjustment {
    double ground_pressure_hpa = 0;  // of the lowest level
    std::optional<double> temperature_c;
    std::optional<double> temperature_top_hpa;
    std::optional<double> dew_point_c;
    std::optional<double> dew_point_top_hpa;
};

// The indices of the sounding as observed and, when an adjustment is on,
// of the sounding after it, the one the run uses.
struct IndicesReport : Indices {
    std::optional<Indices> adjusted;
    std::optional<LowLevelAdjustment> adjustment;  // set with `adjusted`
};

// The indices of the levels, lowest first. Levels are used from the first up
// to the last one before a level that is out of order or out of range
// (pressure not below the one under it or above 1200 hPa, temperature above
// 60 °C, dew point above the temperature or below -150 °C, vapour pressure a
// tenth of the pressure or more); a note says which were left out.
[[nodiscard]] Indices compute_indices(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                                      std::span<const double> dew_point_c);

// Visits the levels the indices use (see compute_indices) from the lowest
// (level 0) up to the one below the top, until `visit` returns false. It is
// given the level and a function that gives the level's parcel: lifted with
// that level's own temperature and dew point through the levels above it, as
// the surface parcel is lifted from level 0, its path left empty; empty when
// the level has no parcel (no water vapour, no LCL). The levels are read once
// for all of them.
using LevelParcelVisitor =
    std::function<bool(std::size_t level, const std::function<std::optional<Parcel>()>& parcel)>;
void for_each_level_parcel(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                           std::span<const double> dew_point_c, const LevelParcelVisitor& visit);

// The heights (m above the lowest level) of the levels the indices use, by
// the hypsometric equation as the indices have them; empty when fewer than
// two levels can be used.
[[nodiscard]] std::vector<double> level_heights(std::span<const double> pressure_hpa,
                                                std::span<const double> temperature_c,
                                                std::span<const double> dew_point_c);

// The indices of every level of the sounding (the thinning flags are ignored).
[[nodiscard]] Indices compute_indices(const Sounding& sounding);

// The indices of the sounding and, when `settings` is given and turns the
// temperature or dew-point adjustment on, those of the sounding adjusted as
// the run adjusts it (adjust_low_levels on all its levels). Where the
// adjustment brings a dew point above the temperature, the dew point is
// taken equal to the temperature, and a note says so. When `winds` is not
// empty, both sets get their wind parameters (indices/kinematics.h).
[[nodiscard]] IndicesReport indices_report(const Sounding& sounding, const Settings* settings = nullptr,
                                           std::span<const WindLevel> winds = {});

// ---------------------------------------------------------------------------
// The values by name, for output and checks.

struct IndexValue {
    std::string name;   // "surface.cape_jkg", "k_index"
    std::string_view label;  // "CAPE", "K index"
    std::string_view unit;   // "J/kg", "" for none
    int decimals = 2;        // for printing
    std::optional<double> value;
};

// Every value of the record in output order: the three parcels (the mixed
// layer with its two means), then the scalar indices.
[[nodiscard]] std::vector<IndexValue> index_values(const Indices& indices);

// ---------------------------------------------------------------------------
// Output.

// One JSON object: "surface", "mixed_layer", "most_unstable" (objects of the
// parcel values), the scalar indices, "winds" (an object of the wind
// parameters and "wind_level_count") when there are winds, and "adjusted"
// of the same layout when there is an adjusted set, led by "adjustment": the
// values at the ground and the tops of the adjustment ("ground_pressure_hpa",
// "t_surface_c", "t_adjust_top_hpa", "td_surface_c", "td_adjust_top_hpa",
// null for an adjustment that is off). Empty values are null;
// numbers are written without the locale. Ends without a line end.
[[nodiscard]] std::string indices_json(const IndicesReport& report);

// A text table of the values, and for every empty value why it is empty;
// the wind parameters the same way when there are winds; then the adjusted
// set the same way, its heading giving the values at the ground and the tops
// of the adjustment. Lines end in "\n".
[[nodiscard]] std::string indices_table(const IndicesReport& report);

}  // namespace convcast
