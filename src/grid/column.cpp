/*
 * Turns one grid point into a forecast. column_values copies the point's values out of the field's
 * planes; build_column decides which levels lie above the ground, converts temperatures and
 * humidities to C and packs the complete levels into a sounding, with the winds in a separate
 * list; run_column passes both on to the forecast and the indices and stores the numbers in a
 * plain result. NaN marks a missing value in the inputs and in the results, so numbers are tested
 * with isfinite before they decide anything. The functions here keep no state between calls.
 */
#include "grid/column.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <cstdio>

#include "forecast/forecast.h"
#include "indices/indices.h"
#include "indices/thermodynamics.h"

namespace convcast::grid {

const char* humidity_name(Humidity humidity) {
    switch (humidity) {
    case Humidity::relative_percent: return "relative humidity";
    case Humidity::specific_kgkg: return "specific humidity";
    case Humidity::dew_point_k: return "dew-point temperature";
    }
    return "humidity";
}

namespace {

// A quantity may have fewer planes than there are levels, or an empty plane where it is missing on
// one; both read as NaN. The point itself is not checked, so it must lie within the planes.
double at(const std::vector<Plane>& planes, std::size_t level, std::size_t point) {
    if (level >= planes.size() || planes[level].empty()) return NAN;
    return planes[level][point];
}

double at(const Plane& plane, std::size_t point) { return plane.empty() ? NAN : plane[point]; }

constexpr double kelvin = 273.15;

}  // namespace

ColumnValues column_values(const GridField& field, std::size_t point) {
    ColumnValues c;
    const std::size_t n = field.levels_hpa.size();
    c.pressure_hpa = field.levels_hpa;
    c.temperature_k.resize(n);
    c.height_m.resize(n);
    c.humidity.resize(n);
    c.humidity_kind = field.humidity;
    // Winds need both components. With only one of them, u_ms and v_ms both stay empty, which
    // build_column takes as "no winds" by looking at u_ms alone.
    const bool winds = !field.u_ms.empty() && !field.v_ms.empty();
    if (winds) {
        c.u_ms.resize(n);
        c.v_ms.resize(n);
    }
    for (std::size_t k = 0; k < n; ++k) {
        c.temperature_k[k] = at(field.temperature_k, k, point);
        c.height_m[k] = at(field.height_m, k, point);
        c.humidity[k] = at(field.humidity_values, k, point);
        if (winds) {
            c.u_ms[k] = at(field.u_ms, k, point);
            c.v_ms[k] = at(field.v_ms, k, point);
        }
    }
    c.surface_pressure_pa = at(field.surface_pressure_pa, point);
    c.orography_m = at(field.orography_m, point);
    c.temperature_2m_k = at(field.temperature_2m_k, point);
    c.humidity_2m = at(field.humidity_2m_values, point);
    c.humidity_2m_kind = field.humidity_2m;
    c.u_10m_ms = at(field.u_10m_ms, point);
    c.v_10m_ms = at(field.v_10m_ms, point);
    return c;
}

// Each kind except a dew point is first turned into a vapour pressure e in hPa and then inverted.
// For example, q = 0.010 at 1000 hPa gives e = 10 / 0.62578, about 16 hPa.
std::optional<double> dew_point_c(Humidity kind, double value, double t_k, double p_hpa) {
    if (!std::isfinite(value) || !std::isfinite(t_k) || !std::isfinite(p_hpa)) return std::nullopt;
    const double t_c = t_k - kelvin;
    if (kind == Humidity::dew_point_k) return std::min(value - kelvin, t_c);
    const double es = thermo::saturation_vapour_pressure(t_c);
    double e = 0;
    if (kind == Humidity::relative_percent) {
        // The 1 % floor keeps e above zero, where the logarithm of the inverse formula would have
        // no value. Values over 100 %, such as 104, count as saturated.
        e = std::clamp(value, 1.0, 100.0) / 100 * es;
    } else {
        const double q = std::max(value, 0.0);
        e = std::clamp(q * p_hpa / (thermo::epsilon + (1 - thermo::epsilon) * q), 0.01 * es, es);
    }
    const std::optional<double> td = thermo::dew_point_of_vapour_pressure(e);
    if (!td) return std::nullopt;
    // At saturation the inverse can come out a rounding error above the temperature; the minimum
    // keeps the dew point from exceeding it.
    return std::min(*td, t_c);
}

namespace {

WindLevel wind_level(double pressure_hpa, double height_m, double u, double v) {
    WindLevel w;
    w.pressure_hpa = pressure_hpa;
    if (std::isfinite(height_m)) w.height_m = height_m;
    w.speed_ms = std::hypot(u, v);
    // The direction is the one the wind blows from, in degrees clockwise from north, hence the
    // negated components. For u = 10, v = 0, atan2 gives -90, which becomes 270: a west wind.
    double direction = std::atan2(-u, -v) * 180 / M_PI;
    if (direction < 0) direction += 360;
    // In a calm, atan2 of two signed zeros could still yield 180, so the direction is set to 0.
    if (w.speed_ms == 0) direction = 0;
    w.direction_deg = direction;
    return w;
}

}  // namespace

ColumnSounding build_column(const ColumnValues& c) {
    ColumnSounding out;
    const std::size_t n = c.pressure_hpa.size();
    const double surface_hpa = c.surface_pressure_pa / 100;
    const bool have_surface = std::isfinite(surface_hpa) && surface_hpa > 0;
    const bool have_orography = std::isfinite(c.orography_m);

    // Which levels are above the ground.
    std::vector<bool> above(n, true);
    for (std::size_t k = 0; k < n; ++k) {
        const double z = c.height_m[k];
        // The best ground information available decides. With 95000 Pa at the surface, the levels
        // at 1000 and 950 hPa are dropped and 925 hPa stays. In the two height tests a level
        // without a height counts as above the ground; it is left out later as incomplete.
        if (have_surface) above[k] = c.pressure_hpa[k] < surface_hpa;
        else if (have_orography) above[k] = !(std::isfinite(z) && z <= c.orography_m);
        else above[k] = !(std::isfinite(z) && z < 0);
    }
    if (!have_surface && !have_orography) {
        // From the top down, a height that is not below the one above it.
        double ceiling = INFINITY;
        // The index is unsigned, so the decrement sits in the condition to stop after level 0.
        // With heights 120, 90, 800 and 1500 m from the lowest level up, 1500, 800 and 90 are
        // kept, and 120 is dropped because it is not below 90.
        for (std::size_t k = n; k-- > 0;) {
            const double z = c.height_m[k];
            if (!above[k] || !std::isfinite(z)) continue;
            if (z >= ceiling) above[k] = false;
            else ceiling = z;
        }
    }

    std::vector<double> p, t, td;
    std::vector<double> z;
    // The ground level goes in before the pressure levels, so that the sounding starts with the
    // highest pressure.
    const bool ground = have_surface && std::isfinite(c.temperature_2m_k) && std::isfinite(c.humidity_2m);
    if (ground) {
        const std::optional<double> d = dew_point_c(c.humidity_2m_kind, c.humidity_2m, c.temperature_2m_k, surface_hpa);
        if (d) {
            p.push_back(surface_hpa);
            t.push_back(c.temperature_2m_k - kelvin);
            td.push_back(*d);
            out.ground_level = true;
            if (std::isfinite(c.u_10m_ms) && std::isfinite(c.v_10m_ms))
                out.winds.push_back(wind_level(surface_hpa, have_orography ? c.orography_m + 10 : NAN, c.u_10m_ms,
                                               c.v_10m_ms));
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!above[k]) {
            ++out.levels_below_ground;
            continue;
        }
        const bool has_wind = !c.u_ms.empty() && std::isfinite(c.u_ms[k]) && std::isfinite(c.v_ms[k]);
        // The wind is taken before the completeness test below, so the wind list can hold
        // pressures that the sounding lacks.
        if (has_wind) out.winds.push_back(wind_level(c.pressure_hpa[k], c.height_m[k], c.u_ms[k], c.v_ms[k]));
        const std::optional<double> d = dew_point_c(c.humidity_kind, c.humidity[k], c.temperature_k[k], c.pressure_hpa[k]);
        // A missing temperature or humidity shows up as no dew point. The last test keeps
        // pressures strictly falling with height: a repeated or out-of-order level is left out and
        // counted here too.
        if (!d || !std::isfinite(c.height_m[k]) || (!p.empty() && c.pressure_hpa[k] >= p.back())) {
            ++out.levels_incomplete;
            continue;
        }
        p.push_back(c.pressure_hpa[k]);
        t.push_back(c.temperature_k[k] - kelvin);
        td.push_back(*d);
    }
    const int count = static_cast<int>(p.size());
    out.sounding = Sounding(count);
    // The arrays of the sounding are numbered from 1, the vectors from 0.
    for (int k = 1; k <= count; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        out.sounding.pressure_hpa[k] = p[i];
        out.sounding.temperature_c[k] = t[i];
        out.sounding.dew_point_c[k] = td[i];
    }
    return out;
}

namespace {

double value_or_nan(const std::optional<double>& v) { return v ? *v : NAN; }

}  // namespace

ColumnResult run_column(const ColumnValues& values, const Settings& base, const SettingsChoice& choice,
                        const std::string& name) {
    ColumnResult r;
    try {
        const ColumnSounding column = build_column(values);
        r.levels_below_ground = column.levels_below_ground;
        r.levels_used = column.sounding.level_count;
        if (r.levels_used > 0) r.lowest_level_hpa = column.sounding.pressure_hpa[1];
        if (column.sounding.level_count < 2) {
            r.outcome = ColumnOutcome::too_few_levels;
            r.message = name + ": " + std::to_string(column.sounding.level_count) +
                        " complete levels above the ground, expected at least 2";
            return r;
        }
        Settings settings = base;
        // The assignments go into a copy, because they can depend on this column's lowest pressure
        // and must not carry over to another column.
        if (choice.changes_values()) apply_assignments(settings, choice.values_for(column.sounding.pressure_hpa[1]));
        ForecastOptions options;
        options.sounding_name = name;
        const Forecast f = forecast(settings, column.sounding, options);
        switch (f.outcome) {
        case RunOutcome::completed: r.outcome = ColumnOutcome::completed; break;
        case RunOutcome::unstable: r.outcome = ColumnOutcome::unstable; break;
        case RunOutcome::input_error: r.outcome = ColumnOutcome::input_error; break;
        default: r.outcome = ColumnOutcome::internal_error; break;
        }
        r.message = f.message;
        // Without a report the indices keep their initial NaN.
        if (!f.has_report()) return r;
        r.has_forecast = true;
        r.summary = f.summary;
        const IndicesReport report = indices_report(column.sounding, &settings, column.winds);
        // The cast gives both branches the common Indices type, so the reference binds to the
        // existing object without a copy.
        const Indices& used = report.adjusted ? *report.adjusted : static_cast<const Indices&>(report);
        r.ml_cape = value_or_nan(used.mixed_layer.cape_jkg);
        r.ml_cin = value_or_nan(used.mixed_layer.cin_jkg);
        r.mu_cape = value_or_nan(used.most_unstable.cape_jkg);
        r.mu_cin = value_or_nan(used.most_unstable.cin_jkg);
        r.lifted_index = value_or_nan(used.lifted_index);
        if (used.winds) {
            r.shear_0_6 = value_or_nan(used.winds->bulk_shear_0_6_ms);
            r.srh_0_1 = value_or_nan(used.winds->srh_0_1_m2s2);
            r.srh_0_3 = value_or_nan(used.winds->srh_0_3_m2s2);
            r.ship = value_or_nan(used.winds->ship);
        }
    } catch (const std::exception& e) {
        r.outcome = ColumnOutcome::internal_error;
        // The exception may come from the indices, after the forecast was already marked as
        // present, so the mark is taken back.
        r.has_forecast = false;
        r.message = name + ": " + e.what();
    }
    return r;
}

}  // namespace convcast::grid
