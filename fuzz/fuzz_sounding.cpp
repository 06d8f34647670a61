// input.dat: reading, validation and, on what validates, the conditioning
// stages (thinning, low-level adjustment, humidity and heights) under a few
// settings, each checked against the properties the next stage relies on;
// and the parcel diagnostics and indices of the sounding, as observed and
// adjusted, which must report only finite numbers and say why the others
// are empty.

#include <cmath>
#include <cstdint>
#include <string>

#include "common/error_log.h"
#include "common/run_stop.h"
#include "forecast/settings_text.h"
#include "indices/indices.h"
#include "sounding/conditioning.h"
#include "sounding/sounding_file.h"
#include "fuzz_support.h"

namespace {

using namespace convcast;
using fuzzing::require;

// Takes one input through reading, validation, indices and conditioning, with a check after each
// stage that aborts on a broken property. Reading must give consistent tables even from garbage,
// while a refusal by validate_sounding ends the run, so later checks can count on two or more
// levels with falling pressure. Indices are computed from the sounding itself; thinning,
// adjustment and derivation run in that order for each settings variant, each fed by the result
// before it. Levels are counted from 1 throughout.
void check_read(const Sounding& s, const SoundingReadEnd& end) {
    require(s.level_count >= 0, "a negative level count");
    require(s.pressure_hpa.size() == s.level_count && s.temperature_c.size() == s.level_count &&
                s.dew_point_c.size() == s.level_count && s.keep.size() == s.level_count,
            "the sounding tables do not have one value per level");
    for (int i = 1; i <= s.level_count; ++i)
        require(std::isfinite(s.pressure_hpa[i]) && std::isfinite(s.temperature_c[i]) &&
                    std::isfinite(s.dew_point_c[i]),
                "a non-finite number was read into the sounding");
    // Reading that stopped early must say where: a line counted from 1 and the item that stopped
    // it.
    if (!end.at_end_of_file) require(end.line >= 1 && !end.item.empty(), "the end of reading names no line or item");
}

// Equal neighbouring pressures fail, since the fall must be strict, but a dew point equal to the
// temperature passes.
void check_validated(const Sounding& s) {
    require(s.level_count >= 2, "a sounding of fewer than two levels validates");
    for (int i = 1; i <= s.level_count; ++i) {
        require(s.pressure_hpa[i] > 0, "a non-positive pressure validates");
        require(s.dew_point_c[i] <= s.temperature_c[i], "a dew point above the temperature validates");
        if (i > 1) require(s.pressure_hpa[i] < s.pressure_hpa[i - 1], "a pressure that does not decrease validates");
    }
}

// The sounding passed in must be the one thin_sounding worked on, because its keep flags are
// compared with the thinned tables. With flags 1, 0, 1, 1 the levels 1, 3 and 4 must appear as
// thinned levels 1, 2 and 3, and the thinned count must be 3. Values are compared exactly, so
// thinning may select levels but not alter them.
void check_thinned(const Sounding& s, const SoundingTables& thinned, const Settings& settings) {
    const int n = s.level_count;
    const int m = thinned.level_count;
    require(m >= 1 && m <= n, "thinning keeps no level or more levels than it was given");
    require(s.keep[1] && s.keep[n], "thinning drops the first or the last level");
    int kept = 0;
    for (int i = 1; i <= n; ++i) {
        if (settings.thinning_on == 0 || is_standard_level(s.pressure_hpa[i]))
            require(s.keep[i], "thinning drops a standard level, or drops a level while it is off");
        if (!s.keep[i]) continue;
        // Counting before the comparison makes kept the 1-based index of this level in the thinned
        // tables.
        ++kept;
        require(thinned.pressure_hpa[kept] == s.pressure_hpa[i] && thinned.temperature_c[kept] == s.temperature_c[i] &&
                    thinned.dew_point_c[kept] == s.dew_point_c[i],
                "the thinned tables are not the kept levels in order");
    }
    require(kept == m, "the thinned level count is not the number of kept levels");
}

void check_adjusted(const SoundingTables& thinned, const SoundingTables& adjusted, const Settings& settings) {
    // Equal counts let one index k address the same level in both tables below.
    require(adjusted.level_count == thinned.level_count, "the adjustment changes the level count");
    for (int k = 1; k <= adjusted.level_count; ++k) {
        require(adjusted.pressure_hpa[k] == thinned.pressure_hpa[k], "the adjustment changes a pressure");
        // The top itself is excluded from the adjustment: with a top of 850 hPa, a level at 850
        // must stay as it was, while one at 900 may change. Nothing is required of how it changes.
        if (settings.t_adjust_on == 0 || thinned.pressure_hpa[k] <= settings.t_adjust_top_hpa)
            require(adjusted.temperature_c[k] == thinned.temperature_c[k],
                    "the adjustment changes a temperature it must leave alone");
        if (settings.td_adjust_on == 0 || thinned.pressure_hpa[k] <= settings.td_adjust_top_hpa)
            require(adjusted.dew_point_c[k] == thinned.dew_point_c[k],
                    "the adjustment changes a dew point it must leave alone");
    }
}

void check_conditioned(const SoundingTables& adjusted, const ConditionedSounding& c) {
    const int k = c.level_count;
    require(k == adjusted.level_count, "the conditioned sounding has another level count");
    require(c.surface_pressure_hpa == adjusted.pressure_hpa[1], "the surface pressure is not that of level 1");
    require(c.height_m[1] == 0, "level 1 is not at height 0");
    // The hypsometric heights rise with falling pressure wherever the air is
    // physically meaningful: temperatures of the sounding's plausible range
    // and a specific humidity between 0 and 1.
    bool plausible = true;
    for (int i = 1; i <= k; ++i) {
        const double q = c.specific_humidity[i];
        // The range test is negated as a whole so that a NaN, which fails every comparison, counts
        // as implausible. A single such level drops the height check for the whole sounding.
        if (!(c.temperature_c[i] >= -100 && c.temperature_c[i] <= 50 && c.dew_point_c[i] >= -100 && q >= 0 && q < 1))
            plausible = false;
    }
    if (!plausible) return;
    for (int i = 2; i <= k; ++i)
        require(std::isfinite(c.height_m[i]) && c.height_m[i] > c.height_m[i - 1],
                "heights do not rise with falling pressure in a plausible sounding",
                "level " + std::to_string(i));
}

// Each index must be in one of two states: a finite value with no reason recorded, or no value
// with a reason that is not blank.
void check_indices(const Indices& r, std::string_view set) {
    for (const IndexValue& v : index_values(r)) {
        if (v.value)
            require(std::isfinite(*v.value) && r.reason(v.name) == nullptr,
                    "an index is not finite, or is set and has a reason for being empty", v.name);
        else
            require(r.reason(v.name) != nullptr && !r.reason(v.name)->empty(), "an empty index gives no reason",
                    v.name);
    }
    // The cast gives all three pointers the type const Parcel*, because the braced list must
    // deduce a single element type.
    for (const Parcel* p : {&r.surface, static_cast<const Parcel*>(&r.mixed_layer), &r.most_unstable})
        for (const ParcelPoint& x : p->path)
            require(std::isfinite(x.pressure_hpa) && std::isfinite(x.temperature_c) &&
                        std::isfinite(x.virtual_temperature_c),
                    "a parcel path has a point that is not finite", set);
}

void check_report(const IndicesReport& report, const Settings* settings) {
    check_indices(report, "observed");
    // Null settings mean no adjustment; otherwise either switch being nonzero, of whichever sign,
    // calls for an adjusted set.
    const bool adjusting = settings && (settings->t_adjust_on != 0 || settings->td_adjust_on != 0);
    require(report.adjusted.has_value() == adjusting, "an adjusted set without an adjustment, or none with one");
    if (report.adjusted) check_indices(*report.adjusted, "adjusted");
    const std::string json = indices_json(report);
    // The search covers the whole text, keys included, so a key containing either sequence, such
    // as one with "inflow" in it, would fail here too.
    require(json.find("nan") == std::string::npos && json.find("inf") == std::string::npos,
            "the JSON of the indices holds a number that is not finite");
}

// The example's settings, and variants that turn thinning off, thin hard, or
// adjust the lowest levels up to pressures met in the sounding itself.
std::vector<Settings> settings_variants(const Sounding& s) {
    Settings base = read_settings(fuzzing::example_settings_text());
    std::vector<Settings> variants{base};
    Settings off = base;
    off.thinning_on = 0;
    variants.push_back(off);
    Settings hard = base;
    hard.thinning_on = 2;
    hard.thinning_min_dp_hpa = 300;
    variants.push_back(hard);
    const int n = s.level_count;
    // Short soundings repeat a top, which does no harm: two levels give 1, 2, 1, 2.
    for (int top : {1, 2, n / 2, n}) {
        if (top < 1) continue;
        Settings adjust = base;
        adjust.t_adjust_on = 1;
        // A negative switch also counts as on, so this exercises a value other than 1.
        adjust.td_adjust_on = -1;
        // The two surface values move apart, so the dew point stays below the temperature: 20 and
        // 15 become 25 and 10.
        adjust.t_surface_c = s.temperature_c[1] + 5;
        adjust.td_surface_c = s.dew_point_c[1] - 5;
        adjust.t_adjust_top_hpa = s.pressure_hpa[top];
        // One hPa less puts the chosen level on the other side of the limit. If it lies at 850,
        // its temperature must stay unchanged, but its dew point, with a top of 849, may be
        // adjusted.
        adjust.td_adjust_top_hpa = s.pressure_hpa[top] - 1;
        variants.push_back(adjust);
    }
    return variants;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    SoundingReadEnd end;
    Sounding sounding = read_sounding_levels(content, &end);
    check_read(sounding, end);

    ErrorLog log;
    try {
        validate_sounding(sounding, log);
    } catch (const RunStop& stop) {
        require(stop.reason() == StopReason::input_error, "a sounding error is not an input error", stop.what());
        require(log.has_entries(), "a refused sounding leaves no entry in error.log", stop.what());
        // A refusal is a normal outcome once its reason and log entry are checked; the stages
        // below need a validated sounding.
        return 0;
    }
    check_validated(sounding);
    check_report(indices_report(sounding), nullptr);

    for (const Settings& settings : settings_variants(sounding)) {
        // The keep flags belong to the sounding being thinned, so each variant gets a fresh copy
        // and no flags carry over from the one before.
        Sounding copy = sounding;
        const SoundingTables thinned = thin_sounding(copy, settings);
        check_thinned(copy, thinned, settings);
        const SoundingTables adjusted = adjust_low_levels(thinned, settings);
        check_adjusted(thinned, adjusted, settings);
        const ConditionedSounding conditioned = derive_humidity_and_heights(adjusted);
        check_conditioned(adjusted, conditioned);
        // The report is made from the full sounding, not the thinned one, so it is repeated only
        // for variants that should add an adjusted set.
        if (settings.t_adjust_on != 0 || settings.td_adjust_on != 0)
            check_report(indices_report(sounding, &settings), &settings);
    }
    return 0;
}
