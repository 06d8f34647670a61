#include "indices/indices.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/number_reader.h"
#include "indices/fields.h"
#include "indices/kinematics.h"
#include "indices/reasons.h"
#include "indices/thermodynamics.h"
#include "sounding/conditioning.h"

namespace convcast {

namespace {

using namespace thermo;
using indices_detail::for_each_value;
using indices_detail::Reasons;

// The range of levels the formulas are used for.
constexpr double highest_pressure_hpa = 1200;
constexpr double warmest_c = 60;
constexpr double coldest_dew_point_c = coldest_vapour_c;
constexpr double largest_vapour_fraction = 0.1;  // of the pressure

constexpr double mixed_layer_depth_m = 500;
constexpr double most_unstable_depth_hpa = 300;

// The parcel is followed through every level and through steps of at most
// this much ln p between them (2 % of the pressure), and through at most
// max_steps such steps in all (coarser steps in a sounding of great depth).
constexpr double parcel_step_ln_p = 0.02;
constexpr double max_steps = 1000;

constexpr int crossing_halvings = 60;

std::string hpa_text(double p) { return number_text(p, 6) + " hPa"; }

// The levels used, with what every index needs of them. Temperatures in K.
struct Column {
    std::vector<double> p, ln_p, t, td, w, tv, z;

    [[nodiscard]] std::size_t size() const { return p.size(); }
    [[nodiscard]] double bottom() const { return p.front(); }
    [[nodiscard]] double top() const { return p.back(); }
    [[nodiscard]] bool contains(double q) const { return q <= bottom() && q >= top(); }

    // The layer k (p[k] >= q >= p[k+1]) that holds q, and where q lies in it
    // (0 at p[k], 1 at p[k+1]) by ln p. q must lie within the column.
    [[nodiscard]] std::pair<std::size_t, double> locate(double q) const {
        // The first level above q, searched among levels 1..n-1.
        const auto above = std::upper_bound(p.begin() + 1, p.end() - 1, q, [](double a, double b) { return a > b; });
        const std::size_t k = static_cast<std::size_t>(above - p.begin()) - 1;
        const double f = (ln_p[k] - std::log(q)) / (ln_p[k] - ln_p[k + 1]);
        return {k, std::clamp(f, 0.0, 1.0)};
    }

    // The environment at q, linear in ln p between levels.
    struct Air {
        double t, td, w, tv;
    };
    [[nodiscard]] Air at(double q) const {
        const std::pair<std::size_t, double> layer = locate(q);
        const std::size_t k = layer.first;
        const double f = layer.second;
        const auto mix = [&](const std::vector<double>& v) { return v[k] + f * (v[k + 1] - v[k]); };
        const double tq = mix(t);
        const double wq = mix(w);
        return {tq, mix(td), wq, virtual_temperature(tq, wq)};
    }

    // The hypsometric height at q with the virtual temperature linear in
    // ln p within the layer, as the level heights have it.
    [[nodiscard]] double height_at(double q) const {
        const auto [k, f] = locate(q);
        const double x = f * (ln_p[k] - ln_p[k + 1]);
        const double tv_q = tv[k] + f * (tv[k + 1] - tv[k]);
        return z[k] + gas_constant_dry / gravity * x * 0.5 * (tv[k] + tv_q);
    }

    // The pressure at height h within the layer k (z[k] <= h <= z[k+1]): the
    // root of h - z[k] = Rd/g (Tv[k] x + a x^2 / 2), x = ln(p[k] / p),
    // a the rate of Tv in x.
    [[nodiscard]] double pressure_at_height(std::size_t k, double h) const {
        const double depth = ln_p[k] - ln_p[k + 1];
        const double a = (tv[k + 1] - tv[k]) / depth;
        const double c = (h - z[k]) * gravity / gas_constant_dry;
        const double x = 2 * c / (tv[k] + std::sqrt(std::max(0.0, tv[k] * tv[k] + 2 * a * c)));
        return std::exp(ln_p[k] - std::clamp(x, 0.0, depth));
    }
};

// Why a level cannot be used, or an empty string.
std::string unusable(double p, double t_c, double td_c, const double* p_below) {
    if (!std::isfinite(p) || !std::isfinite(t_c) || !std::isfinite(td_c)) return "a value that is not a finite number";
    if (!(p > 0)) return "the pressure " + hpa_text(p) + ", not positive";
    if (p_below && !(p < *p_below)) return "the pressure " + hpa_text(p) + ", not below that of the level under it";
    if (p > highest_pressure_hpa) return "the pressure " + hpa_text(p) + ", above 1200 hPa";
    if (t_c > warmest_c) return "the temperature " + number_text(t_c) + " C, above 60 C";
    if (td_c > t_c) return "the dew point " + number_text(td_c) + " C above the temperature " + number_text(t_c) + " C";
    if (td_c < coldest_dew_point_c) return "the dew point " + number_text(td_c) + " C, below -150 C";
    if (!(saturation_vapour_pressure(td_c) < largest_vapour_fraction * p))
        return "a vapour pressure of a tenth of the pressure or more";
    return {};
}

Column build_column(std::span<const double> p, std::span<const double> t_c, std::span<const double> td_c,
                    std::vector<std::string>& notes, std::string& refusal) {
    Column c;
    const std::size_t n = std::min({p.size(), t_c.size(), td_c.size()});
    for (std::size_t k = 0; k < n; ++k) {
        const std::string why = unusable(p[k], t_c[k], td_c[k], k > 0 ? &p[k - 1] : nullptr);
        if (!why.empty()) {
            const std::string level = "level " + std::to_string(k + 1);
            if (k < 2)
                refusal = "fewer than two levels can be used: " + level + " has " + why;
            else
                notes.push_back("levels " + std::to_string(k + 1) + " to " + std::to_string(n) +
                                " are left out: " + level + " has " + why);
            break;
        }
        c.p.push_back(p[k]);
        c.ln_p.push_back(std::log(p[k]));
        c.t.push_back(t_c[k] + kelvin);
        c.td.push_back(td_c[k] + kelvin);
        c.w.push_back(mixing_ratio(saturation_vapour_pressure(td_c[k]), p[k]).value_or(0));
        c.tv.push_back(virtual_temperature(c.t.back(), c.w.back()));
    }
    if (refusal.empty() && c.size() < 2) refusal = "the sounding has fewer than two levels";
    if (!refusal.empty()) return Column{};
    // The hypsometric equation with the mean virtual temperature of the
    // layer's two ends.
    c.z.assign(c.size(), 0.0);
    for (std::size_t k = 1; k < c.size(); ++k)
        c.z[k] = c.z[k - 1] + gas_constant_dry / gravity * 0.5 * (c.tv[k - 1] + c.tv[k]) * (c.ln_p[k - 1] - c.ln_p[k]);
    return c;
}

// A parcel's temperature along its path: dry-adiabatic (T p^-kappa of its
// moist air and the mixing ratio kept) up to the LCL, and on the
// pseudo-adiabat of its equivalent potential temperature above.
struct ParcelCurve {
    double start_p = 0, start_t = 0, w = 0, kappa_w = kappa;
    double lcl_p = 0, lcl_t = 0, theta_e = 0;

    struct State {
        double t, tv;
    };
    [[nodiscard]] std::optional<State> at(double q) const {
        if (q >= lcl_p) {
            const double t = start_t * std::pow(q / start_p, kappa_w);
            return State{t, virtual_temperature(t, w)};
        }
        const std::optional<double> t = pseudo_adiabat_temperature(theta_e, q);
        if (!t) return std::nullopt;
        const std::optional<double> ws = mixing_ratio(saturation_vapour_pressure(*t - kelvin), q);
        if (!ws) return std::nullopt;
        return State{*t, virtual_temperature(*t, *ws)};
    }
};

// The curve of a parcel of pressure p, temperature t (K) and mixing ratio w,
// or the reason there is none.
std::optional<ParcelCurve> parcel_curve(double p, double t, double w, std::string& why) {
    const std::optional<double> td_c = dew_point_of_vapour_pressure(vapour_pressure_of_mixing_ratio(w, p));
    if (!td_c) {
        why = "the parcel holds no water vapour, so it has no LCL";
        return std::nullopt;
    }
    const std::optional<double> t_lcl = lcl_temperature(t, std::min(*td_c + kelvin, t));
    if (!t_lcl) {
        why = "the parcel's LCL cannot be computed from its temperature and dew point";
        return std::nullopt;
    }
    ParcelCurve c;
    c.start_p = p;
    c.start_t = t;
    c.w = w;
    c.kappa_w = moist_air_kappa(w);
    c.lcl_t = std::min(*t_lcl, t);
    c.lcl_p = std::min(p, p * std::pow(c.lcl_t / t, 1 / c.kappa_w));
    c.theta_e = equivalent_potential_temperature(t, p, w, c.lcl_t);
    return c;
}

// The pressures the parcel is followed through: its start, its LCL, every
// level above the start, and steps between them.
std::vector<double> path_pressures(const Column& c, double start, double lcl) {
    std::vector<double> knots{start};
    const auto add = [&](double q) {
        if (q < knots.back()) knots.push_back(q);
    };
    bool lcl_placed = !(lcl < start) || lcl < c.top();
    for (std::size_t k = 0; k < c.size(); ++k) {
        if (!(c.p[k] < start)) continue;
        if (!lcl_placed && lcl >= c.p[k]) {
            add(lcl);
            lcl_placed = true;
        }
        add(c.p[k]);
    }
    const double depth = std::log(start / c.top());
    const double step = std::max(parcel_step_ln_p, depth / max_steps);
    std::vector<double> points{knots.front()};
    for (std::size_t i = 1; i < knots.size(); ++i) {
        const double span = std::log(knots[i - 1] / knots[i]);
        const int parts = std::clamp(static_cast<int>(std::ceil(span / step)), 1, static_cast<int>(max_steps));
        for (int j = 1; j < parts; ++j) points.push_back(knots[i - 1] * std::exp(-span * j / parts));
        points.push_back(knots[i]);
    }
    return points;
}

// The positive and the negative part of the integral of a quantity linear
// from b1 to b2 over an interval of width d.
double positive_part(double b1, double b2, double d) {
    if (b1 >= 0 && b2 >= 0) return 0.5 * (b1 + b2) * d;
    if (b1 <= 0 && b2 <= 0) return 0;
    const double f = b1 / (b1 - b2);  // where it crosses zero
    return b1 > 0 ? 0.5 * b1 * f * d : 0.5 * b2 * (1 - f) * d;
}
double negative_part(double b1, double b2, double d) { return -positive_part(-b1, -b2, d); }

// Fills the parcel's values from its curve, and the reasons of its empty ones.
void lift(const Column& c, const ParcelCurve& curve, Parcel& out, const std::string& name, Reasons& reasons) {
    const auto why = [&](const char* key, const std::string& reason) { reasons.add(name + "." + key, reason); };
    out.start_pressure_hpa = curve.start_p;
    out.lcl_pressure_hpa = curve.lcl_p;
    out.lcl_temperature_k = curve.lcl_t;
    if (c.contains(curve.lcl_p))
        out.lcl_height_m = c.height_at(curve.lcl_p);
    else
        why("lcl_height_m", "the LCL (" + hpa_text(curve.lcl_p) + ") lies above the top of the sounding (" +
                                hpa_text(c.top()) + ")");

    // The path and the parcel's virtual-temperature excess b along it.
    std::vector<double> q, b;
    std::string path_end = "the top of the sounding (" + hpa_text(c.top()) + ")";
    for (double pressure : path_pressures(c, curve.start_p, curve.lcl_p)) {
        const std::optional<ParcelCurve::State> s = curve.at(pressure);
        if (!s || !std::isfinite(s->t) || !std::isfinite(s->tv)) {
            path_end = hpa_text(q.empty() ? curve.start_p : q.back()) +
                       ", above which its pseudo-adiabat leaves the range of the computation";
            break;
        }
        const Column::Air air = c.at(pressure);
        q.push_back(pressure);
        b.push_back(s->tv - air.tv);
        out.path.push_back({pressure, s->t - kelvin, s->tv - kelvin});
    }

    const auto no_free_convection = [&](const std::string& reason) {
        out.cape_jkg = 0;
        out.cin_jkg = 0;
        for (const char* key : {"lfc_pressure_hpa", "lfc_height_m", "el_pressure_hpa", "el_height_m"}) why(key, reason);
    };
    // The first point at or above the LCL.
    std::size_t lcl_point = 0;
    while (lcl_point < q.size() && q[lcl_point] > curve.lcl_p) ++lcl_point;
    if (lcl_point >= q.size()) {
        no_free_convection("the parcel does not reach its LCL (" + hpa_text(curve.lcl_p) + ") below " + path_end);
        return;
    }

    // The LFC: the LCL when the parcel is warmer there, else the lowest level
    // above it where the parcel turns warmer than the environment.
    std::size_t lfc_segment = lcl_point;  // the layer [q[i], q[i+1]] that holds the LFC
    bool lfc_inside = false;              // inside that layer rather than at its bottom
    double lfc = curve.lcl_p;
    if (!(b[lcl_point] > 0)) {
        bool found = false;
        for (std::size_t i = lcl_point; i + 1 < q.size(); ++i) {
            if (b[i + 1] > 0) {
                const double f = b[i] / (b[i] - b[i + 1]);
                lfc = std::exp(std::log(q[i]) + f * (std::log(q[i + 1]) - std::log(q[i])));
                lfc_segment = i;
                lfc_inside = true;
                found = true;
                break;
            }
        }
        if (!found) {
            no_free_convection("the parcel is nowhere warmer than the environment above its LCL, up to " + path_end);
            return;
        }
    }
    out.lfc_pressure_hpa = lfc;
    out.lfc_height_m = c.height_at(lfc);

    // The EL: the top of the highest layer where the parcel is warmer.
    if (b.back() > 0) {
        const std::string reason = "the parcel is still warmer than the environment at " + path_end;
        why("el_pressure_hpa", reason);
        why("el_height_m", reason);
    } else {
        // The parcel is warmer just above the LFC and colder at the last
        // point, so that the search ends above the LFC.
        for (std::size_t i = q.size() - 1; i > lfc_segment; --i) {
            if (b[i - 1] > 0) {
                const double f = b[i - 1] / (b[i - 1] - b[i]);
                const double el = std::exp(std::log(q[i - 1]) + f * (std::log(q[i]) - std::log(q[i - 1])));
                out.el_pressure_hpa = el;
                out.el_height_m = c.height_at(el);
                break;
            }
        }
    }

    // CAPE = Rd * integral of (Tv parcel - Tv environment) d ln p, the
    // hydrostatic form of g * integral of (Tv' - Tv) / Tv dz.
    double cape = 0;
    double cin = 0;
    for (std::size_t i = 0; i + 1 < q.size(); ++i) {
        const double d = std::log(q[i] / q[i + 1]);
        if (i < lfc_segment || (i == lfc_segment && lfc_inside)) cin += negative_part(b[i], b[i + 1], d);
        if (i >= lfc_segment) cape += positive_part(b[i], b[i + 1], d);
    }
    out.cape_jkg = gas_constant_dry * cape;
    out.cin_jkg = gas_constant_dry * cin;
}

// The mean potential temperature and mixing ratio of the lowest 500 m,
// weighted by pressure (the trapezoidal rule over the levels of the layer
// and its top).
struct LayerMean {
    double theta = 0, w = 0;
};
std::optional<LayerMean> mixed_layer_mean(const Column& c, std::string& why) {
    if (c.z.back() < mixed_layer_depth_m) {
        why = "the sounding is only " + number_text(c.z.back(), 4) + " m deep, less than the 500 m of the mixed layer";
        return std::nullopt;
    }
    std::vector<double> p{c.p[0]}, theta{potential_temperature(c.t[0], c.p[0])}, w{c.w[0]};
    for (std::size_t k = 1; k < c.size(); ++k) {
        if (c.z[k] < mixed_layer_depth_m) {
            p.push_back(c.p[k]);
            theta.push_back(potential_temperature(c.t[k], c.p[k]));
            w.push_back(c.w[k]);
            continue;
        }
        // The top of the layer, where the height is 500 m; potential
        // temperature and mixing ratio there linear in ln p.
        const double top = c.pressure_at_height(k - 1, mixed_layer_depth_m);
        const double f = std::clamp((c.ln_p[k - 1] - std::log(top)) / (c.ln_p[k - 1] - c.ln_p[k]), 0.0, 1.0);
        const double theta_k = potential_temperature(c.t[k], c.p[k]);
        p.push_back(top);
        theta.push_back(theta.back() + f * (theta_k - theta.back()));
        w.push_back(w.back() + f * (c.w[k] - w.back()));
        break;
    }
    double sum_theta = 0, sum_w = 0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const double dp = p[i] - p[i + 1];
        sum_theta += 0.5 * (theta[i] + theta[i + 1]) * dp;
        sum_w += 0.5 * (w[i] + w[i + 1]) * dp;
    }
    const double depth = p.front() - p.back();
    if (!(depth > 0)) {
        why = "the mixed layer has no depth in pressure";
        return std::nullopt;
    }
    return LayerMean{sum_theta / depth, sum_w / depth};
}

// The lowest height where f (a function of pressure, continuous between
// levels) falls to zero or below; 0 when it is not above zero at the lowest
// level. `values` are its values at the levels (empty where it has none).
template <typename F>
std::optional<double> lowest_zero(const Column& c, const std::vector<std::optional<double>>& values, F&& f,
                                  const char* what, std::string& why) {
    if (!values[0]) {
        why = std::string("the ") + what + " of the lowest level cannot be computed";
        return std::nullopt;
    }
    if (!(*values[0] > 0)) return 0.0;
    for (std::size_t k = 1; k < c.size(); ++k) {
        if (!values[k]) {
            why = std::string("the ") + what + " of level " + std::to_string(k + 1) + " cannot be computed";
            return std::nullopt;
        }
        if (*values[k] > 0) continue;
        // Halve the layer in ln p down to the crossing.
        double lo = c.ln_p[k - 1];  // f > 0
        double hi = c.ln_p[k];      // f <= 0
        for (int i = 0; i < crossing_halvings; ++i) {
            const double mid = 0.5 * (lo + hi);
            const std::optional<double> v = f(std::exp(mid));
            if (v && *v > 0)
                lo = mid;
            else
                hi = mid;
        }
        return c.height_at(std::exp(0.5 * (lo + hi)));
    }
    why = std::string("the ") + what + " stays above 0 C up to the top of the sounding (" + hpa_text(c.top()) + ")";
    return std::nullopt;
}

// The interval the sounding must span for an index: its reason when it does not.
std::string spans(const Column& c, double bottom_hpa, double top_hpa) {
    if (c.bottom() < bottom_hpa)
        return "the sounding starts above " + number_text(bottom_hpa) + " hPa (at " + hpa_text(c.bottom()) + ")";
    if (c.top() > top_hpa)
        return "the sounding ends below " + number_text(top_hpa) + " hPa (at " + hpa_text(c.top()) + ")";
    return {};
}

void compute(const Column& c, Indices& r, Reasons& reasons) {
    // Surface parcel: the lowest level.
    {
        std::string why;
        if (std::optional<ParcelCurve> curve = parcel_curve(c.p[0], c.t[0], c.w[0], why))
            lift(c, *curve, r.surface, "surface", reasons);
        else
            for (const auto& f : indices_detail::parcel_fields)
                if (f.member != &Parcel::start_pressure_hpa) reasons.add("surface." + std::string(f.key), why);
        r.surface.start_pressure_hpa = c.p[0];
    }

    // Mixed-layer parcel, and the lifted indices from it: the environment's
    // temperature at 500 hPa minus the parcel's (Galway, J. G., 1956: The
    // lifted index as a predictor of latent instability. Bull. Amer. Meteor.
    // Soc., 37, 528-529), and the same with virtual temperatures.
    std::optional<ParcelCurve> mixed;
    std::string mixed_why;
    if (std::optional<LayerMean> mean = mixed_layer_mean(c, mixed_why)) {
        r.mixed_layer.mean_potential_temperature_k = mean->theta;
        r.mixed_layer.mean_mixing_ratio_gkg = 1000 * mean->w;
        mixed = parcel_curve(c.p[0], dry_adiabat_temperature(mean->theta, c.p[0]), mean->w, mixed_why);
    }
    if (mixed) {
        lift(c, *mixed, r.mixed_layer, "mixed_layer", reasons);
    } else {
        for (const auto& f : indices_detail::parcel_fields) reasons.add("mixed_layer." + std::string(f.key), mixed_why);
        for (const auto& f : indices_detail::mixed_layer_fields)
            reasons.add("mixed_layer." + std::string(f.key), mixed_why);
    }
    if (const std::string out = spans(c, 500, 500); !out.empty()) {
        reasons.add("lifted_index", out);
        reasons.add("lifted_index_virtual", out);
    } else if (!mixed) {
        reasons.add("lifted_index", "no mixed-layer parcel: " + mixed_why);
        reasons.add("lifted_index_virtual", "no mixed-layer parcel: " + mixed_why);
    } else if (const auto s = mixed->at(500)) {
        const Column::Air air = c.at(500);
        r.lifted_index = air.t - s->t;
        r.lifted_index_virtual = air.tv - s->tv;
    } else {
        reasons.add("lifted_index", "the mixed-layer parcel's temperature at 500 hPa cannot be computed");
        reasons.add("lifted_index_virtual", "the mixed-layer parcel's temperature at 500 hPa cannot be computed");
    }

    // Most-unstable parcel: the level of largest equivalent potential
    // temperature within 300 hPa of the lowest level.
    {
        std::size_t best = 0;
        double best_theta_e = -1;
        for (std::size_t k = 0; k < c.size() && c.p[k] >= c.p[0] - most_unstable_depth_hpa; ++k) {
            const std::optional<double> t_lcl = lcl_temperature(c.t[k], c.td[k]);
            if (!t_lcl) continue;
            const double theta_e = equivalent_potential_temperature(c.t[k], c.p[k], c.w[k], *t_lcl);
            if (theta_e > best_theta_e) {
                best_theta_e = theta_e;
                best = k;
            }
        }
        std::string why;
        if (std::optional<ParcelCurve> curve = parcel_curve(c.p[best], c.t[best], c.w[best], why))
            lift(c, *curve, r.most_unstable, "most_unstable", reasons);
        else
            for (const auto& f : indices_detail::parcel_fields)
                if (f.member != &Parcel::start_pressure_hpa) reasons.add("most_unstable." + std::string(f.key), why);
        r.most_unstable.start_pressure_hpa = c.p[best];
    }

    // Showalter index, K index and the totals: 850, 700 and 500 hPa.
    // Showalter, A. K., 1953: A stability index for thunderstorm forecasting.
    //   Bull. Amer. Meteor. Soc., 34, 250-252: the lifted index of the 850 hPa air.
    // George, J. J., 1960: Weather Forecasting for Aeronautics. Academic Press:
    //   K = (T850 - T500) + Td850 - (T700 - Td700).
    // Miller, R. C., 1972: Notes on analysis and severe-storm forecasting
    //   procedures of the Air Force Global Weather Central. AWS Tech. Rep. 200:
    //   cross totals Td850 - T500, vertical totals T850 - T500, totals their sum.
    if (const std::string out = spans(c, 850, 500); !out.empty()) {
        for (const char* key : {"showalter_index", "k_index", "cross_totals", "vertical_totals", "totals_totals"})
            reasons.add(key, out);
    } else {
        const Column::Air a850 = c.at(850), a700 = c.at(700), a500 = c.at(500);
        std::string why;
        const std::optional<ParcelCurve> curve = parcel_curve(850, a850.t, a850.w, why);
        const std::optional<ParcelCurve::State> s = curve ? curve->at(500) : std::nullopt;
        if (s)
            r.showalter_index = a500.t - s->t;
        else
            reasons.add("showalter_index", curve ? "the 850 hPa parcel's temperature at 500 hPa cannot be computed"
                                                 : "no 850 hPa parcel: " + why);
        r.k_index = (a850.t - a500.t) + (a850.td - kelvin) - (a700.t - a700.td);
        r.cross_totals = a850.td - a500.t;
        r.vertical_totals = a850.t - a500.t;
        r.totals_totals = *r.cross_totals + *r.vertical_totals;
    }

    // Precipitable water of the whole sounding: (1/g) integral of w dp (AMS
    // Glossary of Meteorology), trapezoidal over the levels; kg m-2 = mm.
    {
        double sum = 0;
        for (std::size_t k = 0; k + 1 < c.size(); ++k) sum += 0.5 * (c.w[k] + c.w[k + 1]) * (c.p[k] - c.p[k + 1]);
        r.precipitable_water_mm = sum * 100 / gravity;
    }

    if (const std::string out = spans(c, 1000, 500); !out.empty())
        reasons.add("thickness_1000_500_m", out);
    else
        r.thickness_1000_500_m = c.height_at(500) - c.height_at(1000);

    // Freezing level: the lowest height where the temperature is 0 C (AMS
    // Glossary of Meteorology).
    {
        std::vector<std::optional<double>> values;
        for (std::size_t k = 0; k < c.size(); ++k) values.push_back(c.t[k] - kelvin);
        std::string why;
        r.freezing_level_m = lowest_zero(
            c, values, [&](double q) { return std::optional<double>(c.at(q).t - kelvin); }, "temperature", why);
        if (!r.freezing_level_m) reasons.add("freezing_level_m", why);
    }
    // Wet-bulb zero: the same of the wet-bulb temperature (Normand's rule).
    {
        std::vector<std::optional<double>> values;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const std::optional<double> tw = wet_bulb_temperature(c.t[k], c.td[k], c.p[k]);
            values.push_back(tw ? std::optional<double>(*tw - kelvin) : std::nullopt);
        }
        const auto wet_bulb_c = [&](double q) -> std::optional<double> {
            const Column::Air air = c.at(q);
            const std::optional<double> tw = wet_bulb_temperature(air.t, std::min(air.td, air.t), q);
            return tw ? std::optional<double>(*tw - kelvin) : std::nullopt;
        };
        std::string why;
        r.wet_bulb_zero_m = lowest_zero(c, values, wet_bulb_c, "wet-bulb temperature", why);
        if (!r.wet_bulb_zero_m) reasons.add("wet_bulb_zero_m", why);
    }
}

// Empties every value that is not finite and gives every empty value its
// reason, in field order; drops path points that are not finite.
void finish(Indices& r, const Reasons& reasons, const std::string& refusal) {
    r.null_reasons.clear();
    for_each_value(r, [&](const std::string& name, const auto&, std::optional<double>& value) {
        if (value && !std::isfinite(*value)) {
            value.reset();
            r.null_reasons.push_back({name, "the computation gives no finite number"});
            return;
        }
        if (value) return;
        const std::string* reason = reasons.find(name);
        r.null_reasons.push_back({name, !refusal.empty() ? refusal
                                        : reason         ? *reason
                                                         : std::string("it cannot be computed from this sounding")});
    });
    for (Parcel* p : {static_cast<Parcel*>(&r.surface), static_cast<Parcel*>(&r.mixed_layer), &r.most_unstable})
        std::erase_if(p->path, [](const ParcelPoint& x) {
            return !std::isfinite(x.pressure_hpa) || !std::isfinite(x.temperature_c) ||
                   !std::isfinite(x.virtual_temperature_c);
        });
}

}  // namespace

const std::string* Indices::reason(std::string_view name) const {
    return indices_detail::find_reason(null_reasons, name);
}

Indices compute_indices(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                        std::span<const double> dew_point_c) {
    if (pressure_hpa.size() != temperature_c.size() || pressure_hpa.size() != dew_point_c.size())
        throw std::invalid_argument("compute_indices: the pressure, temperature and dew-point tables differ in length");
    Indices r;
    std::string refusal;
    const Column c = build_column(pressure_hpa, temperature_c, dew_point_c, r.notes, refusal);
    Reasons reasons;
    if (refusal.empty()) {
        r.level_count = static_cast<int>(c.size());
        compute(c, r, reasons);
    }
    finish(r, reasons, refusal);
    return r;
}

Indices compute_indices(const Sounding& sounding) {
    return compute_indices(sounding.pressure_hpa.values(), sounding.temperature_c.values(),
                           sounding.dew_point_c.values());
}

void for_each_level_parcel(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                           std::span<const double> dew_point_c, const LevelParcelVisitor& visit) {
    std::vector<std::string> notes;
    std::string refusal;
    const std::size_t n = std::min({pressure_hpa.size(), temperature_c.size(), dew_point_c.size()});
    const Column c = build_column(pressure_hpa.first(n), temperature_c.first(n), dew_point_c.first(n), notes, refusal);
    if (!refusal.empty()) return;
    for (std::size_t level = 0; level + 1 < c.size(); ++level) {
        const auto parcel = [&]() -> std::optional<Parcel> {
            std::string why;
            const std::optional<ParcelCurve> curve = parcel_curve(c.p[level], c.t[level], c.w[level], why);
            if (!curve) return std::nullopt;
            Parcel lifted;
            Reasons reasons;
            lift(c, *curve, lifted, "parcel", reasons);
            lifted.path.clear();
            lifted.path.shrink_to_fit();
            return lifted;
        };
        if (!visit(level, parcel)) return;
    }
}

std::vector<double> level_heights(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                                  std::span<const double> dew_point_c) {
    std::vector<std::string> notes;
    std::string refusal;
    const std::size_t n = std::min({pressure_hpa.size(), temperature_c.size(), dew_point_c.size()});
    const Column c = build_column(pressure_hpa.first(n), temperature_c.first(n), dew_point_c.first(n), notes, refusal);
    return refusal.empty() ? c.z : std::vector<double>{};
}

IndicesReport indices_report(const Sounding& sounding, const Settings* settings, std::span<const WindLevel> winds) {
    IndicesReport report;
    static_cast<Indices&>(report) = compute_indices(sounding);
    if (!winds.empty()) report.winds = compute_kinematics(sounding, report, winds);
    if (!settings || (settings->t_adjust_on == 0 && settings->td_adjust_on == 0)) return report;

    SoundingTables tables(sounding.level_count);
    for (int k = 1; k <= sounding.level_count; ++k) {
        tables.pressure_hpa[k] = sounding.pressure_hpa[k];
        tables.temperature_c[k] = sounding.temperature_c[k];
        tables.dew_point_c[k] = sounding.dew_point_c[k];
    }
    SoundingTables adjusted = adjust_low_levels(tables, *settings);
    std::vector<std::string> notes;
    int raised = 0;
    for (int k = 1; k <= adjusted.level_count; ++k) {
        if (adjusted.dew_point_c[k] > adjusted.temperature_c[k]) {
            adjusted.dew_point_c[k] = adjusted.temperature_c[k];
            ++raised;
        }
    }
    if (raised > 0)
        notes.push_back("the adjustment brings the dew point above the temperature at " + std::to_string(raised) +
                        (raised == 1 ? " level" : " levels") +
                        "; the dew point is taken equal to the temperature there");
    report.adjusted = compute_indices(adjusted.pressure_hpa.values(), adjusted.temperature_c.values(),
                                      adjusted.dew_point_c.values());
    report.adjusted->notes.insert(report.adjusted->notes.begin(), notes.begin(), notes.end());
    LowLevelAdjustment adjustment;
    adjustment.ground_pressure_hpa = sounding.level_count > 0 ? sounding.pressure_hpa[1] : 0;
    if (settings->t_adjust_on != 0) {
        adjustment.temperature_c = settings->t_surface_c;
        adjustment.temperature_top_hpa = settings->t_adjust_top_hpa;
    }
    if (settings->td_adjust_on != 0) {
        adjustment.dew_point_c = settings->td_surface_c;
        adjustment.dew_point_top_hpa = settings->td_adjust_top_hpa;
    }
    report.adjustment = adjustment;
    if (!winds.empty())
        report.adjusted->winds =
            compute_kinematics(adjusted.pressure_hpa.values(), adjusted.temperature_c.values(),
                               adjusted.dew_point_c.values(), *report.adjusted, winds);
    return report;
}

std::vector<IndexValue> index_values(const Indices& indices) {
    std::vector<IndexValue> values;
    for_each_value(indices, [&](const std::string& name, const auto& field, const std::optional<double>& value) {
        values.push_back({name, field.label, field.unit, field.decimals, value});
    });
    return values;
}

}  // namespace convcast
