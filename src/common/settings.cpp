/*
 * Keeps one fixed table with a row for each run setting and answers questions about settings by
 * walking it. A row holds a pointer to a Settings member, so defaults, reads and writes go through
 * the same rows and need no switch over names. Text in the form NAME=VALUE is split, its name
 * looked up and its value parsed by the row's type; the result is a row and a number, and storing
 * it takes a separate call to assign_setting. The only shared state is the table, built on first
 * use and constant afterwards, so pointers and names taken from it stay valid to the end of the
 * program.
 */
#include "common/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "common/number_reader.h"
#include "common/text.h"

namespace convcast {

// The type of the member pointer in a row decides whether the setting is an integer or a real, so
// changing a member's type in Settings changes how its text is parsed. Positions are written by
// hand and must follow the order of the rows. A row too many does not compile, but a row too few
// does: the last element would then hold position 0, an empty name and a null member pointer,
// which assign_setting must never follow.
const std::array<SettingField, setting_count>& setting_fields() {
    // A function-local static is initialised once, on the first call, even when several threads
    // make it, and other static initialisers can use it without depending on link order.
    static const std::array<SettingField, setting_count> fields{{
        SettingField{1, "reserved_01", &Settings::reserved_01, "",
                     "reserved: not used by the model", 0},
        SettingField{2, "reserved_02", &Settings::reserved_02, "",
                     "reserved: not used by the model", 0},
        SettingField{3, "thinning_on", &Settings::thinning_on, "",
                     "thinning of the sounding: 0 off, otherwise on (the profile takes at most 40 levels)", 1},
        SettingField{4, "thinning_min_dp_hpa", &Settings::thinning_min_dp_hpa, "hPa",
                     "least pressure step of the thinning: a level closer than this to a neighbour is dropped, standard levels kept", 25.0},
        SettingField{5, "t_adjust_on", &Settings::t_adjust_on, "",
                     "surface temperature adjustment: 0 off, otherwise on (level 1 takes t_surface_c)", 0},
        SettingField{6, "t_surface_c", &Settings::t_surface_c, "°C",
                     "temperature imposed on the lowest level by the temperature adjustment", 25.0},
        SettingField{7, "t_adjust_top_hpa", &Settings::t_adjust_top_hpa, "hPa",
                     "pressure at which the temperature correction tapers to zero; must be below the lowest level's pressure", 850.0},
        SettingField{8, "td_adjust_on", &Settings::td_adjust_on, "",
                     "surface dew-point adjustment: 0 off, otherwise on (level 1 takes td_surface_c)", 0},
        SettingField{9, "td_surface_c", &Settings::td_surface_c, "°C",
                     "dew point imposed on the lowest level by the dew-point adjustment", 15.0},
        SettingField{10, "td_adjust_top_hpa", &Settings::td_adjust_top_hpa, "hPa",
                     "pressure at which the dew-point correction tapers to zero; must be below the lowest level's pressure", 850.0},
        SettingField{11, "ice_phase_on", &Settings::ice_phase_on, "",
                     "ice phase of the microphysics: 0 off, otherwise on (hail forms only with it on)", 1},
        SettingField{12, "dz_m", &Settings::dz_m, "m",
                     "vertical spacing of the model levels", 200.0},
        SettingField{13, "nz", &Settings::nz, "",
                     "number of model levels: the column reaches (nz - 1) x dz_m above the lowest level", 81},
        SettingField{14, "dt_s", &Settings::dt_s, "s",
                     "time step of the model", 2.0},
        SettingField{15, "step_count", &Settings::step_count, "",
                     "number of time steps: the run lasts step_count x dt_s", 1800},
        SettingField{16, "surface_excess_k", &Settings::surface_excess_k, "K",
                     "temperature excess of the lowest model level at the start: the warm bubble that starts the plume", 3.0},
        SettingField{17, "surface_excess_end_min", &Settings::surface_excess_end_min, "min",
                     "time at which the initial temperature excess is removed", 60.0},
        SettingField{18, "surface_cooling_on", &Settings::surface_cooling_on, "",
                     "cooling of the lowest model level: 0 off, otherwise on", 0},
        SettingField{19, "surface_cooling_end_min", &Settings::surface_cooling_end_min, "min",
                     "last time of the cooling of the lowest level", 60.0},
        SettingField{20, "surface_cooling_period_min", &Settings::surface_cooling_period_min, "min",
                     "period over which surface_cooling_k of cooling accumulates (not 0 while the cooling is on)", 60.0},
        SettingField{21, "surface_cooling_k", &Settings::surface_cooling_k, "K",
                     "cooling of the lowest level per period", 0.0},
        SettingField{22, "impulse_bottom_level", &Settings::impulse_bottom_level, "",
                     "lowest model level of the updraft impulse", 1},
        SettingField{23, "impulse_top_level", &Settings::impulse_top_level, "",
                     "highest model level of the updraft impulse", 21},
        SettingField{24, "impulse_time_min", &Settings::impulse_time_min, "min",
                     "time of the updraft impulse (later than the run: never)", 0.0},
        SettingField{25, "impulse_updraft_ms", &Settings::impulse_updraft_ms, "m/s",
                     "peak of the sine-squared updraft impulse, at the middle of its levels", 3.0},
        SettingField{26, "forcing_level", &Settings::forcing_level, "",
                     "model level of the constant acceleration", 2},
        SettingField{27, "forcing_accel", &Settings::forcing_accel, "m/s2",
                     "constant upward acceleration at forcing_level", 0.0},
        SettingField{28, "forcing_end_min", &Settings::forcing_end_min, "min",
                     "last time of the constant acceleration (below 0: never)", 0.0},
        SettingField{29, "bottom_updraft_ms", &Settings::bottom_updraft_ms, "m/s",
                     "updraft at the lowest model level: the steady inflow that feeds the plume", 2.0},
        SettingField{30, "moisture_bottom_level", &Settings::moisture_bottom_level, "",
                     "lowest model level of the moisture impulse", 1},
        SettingField{31, "moisture_top_level", &Settings::moisture_top_level, "",
                     "highest model level of the moisture impulse", 5},
        SettingField{32, "moisture_time_min", &Settings::moisture_time_min, "min",
                     "time of the moisture impulse (later than the run: never)", 9999.0},
        SettingField{33, "cloud_radius_m", &Settings::cloud_radius_m, "m",
                     "radius of the cloud column; lateral entrainment goes as 2 x mixing_coefficient / radius", 3000.0},
        SettingField{34, "mixing_coefficient", &Settings::mixing_coefficient, "",
                     "lateral mixing (entrainment) coefficient", 0.1},
        SettingField{35, "mixing_thickness_km", &Settings::mixing_thickness_km, "km",
                     "cloud thickness above which the lateral mixing weakens", 6.0},
        SettingField{36, "reserved_36", &Settings::reserved_36, "",
                     "reserved: not used by the model", 0},
        SettingField{37, "hail_density_gcm3", &Settings::hail_density_gcm3, "g/cm3",
                     "density of graupel and hail (positive while the ice phase is on)", 0.9},
        SettingField{38, "hail_collection_eff", &Settings::hail_collection_eff, "",
                     "efficiency of the collection of cloud droplets by hail (riming)", 0.8},
        SettingField{39, "riming_loss_fraction", &Settings::riming_loss_fraction, "",
                     "fraction of the collected water lost in riming", 0.0},
        SettingField{40, "melt_rate_factor", &Settings::melt_rate_factor, "",
                     "factor on the melting rate of hail", 1.0},
        SettingField{41, "rain_evap_factor", &Settings::rain_evap_factor, "",
                     "factor on the evaporation rate of rain", 1.0},
        SettingField{42, "hail_evap_factor", &Settings::hail_evap_factor, "",
                     "factor on the evaporation rate of hail", 1.0},
        SettingField{43, "humidity_from_rh", &Settings::humidity_from_rh, "",
                     "humidity of the column recomputed from relative humidity: 0 no (from the environment profile), otherwise yes", 0},
        SettingField{44, "transfer_step", &Settings::transfer_step, "",
                     "time step at which cloud water is moved into rain (0: never)", 0.0},
        SettingField{45, "transfer_bottom_m", &Settings::transfer_bottom_m, "m",
                     "bottom of the layer of the cloud-to-rain transfer", 0.0},
        SettingField{46, "transfer_top_m", &Settings::transfer_top_m, "m",
                     "top of the layer of the cloud-to-rain transfer", 0.0},
        SettingField{47, "transfer_fraction", &Settings::transfer_fraction, "",
                     "fraction of the cloud water moved into rain", 0.0},
        SettingField{48, "reserved_48", &Settings::reserved_48, "",
                     "reserved: not used by the model", 0},
        SettingField{49, "band_bottom_m", &Settings::band_bottom_m, "m",
                     "bottom of the layer of the band acceleration", 0.0},
        SettingField{50, "band_top_m", &Settings::band_top_m, "m",
                     "top of the layer of the band acceleration", 0.0},
        SettingField{51, "band_start_min", &Settings::band_start_min, "min",
                     "start of the band acceleration", 0.0},
        SettingField{52, "band_end_min", &Settings::band_end_min, "min",
                     "end of the band acceleration (before its start: never)", -1.0},
        SettingField{53, "band_accel", &Settings::band_accel, "m/s2",
                     "upward acceleration in the band layer", 0.0},
    }};
    return fields;
}

namespace {

// Member is one of the two pointer types the variant can hold. Both public overloads share this
// search, so the comparison is written once.
template <typename Member>
const SettingField& find_field(Member member) {
    // get_if gives null for a row of the other type, so pointers are compared only with pointers
    // of their own type.
    for (const SettingField& field : setting_fields()) {
        if (const auto* candidate = std::get_if<Member>(&field.member); candidate && *candidate == member)
            return field;
    }
    // Reached when a Settings member has no row in the table. That is a mistake in the program and
    // not in the input, hence logic_error and not the invalid_argument used for bad text.
    throw std::logic_error("unknown setting member");
}

}  // namespace

// The type of the argument picks the overload: &Settings::nz comes here, &Settings::dz_m goes to
// the one below.
const SettingField& setting_field(std::int32_t Settings::*member) { return find_field(member); }
const SettingField& setting_field(double Settings::*member) { return find_field(member); }

// The initialisers in Settings are all zero; the useful defaults exist only in the table and are
// copied from there.
Settings default_settings() {
    Settings settings;
    // Going through assign_setting turns the table's doubles into the member's own type, so 81.0
    // is stored in nz as the integer 81.
    for (const SettingField& field : setting_fields()) assign_setting(settings, field, field.default_value);
    return settings;
}

// A double holds every 32-bit integer exactly, so an integer setting read here and assigned back
// keeps its value.
double setting_value(const Settings& settings, const SettingField& field) {
    if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member)) return settings.*(*member);
    // The variant has two alternatives and the integer one was ruled out above, so this get does
    // not throw.
    return settings.*std::get<double Settings::*>(field.member);
}

// The cast drops a fraction (2.7 becomes 2) and is undefined outside the 32-bit range. Integer
// settings therefore need a whole number in range, which parse_setting_value ensures for text.
void assign_setting(Settings& settings, const SettingField& field, double value) {
    if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member))
        settings.*(*member) = static_cast<std::int32_t>(value);
    else
        settings.*std::get<double Settings::*>(field.member) = value;
}

// The match is exact and case-sensitive: "NZ" finds nothing here, though nearest_setting_names
// will suggest "nz". The pointer refers into the static table and must not be deleted.
const SettingField* find_setting(std::string_view name) {
    for (const SettingField& field : setting_fields())
        if (field.name == name) return &field;
    return nullptr;
}

namespace {

// Levenshtein distance, letters compared without case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // One row of the distance table is enough. After pass i, row[j] is the distance between the
    // first i characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    // Before the first pass a's prefix is empty, so reaching j characters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous pass's value one column to the left, which the next assignment
        // overwrites.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] changes, because it is the diagonal of the next column.
            const std::size_t above = row[j];
            // The cheapest of deleting from a, inserting from b, and replacing or matching. For
            // "nx" against "nz" the row goes from 0 1 2 to 1 0 1 and then 2 1 1, giving distance
            // 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    // With an empty b the inner loop never runs and this is the length of a.
    return row[b.size()];
}

// An empty part would be found in any non-empty text; the caller asks only for parts of three
// characters or more.
bool contains_ignoring_case(std::string_view text, std::string_view part) {
    const auto same = [](char a, char b) { return lower(a) == lower(b); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

}  // namespace

// Scores every row, drops the unlikely ones, sorts the rest and cuts the list. The result may be
// empty, and the caller words its message differently then.
std::vector<std::string_view> nearest_setting_names(std::string_view name, std::size_t at_most) {
    struct Candidate {
        std::size_t distance;
        int position;
        std::string_view name;
    };
    std::vector<Candidate> candidates;
    for (const SettingField& field : setting_fields()) {
        // "radius" is 8 edits from "cloud_radius_m" but counts as 1 because it is contained; min
        // leaves a match that differs only in case at 0. Shorter input gets no such bonus, since
        // one or two letters occur in many names. Otherwise the cutoff decides: "dt" is 2 edits
        // from both "dt_s" and "nz", and is kept for the first (4 > 5 is false) but dropped for
        // the second (4 > 3).
        std::size_t distance = edit_distance(name, field.name);
        // A name that holds what was typed ("radius" in "cloud_radius_m") is near too.
        if (name.size() >= 3 && contains_ignoring_case(field.name, name)) distance = std::min<std::size_t>(distance, 1);
        // Farther than about half the name: not a likely slip.
        else if (distance * 2 > std::max(name.size(), field.name.size()) + 1) continue;
        candidates.push_back({distance, field.position, field.name});
    }
    // The stable sort leaves equally distant names in table order, so the suggestions are the same
    // on each run.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<std::string_view> names;
    for (const Candidate& c : candidates) {
        // Tested before adding, so an at_most of 0 gives an empty list.
        if (names.size() == at_most) break;
        names.push_back(c.name);
    }
    return names;
}

// The wording has to read on after "expected " in the message of parse_setting_assignment.
std::string_view setting_type_text(const SettingField& field) {
    return field.is_integer() ? "an integer (digits only)" : "a real number";
}

// Only form and type are judged, not whether the model can use the value: "-3" parses for nz. The
// whole text must be a number, so empty text or a surrounding blank gives nothing.
std::optional<double> parse_setting_value(const SettingField& field, std::string_view text) {
    // Integer settings refuse "81.0" and "8e1" even though their value is whole, while a real
    // setting takes "200" as well as "2d2".
    if (field.is_integer()) {
        std::int32_t value = 0;
        if (!parse_integer(text, value)) return std::nullopt;
        return static_cast<double>(value);
    }
    double value = 0;
    if (!parse_real(text, value)) return std::nullopt;
    return value;
}

// Checks the form first, then the name, then the value, so the message concerns the first thing
// that is wrong.
SettingAssignment parse_setting_assignment(std::string_view text) {
    // The first '=' splits the text and later ones stay in the value, so "dz_m=1=2" fails as a
    // number. Nothing is trimmed: "dz_m =200" looks up a name that ends in a space. "=5" is
    // refused here, while "dz_m=" passes and fails later on its empty value.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw std::invalid_argument("'" + std::string(text) + "': expected NAME=VALUE, e.g. cloud_radius_m=2500");
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = text.substr(equals + 1);
    const SettingField* field = find_setting(name);
    if (field == nullptr) {
        std::string message = "unknown setting '" + std::string(name) + "'";
        const std::vector<std::string_view> near = nearest_setting_names(name);
        // The separators give "a", "a or b" or "a, b or c" for one, two or three names; the
        // question mark is added after the loop.
        for (std::size_t i = 0; i < near.size(); ++i)
            message += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + std::string(near[i]);
        message += near.empty() ? " ('convcast settings' lists the names)" : "?";
        throw std::invalid_argument(message);
    }
    // Parsed by the row's type, so "nz=81.5" ends in: nz '81.5': expected an integer (digits only)
    // (setting 13).
    const std::optional<double> number = parse_setting_value(*field, value);
    if (!number)
        throw std::invalid_argument(std::string(field->name) + " '" + std::string(value) + "': expected " +
                                    std::string(setting_type_text(*field)) + " (setting " +
                                    std::to_string(field->position) + ")");
    // The value's text is copied because the view belongs to the caller and may not outlive the
    // result; the row pointer needs no such care, as the table is static.
    return SettingAssignment{field, *number, std::string(value)};
}

}  // namespace convcast
