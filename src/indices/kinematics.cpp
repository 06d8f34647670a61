/*
 * Turns a list of wind levels and a temperature sounding into shear, storm motion, helicity, the
 * effective inflow layer and the composite hail, supercell and tornado parameters, and reads those
 * wind levels from text. The wind levels are first placed on the sounding's own heights to form
 * one sorted profile, and the layer quantities are interpolated or integrated from that profile.
 * compute_kinematics works in dependency order: storm motion before helicity, the inflow layer
 * before its shear, and the composites last. Each step that cannot give a value files a reason
 * under the field's key, and later steps quote that reason for their own gaps. One field table
 * ties keys, labels and members together, and drives both the closing check and the output list.
 */
#include "indices/kinematics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/number_reader.h"
#include "indices/fields.h"
#include "indices/reasons.h"
#include "indices/thermodynamics.h"

namespace convcast {

namespace {

// Radians in one degree: multiply by it to enter sin and cos, divide by it to bring an atan2
// result back to degrees.
constexpr double degree = std::numbers::pi / 180;

// Bunkers et al. (2000): the deviation of the supercell motions from the
// 0-6 km mean wind, and the layers whose mean winds give the shear vector.
constexpr double bunkers_deviation_ms = 7.5;
// This depth is both the layer of the mean wind and the height the winds must reach before any
// storm motion is given; the upper end layer is counted down from it, 6000 - 500 = 5500 m.
constexpr double bunkers_depth_m = 6000;
constexpr double bunkers_end_layer_m = 500;

// Thompson et al. (2007): the effective inflow layer.
constexpr double effective_cape_jkg = 100;
// CIN is zero or negative, so a parcel qualifies when its CIN is at or above this: -100 passes,
// -300 does not.
constexpr double effective_cin_jkg = -250;
// Its bottom is searched for among the levels within this much of the lowest
// level, as the most unstable parcel is.
constexpr double effective_search_hpa = 300;

// A lowest wind this close to the lowest level stands for the wind there.
constexpr double surface_wind_tolerance_m = 10;

using Field = indices_detail::Field<std::optional<double> Kinematics::*>;
using indices_detail::Reasons;

// The order here is the order of null_reasons and of kinematic_values. The keys must match the
// names given to reasons.add in compute_kinematics, and the prefixes "mean_wind", "right_mover"
// and "left_mover" are used there to pick whole groups. A member without a row here would get
// neither the finite check nor a reason nor a place in the output.
constexpr Field fields[] = {
    {"bulk_shear_0_1_ms", "bulk shear 0-1 km", "m/s", 1, &Kinematics::bulk_shear_0_1_ms},
    {"bulk_shear_0_3_ms", "bulk shear 0-3 km", "m/s", 1, &Kinematics::bulk_shear_0_3_ms},
    {"bulk_shear_0_6_ms", "bulk shear 0-6 km", "m/s", 1, &Kinematics::bulk_shear_0_6_ms},
    {"bulk_shear_0_9_ms", "bulk shear 0-9 km", "m/s", 1, &Kinematics::bulk_shear_0_9_ms},
    {"mean_wind_0_6_u_ms", "mean wind 0-6 km, u", "m/s", 1, &Kinematics::mean_wind_0_6_u_ms},
    {"mean_wind_0_6_v_ms", "mean wind 0-6 km, v", "m/s", 1, &Kinematics::mean_wind_0_6_v_ms},
    {"right_mover_u_ms", "right mover, u", "m/s", 1, &Kinematics::right_mover_u_ms},
    {"right_mover_v_ms", "right mover, v", "m/s", 1, &Kinematics::right_mover_v_ms},
    {"right_mover_direction_deg", "right mover, from", "deg", 0, &Kinematics::right_mover_direction_deg},
    {"right_mover_speed_ms", "right mover, speed", "m/s", 1, &Kinematics::right_mover_speed_ms},
    {"left_mover_u_ms", "left mover, u", "m/s", 1, &Kinematics::left_mover_u_ms},
    {"left_mover_v_ms", "left mover, v", "m/s", 1, &Kinematics::left_mover_v_ms},
    {"left_mover_direction_deg", "left mover, from", "deg", 0, &Kinematics::left_mover_direction_deg},
    {"left_mover_speed_ms", "left mover, speed", "m/s", 1, &Kinematics::left_mover_speed_ms},
    {"srh_0_1_m2s2", "storm-relative helicity 0-1 km", "m2/s2", 0, &Kinematics::srh_0_1_m2s2},
    {"srh_0_3_m2s2", "storm-relative helicity 0-3 km", "m2/s2", 0, &Kinematics::srh_0_3_m2s2},
    {"effective_inflow_bottom_m", "effective inflow layer bottom", "m", 0, &Kinematics::effective_inflow_bottom_m},
    {"effective_inflow_top_m", "effective inflow layer top", "m", 0, &Kinematics::effective_inflow_top_m},
    {"effective_inflow_bottom_hpa", "effective inflow layer bottom", "hPa", 1,
     &Kinematics::effective_inflow_bottom_hpa},
    {"effective_inflow_top_hpa", "effective inflow layer top", "hPa", 1, &Kinematics::effective_inflow_top_hpa},
    {"effective_srh_m2s2", "effective storm-relative helicity", "m2/s2", 0, &Kinematics::effective_srh_m2s2},
    {"effective_bulk_shear_ms", "effective bulk shear", "m/s", 1, &Kinematics::effective_bulk_shear_ms},
    {"lapse_rate_700_500_kkm", "lapse rate 700-500 hPa", "K/km", 2, &Kinematics::lapse_rate_700_500_kkm},
    {"temperature_500_c", "temperature at 500 hPa", "C", 1, &Kinematics::temperature_500_c},
    {"most_unstable_mixing_ratio_gkg", "most unstable parcel mixing ratio", "g/kg", 2,
     &Kinematics::most_unstable_mixing_ratio_gkg},
    {"ship", "significant hail parameter", "", 2, &Kinematics::ship},
    {"scp", "supercell composite (effective)", "", 2, &Kinematics::scp},
    {"stp", "significant tornado (fixed layer)", "", 2, &Kinematics::stp},
};

std::string metres(double h) { return number_text(std::round(h), 6) + " m"; }

// The thermodynamic levels used, with their heights.
struct Levels {
    // Parallel vectors, one entry per level, with pressure falling and height rising with the
    // index. They are either all empty or hold at least two levels, because their length follows
    // level_heights.
    std::vector<double> p, t_c, td_c, z;

    // False for an empty set of levels, so a true result also means that at() has two levels to
    // work between.
    [[nodiscard]] bool contains(double q) const { return !p.empty() && q <= p.front() && q >= p.back(); }
    // Linear in ln p between levels; q within the levels.
    [[nodiscard]] double at(const std::vector<double>& v, double q) const {
        // Finds the first pair whose upper level is at or above q in the air, stopping at the last
        // pair so that k + 1 stays a valid index. With levels 1000, 850 and 700 hPa, q = 850 stops
        // at k = 0 and gives f = 1, the value at 850 itself.
        std::size_t k = 0;
        while (k + 2 < p.size() && p[k + 1] > q) ++k;
        // The clamp takes up rounding in the logarithms, so that a q on a level cannot yield a
        // value slightly outside the pair.
        const double f = std::clamp(std::log(p[k] / q) / std::log(p[k] / p[k + 1]), 0.0, 1.0);
        return v[k] + f * (v[k + 1] - v[k]);
    }
};

// The wind profile in height.
struct Profile {
    // Sorted by height with no height twice, as wind_profile leaves them; at() divides by the
    // difference of neighbouring heights and depends on this.
    std::vector<HodographPoint> points;

    // Needs at least one point; reaches() tests for that before it calls this.
    [[nodiscard]] double top() const { return points.back().height_m; }
    [[nodiscard]] bool reaches(double h) const { return !points.empty() && top() >= h; }

    // The wind at h (0 <= h <= top), linear in height.
    [[nodiscard]] HodographPoint at(double h) const {
        std::size_t k = 0;
        while (k + 2 < points.size() && points[k + 1].height_m < h) ++k;
        // With a single point there is no pair to interpolate between, so its wind is returned for
        // any height.
        if (points.size() == 1) return {h, points[0].u_ms, points[0].v_ms};
        const HodographPoint& a = points[k];
        const HodographPoint& b = points[k + 1];
        // For points at 0 and 1000 m with u of 5 and 15 m/s, h = 250 gives f = 0.25 and u = 7.5
        // m/s. Outside the profile the clamp would repeat the end wind without any sign of it,
        // which is why callers ask missing_winds first.
        const double f = std::clamp((h - a.height_m) / (b.height_m - a.height_m), 0.0, 1.0);
        return {h, a.u_ms + f * (b.u_ms - a.u_ms), a.v_ms + f * (b.v_ms - a.v_ms)};
    }

    // The winds from a to b: the two ends and every level between them.
    [[nodiscard]] std::vector<HodographPoint> layer(double a, double b) const {
        std::vector<HodographPoint> out{at(a)};
        // Both comparisons are strict because the ends are added separately; a level lying exactly
        // at a or b would otherwise appear twice.
        for (const HodographPoint& p : points)
            if (p.height_m > a && p.height_m < b) out.push_back(p);
        out.push_back(at(b));
        return out;
    }

    // The mean wind from a to b (a < b), by height (not weighted by pressure).
    [[nodiscard]] HodographPoint mean(double a, double b) const {
        const std::vector<HodographPoint> l = layer(a, b);
        double su = 0, sv = 0;
        // Trapezoidal integration over each sublayer, divided by the full depth at the end. With u
        // of 4, 8 and 12 m/s at 0, 1000 and 3000 m the sum is 6 * 1000 + 10 * 2000 = 26000, and
        // the mean is 8.67 m/s.
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            const double dz = l[i + 1].height_m - l[i].height_m;
            su += 0.5 * (l[i].u_ms + l[i + 1].u_ms) * dz;
            sv += 0.5 * (l[i].v_ms + l[i + 1].v_ms) * dz;
        }
        return {0.5 * (a + b), su / (b - a), sv / (b - a)};
    }

    // Storm-relative helicity from a to b for the storm motion (cu, cv):
    // the sum over the layers of (u[k+1] - cu)(v[k] - cv) - (u[k] - cu)(v[k+1] - cv).
    [[nodiscard]] double helicity(double a, double b, double cu, double cv) const {
        const std::vector<HodographPoint> l = layer(a, b);
        // Positive when the storm-relative wind turns clockwise with height. For a storm at rest,
        // a wind of (0, 10) below and (10, 0) above adds 10 * 10 - 0 * 0 = 100 m2/s2. When a
        // equals b the two end winds are the same and the sum is 0.
        double sum = 0;
        for (std::size_t i = 0; i + 1 < l.size(); ++i)
            sum += (l[i + 1].u_ms - cu) * (l[i].v_ms - cv) - (l[i].u_ms - cu) * (l[i + 1].v_ms - cv);
        return sum;
    }
};

// The direction a motion comes from, in degrees clockwise from north: (10, 0) gives -90, then 270.
// Results lie above 0 and up to 360, so north is 360, and 0 is kept for no motion at all.
double direction_from(double u, double v) {
    if (u == 0 && v == 0) return 0;
    double d = std::atan2(-u, -v) / degree;
    if (d <= 0) d += 360;
    return d;
}

// The heights of the wind levels above the lowest level; see compute_kinematics.
Profile wind_profile(const Levels& levels, std::span<const WindLevel> winds, std::vector<std::string>& notes) {
    // The offset of given heights: the given height of the lowest level
    // that has both a pressure within the levels and a height.
    std::optional<double> offset;
    // Holds the greatest pressure accepted so far, which belongs to the candidate nearest the
    // ground. Starting at -1 lets the first candidate win, since unusable_wind has already turned
    // down pressures that are not positive.
    double lowest_pressure = -1;
    for (const WindLevel& w : winds) {
        if (!unusable_wind(w).empty() || !w.height_m) continue;
        if (!levels.p.empty()) {
            if (w.pressure_hpa && levels.contains(*w.pressure_hpa) && *w.pressure_hpa > lowest_pressure) {
                lowest_pressure = *w.pressure_hpa;
                // The offset is the given height minus the height the sounding has at the same
                // pressure. If a wind at 900 hPa is given at 1200 m and the sounding puts 900 hPa
                // at 950 m, the offset is 250 m, and a wind given only as 3250 m lands at 3000 m.
                offset = *w.height_m - levels.at(levels.z, *w.pressure_hpa);
            }
        }
    }
    // Otherwise the given heights are taken above the lowest of them.
    if (!offset)
        for (const WindLevel& w : winds)
            if (unusable_wind(w).empty() && w.height_m && (!offset || *w.height_m < *offset)) offset = *w.height_m;

    Profile profile;
    for (std::size_t i = 0; i < winds.size(); ++i) {
        const WindLevel& w = winds[i];
        const std::string where = "wind level " + std::to_string(i + 1);
        if (const std::string why = unusable_wind(w); !why.empty()) {
            notes.push_back(where + " is left out: " + why);
            continue;
        }
        std::optional<double> h;
        // Pressure goes before a given height whenever it lies within the levels, so that winds
        // and temperatures share one height scale. A pressure above the top of the temperatures
        // falls through to the given height, while one below the lowest level ends the matter even
        // if a height is given.
        if (w.pressure_hpa && levels.contains(*w.pressure_hpa)) {
            h = levels.at(levels.z, *w.pressure_hpa);
        } else if (w.pressure_hpa && !levels.p.empty() && *w.pressure_hpa > levels.p.front()) {
            notes.push_back(where + " is left out: its pressure " + number_text(*w.pressure_hpa) +
                            " hPa lies below the lowest level");
            continue;
        } else if (w.height_m && offset) {
            h = *w.height_m - *offset;
        } else {
            notes.push_back(where + " is left out: it has no height and its pressure lies above the top of the "
                                    "temperatures");
            continue;
        }
        if (*h < 0) {
            notes.push_back(where + " is left out: it lies below the lowest level");
            continue;
        }
        // wind_components fills only u and v; its height is 0 and is replaced here by h.
        const HodographPoint c = wind_components(w.direction_deg, w.speed_ms);
        profile.points.push_back({*h, c.u_ms, c.v_ms});
    }
    // The sort has to be stable: std::unique keeps the first of equal heights, and so the level
    // given first in the input is the one that stays.
    std::stable_sort(profile.points.begin(), profile.points.end(),
                     [](const HodographPoint& a, const HodographPoint& b) { return a.height_m < b.height_m; });
    const std::size_t before = profile.points.size();
    profile.points.erase(std::unique(profile.points.begin(), profile.points.end(),
                                     [](const HodographPoint& a, const HodographPoint& b) {
                                         return a.height_m == b.height_m;
                                     }),
                         profile.points.end());
    if (profile.points.size() < before)
        notes.push_back(std::to_string(before - profile.points.size()) +
                        " wind levels at the height of a level before them are left out");
    // Done after sorting and removing duplicates, so only the lowest point moves and the heights
    // stay strictly increasing. A lowest wind at 8 m becomes the wind at 0 and lets missing_winds
    // accept layers that start at the ground; one at 25 m stays where it is, and those layers are
    // refused.
    if (!profile.points.empty() && profile.points.front().height_m <= surface_wind_tolerance_m)
        profile.points.front().height_m = 0;
    return profile;
}

// Why the profile cannot give winds from 0 to h, or an empty string.
std::string missing_winds(const Profile& profile, double h) {
    // The count comes first because the later tests read the front and back of the points. An
    // empty result is the precondition for calling at, mean or helicity on any layer between 0 and
    // h.
    if (profile.points.size() < 2) return "the sounding has fewer than two usable wind levels";
    if (profile.points.front().height_m > 0)
        return "the winds start at " + metres(profile.points.front().height_m) + " above the lowest level";
    if (!profile.reaches(h))
        return "the winds end at " + metres(profile.top()) + " above the lowest level, below " + metres(h);
    return {};
}

}  // namespace

std::string unusable_wind(const WindLevel& level) {
    // Tested before the ranges because every comparison with NaN is false, so a NaN direction or
    // speed would pass the checks below. A negative height is not refused here, since heights only
    // gain meaning once wind_profile has taken off the offset.
    if (!std::isfinite(level.direction_deg) || !std::isfinite(level.speed_ms) ||
        (level.pressure_hpa && !std::isfinite(*level.pressure_hpa)) ||
        (level.height_m && !std::isfinite(*level.height_m)))
        return "a value that is not a finite number";
    if (level.direction_deg < 0 || level.direction_deg > 360)
        return "the direction " + number_text(level.direction_deg) + " deg, outside 0-360";
    if (level.speed_ms < 0) return "the speed " + number_text(level.speed_ms) + " m/s, below 0";
    if (level.speed_ms > largest_wind_speed_ms)
        return "the speed " + number_text(level.speed_ms) + " m/s, above 150 m/s";
    if (level.pressure_hpa && !(*level.pressure_hpa > 0))
        return "the pressure " + number_text(*level.pressure_hpa) + " hPa, not positive";
    if (!level.pressure_hpa && !level.height_m) return "neither a pressure nor a height";
    return {};
}

// The minus signs turn the direction the wind comes from into the direction it blows to: 270
// degrees at 10 m/s gives u = 10 and v = 0 up to rounding. direction_from is the inverse.
HodographPoint wind_components(double direction_deg, double speed_ms) {
    return {0, -speed_ms * std::sin(direction_deg * degree), -speed_ms * std::cos(direction_deg * degree)};
}

const std::string* Kinematics::reason(std::string_view name) const {
    return indices_detail::find_reason(null_reasons, name);
}

// The indices must come from these same levels: the EL height in them is compared with heights
// computed here, and the start pressure of the most unstable parcel is looked up among the
// pressures here.
Kinematics compute_kinematics(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                              std::span<const double> dew_point_c, const Indices& indices,
                              std::span<const WindLevel> winds) {
    Kinematics k;
    Reasons reasons;

    Levels levels;
    levels.z = level_heights(pressure_hpa, temperature_c, dew_point_c);
    // level_heights covers only the usable levels, counted from the lowest, so its length decides
    // how many entries are taken from the inputs. With fewer than two usable levels everything
    // stays empty, and the winds can then be placed only by their given heights.
    for (std::size_t i = 0; i < levels.z.size(); ++i) {
        levels.p.push_back(pressure_hpa[i]);
        levels.t_c.push_back(temperature_c[i]);
        levels.td_c.push_back(dew_point_c[i]);
    }

    const Profile profile = wind_profile(levels, winds, k.notes);
    // Counts the winds that were kept, not those passed in; the ones left out are told in the
    // notes.
    k.wind_level_count = static_cast<int>(profile.points.size());
    k.hodograph = profile.points;

    // Bulk shear: the magnitude of the vector difference of the winds at the
    // top and at the bottom of the layer.
    const auto shear = [&](double a, double b) {
        // Valid only for heights within the profile, so each caller tests missing_winds for the
        // upper height first.
        const HodographPoint x = profile.at(a), y = profile.at(b);
        return std::hypot(y.u_ms - x.u_ms, y.v_ms - x.v_ms);
    };
    const struct {
        double depth;
        std::optional<double> Kinematics::*member;
        const char* name;
    } shears[] = {{1000, &Kinematics::bulk_shear_0_1_ms, "bulk_shear_0_1_ms"},
                  {3000, &Kinematics::bulk_shear_0_3_ms, "bulk_shear_0_3_ms"},
                  {6000, &Kinematics::bulk_shear_0_6_ms, "bulk_shear_0_6_ms"},
                  {9000, &Kinematics::bulk_shear_0_9_ms, "bulk_shear_0_9_ms"}};
    for (const auto& s : shears) {
        if (const std::string why = missing_winds(profile, s.depth); !why.empty())
            reasons.add(s.name, why);
        else
            k.*s.member = shear(0, s.depth);
    }

    // Bunkers et al. (2000): the 0-6 km mean wind, and the right and left
    // movers 7.5 m/s to either side of it, perpendicular to the shear vector
    // from the 0-0.5 km mean wind to the 5.5-6 km mean wind.
    if (const std::string why = missing_winds(profile, bunkers_depth_m); !why.empty()) {
        // One cause empties all ten values of the mean wind and the two movers, so each of their
        // keys gets the same reason. The helicities read the one under "right_mover_u_ms" later
        // on.
        for (const Field& f : fields)
            if (f.key.starts_with("mean_wind") || f.key.starts_with("right_mover") ||
                f.key.starts_with("left_mover"))
                reasons.add(std::string(f.key), why);
    } else {
        const HodographPoint mean = profile.mean(0, bunkers_depth_m);
        k.mean_wind_0_6_u_ms = mean.u_ms;
        k.mean_wind_0_6_v_ms = mean.v_ms;
        const HodographPoint low = profile.mean(0, bunkers_end_layer_m);
        const HodographPoint high = profile.mean(bunkers_depth_m - bunkers_end_layer_m, bunkers_depth_m);
        const double su = high.u_ms - low.u_ms, sv = high.v_ms - low.v_ms;
        const double s = std::hypot(su, sv);
        // Calm or uniform winds end here, before the division by s. The mean wind has already been
        // stored and stays valid.
        if (!(s > 0)) {
            for (const Field& f : fields)
                if (f.key.starts_with("right_mover") || f.key.starts_with("left_mover"))
                    reasons.add(std::string(f.key),
                                "the 0-6 km shear vector is zero, so the deviation has no direction");
        } else {
            // The shear vector turned 90 degrees clockwise: (sv, -su).
            const double du = bunkers_deviation_ms * sv / s, dv = -bunkers_deviation_ms * su / s;
            // With a mean wind of (15, 5) and a shear vector of (20, 0), du is 0 and dv is -7.5.
            // The right mover is then (15, -2.5), about 15.2 m/s from 279 degrees, and the left
            // mover (15, 12.5).
            k.right_mover_u_ms = mean.u_ms + du;
            k.right_mover_v_ms = mean.v_ms + dv;
            k.left_mover_u_ms = mean.u_ms - du;
            k.left_mover_v_ms = mean.v_ms - dv;
            k.right_mover_direction_deg = direction_from(*k.right_mover_u_ms, *k.right_mover_v_ms);
            k.right_mover_speed_ms = std::hypot(*k.right_mover_u_ms, *k.right_mover_v_ms);
            k.left_mover_direction_deg = direction_from(*k.left_mover_u_ms, *k.left_mover_v_ms);
            k.left_mover_speed_ms = std::hypot(*k.left_mover_u_ms, *k.left_mover_v_ms);
        }
    }

    // Storm-relative helicity of the right mover.
    const struct {
        double depth;
        std::optional<double> Kinematics::*member;
        const char* name;
    } helicities[] = {{1000, &Kinematics::srh_0_1_m2s2, "srh_0_1_m2s2"},
                      {3000, &Kinematics::srh_0_3_m2s2, "srh_0_3_m2s2"}};
    // Must run after the storm motion is settled. The result of reasons.find is used without a
    // test, which holds because both branches that leave the right mover empty have filed a reason
    // for it.
    for (const auto& [depth, member, name] : helicities) {
        if (const std::string why = missing_winds(profile, depth); !why.empty())
            reasons.add(name, why);
        else if (!k.right_mover_u_ms)
            reasons.add(name, "no right-mover motion: " + *reasons.find("right_mover_u_ms"));
        else
            k.*member = profile.helicity(0, depth, *k.right_mover_u_ms, *k.right_mover_v_ms);
    }

    // The effective inflow layer (Thompson et al. 2007): the lowest
    // contiguous levels whose parcels have CAPE >= 100 J/kg and CIN >=
    // -250 J/kg.
    std::optional<std::size_t> bottom, top;
    // The reason shared by the inflow fields when no layer is found. A sounding too short for
    // parcels passes on the reason of the surface CAPE if there is one.
    std::string no_layer;
    if (levels.p.size() < 2) {
        no_layer = indices.reason("surface.cape_jkg") ? *indices.reason("surface.cape_jkg")
                                                       : "the sounding has fewer than two levels";
    } else {
        // The search limit is tested before the parcel is asked for, so no parcel is lifted beyond
        // it. It applies only while no bottom is found: with a lowest level of 1000 hPa the bottom
        // may be as high as 700 hPa, but the layer may go on above that. If levels 1 and 2 qualify
        // and 0 and 3 do not, bottom is 1, top is 2 and the visit ends at 3. A level without a
        // parcel counts as not qualifying.
        for_each_level_parcel(levels.p, levels.t_c, levels.td_c, [&](std::size_t i, const auto& level_parcel) {
            if (!bottom && levels.p[i] < levels.p.front() - effective_search_hpa) return false;
            const std::optional<Parcel> parcel = level_parcel();
            const bool inflow = parcel && parcel->cape_jkg && parcel->cin_jkg &&
                                *parcel->cape_jkg >= effective_cape_jkg && *parcel->cin_jkg >= effective_cin_jkg;
            if (inflow) {
                if (!bottom) bottom = i;
                top = i;
            } else if (bottom) {
                return false;
            }
            return true;
        });
        if (!bottom)
            no_layer = "no parcel of the lowest " + number_text(effective_search_hpa) +
                       " hPa has CAPE >= 100 J/kg and CIN >= -250 J/kg";
    }
    // The visitor sets top in the same branch as bottom, so testing bottom covers both.
    if (bottom) {
        k.effective_inflow_bottom_m = levels.z[*bottom];
        k.effective_inflow_top_m = levels.z[*top];
        k.effective_inflow_bottom_hpa = levels.p[*bottom];
        k.effective_inflow_top_hpa = levels.p[*top];
    } else {
        for (const char* name : {"effective_inflow_bottom_m", "effective_inflow_top_m", "effective_inflow_bottom_hpa",
                                 "effective_inflow_top_hpa"})
            reasons.add(name, no_layer);
    }

    // Effective helicity and bulk shear; both are 0 without an effective
    // inflow layer (Thompson et al. 2007).
    if (!bottom) {
        // Zero and empty differ here: levels without an inflow layer give 0, which lets the
        // supercell composite come out as 0, while a sounding without usable levels leaves both
        // values empty with a reason.
        if (!levels.p.empty()) {
            k.effective_srh_m2s2 = 0;
            k.effective_bulk_shear_ms = 0;
        } else {
            reasons.add("effective_srh_m2s2", no_layer);
            reasons.add("effective_bulk_shear_ms", no_layer);
        }
    } else {
        // Winds are needed from the ground to zt even when the layer starts higher up. A layer of
        // a single level has zb equal to zt, and its helicity is 0.
        const double zb = levels.z[*bottom], zt = levels.z[*top];
        if (const std::string why = missing_winds(profile, zt); !why.empty())
            reasons.add("effective_srh_m2s2", why);
        else if (!k.right_mover_u_ms)
            reasons.add("effective_srh_m2s2", "no right-mover motion: " + *reasons.find("right_mover_u_ms"));
        else
            k.effective_srh_m2s2 = profile.helicity(zb, zt, *k.right_mover_u_ms, *k.right_mover_v_ms);

        if (!indices.most_unstable.el_height_m) {
            const std::string* why = indices.reason("most_unstable.el_height_m");
            reasons.add("effective_bulk_shear_ms",
                        "the most unstable parcel has no EL: " + (why ? *why : std::string("it cannot be computed")));
        } else {
            // The shear runs from the bottom of the inflow layer to half the EL height: an EL at
            // 12000 m and a bottom at 500 m give the layer from 500 to 6000 m. A high bottom under
            // a low EL would turn the layer upside down, so that case is refused.
            const double half = 0.5 * *indices.most_unstable.el_height_m;
            if (!(half > zb))
                reasons.add("effective_bulk_shear_ms", "half the most unstable parcel's EL height (" + metres(half) +
                                                           ") is not above the bottom of the effective inflow layer");
            else if (const std::string why = missing_winds(profile, half); !why.empty())
                reasons.add("effective_bulk_shear_ms", why);
            else
                k.effective_bulk_shear_ms = shear(zb, half);
        }
    }

    // The thermodynamic terms of SHIP.
    if (!levels.contains(700) || !levels.contains(500)) {
        const std::string why =
            levels.p.empty() ? std::string("the sounding has fewer than two levels")
                             : "the levels do not reach from 700 to 500 hPa (they span " +
                                   number_text(levels.p.front()) + " to " + number_text(levels.p.back()) + " hPa)";
        // The lapse rate needs both pressures, the temperature only 500 hPa. A sounding that
        // starts at 650 hPa and reaches 500 therefore loses the lapse rate but keeps the
        // temperature.
        reasons.add("lapse_rate_700_500_kkm", why);
        if (!levels.contains(500)) reasons.add("temperature_500_c", why);
    }
    if (levels.contains(500)) k.temperature_500_c = levels.at(levels.t_c, 500);
    if (levels.contains(700) && levels.contains(500)) {
        // Positive when temperature falls with height: 6 C at 700 hPa and -12 C at 500 hPa, 2700 m
        // apart, give 18 / 2.7 = 6.67 K/km.
        const double dz = levels.at(levels.z, 500) - levels.at(levels.z, 700);
        k.lapse_rate_700_500_kkm = (levels.at(levels.t_c, 700) - levels.at(levels.t_c, 500)) / (dz / 1000);
    }
    if (indices.most_unstable.start_pressure_hpa && !levels.p.empty()) {
        // An exact comparison, which finds the level only if the parcel's start pressure is the
        // very number stored for it; a start pressure that had been rounded or averaged would
        // match nothing.
        const auto it = std::find(levels.p.begin(), levels.p.end(), *indices.most_unstable.start_pressure_hpa);
        if (it != levels.p.end()) {
            const std::size_t i = static_cast<std::size_t>(it - levels.p.begin());
            // The saturation vapour pressure at the dew point is the actual vapour pressure of the
            // air, which makes this the parcel's own mixing ratio. The factor 1000 turns kg/kg
            // into g/kg.
            if (const std::optional<double> w =
                    thermo::mixing_ratio(thermo::saturation_vapour_pressure(levels.td_c[i]), levels.p[i]))
                k.most_unstable_mixing_ratio_gkg = 1000 * *w;
        }
    }
    if (!k.most_unstable_mixing_ratio_gkg)
        reasons.add("most_unstable_mixing_ratio_gkg", "the sounding has no most unstable parcel");

    // SHIP, as the SPC publishes it:
    //   MUCAPE * MUMR * LR(700-500) * (-T500) * SHEAR(0-6) / 42 000 000,
    // MUMR within 11-13.6 g/kg, T500 at most -5.5 C, the shear within
    // 7-27 m/s; times MUCAPE/1300 below 1300 J/kg, LR/5.8 below 5.8 K/km,
    // and the freezing level / 2400 m below 2400 m.
    {
        const std::optional<double>& cape = indices.most_unstable.cape_jkg;
        // Picks the first absent input, so the reason names one cause even when several are
        // missing.
        const char* missing = !cape                              ? "most_unstable.cape_jkg"
                              : !k.most_unstable_mixing_ratio_gkg ? "most_unstable_mixing_ratio_gkg"
                              : !k.lapse_rate_700_500_kkm        ? "lapse_rate_700_500_kkm"
                              : !k.temperature_500_c             ? "temperature_500_c"
                              : !k.bulk_shear_0_6_ms             ? "bulk_shear_0_6_ms"
                              : !indices.freezing_level_m        ? "freezing_level_m"
                                                                 : nullptr;
        if (missing) {
            // Names with a dot and the freezing level belong to the indices, the others to the
            // reasons gathered above. A further input taken from the indices under a plain name
            // has to be added to this test, or its reason would be looked for in the wrong place.
            const std::string* why = std::string_view(missing).find('.') != std::string_view::npos ||
                                             std::string_view(missing) == "freezing_level_m"
                                         ? indices.reason(missing)
                                         : reasons.find(missing);
            reasons.add("ship", "no " + std::string(missing) + ": " + (why ? *why : std::string("it is empty")));
        } else {
            const double mr = std::clamp(*k.most_unstable_mixing_ratio_gkg, 11.0, 13.6);
            const double t500 = std::min(*k.temperature_500_c, -5.5);
            const double sh = std::clamp(*k.bulk_shear_0_6_ms, 7.0, 27.0);
            const double lr = *k.lapse_rate_700_500_kkm;
            // T500 is at most -5.5 after the cap, so -t500 is always positive. CAPE 2600, 12 g/kg,
            // 7 K/km, -12 C and 20 m/s give 52 416 000 / 42 000 000 = 1.25. With CAPE 1000 the
            // product is 0.48, and the reduction below 1300 J/kg brings it to 0.37.
            double ship = *cape * mr * lr * -t500 * sh / 42e6;
            if (*cape < 1300) ship *= *cape / 1300;
            if (lr < 5.8) ship *= lr / 5.8;
            if (*indices.freezing_level_m < 2400) ship *= *indices.freezing_level_m / 2400;
            k.ship = ship;
        }
    }

    // SCP with the effective layer (Thompson et al. 2007):
    // (MUCAPE / 1000) (ESRH / 50) (EBWD term), the EBWD term 0 below 10 m/s,
    // EBWD / 20 from 10 to 20 m/s and 1 above.
    if (!indices.most_unstable.cape_jkg)
        reasons.add("scp", "no most unstable CAPE");
    else if (!k.effective_srh_m2s2)
        reasons.add("scp", "no effective helicity: " + *reasons.find("effective_srh_m2s2"));
    else if (!k.effective_bulk_shear_ms)
        reasons.add("scp", "no effective bulk shear: " + *reasons.find("effective_bulk_shear_ms"));
    else {
        const double e = *k.effective_bulk_shear_ms;
        // The term jumps at 10 m/s from 0 to 0.5 and then rises to 1 at 20 m/s. With CAPE 2000,
        // helicity 150 and a shear of 15 m/s the result is 2 * 3 * 0.75 = 4.5. A negative helicity
        // is not cut off and gives a negative value.
        const double shear_term = e < 10 ? 0.0 : std::min(e / 20, 1.0);
        k.scp = *indices.most_unstable.cape_jkg / 1000 * (*k.effective_srh_m2s2 / 50) * shear_term;
    }

    // STP, fixed layer (Thompson et al. 2003, as the SPC computes it):
    // (SBCAPE / 1500) ((2000 - SBLCL) / 1000) (SRH 0-1 km / 150) (shear 0-6 km / 20),
    // the LCL term 1 below 1000 m and 0 above 2000 m, the shear term 0 below
    // 12.5 m/s and 1.5 above 30 m/s.
    if (!indices.surface.cape_jkg)
        reasons.add("stp", "no surface-based CAPE");
    else if (!indices.surface.lcl_height_m)
        reasons.add("stp", "no surface-based LCL height");
    else if (!k.srh_0_1_m2s2)
        reasons.add("stp", "no 0-1 km helicity: " + *reasons.find("srh_0_1_m2s2"));
    else if (!k.bulk_shear_0_6_ms)
        reasons.add("stp", "no 0-6 km shear: " + *reasons.find("bulk_shear_0_6_ms"));
    else {
        const double lcl = *indices.surface.lcl_height_m;
        // The middle branch meets the outer ones without a step: 1 at 1000 m, 0.5 at 1500 m, 0 at
        // 2000 m.
        const double lcl_term = lcl < 1000 ? 1.0 : lcl > 2000 ? 0.0 : (2000 - lcl) / 1000;
        const double s = *k.bulk_shear_0_6_ms;
        // Below 12.5 m/s the term is 0, at 12.5 it is already 0.625, and from 30 m/s on it stays
        // at 1.5. CAPE 3000, an LCL at 1500 m, helicity 300 and a shear of 25 m/s give 2 * 0.5 * 2
        // * 1.25 = 2.5.
        const double shear_term = s < 12.5 ? 0.0 : std::min(s, 30.0) / 20;
        k.stp = *indices.surface.cape_jkg / 1500 * lcl_term * (*k.srh_0_1_m2s2 / 150) * shear_term;
    }

    // The closing pass runs after every value is settled and makes sure each field is either
    // finite or has exactly one entry in null_reasons. A value that is set but infinite or NaN is
    // emptied here, so callers need not test for it.
    for (const Field& f : fields) {
        std::optional<double>& v = k.*f.member;
        if (v && !std::isfinite(*v)) {
            v.reset();
            k.null_reasons.push_back({std::string(f.key), "the computation gives no finite number"});
        } else if (!v) {
            const std::string* why = reasons.find(f.key);
            k.null_reasons.push_back({std::string(f.key), why ? *why : "it cannot be computed from this sounding"});
        }
    }
    return k;
}

Kinematics compute_kinematics(const Sounding& sounding, const Indices& indices, std::span<const WindLevel> winds) {
    return compute_kinematics(sounding.pressure_hpa.values(), sounding.temperature_c.values(),
                              sounding.dew_point_c.values(), indices, winds);
}

WindFile read_wind_file(std::string_view text) {
    WindFile file;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank and comment lines are counted too, so that the number in a note is the one an
        // editor shows.
        ++number;
        // Removes the carriage return of files with Windows line ends, which would otherwise stick
        // to the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> words;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            if (i > start) words.push_back(line.substr(start, i - start));
        }
        // A comment is recognised only at the start of a line. Text after the four values adds to
        // the word count, and the whole line is left out.
        if (words.empty() || words[0].front() == '#') continue;
        const std::string where = "wind.dat line " + std::to_string(number);
        if (words.size() != 4) {
            file.notes.push_back(where + " is left out: " + std::to_string(words.size()) +
                                 " values, expected 4 (pressure height direction speed)");
            continue;
        }
        double v[4] = {0, 0, 0, 0};
        bool given[4] = {false, false, false, false};
        bool ok = true;
        for (std::size_t k = 0; k < 4 && ok; ++k) {
            // A lone "-" stands for an absent pressure or height and leaves its given flag false;
            // for direction and speed it has no such meaning. A line with both marked absent is
            // still stored here and is turned down later by unusable_wind.
            if (k < 2 && words[k] == "-") continue;
            ok = parse_real(words[k], v[k]);
            given[k] = ok;
        }
        if (!ok) {
            file.notes.push_back(where + " is left out: a value that is not a number");
            continue;
        }
        WindLevel w;
        if (given[0]) w.pressure_hpa = v[0];
        if (given[1]) w.height_m = v[1];
        w.direction_deg = v[2];
        w.speed_ms = v[3];
        file.levels.push_back(w);
    }
    return file;
}

// Lists every field, empty ones included, so the result has the same length and order for any
// sounding.
std::vector<IndexValue> kinematic_values(const Kinematics& kinematics) {
    std::vector<IndexValue> values;
    for (const Field& f : fields)
        values.push_back({std::string(f.key), f.label, f.unit, f.decimals, kinematics.*f.member});
    return values;
}

}  // namespace convcast
