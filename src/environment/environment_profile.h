#pragma once
// The environment by height, built from the conditioned sounding by hydrostatic
// integration with adaptive layering, and the lookups at model heights.

#include <span>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "common/records.h"

namespace convcast {

inline constexpr int max_profile_sounding_levels = 40;

// One record of the trace file: height (m), temperature (K), specific humidity.
struct ProfileTraceRecord {
    float height_m;
    float temperature_k;
    float specific_humidity;
};

struct BuiltProfile {
    EnvironmentProfile profile;
    std::vector<ProfileTraceRecord> trace;  // one per level found by the integration
};

// Builds the profile from K conditioned levels (heights above level 1,
// temperatures and dew points in °C), the surface pressure and the model grid.
// Computes in single precision and stores doubles. More than 40 levels, or a
// profile that would need more than 2000 levels (values no air has): writes
// the error entry to `log` and throws RunStop(input_error).
[[nodiscard]] BuiltProfile build_environment_profile(int k_levels, std::span<const double> height_m,
                                                     std::span<const double> temperature_c,
                                                     std::span<const double> dew_point_c,
                                                     double surface_pressure_hpa, int nz, double dz_m, ErrorLog& log);

// Grows the table by one level, keeping every value; the caller fills the new level.
void append_profile_level(EnvironmentProfile& profile);

// fort.99: each record framed as a Fortran sequential unformatted record
// (a little-endian length of 12 before and after three little-endian float32).
[[nodiscard]] std::string profile_trace_bytes(const std::vector<ProfileTraceRecord>& trace);

// Temperature, humidity and pressure at a height above the lowest level, by
// linear interpolation and hydrostatic integration through the profile
// (double precision). The level pressures are chained once, on construction.
// The lookup reads the profile it is given, without a copy, so the profile
// must outlive it; a temporary profile is refused at compile time.
class EnvironmentLookup {
public:
    EnvironmentLookup(const EnvironmentProfile& profile, double surface_pressure_hpa);
    // Chosen for every rvalue, const or not, over the overload above: the
    // lookup would keep a reference to a profile that dies with the statement.
    EnvironmentLookup(const EnvironmentProfile&& profile, double surface_pressure_hpa) = delete;

    [[nodiscard]] double environment_temperature_at(double h_m) const;  // K
    [[nodiscard]] double environment_humidity_at(double h_m) const;     // kg/kg
    [[nodiscard]] double environment_pressure_at(double h_m) const;     // hPa

private:
    // Index i of the layer (i - 1, i) that holds the target height; throws
    // std::out_of_range for a height outside the profile.
    [[nodiscard]] int bracket(double target) const;
    [[nodiscard]] double interpolate(const LevelTable<double>& v, double h_m) const;

    const EnvironmentProfile& profile_;
    LevelTable<double> level_pressure_;  // Pl
    LevelTable<double> gradient_t_;      // per layer j = 1..NE-1
    LevelTable<double> gradient_q_;
};

}  // namespace convcast
