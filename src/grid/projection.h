#pragma once
// The Lambert conformal conic projection on a sphere (Snyder, J. P., 1987:
// Map Projections - A Working Manual, USGS Professional Paper 1395,
// eqs. 15-1 to 15-5), for the coordinates of OUT.nc and the map page.

#include <algorithm>
#include <cmath>

#include "grid/grid_field.h"

namespace convcast::grid {

struct ProjectedPoint {
    double x_m = 0;
    double y_m = 0;
};

class LambertProjection {
public:
    explicit LambertProjection(const LambertConformal& p) : radius_(p.earth_radius_m) {
        const double d = M_PI / 180;
        const double phi1 = p.standard_parallel_1_deg * d, phi2 = p.standard_parallel_2_deg * d;
        const auto t = [](double phi) { return std::tan(M_PI / 4 + phi / 2); };
        n_ = std::abs(phi1 - phi2) < 1e-10 ? std::sin(phi1)
                                           : std::log(std::cos(phi1) / std::cos(phi2)) / std::log(t(phi2) / t(phi1));
        f_ = std::cos(phi1) * std::pow(t(phi1), n_) / n_;
        rho0_ = radius_ * f_ / std::pow(t(p.latitude_of_origin_deg * d), n_);
        lambda0_ = p.central_meridian_deg * d;
    }

    [[nodiscard]] ProjectedPoint forward(double latitude_deg, double longitude_deg) const {
        const double d = M_PI / 180;
        const double phi = std::clamp(latitude_deg, -89.999, 89.999) * d;
        double dl = longitude_deg * d - lambda0_;
        while (dl > M_PI) dl -= 2 * M_PI;
        while (dl < -M_PI) dl += 2 * M_PI;
        const double rho = radius_ * f_ / std::pow(std::tan(M_PI / 4 + phi / 2), n_);
        return {rho * std::sin(n_ * dl), rho0_ - rho * std::cos(n_ * dl)};
    }

    [[nodiscard]] double cone_constant() const { return n_; }

private:
    double radius_;
    double n_ = 0, f_ = 0, rho0_ = 0, lambda0_ = 0;
};

}  // namespace convcast::grid
