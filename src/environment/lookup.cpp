/*
 * Answers temperature, humidity and pressure at a height from the built profile. The constructor
 * derives the gradients of the layers and then the level pressures, which need those gradients;
 * each lookup then finds its layer with bracket and works from that layer's lower level. Gradients
 * are stored under the lower level's index, so layer (i - 1, i) uses entry i - 1.
 */
#include <stdexcept>
#include <string>

#include "common/number_reader.h"
#include "environment/environment_profile.h"
#include "environment/hydrostatic_layer.h"

namespace convcast {

EnvironmentLookup::EnvironmentLookup(const EnvironmentProfile& profile, double surface_pressure_hpa)
    : profile_(profile),
      level_pressure_(profile.level_count),
      gradient_t_(profile.level_count),
      gradient_q_(profile.level_count) {
    const int ne = profile.level_count;
    const auto& z = profile.height_m;
    const auto& t = profile.temperature_k;
    const auto& q = profile.specific_humidity;
    for (int j = 1; j <= ne - 1; ++j) {
        const double dz = z[j + 1] - z[j];
        // A zero-thickness layer (the model-top level above the last sounding
        // level at the same height) is never selected; it has no gradient.
        gradient_t_[j] = dz != 0 ? (t[j + 1] - t[j]) / dz : 0;
        gradient_q_[j] = dz != 0 ? (q[j + 1] - q[j]) / dz : 0;
    }
    if (ne >= 1) level_pressure_[1] = surface_pressure_hpa;
    // Each level's pressure follows from the one below, so the order is fixed. A zero-thickness
    // layer passes the pressure on unchanged, as its exponent is 0.
    for (int j = 1; j <= ne - 1; ++j)
        level_pressure_[j + 1] =
            hydrostatic_layer_pressure(level_pressure_[j], t[j], q[j], z[j + 1] - z[j], gradient_t_[j], gradient_q_[j]);
}

int EnvironmentLookup::bracket(double target) const {
    const auto& z = profile_.height_m;
    const int ne = profile_.level_count;
    if (ne >= 2 && target >= z[1] && target <= z[ne]) {
        // A target exactly on a level belongs to the layer beneath it, which is why a
        // zero-thickness layer at the top is passed over and interpolate does not divide by its
        // zero height.
        for (int i = 2; i <= ne; ++i)
            if (target <= z[i]) return i;
    }
    throw std::out_of_range("environment asked at " + number_text(target - (ne >= 1 ? z[1] : 0)) +
                            " m, outside the profile");
}

double EnvironmentLookup::interpolate(const LevelTable<double>& v, double h_m) const {
    const auto& z = profile_.height_m;
    const double target = z[1] + h_m;
    const int i = bracket(target);
    // With levels at 100 and 300 m holding 290 and 288 K, a target of 150 m gives 290 + 50 * (-2)
    // / 200 = 289.5 K.
    return v[i - 1] + (target - z[i - 1]) * (v[i] - v[i - 1]) / (z[i] - z[i - 1]);
}

double EnvironmentLookup::environment_temperature_at(double h_m) const {
    return interpolate(profile_.temperature_k, h_m);
}

double EnvironmentLookup::environment_humidity_at(double h_m) const {
    return interpolate(profile_.specific_humidity, h_m);
}

double EnvironmentLookup::environment_pressure_at(double h_m) const {
    const auto& z = profile_.height_m;
    const double target = z[1] + h_m;
    const int i = bracket(target);
    // Integrated up from the layer's lower level with the same formula as the level pressures, so
    // the result joins up with them instead of being a straight line between two levels.
    return hydrostatic_layer_pressure(level_pressure_[i - 1], profile_.temperature_k[i - 1],
                                      profile_.specific_humidity[i - 1], target - z[i - 1], gradient_t_[i - 1],
                                      gradient_q_[i - 1]);
}

}  // namespace convcast
