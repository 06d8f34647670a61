#pragma once
// The run-wide records that the stages hand to each other. The driver owns them.

#include <cstdint>

#include "common/level_table.h"

namespace convcast {

// One observed level.
struct SoundingLevel {
    double pressure_hpa = 0;
    double temperature_c = 0;
    double dew_point_c = 0;
};

// The sounding as read from input.dat: level 1 first in the file and lowest in
// the atmosphere. `keep` is the thinning's per-level flag.
struct Sounding {
    int level_count = 0;
    LevelTable<double> pressure_hpa;
    LevelTable<double> temperature_c;
    LevelTable<double> dew_point_c;
    LevelTable<unsigned char> keep;  // 1 kept by the thinning, 0 dropped

    Sounding() = default;
    explicit Sounding(int n) : level_count(n), pressure_hpa(n), temperature_c(n), dew_point_c(n), keep(n, 0) {}
};

// Pressure, temperature and dew point of the thinned and of the adjusted sounding.
struct SoundingTables {
    int level_count = 0;
    LevelTable<double> pressure_hpa;
    LevelTable<double> temperature_c;
    LevelTable<double> dew_point_c;

    SoundingTables() = default;
    explicit SoundingTables(int n) : level_count(n), pressure_hpa(n), temperature_c(n), dew_point_c(n) {}
};

// The sounding after thinning and adjustment, with humidity and heights.
struct ConditionedSounding {
    int level_count = 0;
    LevelTable<double> pressure_hpa;
    LevelTable<double> temperature_c;
    LevelTable<double> dew_point_c;
    LevelTable<double> vapour_pressure_hpa;
    LevelTable<double> specific_humidity;
    LevelTable<double> gas_constant;   // J/(kg K)
    LevelTable<double> height_m;       // above level 1
    double surface_pressure_hpa = 0;

    ConditionedSounding() = default;
    explicit ConditionedSounding(int n)
        : level_count(n), pressure_hpa(n), temperature_c(n), dew_point_c(n), vapour_pressure_hpa(n),
          specific_humidity(n), gas_constant(n), height_m(n) {}
};

// The environment by height, level 1 lowest, grown one level at a time.
struct EnvironmentProfile {
    int level_count = 0;
    LevelTable<double> height_m;
    LevelTable<double> pressure_hpa;
    LevelTable<double> temperature_k;
    LevelTable<double> temperature_c;
    LevelTable<double> dew_point_c;
    LevelTable<double> relative_humidity_pct;
    LevelTable<double> specific_humidity;
};

// What the modelled cloud reached: the report's values.
struct ForecastSummary {
    double max_top_height_km = 0;
    double max_thickness_km = 0;
    double max_updraft_ms = 0;
    double dangerous_hail_bottom_km = 1.0e9;
    double dangerous_hail_top_km = 0;
    // The especially dangerous class ("особо опасного размера", mean radius of
    // 1 mm and more): every file and table for people names it
    // especially_dangerous_hail_*.
    double severe_hail_bottom_km = 1.0e9;
    double severe_hail_top_km = 0;
    std::int32_t thunderstorm_forecast = 0;
};

}  // namespace convcast
