// The cost of the model: one time step at several grid sizes, the whole run
// of the example case in the process, and the environment-profile build.
//
// The step benchmarks use the example case (oun_19970617_00z, a deep storm)
// on a column that always spans the same 16 km: dz = 16000 / (nz - 1), the
// time step scaled with dz (2 s at 200 m) so that the upwind transport stays
// stable, and the level-numbered settings (impulse, moisture, forcing)
// scaled to the same heights. The column is stepped through 20 minutes of
// model time first, so that a storm with cloud, rain and hail is under way;
// each iteration then runs the same 20 s of model time from that state.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "files/files.h"
#include "environment/environment_profile.h"
#include "model/cloud_model.h"
#include "numerics/batch.h"
#include "numerics/numerics.h"
#include "forecast/checks.h"
#include "forecast/forecast.h"
#include "forecast/settings_text.h"
#include "sounding/sounding_file.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;

fs::path example_case() { return fs::path(CONVCAST_SOURCE_DIR) / "examples" / "oun_19970617_00z"; }

// The settings and the conditioned sounding of the example case, as the run
// driver prepares them.
struct PreparedCase {
    Settings settings;
    ConditionedSounding sounding;
};

PreparedCase prepare_example() {
    PreparedCase p;
    p.settings = read_settings(read_file(example_case() / "in_settings.dat"));
    const Sounding sounding = read_sounding_levels(read_file(example_case() / "input.dat"));
    ErrorLog log;
    p.sounding = prepare_model_inputs(p.settings, sounding, log).sounding;
    return p;
}

BuiltProfile build_profile(const PreparedCase& p, const Settings& s) {
    ErrorLog log;
    const ConditionedSounding& c = p.sounding;
    return build_environment_profile(c.level_count, c.height_m.values(), c.temperature_c.values(),
                                     c.dew_point_c.values(), c.surface_pressure_hpa, s.nz, s.dz_m, log);
}

// The example settings on nz levels over the same 16 km.
Settings settings_for_levels(Settings s, int nz) {
    const double dz = 16000.0 / (nz - 1);
    const double levels_per_200m = 200.0 / dz;
    auto level_at = [&](int level_at_200m) {
        return 1 + static_cast<int>(std::lround((level_at_200m - 1) * levels_per_200m));
    };
    s.impulse_top_level = level_at(s.impulse_top_level);
    s.impulse_bottom_level = level_at(s.impulse_bottom_level);
    s.moisture_top_level = level_at(s.moisture_top_level);
    s.moisture_bottom_level = level_at(s.moisture_bottom_level);
    s.forcing_level = level_at(s.forcing_level);
    s.nz = nz;
    s.dz_m = dz;
    s.dt_s = s.dt_s * dz / 200.0;
    check_model_settings(s);  // the grids of the benchmark are runs the program accepts
    return s;
}

// The column with its environment and settings, stepped to `step`.
struct StormColumn {
    Settings settings;
    ModelColumn column;
    ForecastSummary summary;
    int step = 0;
};

StormColumn initialized_column(const PreparedCase& p, int nz) {
    StormColumn storm{settings_for_levels(p.settings, nz), ModelColumn(nz), {}, 0};
    const BuiltProfile built = build_profile(p, storm.settings);
    const EnvironmentLookup environment(built.profile, p.sounding.surface_pressure_hpa);
    initialize_model_column(storm.column, storm.summary, environment, p.sounding.surface_pressure_hpa, storm.settings);
    return storm;
}

void step_to(StormColumn& storm, int last_step) {
    for (int n = storm.step + 1; n <= last_step; ++n) step_cloud_model(storm.column, storm.summary, storm.settings, n);
    storm.step = last_step;
}

// The storm of the example grid (81 levels) after 20 minutes, on nz levels:
// the prognostic fields interpolated linearly in height onto the new grid,
// the scalars (the events already done, the mixing, the cloud) taken over,
// then one step on the new grid so that the derived tables follow. Every grid
// then steps through the same storm, with about the same share of levels
// that hold cloud, rain and hail.
StormColumn storm_under_way(int nz) {
    const PreparedCase prepared = prepare_example();
    StormColumn example = initialized_column(prepared, 81);
    step_to(example, static_cast<int>(std::lround(20 * 60 / example.settings.dt_s)));
    if (nz == 81) return example;

    StormColumn storm = initialized_column(prepared, nz);
    const ModelColumn& from = example.column;
    ModelColumn& to = storm.column;
    auto interpolate = [&](LevelTable<double> ModelColumn::*table) {
        for (int k = 1; k <= nz; ++k) {
            const double x = (k - 1) * storm.settings.dz_m / example.settings.dz_m;  // level of `from`, from 0
            const int j = std::min(static_cast<int>(x), from.nz - 2);
            const double w = x - j;
            (to.*table)[k] = (from.*table)[j + 1] * (1 - w) + (from.*table)[j + 2] * w;
        }
    };
    for (auto table : {&ModelColumn::updraft, &ModelColumn::updraft_prev, &ModelColumn::temperature,
                       &ModelColumn::temperature_prev, &ModelColumn::vapour, &ModelColumn::vapour_prev,
                       &ModelColumn::cloud_water, &ModelColumn::cloud_water_prev, &ModelColumn::rain,
                       &ModelColumn::rain_prev, &ModelColumn::hail, &ModelColumn::hail_prev,
                       &ModelColumn::cloud_droplet_radius, &ModelColumn::saturation_humidity})
        interpolate(table);
    to.lateral_mixing = from.lateral_mixing;
    to.updraft_impulse_count = from.updraft_impulse_count;
    to.moisture_impulse_count = from.moisture_impulse_count;
    to.excess_removal_count = from.excess_removal_count;
    to.surface_cooling_total = from.surface_cooling_total;
    to.surface_cooling = from.surface_cooling;
    to.cloud_thickness_km = from.cloud_thickness_km;
    to.cloud_top_km = from.cloud_top_km;
    to.cloud_base_km = from.cloud_base_km;
    storm.summary = example.summary;
    storm.step = static_cast<int>(std::lround(20 * 60 / storm.settings.dt_s));
    to.step_number = storm.step;
    step_to(storm, storm.step + 1);
    return storm;
}

void BM_ModelStep(benchmark::State& state) {
    const int nz = static_cast<int>(state.range(0));
    const StormColumn start = storm_under_way(nz);

    // The same 20 s of model time on every grid, 10 steps of 2 s at 81 levels:
    // long enough to take in several states, short enough that the storms of
    // the grids do not drift apart (on a coarse grid the upwind transport
    // spreads rain and hail over more levels, which costs more per level).
    const int block = 10 * (nz - 1) / 80;
    StormColumn storm = start;
    for (auto _ : state) {
        state.PauseTiming();
        storm.column = start.column;
        storm.summary = start.summary;
        storm.step = start.step;
        state.ResumeTiming();
        step_to(storm, start.step + block);
        benchmark::DoNotOptimize(storm.column.updraft.data());
        benchmark::ClobberMemory();
    }
    if (!std::isfinite(storm.column.updraft[nz / 2])) state.SkipWithError("the state turned non-finite");

    // The storm the block steps through: shares of the levels with cloud
    // water, rain and hail at its start, and the strongest updraft.
    int cloud = 0, rain = 0, hail = 0;
    double updraft = 0;
    for (int k = 1; k <= nz; ++k) {
        cloud += start.column.cloud_water[k] >= 1e-5;
        rain += start.column.rain[k] >= 1e-10;
        hail += start.column.hail[k] >= 1e-10;
        updraft = std::max(updraft, start.column.updraft[k]);
    }
    state.counters["cloud_share"] = static_cast<double>(cloud) / nz;
    state.counters["rain_share"] = static_cast<double>(rain) / nz;
    state.counters["hail_share"] = static_cast<double>(hail) / nz;
    state.counters["w_max"] = updraft;
    // The CPU time of an iteration over its block x nz level-steps, in
    // nanoseconds (printed with the unit "s" of an inverted rate).
    state.counters["ns_per_level_step"] =
        benchmark::Counter(block * nz * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * block);  // steps
}
BENCHMARK(BM_ModelStep)->Arg(41)->Arg(81)->Arg(161)->Arg(321)->Unit(benchmark::kMicrosecond);

// The whole forecast in the process, in memory: checks, conditioning, profile,
// 1800 steps, the report and the log (the files' reading and writing are not
// counted; bench/README.md times the whole process). The example case, and
// the Omaha sounding of 16 June 2014 (tests/data/soundings/oax_20140616_19z)
// with the example settings.
void run_whole_case(benchmark::State& state, const fs::path& sounding_file) {
    const Settings s = read_settings(read_file(example_case() / "in_settings.dat"));
    const Sounding sounding = read_sounding_levels(read_file(sounding_file));
    for (auto _ : state) {
        const Forecast result = forecast(s, sounding);
        if (result.outcome != RunOutcome::completed) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.summary.max_updraft_ms);
    }
    state.counters["ns_per_level_step"] = benchmark::Counter(
        static_cast<double>(s.step_count) * s.nz * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_RunExampleCase(benchmark::State& state) { run_whole_case(state, example_case() / "input.dat"); }
void BM_RunOmahaCase(benchmark::State& state) {
    run_whole_case(state, fs::path(CONVCAST_SOURCE_DIR) / "tests" / "data" / "soundings" / "oax_20140616_19z" / "input.dat");
}
BENCHMARK(BM_RunExampleCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunOmahaCase)->Unit(benchmark::kMillisecond);

// The hydrostatic environment profile of the example sounding on the example grid.
void BM_BuildEnvironmentProfile(benchmark::State& state) {
    const PreparedCase prepared = prepare_example();
    for (auto _ : state) {
        BuiltProfile built = build_profile(prepared, prepared.settings);
        benchmark::DoNotOptimize(built.profile.level_count);
    }
}
BENCHMARK(BM_BuildEnvironmentProfile)->Unit(benchmark::kMicrosecond);

// The elementary functions one at a time, over 1024 arguments from the ranges
// the model calls them with (the C library's in a CONVCAST_SYSTEM_MATH build).
template <typename F>
void run_function(benchmark::State& state, double lo, double hi, F f) {
    std::vector<double> x(1024);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = lo + (hi - lo) * static_cast<double>(i * 389 % 1024) / 1024.0;
    for (auto _ : state) {
        double sum = 0;
        for (const double v : x) sum += f(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
void BM_Exp(benchmark::State& s) { run_function(s, -11.0, 23.0, [](double v) { return numerics::exp(v); }); }
void BM_Log(benchmark::State& s) { run_function(s, 0.56, 1.06, [](double v) { return numerics::log(v); }); }
void BM_Log10(benchmark::State& s) { run_function(s, 120.0, 6.3e6, [](double v) { return numerics::log10(v); }); }
void BM_PowQuarter(benchmark::State& s) { run_function(s, 70.0, 1.2e13, [](double v) { return numerics::pow(v, 0.25); }); }
void BM_PowThird(benchmark::State& s) {
    run_function(s, 1e-10, 0.03, [](double v) { return numerics::pow(v, static_cast<double>(1.0f / 3.0f)); });
}
void BM_PowTen(benchmark::State& s) { run_function(s, 0.56, 3.6, [](double v) { return numerics::pow(10.0, v); }); }
void BM_PowSevenQuarters(benchmark::State& s) {
    run_function(s, 1e-10, 0.01, [](double v) { return numerics::pow(v, 1.75); });
}
void BM_Sin(benchmark::State& s) { run_function(s, 0.0, 3.14, [](double v) { return numerics::sin(v); }); }
// The same functions over arrays (numerics/batch.h), as the model's passes
// call them: the same arguments in one call per 1024; the time is per 1024
// values.
template <typename F>
void run_array_function(benchmark::State& state, double lo, double hi, F f) {
    std::vector<double> x(1024), y(1024);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = lo + (hi - lo) * static_cast<double>(i * 389 % 1024) / 1024.0;
    for (auto _ : state) {
        f(x.data(), y.data(), static_cast<int>(x.size()));
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
void BM_ExpArray(benchmark::State& s) { run_array_function(s, -11.0, 23.0, numerics::exp_n); }
void BM_Log10Array(benchmark::State& s) { run_array_function(s, 120.0, 6.3e6, numerics::log10_n); }
void BM_PowQuarterArray(benchmark::State& s) { run_array_function(s, 70.0, 1.2e13, numerics::pow_quarter_n); }
void BM_PowThirdArray(benchmark::State& s) { run_array_function(s, 1e-10, 0.03, numerics::pow_third_n); }
void BM_PowTenArray(benchmark::State& s) { run_array_function(s, 0.56, 3.6, numerics::pow_ten_n); }
void BM_PowSevenQuartersArray(benchmark::State& s) { run_array_function(s, 1e-10, 0.01, numerics::pow_seven_quarters_n); }
BENCHMARK(BM_ExpArray);
BENCHMARK(BM_Log10Array);
BENCHMARK(BM_PowQuarterArray);
BENCHMARK(BM_PowThirdArray);
BENCHMARK(BM_PowTenArray);
BENCHMARK(BM_PowSevenQuartersArray);
BENCHMARK(BM_Exp);
BENCHMARK(BM_Log);
BENCHMARK(BM_Log10);
BENCHMARK(BM_PowQuarter);
BENCHMARK(BM_PowThird);
BENCHMARK(BM_PowTen);
BENCHMARK(BM_PowSevenQuarters);
BENCHMARK(BM_Sin);

}  // namespace
}  // namespace convcast
