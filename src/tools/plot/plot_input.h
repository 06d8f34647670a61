#pragma once
// What the page of a run shows, gathered while the run goes: the conditioned
// sounding, the model levels, sampled columns for the time-height section, the
// cloud's temperature at its highest top, and the report.

#include <optional>
#include <string>
#include <vector>

#include "common/model_column.h"
#include "common/records.h"
#include "common/settings.h"

namespace convcast {

// The column at one sampled step, level 1 first.
struct SectionSample {
    int step = 0;
    double time_min = 0;  // end of the step
    double cloud_top_km = 0;
    double cloud_base_km = 0;
    std::vector<double> liquid_g_m3;  // cloud water and rain
    std::vector<double> hail_g_m3;
    std::vector<double> updraft_ms;
};

// The cloud's temperature from the ground to its top, at the first step that
// reached the highest top of the run.
struct CloudProfile {
    int step = 0;
    double time_min = 0;
    double top_km = 0;
    std::vector<double> pressure_hpa;
    std::vector<double> temperature_c;
};

// A lifted parcel of the sounding, for the Skew-T: its path and levels.
struct ParcelDrawing {
    std::string name;                   // "mixed-layer parcel"
    std::vector<double> pressure_hpa;   // the path, lowest first
    std::vector<double> temperature_c;
    std::optional<double> lcl_pressure_hpa;
    std::optional<double> lfc_pressure_hpa;
    std::optional<double> el_pressure_hpa;
};

// A wind of the sounding at a pressure, for a barb beside the Skew-T.
struct WindBarb {
    double pressure_hpa = 0;
    double direction_deg = 0;  // from
    double speed_ms = 0;
};

// The hodograph: the winds by height (m above the lowest level, east and
// north components in m/s, lowest first) and the storm motions.
struct HodographDrawing {
    std::vector<double> height_m;
    std::vector<double> u_ms;
    std::vector<double> v_ms;
    std::optional<double> right_u_ms, right_v_ms;  // Bunkers right mover
    std::optional<double> left_u_ms, left_v_ms;    // and left mover
};

struct PlotInput {
    std::string case_name;
    // What the case is, for the title (from case.json): empty when unknown.
    std::string station;
    std::string time;
    std::optional<double> elevation_m;  // m above sea level
    double dz_m = 0;
    int nz = 0;
    double dt_s = 0;
    int step_count = 0;

    // The conditioned sounding, level 1 (the lowest) first.
    std::vector<double> sounding_pressure_hpa;
    std::vector<double> sounding_temperature_c;
    std::vector<double> sounding_dew_point_c;

    // The model levels: height and the environment's pressure there.
    std::vector<double> level_height_km;
    std::vector<double> level_pressure_hpa;

    std::vector<SectionSample> section;  // in order of time
    std::optional<CloudProfile> cloud_profile;
    // The mixed-layer parcel first, the most unstable one when it differs;
    // CAPE and CIN are shaded for the first.
    std::vector<ParcelDrawing> parcels;
    std::vector<std::string> index_lines;  // the main indices, for a box on the Skew-T
    std::vector<WindBarb> wind_barbs;      // lowest first; none without winds
    std::optional<HodographDrawing> hodograph;
    ForecastSummary summary;
    std::vector<std::string> report_lines;  // the report in UTF-8, for the caption
    double freezing_level_km = 0;
    std::string warning;  // shown under the title when the run was not clean
};

// Fills a PlotInput from the run's callbacks. At most `max_columns` steps
// are kept for the section, evenly spaced, always with the last step.
class PlotRecorder {
public:
    explicit PlotRecorder(PlotInput& input, int max_columns = 300) : input_(input), max_columns_(max_columns) {}

    void prepared(const Settings& settings, const ConditionedSounding& sounding);
    void observe(const ModelColumn& column, const ForecastSummary& summary);

private:
    PlotInput& input_;
    int max_columns_;
    int stride_ = 1;
    double highest_top_km_ = 0;
};

}  // namespace convcast
