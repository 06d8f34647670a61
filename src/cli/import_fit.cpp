// The imported sounding fitted to the profile: the levels beside the
// standard levels that no thinning step thins, and the step that thins the
// rest to what the profile takes.

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "cli/import_report.h"
#include "common/number_reader.h"
#include "environment/environment_profile.h"
#include "io/settings_files.h"
#include "sounding/conditioning.h"
#include "sounding/sounding_file.h"

namespace convcast {

namespace {

// The levels as the plain run reads them from input.dat.
Sounding levels_of(const ImportedSounding& imported) {
    // The sounding is written out as input.dat text and read back, so that the pressures carry the
    // rounding of that text. Working from the imported values directly could put a level on the
    // other side of a limit from where the run sees it.
    Sounding sounding = read_sounding_levels(format_input_dat(imported));
    // The functions below find the imported level of sounding level i at index i - 1. A line lost
    // or added on the way through the text would shift that pairing and leave out the wrong
    // levels, so unequal counts stop here.
    if (sounding.level_count != static_cast<int>(imported.levels.size()))
        throw std::logic_error("input.dat reads back as " + std::to_string(sounding.level_count) + " levels, not " +
                               std::to_string(imported.levels.size()));
    return sounding;
}

// Position and name come from the settings table, giving for example "setting 4,
// thinning_min_dp_hpa", so a message cannot disagree with the table.
std::string setting_name(double Settings::*member) {
    const SettingField& field = setting_field(member);
    return "setting " + std::to_string(field.position) + ", " + std::string(field.name);
}

}  // namespace

// Works in three passes: decide from the levels as read back, report the runs, then rebuild
// imported.levels without them. Either early return leaves the sounding untouched and prints
// nothing.
std::size_t leave_out_beside_standard_levels(const std::string& file, ImportedSounding& imported) {
    const Sounding sounding = levels_of(imported);
    const int at_any_step = levels_kept_at_any_step(sounding);
    // Levels that stay at every step but still fit the profile are no obstacle; choosing a step
    // for the others is the work of fit_thinning.
    if (at_any_step <= max_profile_sounding_levels) return 0;
    const std::vector<int> beside = levels_beside_standard_levels(sounding);
    if (beside.empty()) return 0;

    std::size_t near = 0;
    // A Sounding numbers its levels from 1, so the loop includes level_count. Each true adds one
    // to the count.
    for (int i = 1; i <= sounding.level_count; ++i) near += is_standard_level(sounding.pressure_hpa[i]);
    std::fprintf(stderr,
                 "convcast: %s: note: %zu of its %d levels lie within 0.5 hPa of a standard level, where the model's "
                 "thinning keeps every level whatever its step, so that it would keep %d levels and the profile takes "
                 "at most %d; of those levels only the one nearest each standard level is written, %zu are left out:\n",
                 file.c_str(), near, sounding.level_count, at_any_step, max_profile_sounding_levels, beside.size());
    // Each run of consecutive levels beside one standard level makes a line.
    for (std::size_t first = 0; first < beside.size();) {
        // Rounding names the standard level a sample belongs to: 850.3 and 849.8 hPa both give
        // 850.
        const double standard = std::round(sounding.pressure_hpa[beside[first]]);
        std::size_t last = first;
        // A run ends at a gap in the level numbers or at another standard level. With 12, 13 and
        // 15 in `beside` and 14 the kept nearest level, the first line covers 12 to 13 and the
        // second 15 alone.
        while (last + 1 < beside.size() && beside[last + 1] == beside[last] + 1 &&
               std::round(sounding.pressure_hpa[beside[last + 1]]) == standard)
            ++last;
        // Sounding level 12 is imported.levels[11]. These references are read before the levels
        // are moved away below, so the report has to come first.
        const ImportedLevel& a = imported.levels[static_cast<std::size_t>(beside[first] - 1)];
        const ImportedLevel& b = imported.levels[static_cast<std::size_t>(beside[last] - 1)];
        const std::string what = "within 0.5 hPa of the standard level " + number_text(standard) + " hPa";
        if (first == last)
            std::fprintf(stderr, "convcast: %s: %s: level left out: %s hPa, %s\n", file.c_str(), a.where.c_str(),
                         a.pressure_hpa.text.c_str(), what.c_str());
        else
            std::fprintf(stderr, "convcast: %s: %s to %s: %zu levels left out: %s to %s hPa, %s\n", file.c_str(),
                         a.where.c_str(), b.where.c_str(), last - first + 1, a.pressure_hpa.text.c_str(),
                         b.pressure_hpa.text.c_str(), what.c_str());
        first = last + 1;
    }
    std::vector<ImportedLevel> kept;
    kept.reserve(imported.levels.size() - beside.size());
    // One cursor walks through `beside` while i walks through the levels, which relies on `beside`
    // being in ascending order; a number out of order would never be matched and its level would
    // stay.
    std::size_t next = 0;
    for (std::size_t i = 0; i < imported.levels.size(); ++i) {
        if (next < beside.size() && static_cast<std::size_t>(beside[next] - 1) == i) {
            ++next;
            continue;
        }
        kept.push_back(std::move(imported.levels[i]));
    }
    // Until this assignment the old vector holds moved-from levels, so nothing may read
    // imported.levels between the loop and here.
    imported.levels = std::move(kept);
    return beside.size();
}

// Call this after leave_out_beside_standard_levels, since the fit counts the levels that the
// sounding holds at that moment.
ThinningFit fit_thinning(const ImportedSounding& imported, const Settings& settings) {
    return fit_thinning_step(levels_of(imported), settings, max_profile_sounding_levels);
}

std::vector<SettingAssignment> thinning_assignments(const ThinningFit& fit, const Settings& settings) {
    // No step means either that the settings already keep few enough levels or that no step would;
    // in both cases there is nothing to assign.
    if (!fit.step_hpa) return {};
    std::vector<SettingAssignment> assignments;
    if (settings.thinning_on == 0) {
        const SettingField& on = setting_field(&Settings::thinning_on);
        assignments.push_back({&on, 1, "1"});
    }
    const SettingField& step = setting_field(&Settings::thinning_min_dp_hpa);
    // A step equal to the present one is not repeated: with thinning off, its step at 25 and a fit
    // of 25, the result is thinning_on=1 alone.
    if (*fit.step_hpa != settings.thinning_min_dp_hpa) assignments.push_back({&step, *fit.step_hpa, setting_value_text(step, *fit.step_hpa)});
    return assignments;
}

// `settings` must be the ones the fit was made with, because fit.kept is quoted beside their step.
// With thinning off the count kept is the whole sounding, so `levels` serves for both numbers.
std::string thinning_fit_text(const ThinningFit& fit, const Settings& settings, std::size_t levels) {
    const std::string thinning =
        settings.thinning_on == 0
            ? "with thinning off (setting " + std::to_string(setting_field(&Settings::thinning_on).position) + ", " +
                  std::string(setting_field(&Settings::thinning_on).name) + ") the sounding keeps all its "
            : "with a thinning step of " + number_text(settings.thinning_min_dp_hpa) + " hPa (" +
                  setting_name(&Settings::thinning_min_dp_hpa) + ") the model's thinning keeps " +
                  std::to_string(fit.kept) + " of the ";
    return thinning + std::to_string(levels) + " levels, and the profile takes at most " +
           std::to_string(max_profile_sounding_levels);
}

std::string thinning_set_options(const ThinningFit& fit, const Settings& settings) {
    std::string options;
    // With thinning off and a fitted step of 31.5 this gives "--set thinning_on=1 --set
    // thinning_min_dp_hpa=31.5", ready to paste into a command line.
    for (const SettingAssignment& a : thinning_assignments(fit, settings)) {
        if (!options.empty()) options += ' ';
        options += "--set ";
        options += a.field->name;
        options += '=';
        options += a.text;
    }
    return options;
}

}  // namespace convcast
