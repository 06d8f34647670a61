// apply_process_rates: tuning factors, the droplet radius for the next step,
// the update of the state, and the one-time transfer of cloud water to rain.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/model_column.h"
#include "common/settings.h"
#include "microphysics/microphysics.h"

namespace convcast {
namespace {

constexpr int nz = 5;
constexpr double dt = 60;
constexpr double lv_cp = 2488.557213930348, ls_cp = 2832.8358208955224, lf_cp = 333.23383084577114;

std::vector<LevelTable<double>*> rate_tables(ModelColumn& c) {
    return {&c.condensation_rate,     &c.cloud_evaporation_rate, &c.rain_evaporation_rate, &c.hail_evaporation_rate,
            &c.hail_sublimation_rate, &c.hail_deposition_rate,   &c.rain_freezing_rate,    &c.hail_melting_rate,
            &c.riming_rate,           &c.autoconversion_rate,    &c.accretion_rate};
}

// Five levels 500 m apart with water of every kind; every rate zero.
ModelColumn wet_column() {
    ModelColumn c(nz);
    for (int k = 1; k <= nz; ++k) {
        c.level_height_m[k] = 500.0 * (k - 1);
        c.temperature[k] = 275 - 3 * k;
        c.env_pressure_hpa[k] = 900 - 50 * k;
        c.air_density_cgs[k] = 0.001 - 0.00005 * k;
        c.vapour[k] = 0.005 - 0.0005 * k;
        c.cloud_water[k] = 1e-3 + 1e-4 * k;
        c.rain[k] = 5e-4 + 2e-5 * k;
        c.hail[k] = 3e-4 + 3e-5 * k;
        c.cloud_droplet_radius[k] = 0.0007;  // left by the previous step
        c.saturation_humidity[k] = 0.001;
    }
    c.step_number = 4;
    return c;
}

// Rates between 0 and 2e-6 per second from a fixed linear congruential
// sequence: arbitrary, but the same on every run.
void fill_rates(ModelColumn& c, std::uint32_t seed) {
    for (int k = 1; k <= nz; ++k)
        for (LevelTable<double>* rate : rate_tables(c)) {
            seed = seed * 1664525u + 1013904223u;
            (*rate)[k] = (seed >> 8) * (2e-6 / 16777216.0);
        }
}

Settings apply_settings() {
    Settings s;
    s.dt_s = dt;
    s.melt_rate_factor = 1;
    s.rain_evap_factor = 1;
    s.hail_evap_factor = 1;
    s.transfer_step = 0;  // no transfer
    return s;
}

double total_water(const ModelColumn& c, int k) { return c.vapour[k] + c.cloud_water[k] + c.rain[k] + c.hail[k]; }

TEST(ApplyProcessRates, ConservesWaterAtEveryInteriorLevel) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        ModelColumn c = wet_column();
        fill_rates(c, seed);
        Settings s = apply_settings();
        s.melt_rate_factor = 0.5 + 0.1 * seed;
        s.rain_evap_factor = 0.05 * seed;
        s.hail_evap_factor = 2.0 - 0.1 * seed;
        s.transfer_step = c.step_number;  // the transfer only moves water too
        s.transfer_bottom_m = 0;
        s.transfer_top_m = 2000;
        s.transfer_fraction = 0.3;
        const ModelColumn before = c;
        apply_process_rates(c, s);
        for (int k = 2; k <= nz - 1; ++k) {
            EXPECT_NEAR(total_water(c, k), total_water(before, k), 1e-17) << "seed " << seed << " level " << k;
            EXPECT_NE(c.cloud_water[k], before.cloud_water[k]);
        }
    }
}

// Each process alone moves its water from one category to another and heats
// or cools the air by the latent heat of that change of phase over cp, with
// the scheme's Lv = 2.501e6, Ls = 2.847e6 and Lf = 3.349e5 J/kg and
// cp = 1005 J/(kg K): 1e-6 per second of condensation for 60 s warms the air
// by 6e-5 x 2.501e6 / 1005 = 0.14931343 K. Condensation, deposition, freezing
// and riming warm; the evaporations, the sublimation and the melting cool;
// the collection of cloud water by rain moves water without heat. The hail of
// the warm branch is melting and wet, so it evaporates with Lv.
TEST(ApplyProcessRates, EachProcessMovesWaterAndItsLatentHeat) {
    enum Category { vapour, cloud, rain, hail };
    const double lv = 2.501e6 / 1005, ls = 2.847e6 / 1005, lf = 3.349e5 / 1005;
    const struct {
        LevelTable<double> ModelColumn::*rate;
        const char* name;
        Category from, to;
        double heating_per_unit;  // K per unit mixing ratio changed
    } processes[] = {
        {&ModelColumn::condensation_rate, "condensation", vapour, cloud, lv},
        {&ModelColumn::cloud_evaporation_rate, "cloud evaporation", cloud, vapour, -lv},
        {&ModelColumn::rain_evaporation_rate, "rain evaporation", rain, vapour, -lv},
        {&ModelColumn::hail_evaporation_rate, "hail evaporation", hail, vapour, -lv},
        {&ModelColumn::hail_sublimation_rate, "hail sublimation", hail, vapour, -ls},
        {&ModelColumn::hail_deposition_rate, "hail deposition", vapour, hail, ls},
        {&ModelColumn::rain_freezing_rate, "rain freezing", rain, hail, lf},
        {&ModelColumn::hail_melting_rate, "hail melting", hail, rain, -lf},
        {&ModelColumn::riming_rate, "riming", cloud, hail, lf},
        {&ModelColumn::autoconversion_rate, "autoconversion", cloud, rain, 0},
        {&ModelColumn::accretion_rate, "accretion", cloud, rain, 0},
    };
    const LevelTable<double> ModelColumn::*categories[] = {&ModelColumn::vapour, &ModelColumn::cloud_water,
                                                           &ModelColumn::rain, &ModelColumn::hail};
    const double amount = 1e-6 * dt;
    for (const auto& p : processes) {
        ModelColumn c = wet_column();  // every rate zero
        (c.*p.rate)[3] = 1e-6;
        const ModelColumn before = c;
        apply_process_rates(c, apply_settings());
        for (int q = vapour; q <= hail; ++q) {
            const double expected = (q == p.from ? -amount : 0) + (q == p.to ? amount : 0);
            EXPECT_NEAR((c.*categories[q])[3] - (before.*categories[q])[3], expected, 1e-17)
                << p.name << ", category " << q;
        }
        EXPECT_NEAR(c.temperature[3] - before.temperature[3], p.heating_per_unit * amount, 1e-12) << p.name;
    }
}

// The update of one level, term by term in the written order.
void expect_written_update(const ModelColumn& before, const ModelColumn& c, int k) {
    const double cond = before.condensation_rate[k], cev = before.cloud_evaporation_rate[k],
                 rev = before.rain_evaporation_rate[k] * 2.0, hev = before.hail_evaporation_rate[k] * 0.25,
                 sub = before.hail_sublimation_rate[k], dep = before.hail_deposition_rate[k],
                 frz = before.rain_freezing_rate[k], melt = before.hail_melting_rate[k] * 0.5,
                 rim = before.riming_rate[k], aut = before.autoconversion_rate[k], acc = before.accretion_rate[k];
    double t = before.temperature[k];
    t += (cond - cev - hev) * (dt * lv_cp);
    t -= (dt * lv_cp) * rev;
    t += dt * ls_cp * (dep - sub);
    t += dt * lf_cp * ((frz - melt) + rim);
    double qv = before.vapour[k];
    qv += ((cev - cond) + rev) * dt;
    qv += ((sub + hev) - dep) * dt;
    double qc = before.cloud_water[k];
    qc += (cond - cev) * dt;
    qc -= (aut + acc) * dt;
    qc -= dt * rim;
    double qr = before.rain[k];
    qr += ((aut + acc) - rev) * dt;
    qr += (melt - frz) * dt;
    const double qh = before.hail[k] + (((((frz + dep) - melt) - sub) - hev) + rim) * dt;

    EXPECT_EQ(c.temperature[k], t) << k;
    EXPECT_EQ(c.vapour[k], qv) << k;
    EXPECT_EQ(c.cloud_water[k], qc) << k;
    EXPECT_EQ(c.rain[k], qr) << k;
    EXPECT_EQ(c.hail[k], qh) << k;
    EXPECT_EQ(c.saturation_humidity[k], std::exp(17.27 * (t - 273.15) / (t - 35.86)) * 3.8 / c.env_pressure_hpa[k])
        << k;
}

TEST(ApplyProcessRates, UpdatesTheStateInTheWrittenOrder) {
    // From a state of zeros the increments are not lost in the rounding of
    // large values, so a term taken in another order shows.
    for (const bool from_zero : {false, true}) {
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << (from_zero ? ", from zero" : ""));
            ModelColumn c = wet_column();
            if (from_zero) {
                for (int k = 2; k <= nz - 1; ++k)
                    c.temperature[k] = c.vapour[k] = c.cloud_water[k] = c.rain[k] = c.hail[k] = 0;
            }
            fill_rates(c, seed);
            Settings s = apply_settings();
            s.melt_rate_factor = 0.5;
            s.rain_evap_factor = 2.0;
            s.hail_evap_factor = 0.25;
            const ModelColumn before = c;
            apply_process_rates(c, s);
            for (int k = 2; k <= nz - 1; ++k) expect_written_update(before, c, k);
        }
    }
}

TEST(ApplyProcessRates, TuningFactorsScaleThreeRatesAtEveryLevel) {
    ModelColumn c = wet_column();
    fill_rates(c, 7);
    Settings s = apply_settings();
    s.melt_rate_factor = 0.5;
    s.rain_evap_factor = 0;
    s.hail_evap_factor = 3;
    ModelColumn before = c;
    apply_process_rates(c, s);
    for (int k = 1; k <= nz; ++k) {
        EXPECT_EQ(c.hail_melting_rate[k], before.hail_melting_rate[k] * 0.5) << k;
        EXPECT_EQ(c.rain_evaporation_rate[k], 0.0) << k;
        EXPECT_EQ(c.hail_evaporation_rate[k], before.hail_evaporation_rate[k] * 3) << k;
        for (auto rate : {&ModelColumn::condensation_rate, &ModelColumn::cloud_evaporation_rate,
                          &ModelColumn::hail_sublimation_rate, &ModelColumn::hail_deposition_rate,
                          &ModelColumn::rain_freezing_rate, &ModelColumn::riming_rate,
                          &ModelColumn::autoconversion_rate, &ModelColumn::accretion_rate})
            EXPECT_EQ((c.*rate)[k], (before.*rate)[k]) << k;
    }
}

TEST(ApplyProcessRates, LevelsOneAndTopKeepTheirState) {
    ModelColumn c = wet_column();
    fill_rates(c, 3);
    Settings s = apply_settings();
    s.transfer_step = c.step_number;
    s.transfer_bottom_m = 0;
    s.transfer_top_m = 2000;
    s.transfer_fraction = 1;
    const ModelColumn before = c;
    apply_process_rates(c, s);
    for (const int k : {1, nz}) {
        EXPECT_EQ(c.temperature[k], before.temperature[k]) << k;
        EXPECT_EQ(c.vapour[k], before.vapour[k]) << k;
        EXPECT_EQ(c.cloud_water[k], before.cloud_water[k]) << k;
        EXPECT_EQ(c.rain[k], before.rain[k]) << k;
        EXPECT_EQ(c.hail[k], before.hail[k]) << k;
        EXPECT_EQ(c.saturation_humidity[k], before.saturation_humidity[k]) << k;
        EXPECT_EQ(c.cloud_droplet_radius[k], before.cloud_droplet_radius[k]) << k;
    }
}

TEST(ApplyProcessRates, DropletRadiusFromTheCloudWaterLeftByEvaporation) {
    const struct {
        double cloud_water, cloud_evaporation;
        bool has_radius;
    } cases[] = {
        {1e-3, 5e-6, true},   // q = 1e-3 - 60 x 5e-6 = 7e-4
        {1e-10, 0, false},    // q exactly 1e-10: strictly above is needed
        {2e-10, 0, true},
        {1e-4, 5e-6, false},  // q negative
    };
    for (const auto& tc : cases) {
        ModelColumn c = wet_column();
        c.cloud_water[3] = tc.cloud_water;
        c.cloud_evaporation_rate[3] = tc.cloud_evaporation;
        c.condensation_rate[3] = 1e-5;  // the update changes the cloud water after the radius is taken
        apply_process_rates(c, apply_settings());
        const double q = tc.cloud_water - dt * tc.cloud_evaporation;
        const double expected = tc.has_radius ? std::pow(3 * c.air_density_cgs[3] * q / 3768.0, 0.3333333432674408) : 0;
        EXPECT_EQ(c.cloud_droplet_radius[3], expected) << tc.cloud_water;
    }
    // Over a range of cloud water at every interior level, as written: (3 rho q / 3768)^(1/3).
    for (int i = 1; i <= 40; ++i) {
        ModelColumn c = wet_column();
        for (int k = 2; k <= nz - 1; ++k) {
            c.cloud_water[k] = 7.3e-5 * i + 1.1e-5 * k;
            c.cloud_evaporation_rate[k] = 1.3e-8 * i;
        }
        apply_process_rates(c, apply_settings());
        for (int k = 2; k <= nz - 1; ++k) {
            const double q = (7.3e-5 * i + 1.1e-5 * k) - dt * (1.3e-8 * i);
            EXPECT_EQ(c.cloud_droplet_radius[k], std::pow(3 * c.air_density_cgs[k] * q / 3768.0, 0.3333333432674408))
                << i << " " << k;
        }
    }
}

TEST(ApplyProcessRates, TransferOnlyAtItsStepAndWithinItsLayer) {
    const double three = 3;
    const struct {
        const char* name;
        int step;
        double transfer_step, bottom_m, top_m, fraction;
        std::vector<int> levels;  // the interior levels that transfer
    } cases[] = {
        {"bottom and top heights included", 3, three, 1000, 1500, 0.25, {3, 4}},
        {"layer below", 3, three, 500, 1000, 0.25, {2, 3}},
        {"one level", 3, three, 1000, 1000, 0.25, {3}},
        {"all cloud water", 3, three, 0, 2000, 1.0, {2, 3, 4}},
        {"fraction 0", 3, three, 0, 2000, 0.0, {}},
        {"another step", 2, three, 0, 2000, 0.25, {}},
        {"a step that is not a whole number", 3, std::nextafter(three, 4.0), 0, 2000, 0.25, {}},
        {"layer between levels", 3, three, 1100, 1400, 0.25, {}},
    };
    for (const auto& tc : cases) {
        ModelColumn c = wet_column();  // every rate zero: only the transfer changes water
        c.step_number = tc.step;
        Settings s = apply_settings();
        s.transfer_step = tc.transfer_step;
        s.transfer_bottom_m = tc.bottom_m;
        s.transfer_top_m = tc.top_m;
        s.transfer_fraction = tc.fraction;
        const ModelColumn before = c;
        apply_process_rates(c, s);
        for (int k = 1; k <= nz; ++k) {
            bool moves = false;
            for (int l : tc.levels) moves = moves || l == k;
            const double d = moves ? tc.fraction * before.cloud_water[k] : 0;
            EXPECT_EQ(c.cloud_water[k], before.cloud_water[k] - d) << tc.name << ", level " << k;
            EXPECT_EQ(c.rain[k], before.rain[k] + d) << tc.name << ", level " << k;
        }
    }
}

}  // namespace
}  // namespace convcast
