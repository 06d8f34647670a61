/*
 * Refuses settings and soundings that would lead the model to a bad level, a division by zero or
 * an endless loop. Both checks throw RunStop at the first fault and change nothing, so later tests
 * may rely on earlier ones. Settings are tested before any sounding work, and heights once they
 * have been derived but before the profile is built.
 */
#include "forecast/checks.h"

#include <algorithm>
#include <cmath>

#include "common/number_reader.h"
#include "common/run_stop.h"

namespace convcast {

void check_model_settings(const Settings& s, const std::string& file_name) {
    // Taking a pointer to member lets one argument supply both the value found and, through
    // setting_field, its position and name, so the two cannot disagree. Both lambdas always throw.
    auto refuse_int = [&](std::int32_t Settings::*member, const std::string& expected) {
        const SettingField& field = setting_field(member);
        throw RunStop(StopReason::input_error, file_name + ": entry " + std::to_string(field.position) + " (" +
                                                   std::string(field.name) + ") is " + std::to_string(s.*member) +
                                                   "; " + expected);
    };
    auto refuse_real = [&](double Settings::*member, const std::string& expected) {
        const SettingField& field = setting_field(member);
        throw RunStop(StopReason::input_error, file_name + ": entry " + std::to_string(field.position) + " (" +
                                                   std::string(field.name) + ") is " + number_text(s.*member, 17) +
                                                   "; " + expected);
    };

    // The bounds on nz come first because the level checks below compare against nz and quote it.
    if (s.nz < 3) refuse_int(&Settings::nz, "expected at least 3 model levels");
    if (s.nz > max_model_levels)
        refuse_int(&Settings::nz, "expected at most " + std::to_string(max_model_levels) + " model levels");
    if (s.step_count > max_model_steps)
        refuse_int(&Settings::step_count, "expected at most " + std::to_string(max_model_steps) + " time steps");
    // Written as a negated comparison so that NaN is refused too; `dz_m <= 0` would let it pass.
    if (!(s.dz_m > 0)) refuse_real(&Settings::dz_m, "expected a positive level spacing");
    if (!(s.dt_s > 0)) refuse_real(&Settings::dt_s, "expected a positive time step");

    // An event is checked only when its time falls inside the run: step n has
    // time (n - 1) dt / 60, and the event fires at the first step with time >= its time.
    const double last_time_min = s.step_count >= 1 ? (s.step_count - 1) * s.dt_s / 60 : -1;
    // The -1 above is not enough to mark a run without steps, since an event time of -5 would
    // still compare as inside it. With 121 steps of 10 s the last time is 120 * 10 / 60 = 20 min,
    // so an event at 20 is checked and one at 21 is not.
    const bool run_has_steps = s.step_count >= 1;
    auto happens = [&](double time_min) { return run_has_steps && time_min <= last_time_min; };
    auto check_range = [&](std::int32_t Settings::*bottom, std::int32_t Settings::*top, const char* what) {
        // Past this return bottom <= top holds, so testing the bottom against 1 and the top
        // against nz covers both ends.
        if (s.*top < s.*bottom) return;  // an empty range changes nothing
        const std::string range = " (" + std::string(what) + " levels " + std::to_string(s.*bottom) + ".." +
                                  std::to_string(s.*top) + ")";
        if (s.*bottom < 1) refuse_int(bottom, "expected a level in 1.." + std::to_string(s.nz) + range);
        if (s.*top > s.nz) refuse_int(top, "expected a level in 1.." + std::to_string(s.nz) + range);
    };
    if (happens(s.impulse_time_min)) {
        check_range(&Settings::impulse_bottom_level, &Settings::impulse_top_level, "updraft impulse");
        // A range of 1..1 passes check_range but makes the divisor 1 - 1 = 0. With top 1 and
        // bottom 2 the range is empty and needs no refusal.
        if (s.impulse_top_level == 1 && s.impulse_bottom_level <= 1)
            refuse_int(&Settings::impulse_top_level,
                       "expected a top level above 1: the impulse profile divides by (top level - 1)");
    }
    if (happens(s.moisture_time_min))
        check_range(&Settings::moisture_bottom_level, &Settings::moisture_top_level, "moisture impulse");
    // A negative forcing_end_min means the forcing is off, and its level may then hold any value.
    if (run_has_steps && s.forcing_end_min >= 0 && (s.forcing_level < 1 || s.forcing_level > s.nz))
        refuse_int(&Settings::forcing_level, "expected a level in 1.." + std::to_string(s.nz) +
                                                 " while the level forcing is on (forcing_end_min not below 0)");
    if (s.surface_cooling_on != 0 && s.surface_cooling_period_min == 0)
        refuse_real(&Settings::surface_cooling_period_min, "expected a non-zero cooling period while the cooling is on");
    if (!(s.cloud_radius_m > 0)) refuse_real(&Settings::cloud_radius_m, "expected a positive cloud radius");
    // Zero is allowed here, unlike for the cloud radius.
    if (s.mixing_thickness_km < 0)
        refuse_real(&Settings::mixing_thickness_km, "expected 0 or more (the mixing rule divides by the cloud thickness)");
    if (s.ice_phase_on != 0 && !(s.hail_density_gcm3 > 0))
        refuse_real(&Settings::hail_density_gcm3, "expected a positive hail density while the ice phase is on");
}

// Validation does not ensure rising heights: a temperature at or below
// absolute zero, or a dew point so low or so high that the vapour pressure
// exceeds what the air can hold, gives a height that is not finite or that
// falls (and the builder would halve its layer for ever).
void check_heights_rise(const ConditionedSounding& c, const std::string& file_name) {
    // Levels count from 1 and each is compared with the one below, so a sounding of one level
    // passes.
    for (int k = 2; k <= c.level_count; ++k) {
        // A NaN at either level makes the comparison false; isfinite is still needed for an
        // infinite height, which would compare as higher.
        if (c.height_m[k] > c.height_m[k - 1] && std::isfinite(c.height_m[k])) continue;
        // The whole sounding is searched, not just the faulty level, because wrong units affect
        // all levels. A maximum of 288.15 exceeds 60 and adds the kelvin hint; in Celsius it would
        // be 15.
        double hottest = c.temperature_c[1];
        for (int i = 2; i <= c.level_count; ++i) hottest = std::max(hottest, c.temperature_c[i]);
        const std::string units_hint =
            hottest > max_air_temperature_c
                ? "; the temperatures, up to " + number_text(hottest, 10) + " C, look like kelvin; expected " +
                      "degrees Celsius (subtract 273.15)"
                : std::string();
        throw RunStop(StopReason::input_error,
                      file_name + ": the level at " + number_text(c.pressure_hpa[k], 10) + " hPa (temperature " +
                          number_text(c.temperature_c[k], 10) + " C, dew point " + number_text(c.dew_point_c[k], 10) +
                          " C after thinning and adjustment) gets the height " + number_text(c.height_m[k], 10) +
                          " m, the level below it " + number_text(c.height_m[k - 1], 10) +
                          " m; expected a height that rises with falling pressure: a temperature or dew point of the "
                          "layer is not physically possible" +
                          units_hint);
    }
}

}  // namespace convcast
