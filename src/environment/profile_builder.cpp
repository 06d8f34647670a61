#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/fixed_fields.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/thermo.h"
#include "environment/environment_profile.h"
#include "environment/hydrostatic_layer.h"
#include "environment/rk_gill.h"
#include "numerics/numerics.h"

namespace convcast {

namespace {

// The profile of an observed sounding has a few levels per sounding layer (54
// at most for the observed soundings of the tests, 50 a layer would be extreme).
// One that needs 2000 comes from values no air has, for which the dew-point
// check fails in ever thinner sub-layers and the building would take hours.
constexpr int max_profile_levels = 2000;

// What the hydrostatic derivative reads: the single-precision copies of the
// sounding and the start of the running integration interval.
struct DerivativeContext {
    int k_levels = 0;
    float z[max_profile_sounding_levels + 1] = {};   // indexed 1..K
    float t[max_profile_sounding_levels + 1] = {};
    float td[max_profile_sounding_levels + 1] = {};
    const RkGillParameters* parameters = nullptr;
};

// dP/dz of moist air, hPa/m, at height x inside the sounding layer being integrated.
void pressure_derivative(const DerivativeContext& c, float x, float p, float& dpdx) {
    const float start = c.parameters->x_start;
    int j = c.k_levels;
    for (int i = 2; i <= c.k_levels; ++i) {
        if (c.z[i] > start) {
            j = i;
            break;
        }
    }
    const float t_x = c.t[j - 1] + (c.t[j] - c.t[j - 1]) / (c.z[j] - c.z[j - 1]) * (x - c.z[j - 1]);
    const float td_x = c.td[j - 1] + (c.td[j] - c.td[j - 1]) / (c.z[j] - c.z[j - 1]) * (x - c.z[j - 1]);
    const float e_x = vapour_pressure(td_x);
    dpdx = -9.80665f / (287.0529f * (t_x + 273.15f)) * (p - 0.378399f * e_x);
}

float dew_point_from_vapour_pressure(float e) {
    const float l = numerics::log(e / 6.108f);
    return 241.9f * l / (17.5687f - l);
}

float vapour_pressure_from_humidity(float q, float p) { return 1.608f * q * p / (1 + 0.608f * q); }

float relative_humidity_pct(float q, float p, float t_c) {
    return 100 * (1.608f * q * p) / (vapour_pressure(t_c) * (1 + 0.608f * q));
}

// The single-precision twin of the specific humidity of the sounding's
// heights (sounding/humidity_heights.cpp, double precision): the two round
// differently and are separate bit-exact contracts, not to be merged.
float humidity_from_vapour_pressure(float e, float p) { return 0.622f * e / (p - 0.378f * e); }

void fill_level(EnvironmentProfile& profile, int level, float z, float p, float t_c, float q) {
    profile.height_m[level] = z;
    profile.pressure_hpa[level] = p;
    profile.temperature_k[level] = t_c + 273.15f;
    profile.temperature_c[level] = t_c;
    profile.dew_point_c[level] = dew_point_from_vapour_pressure(vapour_pressure_from_humidity(q, p));
    profile.relative_humidity_pct[level] = relative_humidity_pct(q, p, t_c);
    profile.specific_humidity[level] = q;
}

}  // namespace

void append_profile_level(EnvironmentProfile& profile) {
    ++profile.level_count;
    profile.height_m.append();
    profile.pressure_hpa.append();
    profile.temperature_k.append();
    profile.temperature_c.append();
    profile.dew_point_c.append();
    profile.relative_humidity_pct.append();
    profile.specific_humidity.append();
}

BuiltProfile build_environment_profile(int k_levels, std::span<const double> height_m,
                                       std::span<const double> temperature_c, std::span<const double> dew_point_c,
                                       double surface_pressure_hpa, int nz, double dz_m, ErrorLog& log) {
    if (k_levels > max_profile_sounding_levels) {
        log.entry("ОШИБКА. После прореживания осталось слишком много уровней зондирования.",
                  "Уровней: " + integer_field(k_levels, 3) +
                      " допустимо не более 40; увеличьте минимальный шаг прореживания по давлению.");
        throw RunStop(StopReason::input_error,
                      "the sounding keeps " + std::to_string(k_levels) +
                          " levels after thinning; at most 40 are allowed (raise the thinning's minimum pressure step)");
    }

    DerivativeContext c;
    c.k_levels = k_levels;
    for (int i = 1; i <= k_levels; ++i) {
        c.z[i] = static_cast<float>(height_m[static_cast<std::size_t>(i - 1)]);
        c.t[i] = static_cast<float>(temperature_c[static_cast<std::size_t>(i - 1)]);
        c.td[i] = static_cast<float>(dew_point_c[static_cast<std::size_t>(i - 1)]);
    }
    const float* z = c.z;
    const float* t = c.t;
    const float* td = c.td;

    BuiltProfile built;
    EnvironmentProfile& profile = built.profile;

    float p = static_cast<float>(surface_pressure_hpa);
    const float q1 = humidity_from_vapour_pressure(vapour_pressure(td[1]), p);
    built.trace.push_back({z[1], t[1] + 273.15f, q1});
    append_profile_level(profile);
    fill_level(profile, 1, z[1], p, t[1], q1);

    RkGillParameters parameters;
    c.parameters = &parameters;
    RkGillWork work(1);
    const RkGillDerivative derivative = [&c](float x, std::span<const float> y, std::span<float> d) {
        pressure_derivative(c, x, y[0], d[0]);
    };
    const RkGillOutput no_output = [](float, std::span<const float>, std::span<const float>, int,
                                      RkGillParameters&) {};

    float q_b = q1;
    for (int k = 1; k <= k_levels - 1; ++k) {
        float z_b = z[k];
        float z_t = z[k + 1];
        float t_b = t[k];
        // The temperature gradient is kept in a double; the dew-point gradient in single precision.
        const double g_t = (t[k + 1] - t[k]) / (z[k + 1] - z[k]);
        const float g_td = (td[k + 1] - td[k]) / (z[k + 1] - z[k]);
        bool more = false;
        for (;;) {
            // Integrate the sub-layer from z_b to z_t.
            const float p_b = p;
            parameters = RkGillParameters{z_b, z_t, z_t - z_b, 0.001f, 0};
            float y[1] = {p};
            float d[1] = {1.0f};
            (void)integrate_rk_gill(parameters, y, d, derivative, no_output, work);
            p = y[0];

            const float t_t = static_cast<float>(t[k + 1] + g_t * (z_t - z[k + 1]));
            const float td_t = td[k + 1] + g_td * (z_t - z[k + 1]);
            const float q_t = humidity_from_vapour_pressure(vapour_pressure(td_t), p);

            // Mid-layer check: the dew point from the hydrostatic pressure and the
            // mean humidity against the interpolated dew point.
            const float z_m = 0.5f * (z_b + z_t);
            const float p_m = static_cast<float>(hydrostatic_layer_pressure(
                p_b, t_b + 273.15f, q_b, 0.5f * (z_t - z_b), g_t, (q_t - q_b) / (z_t - z_b)));
            const float q_m = 0.5f * (q_t + q_b);
            const float td_q = dew_point_from_vapour_pressure(vapour_pressure_from_humidity(q_m, p_m));
            const float td_lin = td[k + 1] + g_td * (z_m - z[k + 1]);
            const float scale = std::max({1.0f, std::fabs(td[k]), std::fabs(td[k + 1])});
            // A sub-layer whose middle single precision cannot tell from one of
            // its ends cannot be halved any more (heights of thousands of
            // kilometres, from temperatures no air has): it is taken as it is.
            const bool can_halve = z_b < z_m && z_m < z_t;
            if (std::fabs(td_q - td_lin) / scale > 0.01f && can_halve) {
                p = p_b;
                more = true;
                z_t = z_m;
                continue;
            }

            if (profile.level_count >= max_profile_levels) {
                log.entry("ОШИБКА. Профиль атмосферы не удается построить: слишком много уровней.",
                          "Слой зондирования: " + integer_field(k, 3) + " Уровней профиля: " +
                              integer_field(profile.level_count, 5));
                throw RunStop(StopReason::input_error,
                              "the environment profile needs more than " + std::to_string(max_profile_levels) +
                                  " levels: the dew-point check fails in sub-layer after sub-layer of layer " +
                                  std::to_string(k) + " (" + number_text(z[k]) + " to " + number_text(z[k + 1]) +
                                  " m), expected a few levels per layer; the sounding's values are not physically "
                                  "possible there");
            }
            q_b = q_t;
            built.trace.push_back({z_t, t_t + 273.15f, q_t});
            append_profile_level(profile);
            fill_level(profile, profile.level_count, z_t, p, t_t, q_t);
            if (!more) break;
            // Start again with the whole remainder of the layer.
            more = false;
            z_b = z_t;
            z_t = z[k + 1];
            t_b = t_t;
        }
    }

    // Extend the table to the model top when the sounding ends below it.
    const double top = (nz - 1) * dz_m;
    const int last = profile.level_count;
    if (profile.height_m[last] <= top) {
        append_profile_level(profile);
        const int n = profile.level_count;
        profile.height_m[n] = top;
        profile.pressure_hpa[n] = profile.pressure_hpa[last];
        profile.relative_humidity_pct[n] = profile.relative_humidity_pct[last];
        profile.specific_humidity[n] = profile.specific_humidity[last];
        profile.temperature_k[n] = profile.temperature_k[last] + 0.001;
        profile.temperature_c[n] = profile.temperature_c[last] + 0.001;
        profile.dew_point_c[n] = profile.dew_point_c[last] + 0.001;
    }
    return built;
}

std::string profile_trace_bytes(const std::vector<ProfileTraceRecord>& trace) {
    std::string bytes;
    bytes.reserve(trace.size() * 20);
    auto put_u32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put_f32 = [&put_u32](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put_u32(bits);
    };
    for (const ProfileTraceRecord& r : trace) {
        put_u32(12);
        put_f32(r.height_m);
        put_f32(r.temperature_k);
        put_f32(r.specific_humidity);
        put_u32(12);
    }
    return bytes;
}

}  // namespace convcast
