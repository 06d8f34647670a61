#pragma once
// The hours of one model run, each forecast hour a case folder: their
// forecasts as a time series (a table, CSV, JSON) and a forecast meteogram
// (one SVG page: the modelled cloud top and hail layers hour by hour, the
// thunderstorm hours marked, CAPE and the 0-6 km shear below).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/batch/batch.h"

namespace convcast::series {

// What case.json says of a forecast hour (the keys 'convcast import' writes
// for a BUFKIT sounding): the model, the run time (ISO 8601), the forecast
// hour and the model's own CAPE (station parameter CAPE, J/kg).
struct ForecastKeys {
    std::string station;
    std::string model;
    std::string run_time;
    std::string valid_time;
    std::optional<int> hour;
    std::optional<double> model_cape_jkg;
};

// Reads the keys from the text of case.json. Throws CaseInfoError (io/case_info.h)
// when it is not a JSON object or a key has a value of the wrong type.
[[nodiscard]] ForecastKeys read_forecast_keys(std::string_view case_json);

// One forecast hour: its keys and what its run gave.
struct Hour {
    ForecastKeys keys;
    batch::CaseResult run;
};

// The hours of one run, in order of forecast hour.
struct Series {
    std::string station;
    std::string model;     // may be empty
    std::string run_time;  // ISO 8601
    std::vector<Hour> hours;
};

// The columns of the table, CSV and JSON, in order:
//   valid_time, hour, case, thunderstorm (yes/no), cloud_top_km, updraft_ms,
//   dangerous_hail_bottom_km, dangerous_hail_top_km,
//   especially_dangerous_hail_bottom_km, especially_dangerous_hail_top_km,
//   ml_cape_jkg, ml_cin_jkg, mu_cape_jkg, mu_cin_jkg, lifted_index,
//   bulk_shear_0_6_ms, ship, model_cape_jkg, exit_status, message
// Heights are km above the lowest level of the sounding (the model's
// surface); an absent layer and every value of an hour without a report is
// empty (null in JSON).
[[nodiscard]] std::string series_table(const Series& series);
[[nodiscard]] std::string series_csv(const Series& series);
[[nodiscard]] std::string series_json(const Series& series);

// The forecast meteogram, an A4 landscape SVG page.
[[nodiscard]] std::string meteogram_svg(const Series& series);

}  // namespace convcast::series
