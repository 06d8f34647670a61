#include "tools/plot/skew_t.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/plot/axes.h"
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
    svg.polyline(dew_point, "dewpoint");
    svg.polyline(temperature, "temperature");
    if (in.cloud_profile) {
        std::vector<Point> cloud;
        for (std::size_t i = 0; i < in.cloud_profile->pressure_hpa.size(); ++i)
            cloud.push_back(skew.at(in.cloud_profile->temperature_c[i], in.cloud_profile->pressure_hpa[i]));
        svg.polyline(cloud, "cloud-t");
    }
    svg.close_group();
    svg.rect(box.left, box.top, box.width, box.height, "frame");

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
