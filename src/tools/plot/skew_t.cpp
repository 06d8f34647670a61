#include "tools/plot/skew_t.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/text_output.h"
#include "tools/plot/axes.h"
#include "tools/plot/hodograph.h"
#include "tools/plot/legend.h"

namespace convcast::plot {

namespace {

// Thermodynamics of the Skew-T's guide lines. They are only drawn: the model's
// own formulas are elsewhere and are not used for the background.

constexpr double kelvin = 273.15;
constexpr double dry_air_gas_constant = 287.04;  // J/(kg K)
constexpr double dry_air_heat_capacity = 1005.7; // J/(kg K)
constexpr double latent_heat = 2.501e6;          // J/kg, of vaporization
constexpr double molar_mass_ratio = 0.622;       // water to dry air
constexpr double poisson_exponent = dry_air_gas_constant / dry_air_heat_capacity;

// Saturation vapour pressure over water, hPa, for t in °C (Bolton 1980).
double saturation_vapour_pressure_hpa(double t_c) { return 6.112 * std::exp(17.67 * t_c / (t_c + 243.5)); }

// Temperature, °C, at which the vapour pressure `e_hpa` saturates (Bolton's formula inverted).
double saturation_temperature_c(double e_hpa) {
    const double l = std::log(e_hpa / 6.112);
    return 243.5 * l / (17.67 - l);
}

// Slope dT/dp (K/hPa) of the pseudo-adiabat through (t_k, p_hpa): all condensate falls out at once.
double pseudo_adiabat_slope(double t_k, double p_hpa) {
    const double e = saturation_vapour_pressure_hpa(t_k - kelvin);
    const double rs = molar_mass_ratio * e / (p_hpa - e);
    const double numerator = dry_air_gas_constant * t_k + latent_heat * rs;
    const double denominator = dry_air_heat_capacity + latent_heat * latent_heat * rs * molar_mass_ratio /
                                                           (dry_air_gas_constant * t_k * t_k);
    return numerator / (p_hpa * denominator);
}

// Where a temperature and a pressure stand in the diagram's box: log p upwards
// from 1050 to 100 hPa, -40 to 50 °C along the bottom edge.
class SkewT {
public:
    explicit SkewT(Box box) : box_(box) {}

    static constexpr double p_bottom = 1050;
    static constexpr double p_top = 100;
    static constexpr double t_left = -40;   // °C at the bottom left corner
    static constexpr double t_right = 50;   // °C at the bottom right corner

    [[nodiscard]] double height_above_bottom(double p_hpa) const {
        return box_.height * std::log(p_bottom / p_hpa) / std::log(p_bottom / p_top);
    }
    [[nodiscard]] double y(double p_hpa) const { return box_.bottom() - height_above_bottom(p_hpa); }
    // Isotherms rise to the right at 45 degrees.
    [[nodiscard]] Point at(double t_c, double p_hpa) const {
        const double per_degree = box_.width / (t_right - t_left);
        return {box_.left + (t_c - t_left) * per_degree + height_above_bottom(p_hpa), y(p_hpa)};
    }
    [[nodiscard]] const Box& box() const { return box_; }

private:
    Box box_;
};

// The environment's temperature at `p_hpa`, linear in log p between the
// sounding's levels; NaN outside them.
double environment_temperature_c(const PlotInput& in, double p_hpa) {
    const std::vector<double>& p = in.sounding_pressure_hpa;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p_hpa > p[i - 1] || p_hpa < p[i]) continue;
        const double w = std::log(p[i - 1] / p_hpa) / std::log(p[i - 1] / p[i]);
        return in.sounding_temperature_c[i - 1] + w * (in.sounding_temperature_c[i] - in.sounding_temperature_c[i - 1]);
    }
    return std::nan("");
}

// The areas between the parcel and the environment: positive between the
// LFC and the EL (CAPE), negative below the LFC (CIN), each run of points of
// one sign a polygon of its own.
void shade_parcel_areas(Svg& svg, const SkewT& skew, const PlotInput& in, const ParcelDrawing& parcel) {
    if (!parcel.lfc_pressure_hpa) return;  // no free convection: nothing is shaded
    const double lfc = *parcel.lfc_pressure_hpa;
    const double el = parcel.el_pressure_hpa.value_or(0);
    auto shade = [&](bool cape) {
        std::vector<Point> along, back;
        auto flush = [&] {
            if (along.size() >= 2) {
                along.insert(along.end(), back.rbegin(), back.rend());
                svg.polygon(along, cape ? "cape" : "cin");
            }
            along.clear();
            back.clear();
        };
        for (std::size_t i = 0; i < parcel.pressure_hpa.size(); ++i) {
            const double p = parcel.pressure_hpa[i];
            const double env = environment_temperature_c(in, p);
            const double t = parcel.temperature_c[i];
            const bool inside = cape ? (p <= lfc && p >= el && t >= env) : (p >= lfc && t <= env);
            if (!inside || !std::isfinite(env) || p < SkewT::p_top) {
                flush();
                continue;
            }
            along.push_back(skew.at(t, p));
            back.push_back(skew.at(env, p));
        }
        flush();
    };
    shade(true);
    shade(false);
}

// A short mark across the parcel's path at a level, with its name beside it.
void mark_level(Svg& svg, const SkewT& skew, const ParcelDrawing& parcel, std::optional<double> p_hpa,
                std::string_view name) {
    if (!p_hpa || *p_hpa > SkewT::p_bottom || *p_hpa < SkewT::p_top) return;
    // The path's temperature at that pressure (the nearest point of the path).
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < parcel.pressure_hpa.size(); ++i)
        if (std::abs(parcel.pressure_hpa[i] - *p_hpa) < std::abs(parcel.pressure_hpa[nearest] - *p_hpa)) nearest = i;
    if (parcel.pressure_hpa.empty()) return;
    const Point at = skew.at(parcel.temperature_c[nearest], *p_hpa);
    svg.line({at.x - 2.5, at.y}, {at.x + 2.5, at.y}, "level-mark");
    svg.text({at.x + 3.2, at.y + 0.7}, name, "level-label halo");
}

// The page's y of a pressure in the Skew-T of `box`.
double skew_y(const Box& box, double p_hpa) { return SkewT(box).y(p_hpa); }

}  // namespace

void draw_skew_t(Svg& svg, const PlotInput& in, Box box) {
    const SkewT skew(box);
    svg.open_group("id=\"skew-t\"");
    svg.text({box.left, box.top - 4}, "Skew-T log-p: conditioned sounding and cloud temperature", "panel-title");
    svg.clip_path("skewt-clip", box);
    svg.open_group("clip-path=\"url(#skewt-clip)\"");

    const std::vector<double> isobars = {1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100};
    for (const double p : isobars) svg.line({box.left, skew.y(p)}, {box.right(), skew.y(p)}, "isobar");
    for (int t = -130; t <= 50; t += 10)
        svg.line(skew.at(t, SkewT::p_bottom), skew.at(t, SkewT::p_top), t == 0 ? "isotherm0" : "isotherm");

    // Pressures from the bottom to the top of the diagram, even in log p.
    std::vector<double> pressures;
    for (int i = 0; i <= 60; ++i)
        pressures.push_back(SkewT::p_bottom * std::pow(SkewT::p_top / SkewT::p_bottom, i / 60.0));

    for (int theta_c = -40; theta_c <= 200; theta_c += 10) {
        std::vector<Point> points;
        for (const double p : pressures)
            points.push_back(skew.at((theta_c + kelvin) * std::pow(p / 1000.0, poisson_exponent) - kelvin, p));
        svg.polyline(points, "dry");
    }

    for (int theta_w = -16; theta_w <= 36; theta_w += 4) {
        // From 1000 hPa down to the bottom and up to the top, by the midpoint rule in steps of 2 hPa.
        auto integrate = [&](double p_end, double dp) {
            std::vector<Point> points;
            double t = theta_w + kelvin;
            double p = 1000;
            points.push_back(skew.at(t - kelvin, p));
            int n = 0;
            while ((dp < 0 && p + dp >= p_end - 1e-9) || (dp > 0 && p + dp <= p_end + 1e-9)) {
                const double half = t + 0.5 * dp * pseudo_adiabat_slope(t, p);
                t += dp * pseudo_adiabat_slope(half, p + 0.5 * dp);
                p += dp;
                if (++n % 5 == 0 || std::abs(p - p_end) < 1e-9) points.push_back(skew.at(t - kelvin, p));
            }
            return points;
        };
        std::vector<Point> up = integrate(SkewT::p_top, -2);
        const std::vector<Point> down = integrate(SkewT::p_bottom, 2);
        std::vector<Point> points(down.rbegin(), down.rend());
        points.insert(points.end(), up.begin() + 1, up.end());
        svg.polyline(points, "moist");
    }

    const std::vector<double> ratios_g_kg = {0.4, 1, 2, 4, 7, 10, 16, 24};
    for (const double w : ratios_g_kg) {
        std::vector<Point> points;
        for (const double p : pressures) {
            if (p < 600) break;
            const double e = (w / 1000) * p / (molar_mass_ratio + w / 1000);
            points.push_back(skew.at(saturation_temperature_c(e), p));
        }
        svg.polyline(points, "ratio");
        const double e = (w / 1000) * 600 / (molar_mass_ratio + w / 1000);
        const Point label = skew.at(saturation_temperature_c(e), 600);
        svg.text({label.x, label.y - 0.8}, label_number(w, w < 1 ? 1 : 0), "small halo", "middle");
    }

    std::vector<Point> temperature, dew_point;
    for (std::size_t i = 0; i < in.sounding_pressure_hpa.size(); ++i) {
        temperature.push_back(skew.at(in.sounding_temperature_c[i], in.sounding_pressure_hpa[i]));
        dew_point.push_back(skew.at(in.sounding_dew_point_c[i], in.sounding_pressure_hpa[i]));
    }
    if (!in.parcels.empty()) shade_parcel_areas(svg, skew, in, in.parcels.front());
    for (std::size_t n = 0; n < in.parcels.size(); ++n) {
        const ParcelDrawing& parcel = in.parcels[n];
        std::vector<Point> path;
        for (std::size_t i = 0; i < parcel.pressure_hpa.size(); ++i)
            path.push_back(skew.at(parcel.temperature_c[i], parcel.pressure_hpa[i]));
        svg.polyline(path, n == 0 ? "parcel" : "parcel-mu");
    }
    svg.polyline(dew_point, "dewpoint");
    svg.polyline(temperature, "temperature");
    if (!in.parcels.empty()) {
        // Levels closer than 10 hPa share one mark ("LCL, LFC").
        const ParcelDrawing& parcel = in.parcels.front();
        std::vector<std::pair<std::optional<double>, std::string>> marks = {
            {parcel.lcl_pressure_hpa, "LCL"}, {parcel.lfc_pressure_hpa, "LFC"}, {parcel.el_pressure_hpa, "EL"}};
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (!marks[i].first) continue;
            for (std::size_t j = i + 1; j < marks.size(); ++j)
                if (marks[j].first && std::abs(*marks[j].first - *marks[i].first) < 10) {
                    marks[i].second += ", " + marks[j].second;
                    marks[j].first.reset();
                }
            mark_level(svg, skew, parcel, marks[i].first, marks[i].second);
        }
    }
    if (in.cloud_profile) {
        std::vector<Point> cloud;
        for (std::size_t i = 0; i < in.cloud_profile->pressure_hpa.size(); ++i)
            cloud.push_back(skew.at(in.cloud_profile->temperature_c[i], in.cloud_profile->pressure_hpa[i]));
        svg.polyline(cloud, "cloud-t");
    }
    svg.close_group();
    svg.rect(box.left, box.top, box.width, box.height, "frame");

    // The winds: barbs inside the right edge, the hodograph in the upper
    // left corner, where the diagram is empty (temperatures below -60 C).
    if (!in.wind_barbs.empty() || in.hodograph) draw_wind_styles(svg);
    draw_wind_barbs(svg, in, box, &skew_y);
    if (in.hodograph) draw_hodograph(svg, *in.hodograph, Box{box.left + 1.5, box.top + 1.5, 36, 36});

    // The main indices in a box in the upper right corner, where the diagram is empty.
    if (!in.index_lines.empty()) {
        const double line = 2.9;
        std::size_t widest = 0;
        for (const std::string& text : in.index_lines) widest = std::max(widest, utf8_code_points(text));
        const double width = 1.4 * static_cast<double>(widest) + 2.4;
        const double height = line * static_cast<double>(in.index_lines.size()) + 1.6;
        const double left = box.right() - width - (in.wind_barbs.empty() ? 1.5 : 15.5);
        const double top = box.top + 1.5;
        svg.open_group("id=\"indices\"");
        svg.rect(left, top, width, height, "index-box");
        for (std::size_t i = 0; i < in.index_lines.size(); ++i)
            svg.text({left + 1.2, top + 1.2 + line * (static_cast<double>(i) + 0.8)}, in.index_lines[i], "index-text");
        svg.close_group();
    }

    // Axes: pressure on the left, temperature along the bottom, model height on the right.
    for (const double p : isobars) {
        left_tick(svg, box, skew.y(p), label_number(p, 0));
    }
    left_axis_title(svg, box, "Pressure, hPa");
    for (int t = -40; t <= 50; t += 10) bottom_tick(svg, box, skew.at(t, SkewT::p_bottom).x, std::to_string(t));
    bottom_axis_title(svg, box, "Temperature, °C (isotherms skewed 45°)");
    if (!in.level_pressure_hpa.empty()) {
        const double top_km = in.level_height_km.back();
        for (const double km : nice_ticks(0, top_km, 8)) {
            // The model level nearest to the tick height gives its pressure.
            std::size_t k = 0;
            for (std::size_t i = 0; i < in.level_height_km.size(); ++i)
                if (std::abs(in.level_height_km[i] - km) < std::abs(in.level_height_km[k] - km)) k = i;
            const double p = in.level_pressure_hpa[k];
            if (p > SkewT::p_bottom || p < SkewT::p_top) continue;
            right_tick(svg, box, skew.y(p), label_number(km, 0));
        }
        right_axis_title(svg, box, "Model height, km");
    }

    svg.close_group();

    svg.open_group("id=\"skew-t-legend\"");
    double y = box.top + 3;
    legend_heading(svg, y, "Sounding");
    legend_line_entry(svg, y, "temperature", "temperature");
    legend_line_entry(svg, y, "dewpoint", "dew point");
    if (!in.parcels.empty()) {
        legend_line_entry(svg, y, "parcel", in.parcels.front().name);
        if (in.parcels.size() > 1) legend_line_entry(svg, y, "parcel-mu", in.parcels[1].name);
        legend_swatch_entry(svg, y, "cape", "CAPE of the first parcel");
        legend_swatch_entry(svg, y, "cin", "CIN of the first parcel");
    }
    if (in.cloud_profile) {
        legend_line_entry(svg, y, "cloud-t", "cloud at its highest top,",
                          label_number(in.cloud_profile->top_km, 1) + " km at " +
                              label_number(in.cloud_profile->time_min, 1) + " min");
    } else {
        svg.text({legend_left, y}, "no cloud top in the run,", "legend");
        y += legend_line * 0.75;
        svg.text({legend_left, y}, "so no cloud temperature", "legend");
        y += legend_line;
    }
    y += 1.5;
    legend_heading(svg, y, "Background");
    legend_line_entry(svg, y, "isotherm", "isotherm, every 10 °C");
    legend_line_entry(svg, y, "isobar", "isobar");
    legend_line_entry(svg, y, "dry", "dry adiabat, θ every 10 K");
    legend_line_entry(svg, y, "moist", "moist adiabat, every 4 K");
    legend_line_entry(svg, y, "ratio", "saturation mixing ratio,", "g/kg, labelled at 600 hPa");
    svg.close_group();
}

}  // namespace convcast::plot
