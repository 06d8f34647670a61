#pragma once
// Every per-level table of the cloud model, its microphysics and diagnostics,
// each `nz` doubles indexed 1..nz (level 1 the ground), and the model scalars.
// Units: SI in the dynamics (m, m/s, K, kg/kg), cgs in the microphysics
// (cm, g/cm³, cm/s, per cm³).

#include <cstddef>
#include <vector>

#include "common/level_table.h"

namespace convcast {

// The tables, one name each; see the member comments below for meaning and unit.
#define CONVCAST_MODEL_TABLES(X)                                                              \
    /* grid and environment, fixed after the initialization */                                \
    X(level_height_m)          /* (k - 1) dz, m */                                            \
    X(level_height_km)         /* km */                                                       \
    X(env_temperature_k)       /* K */                                                        \
    X(env_temperature_c)       /* °C */                                                       \
    X(env_pressure_hpa)        /* environment and cloud pressure, hPa */                      \
    X(env_humidity)            /* kg/kg */                                                    \
    X(env_saturation_humidity) /* kg/kg */                                                    \
    X(env_virtual_temperature) /* K */                                                        \
    X(air_density)             /* kg/m³ */                                                    \
    X(air_density_cgs)         /* g/cm³ */                                                    \
    X(env_updraft)             /* always 0, m/s */                                            \
    X(env_cloud_water)         /* always 0 */                                                 \
    X(env_rain)                /* always 0 */                                                 \
    X(env_hail)                /* always 0 */                                                 \
    /* prognostic state at two time levels */                                                 \
    X(updraft) X(updraft_prev)         /* m/s */                                              \
    X(temperature) X(temperature_prev) /* K */                                                \
    X(vapour) X(vapour_prev)           /* kg/kg */                                            \
    X(cloud_water) X(cloud_water_prev) /* kg/kg */                                            \
    X(rain) X(rain_prev)               /* kg/kg */                                            \
    X(hail) X(hail_prev)               /* kg/kg */                                            \
    /* working tables of the dynamics */                                                      \
    X(saturation_humidity)        /* kg/kg */                                                 \
    X(virtual_temperature)        /* K */                                                     \
    X(initial_temperature_excess) /* K, level 1 only */                                       \
    X(advecting_velocity)         /* smoothed updraft, m/s */                                 \
    X(edge_inflow)                /* radial velocity at the side, negative = inflow, m/s */   \
    X(abs_updraft)                /* m/s */                                                   \
    X(edge_updraft) X(edge_temperature) X(edge_vapour)                                        \
    X(edge_cloud_water) X(edge_rain) X(edge_hail)                                             \
    /* source terms of the updraft's exchange, m/s²: */                                       \
    X(extra_tendency_1) /* the buoyancy */                                                    \
    X(extra_tendency_2) /* the condensate's weight, plus the band and level forcing */        \
    /* properties of air and particles */                                                     \
    X(vapour_diffusivity)   /* cm²/s */                                                       \
    X(thermal_conductivity) /* erg/(cm s K) */                                                \
    X(dynamic_viscosity)    /* g/(cm s) */                                                    \
    X(kinematic_viscosity)  /* cm²/s */                                                       \
    X(best_number_factor)   /* s²/(g cm) */                                                   \
    X(rain_density)         /* 1.0 g/cm³ */                                                   \
    /* spectra and fall speeds */                                                             \
    X(rain_slope) X(hail_slope)             /* 1/cm */                                        \
    X(rain_number) X(hail_number)           /* 1/cm³ */                                       \
    X(rain_mean_radius) X(hail_mean_radius) /* cm */                                          \
    X(hail_density)                         /* g/cm³ where hail is present, else 0 */         \
    X(rain_best_number) X(hail_best_number)                                                   \
    X(rain_reynolds_number) X(hail_reynolds_number)                                           \
    X(rain_fall_speed) X(hail_fall_speed)   /* cm/s, positive downward */                     \
    /* process rates and what they read */                                                    \
    X(cloud_droplet_radius)     /* cm */                                                      \
    X(cloud_droplet_fall_speed) /* always 0, cm/s */                                          \
    X(riming_loss)              /* fraction */                                                \
    X(condensation_rate) X(cloud_evaporation_rate) X(rain_evaporation_rate)                   \
    X(hail_evaporation_rate) X(hail_sublimation_rate) X(hail_deposition_rate)                 \
    X(rain_freezing_rate) X(hail_melting_rate) X(riming_rate)                                 \
    X(autoconversion_rate) X(accretion_rate) /* all 1/s */                                    \
    /* diagnostics */                                                                         \
    X(liquid_water_content) X(liquid_water_content_g) /* kg/m³, g/m³ */                       \
    X(hail_content) X(hail_content_g)                 /* kg/m³, g/m³ */

// Working arrays of the process rates (microphysics/compute_rates.cpp), one
// value for each of the levels 2..nz at index k - 2: what the stages of the
// rates hand on to each other. Not part of the model state.
struct RateStages {
    RateStages() = default;
    explicit RateStages(int n) {
        const std::size_t size = static_cast<std::size_t>(n > 0 ? n : 0);
        for (std::vector<double>* v : {&freezing, &t2, &qs2, &riming, &t3, &qs3, &deposition, &t4, &qs4})
            v->resize(size);
        cold.resize(size);
        done.resize(size);
    }
    // The rain freezing, t2 after its heat, the water saturation there (at t
    // on warm levels), the riming, t3 after its heat and the saturation
    // there; where the air stays above water saturation in the cold branch,
    // the hail's deposition, t4 after its heat and the saturation there.
    std::vector<double> freezing, t2, qs2, riming, t3, qs3, deposition, t4, qs4;
    // All ones on the levels of the cold branch, and on those whose rates
    // the lanes have set.
    std::vector<long long> cold, done;
};

struct ModelColumn {
#define CONVCAST_DECLARE_TABLE(name) LevelTable<double> name;
    CONVCAST_MODEL_TABLES(CONVCAST_DECLARE_TABLE)
#undef CONVCAST_DECLARE_TABLE

    int nz = 0;

    // Model scalars.
    double rain_intercept = 0;  // N0 of the rain spectrum, 1/cm⁴
    double hail_intercept = 0;  // N0 of the hail spectrum, 1/cm⁴
    double freezing_level_km = 0;
    double lateral_mixing = 0;  // current mixing coefficient
    int step_number = 0;        // step under way; 0 before the first
    double time_min = 0;        // model time of the step under way
    int updraft_impulse_count = 0;
    int moisture_impulse_count = 0;
    int excess_removal_count = 0;
    double surface_cooling_total = 0;  // K
    double surface_cooling = 0;        // K
    double cloud_water_top_km = 0;
    double hail_top_km = 0;
    double cloud_top_km = 0;
    double cloud_base_km = 0;
    double cloud_thickness_km = 0;     // found at the end of the previous step
    double liquid_content_max_gm3 = 0; // running maxima kept beside the summary
    double hail_content_max_gm3 = 0;

    // Kept results (see LevelMemo), not part of the model state: the power
    // 0.75 of the air density in the rain freezing, and the water saturation
    // of the temperature that the microphysics leaves.
    LevelMemo<1> freezing_density_power;
    LevelMemo<2> end_saturation;
    // Working arrays of the passes that call the elementary functions over
    // many levels at once (numerics/batch.h): the arguments, the results and
    // the levels they belong to. Not part of the model state.
    LevelScratch scratch;
    RateStages rate_stages;

    ModelColumn() = default;
    // Every table of `n` zeros.
    explicit ModelColumn(int n)
        : nz(n), freezing_density_power(n), end_saturation(n), scratch(n), rate_stages(n) {
#define CONVCAST_SIZE_TABLE(name) name = LevelTable<double>(n);
        CONVCAST_MODEL_TABLES(CONVCAST_SIZE_TABLE)
#undef CONVCAST_SIZE_TABLE
    }
};

}  // namespace convcast
