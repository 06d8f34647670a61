// Iowa Environmental Mesonet RAOB JSON (the service raob.py):
//
//   {"profiles": [{"station": "KOUN", "valid": "2011-04-14T18:00:00Z",
//                  "profile": [{"pres": 1000.0, "hght": 29.0, "tmpc": NaN,
//                               "dwpc": NaN, "drct": NaN, "sknt": NaN}, ...]}]}
//
// One profile per sounding; pres in hPa, tmpc and dwpc in C; null, NaN or an
// absent member is a missing value (wind-only and below-ground levels).

#include <string>

#include "formats/json_reader.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace {

// Looks up a member and insists on its kind. An absent member has no line of its own, so it is
// reported at the line of the object around it; a member of the wrong kind is reported at its own
// line. The result is a reference, not a copy, so the parsed document must outlive it.
const JsonValue& required(const JsonValue& object, std::string_view name, JsonValue::Kind kind,
                          const std::string& context) {
    const JsonValue* v = object.member(name);
    if (v == nullptr)
        throw ImportError(object.line, context + " has no \"" + std::string(name) + "\" member, expected " +
                                           std::string(kind_name(kind)) + " there");
    if (v->kind != kind)
        throw ImportError(v->line, context + ": \"" + std::string(name) + "\" is " + std::string(kind_name(v->kind)) +
                                       ", expected " + std::string(kind_name(kind)));
    return *v;
}

// "2011-04-14T18:00:00Z" -> "2011041418"; empty when it is not of that form.
std::string valid_date(const JsonValue* valid) {
    if (valid == nullptr || valid->kind != JsonValue::Kind::string) return {};
    const std::string& s = valid->text;
    // The size test has to come first, because s[4], s[7] and s[10] are read right after it.
    // Thirteen characters reach just to the end of the hour; what follows is not looked at, so
    // "2011-04-14T18:30" also gives "2011041418".
    if (s.size() < 13 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ')) return {};
    std::string date = s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2) + s.substr(11, 2);
    // This tests for digits, not for a possible calendar date: the result is text that
    // choose_sounding compares with the date asked for.
    for (char c : date)
        if (c < '0' || c > '9') return {};
    return date;
}

}  // namespace

namespace {

// Checks the outer shape for both readers. An item that is not an object stops the import even
// when another profile is the one wanted. An empty array passes here; for read_iem_json,
// choose_sounding then rejects it.
const JsonValue& profiles_of(const JsonValue& root) {
    if (root.kind != JsonValue::Kind::object)
        throw ImportError(root.line, "the JSON document is " + std::string(kind_name(root.kind)) +
                                         ", expected an object with a \"profiles\" array (IEM RAOB JSON)");
    const JsonValue& profiles = required(root, "profiles", JsonValue::Kind::array, "the JSON document");
    for (const JsonValue& p : profiles.items)
        if (p.kind != JsonValue::Kind::object)
            throw ImportError(p.line, "an item of \"profiles\" is " + std::string(kind_name(p.kind)) +
                                          ", expected an object");
    return profiles;
}

// Names the sounding without touching its levels, which read_profile adds later. chosen counts
// from 0 and must be below the number of items, while sounding_number counts from 1.
SourceSounding profile_head(const JsonValue& profiles, std::size_t chosen) {
    const JsonValue& profile = profiles.items[chosen];
    SourceSounding out;
    out.format = SourceFormat::iem_json;
    out.sounding_number = static_cast<int>(chosen) + 1;
    out.sounding_count = static_cast<int>(profiles.items.size());
    const JsonValue* station = profile.member("station");
    const JsonValue* valid = profile.member("valid");
    if (station != nullptr && station->kind == JsonValue::Kind::string) out.description = station->text;
    // The blank goes in when a station came first: "KOUN 2011-04-14T18:00:00Z", or the time alone.
    // The text is used as written, so a time that valid_date cannot read still shows in the
    // description.
    if (valid != nullptr && valid->kind == JsonValue::Kind::string)
        out.description += (out.description.empty() ? "" : " ") + valid->text;
    if (station != nullptr && station->kind == JsonValue::Kind::string) out.station = station->text;
    out.date = valid_date(valid);
    return out;
}

// Appends the levels in file order. An exception leaves the levels before the bad entry in out.
void read_profile(const JsonValue& profiles, std::size_t chosen, SourceSounding& out) {
    const JsonValue& profile = profiles.items[chosen];
    const std::string context = "profile " + std::to_string(chosen + 1);
    const JsonValue& levels = required(profile, "profile", JsonValue::Kind::array, context);
    int entry = 0;
    for (const JsonValue& item : levels.items) {
        ++entry;
        // The entry number goes with the line because JSON may put many entries on one line.
        const std::string where = "entry " + std::to_string(entry) + " (line " + std::to_string(item.line) + ")";
        if (item.kind != JsonValue::Kind::object)
            throw ImportError(item.line, context + ", " + where + " is " + std::string(kind_name(item.kind)) +
                                             ", expected an object with pres, tmpc and dwpc");
        SourceLevel level;
        level.where = where;
        const auto take = [&](const char* name, std::optional<ImportedValue>& slot) {
            const JsonValue* v = item.member(name);
            // Null must be let through before the kind test below, which would report it as an
            // error.
            if (v == nullptr || v->kind == JsonValue::Kind::null) return;
            if (v->kind != JsonValue::Kind::number)
                throw ImportError(v->line, context + ", " + where + ": \"" + name + "\" is " +
                                               std::string(kind_name(v->kind)) + ", expected a number or null");
            // A NaN counts as a number here but is not finite, and it stands for a missing value.
            // It has to leave before value_from_token, after which a token without a usable value
            // is an error.
            if (!v->finite) return;
            const std::optional<ImportedValue> value = value_from_token(v->text);
            if (!value)
                throw ImportError(v->line, context + ", " + where + ": \"" + name + "\" is " + v->text +
                                               ", expected a finite number");
            if (!is_missing_marker(value->value)) slot = value;
        };
        take("pres", level.pressure_hpa);
        take("tmpc", level.temperature_c);
        take("dwpc", level.dew_point_c);
        // Height (m), wind direction (degrees) and speed (knots); read
        // leniently, so that a wind never stops the import.
        const auto text = [&item](const char* name) {
            const JsonValue* v = item.member(name);
            // An empty view is what take_height and take_wind take for a missing value, so a null,
            // a NaN or a string ends as no height or no wind instead of an exception.
            return v && v->kind == JsonValue::Kind::number && v->finite ? std::string_view(v->text)
                                                                        : std::string_view{};
        };
        take_height(level, text("hght"));
        take_wind(level, text("drct"), text("sknt"), knot_ms);
        out.levels.push_back(std::move(level));
    }
}

}  // namespace

// Dates are gathered from all profiles before one is chosen, but levels are read from the chosen
// one alone, so a bad level elsewhere does no harm. root owns what profiles refers to and must
// live until the end.
SourceSounding read_iem_json(std::string_view content, const ImportOptions& options) {
    const JsonValue root = parse_json(content);
    const JsonValue& profiles = profiles_of(root);
    std::vector<SoundingEntry> entries;
    for (const JsonValue& p : profiles.items) entries.push_back({p.line, valid_date(p.member("valid"))});
    const std::size_t chosen = choose_sounding(entries, options, SourceFormat::iem_json);
    SourceSounding out = profile_head(profiles, chosen);
    read_profile(profiles, chosen, out);
    return out;
}

// The options have no name because index and date do not apply when the whole file is visited. The
// document is parsed and its outer shape checked before the first visit, so errors there concern
// the file, not one sounding.
std::vector<std::string> read_each_iem_json(std::string_view content, const ImportOptions&,
                                            const SourceVisitor& visit) {
    const JsonValue root = parse_json(content);
    const JsonValue& profiles = profiles_of(root);
    visit_each_sounding(
        profiles.items.size(), "IEM RAOB JSON", [&](std::size_t k) { return profile_head(profiles, k); },
        [&](std::size_t k, SourceSounding& out) { read_profile(profiles, k, out); }, visit);
    return {};
}

}  // namespace convcast::import_detail
