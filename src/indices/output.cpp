// The indices as JSON and as a text table.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/decimal.h"
#include "indices/fields.h"
#include "indices/indices.h"
#include "indices/kinematics.h"

namespace convcast {

namespace {

using namespace indices_detail;

// A finite number with `decimals` decimals, without the locale; no "-0".
std::string number(double value, int decimals) {
    // JSON has no token for NaN or infinity, so such a value is written as null. The table uses
    // this function too and would show the word "null" there, whereas an empty value is shown as
    // "-".
    if (!std::isfinite(value)) return "null";
    std::string text = format_fixed(value, decimals);
    // Rounding can leave only a sign and zeros: -0.04 with one decimal becomes "-0.0", the search
    // finds nothing but '-', '0' and '.', and the sign is dropped. "-0.1" keeps its sign because
    // the search stops at the 1.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string json_value(const std::optional<double>& value, int decimals) {
    return value ? number(*value, decimals) : "null";
}

// `"name": ` after the indent.
void json_key(std::string& out, const std::string& indent, std::string_view name) {
    // The name goes out unescaped, so keys must hold no quotes, backslashes or control characters.
    out += indent;
    out += '"';
    out += name;
    out += "\": ";
}

// Writes the members of one set without the enclosing braces and without a comma or line end after
// the last, so indices_json can add "adjusted" or close the object. Notes and null reasons are not
// written here; the table carries them.
void json_indices(std::string& out, const Indices& r, const std::string& indent) {
    const std::string inner = indent + "  ";
    const std::string member = inner + "  ";
    // The index selects from both parcel_of and parcel_names, so the two must keep the same order,
    // with the mixed layer at 1.
    for (int which = 0; which < 3; ++which) {
        const Parcel& parcel = parcel_of(r, which);
        json_key(out, inner, parcel_names[which].key);
        out += "{\n";
        bool first = true;
        const auto value = [&](std::string_view key, const std::optional<double>& v, int decimals) {
            // The comma comes before every member but the first, so the mixed-layer means can
            // follow the common fields without either loop knowing which member is last.
            if (!first) out += ",\n";
            first = false;
            json_key(out, member, key);
            out += json_value(v, decimals);
        };
        for (const ParcelField& f : parcel_fields) value(f.key, parcel.*f.member, f.decimals);
        // The two means are read through r.mixed_layer because `parcel` is a plain Parcel
        // reference and does not have them.
        if (which == 1)
            for (const MixedLayerField& f : mixed_layer_fields) value(f.key, r.mixed_layer.*f.member, f.decimals);
        out += "\n";
        out += inner;
        // This comma is unconditional, even after the third parcel, so the output is valid JSON
        // only while scalar_fields has at least one entry to follow it.
        out += "},\n";
    }
    for (std::size_t i = 0; i < std::size(scalar_fields); ++i) {
        const ScalarField& f = scalar_fields[i];
        if (i > 0) out += ",\n";
        json_key(out, inner, f.key);
        out += json_value(r.*f.member, f.decimals);
    }
    // Without winds the key is absent, not null. The level count comes first, which lets every
    // value after it start with a comma.
    if (r.winds) {
        out += ",\n";
        json_key(out, inner, "winds");
        out += "{\n";
        json_key(out, member, "wind_level_count");
        out += std::to_string(r.winds->wind_level_count);
        for (const IndexValue& v : kinematic_values(*r.winds)) {
            out += ",\n";
            json_key(out, member, v.name);
            out += json_value(v.value, v.decimals);
        }
        out += "\n" + inner + "}";
    }
}

std::string with_unit(std::string_view label, std::string_view unit) {
    std::string text(label);
    if (!unit.empty()) text += " (" + std::string(unit) + ")";
    return text;
}

// Both pad functions count bytes, not displayed characters, and never cut: a text at or over the
// width is returned whole and pushes the rest of its row to the right.
std::string pad_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
std::string pad_right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

constexpr std::size_t label_width = 40;
constexpr std::size_t column_width = 15;

// The wind parameters, their notes and why values are missing.
void table_winds(std::string& out, const Kinematics& k) {
    out += "\nWinds (" + std::to_string(k.wind_level_count) + " wind levels used)\n\n";
    for (const IndexValue& v : kinematic_values(k))
        out += pad_right(with_unit(v.label, v.unit), label_width) +
               pad_left(v.value ? number(*v.value, v.decimals) : "-", column_width) + "\n";
    if (!k.notes.empty()) {
        out += "\nWind notes:\n";
        for (const std::string& note : k.notes) out += "  " + note + "\n";
    }
    // A vector with a linear search, not a map, keeps the reasons in the order in which they first
    // turn up in the output.
    std::vector<std::pair<std::string, std::string>> groups;  // reason, labels
    for (const IndexValue& v : kinematic_values(k)) {
        if (v.value) continue;
        const std::string* reason = k.reason(v.name);
        const std::string text = reason ? *reason : "no reason recorded";
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == text; });
        const std::string label = with_unit(v.label, v.unit);
        if (group == groups.end())
            groups.emplace_back(text, label);
        else
            group->second += ", " + label;
    }
    // Returns from the whole function when nothing is missing, so a section added below would be
    // skipped then.
    if (groups.empty()) return;
    out += "\nMissing wind values:\n";
    for (const auto& [reason, labels] : groups) out += "  " + labels + ": " + reason + "\n";
}

void table_indices(std::string& out, const Indices& r) {
    out += pad_right("Parcel", label_width);
    for (const ParcelName& name : parcel_names) out += pad_left(std::string(name.label), column_width);
    out += "\n";
    const auto cell = [](const std::optional<double>& value, int decimals) {
        return pad_left(value ? number(*value, decimals) : "-", column_width);
    };
    for (const ParcelField& f : parcel_fields) {
        out += pad_right(with_unit(f.label, f.unit), label_width);
        for (int which = 0; which < 3; ++which) out += cell(parcel_of(r, which).*f.member, f.decimals);
        out += "\n";
    }
    for (const MixedLayerField& f : mixed_layer_fields) {
        // The blank first cell moves the value under the second heading, the mixed layer; the
        // most-unstable column stays empty.
        out += pad_right(with_unit(f.label, f.unit), label_width) + pad_left("", column_width) +
               cell(r.mixed_layer.*f.member, f.decimals) + "\n";
    }
    out += "\n";
    for (const ScalarField& f : scalar_fields)
        out += pad_right(with_unit(f.label, f.unit), label_width) + cell(r.*f.member, f.decimals) + "\n";

    if (!r.notes.empty()) {
        out += "\nNotes:\n";
        for (const std::string& note : r.notes) out += "  " + note + "\n";
    }

    // Why values are missing: every reason once, with the values it empties,
    // grouped by parcel.
    struct Group {
        std::string reason;
        std::vector<std::pair<std::string, std::string>> values;  // (parcel label or "", value label)
    };
    std::vector<Group> groups;
    // `field` is generic so that entries of the different field tables can be passed; only its
    // label is used here.
    for_each_value(r, [&](const std::string& name, const auto& field, const std::optional<double>& value) {
        if (value) return;
        const std::string* reason = r.reason(name);
        const std::string text = reason ? *reason : "no reason recorded";
        std::string owner;
        // The added dot makes the whole key match, as in "surface." for "surface.el_pressure_hpa".
        // A scalar such as "k_index" matches no parcel and keeps an empty owner.
        for (const ParcelName& p : parcel_names)
            if (name.starts_with(std::string(p.key) + ".")) owner = std::string(p.label);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.reason == text; });
        // Growing the vector can invalidate iterators, so `group` takes the one insert returns
        // before it is used below.
        if (group == groups.end()) group = groups.insert(groups.end(), Group{text, {}});
        group->values.emplace_back(owner, std::string(field.label));
    });
    if (!groups.empty()) {
        out += "\nMissing values:\n";
        for (const Group& g : groups) {
            std::string names;
            for (std::size_t i = 0; i < g.values.size(); ++i) {
                const auto& [owner, label] = g.values[i];
                // Only the previous value's owner is compared, so values must arrive parcel by
                // parcel or a parcel's name would be repeated. Values A and B of parcel P, then C
                // of Q, then scalar D give "P parcel: A, B; Q parcel: C; D".
                const bool new_owner = i == 0 || g.values[i - 1].first != owner;
                if (i > 0) names += new_owner ? "; " : ", ";
                if (new_owner && !owner.empty()) names += owner + " parcel: ";
                names += label;
            }
            out += "  " + names + ": " + g.reason + "\n";
        }
    }
    if (r.winds) table_winds(out, *r.winds);
}

// "at the ground (965.0 hPa) temperature 30.0 °C, tapering to the observed at
// 815.0 hPa; dew point as observed".
std::string adjustment_text(const LowLevelAdjustment& a) {
    const auto part = [](const char* name, const std::optional<double>& value, const std::optional<double>& top) {
        // Both the ground value and the top are needed; if either is empty, the quantity is
        // described as unadjusted.
        if (!value || !top) return std::string(name) + " as observed";
        return std::string(name) + " " + number(*value, 1) + " °C, tapering to the observed at " + number(*top, 1) +
               " hPa";
    };
    return "at the ground (" + number(a.ground_pressure_hpa, 1) + " hPa) " +
           part("temperature", a.temperature_c, a.temperature_top_hpa) + "; " +
           part("dew point", a.dew_point_c, a.dew_point_top_hpa);
}

}  // namespace

std::string indices_json(const IndicesReport& report) {
    std::string out = "{\n";
    // The report is passed as its Indices base, so only the observed set is written here.
    json_indices(out, report, "");
    if (report.adjusted) {
        out += ",\n  \"adjusted\": {\n";
        if (report.adjustment) {
            const LowLevelAdjustment& a = *report.adjustment;
            // Ends with a comma because the parcels of the adjusted set always follow in the same
            // object.
            out += "    \"adjustment\": {\"ground_pressure_hpa\": " + number(a.ground_pressure_hpa, 1) +
                   ", \"t_surface_c\": " + json_value(a.temperature_c, 1) +
                   ", \"t_adjust_top_hpa\": " + json_value(a.temperature_top_hpa, 1) +
                   ", \"td_surface_c\": " + json_value(a.dew_point_c, 1) +
                   ", \"td_adjust_top_hpa\": " + json_value(a.dew_point_top_hpa, 1) + "},\n";
        }
        // The two-space indent puts these members at four spaces, level with the "adjustment" key
        // written by hand above.
        json_indices(out, *report.adjusted, "  ");
        out += "\n  }";
    }
    out += "\n}";
    return out;
}

std::string indices_table(const IndicesReport& report) {
    std::string out = "Indices of the sounding as observed (" + std::to_string(report.level_count) + " levels used)";
    if (report.adjusted) out += "; the run adjusts its lowest levels: the sounding it uses follows";
    out += "\n\n";
    table_indices(out, report);
    if (report.adjusted) {
        out += "\nIndices of the sounding as the run adjusts it (" + std::to_string(report.adjusted->level_count) +
               " levels used)";
        if (report.adjustment) out += ": " + adjustment_text(*report.adjustment);
        out += "\n\n";
        table_indices(out, *report.adjusted);
    }
    return out;
}

}  // namespace convcast
