/*
 * Merges the values a command line gives for a run into one list of assignments, and rewrites or
 * annotates settings files as text. The values of --surface and of a sweep become assignments
 * first; values_for joins them with those of --set, and apply_assignments puts the result into a
 * Settings. For files, settings_file_entries finds the byte range of each value and
 * settings_text_with_values replaces those ranges. Fields are told apart by the address of their
 * SettingField, so setting_field and setting_fields must hand out the same objects.
 */
#include "io/settings_files.h"

#include <algorithm>
#include <stdexcept>

#include "common/number_reader.h"
#include "common/text_output.h"
#include "forecast/settings_text.h"

namespace convcast {

SurfaceValues parse_surface_values(std::string_view text) {
    const std::size_t comma = text.find(',');
    SurfaceValues surface;
    const auto expected = [&] {
        return std::invalid_argument("'" + std::string(text) +
                                     "': expected T,TD, the temperature and the dew point at the ground in °C "
                                     "(e.g. 33,12)");
    };
    // The test for a missing comma has to come first: npos + 1 wraps to 0, and the dew point would
    // be read from the whole text.
    if (comma == std::string_view::npos || !parse_real(text.substr(0, comma), surface.temperature_c) ||
        !parse_real(text.substr(comma + 1), surface.dew_point_c))
        throw expected();
    if (surface.dew_point_c > surface.temperature_c)
        throw std::invalid_argument("'" + std::string(text) + "': the dew point " + number_text(surface.dew_point_c) +
                                    " °C is above the temperature " + number_text(surface.temperature_c) +
                                    " °C; expected T,TD with TD at or below T");
    return surface;
}

std::vector<SettingAssignment> surface_assignments(const SurfaceValues& surface, double lowest_pressure_hpa) {
    const double top = lowest_pressure_hpa - surface_adjustment_depth_hpa;
    const auto value = [](auto member, double v) {
        const SettingField& field = setting_field(member);
        return SettingAssignment{&field, v, setting_value_text(field, v)};
    };
    return {value(&Settings::t_adjust_on, 1),        value(&Settings::t_surface_c, surface.temperature_c),
            value(&Settings::t_adjust_top_hpa, top), value(&Settings::td_adjust_on, 1),
            value(&Settings::td_surface_c, surface.dew_point_c), value(&Settings::td_adjust_top_hpa, top)};
}

std::vector<SettingAssignment> adjustment_of_varied(const SettingAssignment& varied, double lowest_pressure_hpa) {
    const double top = lowest_pressure_hpa - surface_adjustment_depth_hpa;
    const auto value = [](auto member, double v) {
        const SettingField& field = setting_field(member);
        return SettingAssignment{&field, v, setting_value_text(field, v)};
    };
    if (varied.field == &setting_field(&Settings::t_surface_c))
        return {value(&Settings::t_adjust_on, 1), value(&Settings::t_adjust_top_hpa, top)};
    if (varied.field == &setting_field(&Settings::td_surface_c))
        return {value(&Settings::td_adjust_on, 1), value(&Settings::td_adjust_top_hpa, top)};
    return {};
}

bool is_low_level_adjustment(const SettingField& field) {
    // The surface values and the pressure are zero because just the fields of the list are
    // compared. Taking the list from surface_assignments keeps this test in step with what
    // --surface sets.
    for (const SettingAssignment& a : surface_assignments({}, 0))
        if (a.field == &field) return true;
    return false;
}

std::vector<std::string> idle_adjustment_notes(const Settings& settings, const std::vector<SettingAssignment>& given) {
    struct Adjustment {
        const SettingField& on;
        const char* what;
        std::vector<const SettingField*> values;
    };
    const Adjustment adjustments[] = {
        {setting_field(&Settings::t_adjust_on), "temperature",
         {&setting_field(&Settings::t_surface_c), &setting_field(&Settings::t_adjust_top_hpa)}},
        {setting_field(&Settings::td_adjust_on), "dew-point",
         {&setting_field(&Settings::td_surface_c), &setting_field(&Settings::td_adjust_top_hpa)}},
    };
    std::vector<std::string> notes;
    for (const Adjustment& a : adjustments) {
        if (setting_value(settings, a.on) != 0) continue;
        std::string values;
        for (const SettingAssignment& g : given)
            if (std::find(a.values.begin(), a.values.end(), g.field) != a.values.end())
                values += (values.empty() ? "" : ", ") + std::string(g.field->name) + "=" + g.text;
        if (!values.empty())
            notes.push_back(values + ": the " + a.what + " adjustment is off (setting " +
                            std::to_string(a.on.position) + ", " + std::string(a.on.name) +
                            " = 0), so this changes nothing; --set " + std::string(a.on.name) +
                            "=1 or '--surface T,TD' turns it on");
    }
    return notes;
}

std::vector<SettingAssignment> SettingsChoice::values_for(double lowest_pressure_hpa) const {
    std::vector<SettingAssignment> all;
    // The order of the four groups is their precedence, since the last one given for a field is
    // kept below. With --surface 33,12 over 838 hPa, t_adjust_top_hpa starts as 688; --set
    // t_adjust_top_hpa=700 comes later and wins, and a varied t_surface_c of 35 replaces the 33.
    if (surface) all = surface_assignments(*surface, lowest_pressure_hpa);
    for (const SettingAssignment& v : varied)
        for (SettingAssignment& a : adjustment_of_varied(v, lowest_pressure_hpa)) all.push_back(std::move(a));
    all.insert(all.end(), assignments.begin(), assignments.end());
    all.insert(all.end(), varied.begin(), varied.end());
    // One per setting, the last given, in file order.
    std::vector<SettingAssignment> values;
    for (const SettingField& field : setting_fields()) {
        // Points into `all`, which must not grow from here on. For a field that nobody gives it
        // stays null and the field is left out, so the list does not touch that setting.
        const SettingAssignment* last = nullptr;
        for (const SettingAssignment& a : all)
            if (a.field == &field) last = &a;
        if (last) values.push_back(*last);
    }
    return values;
}

std::vector<const SettingField*> SettingsChoice::changed_fields() const {
    std::vector<const SettingField*> fields;
    // The pressure changes the values of the tops but not which fields are set, so 0 serves.
    for (const SettingAssignment& a : values_for(0)) fields.push_back(a.field);
    return fields;
}

void apply_assignments(Settings& settings, const std::vector<SettingAssignment>& assignments) {
    for (const SettingAssignment& a : assignments) assign_setting(settings, *a.field, a.value);
}

std::string setting_value_text(const SettingField& field, double value) {
    if (field.is_integer()) return std::to_string(static_cast<std::int32_t>(value));
    return setting_real_text(value);
}

std::vector<SettingsFileEntry> settings_file_entries(std::string_view content) {
    const std::vector<TextLine> lines = split_lines(content);
    std::vector<SettingsFileEntry> entries;
    std::size_t next = 0;
    // Works only on views into `content` itself. The comment lines returned are such views too, so
    // they are valid no longer than its bytes.
    const auto offset_of = [&content](std::string_view text) {
        return static_cast<std::size_t>(text.data() - content.data());
    };
    for (int position = 1; position <= setting_count; ++position) {
        SettingsFileEntry entry;
        // Blank lines are skipped before each of the three lines. The third pass just finds the
        // value line and leaves `next` on it; an entry cut short by the end of the content is
        // dropped whole.
        for (int line = 0; line < 3; ++line) {
            while (next < lines.size() && is_blank_line(lines[next].text)) ++next;
            if (next >= lines.size()) return entries;
            if (line < 2) {
                std::string_view text = lines[next++].text;
                while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
                (line == 0 ? entry.first_comment : entry.second_comment) = text;
            }
        }
        const std::string_view text = lines[next].text;
        entry.value_line = lines[next].number;
        ++next;
        // The value ends at a blank or a comma: in "  3000.0, radius" it starts at 2 and has
        // length 6. A line that opens with a comma gives length 0.
        std::size_t start = 0;
        while (start < text.size() && is_blank(text[start])) ++start;
        std::size_t end = start;
        while (end < text.size() && !is_blank(text[end]) && text[end] != ',') ++end;
        entry.value_offset = offset_of(text) + start;
        entry.value_length = end - start;
        entries.push_back(entry);
    }
    return entries;
}

std::string settings_text_with_values(std::string_view content, const std::vector<SettingAssignment>& assignments,
                                      const std::string& file_name) {
    Settings expected = read_settings(content, file_name);  // refuses what is no settings file
    apply_assignments(expected, assignments);

    std::vector<std::pair<std::size_t, std::size_t>> items;  // offset and length of each entry's value
    for (const SettingsFileEntry& entry : settings_file_entries(content))
        items.emplace_back(entry.value_offset, entry.value_length);

    std::vector<std::string> replacement(setting_count);
    std::vector<bool> replaced(setting_count, false);
    for (const SettingAssignment& a : assignments) {
        const auto index = static_cast<std::size_t>(a.field->position - 1);
        // The text comes from `expected`, not from the assignment, so when a field is given twice
        // both passes write the final value.
        replacement[index] = setting_value_text(*a.field, setting_value(expected, *a.field));
        replaced[index] = true;
    }
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An entry left alone is not copied here; its bytes go out with the next piece. For a
        // replaced value at offset 40 with length 6, the bytes up to 39 are copied, the new text
        // follows, and copying resumes at 46.
        if (!replaced[i]) continue;
        out.append(content.substr(copied, items[i].first - copied));
        out += replacement[i];
        copied = items[i].first + items[i].second;
    }
    out.append(content.substr(copied));

    // The new text must read as the values meant; a value whose remark would
    // join it (none is written so) would show here.
    const Settings written = read_settings(out, file_name);
    // The comparison is exact, so setting_value_text must give reals with enough digits to read
    // back unchanged. A mismatch is a logic_error because the input itself was already accepted
    // above.
    for (const SettingField& field : setting_fields())
        if (setting_value(written, field) != setting_value(expected, field))
            throw std::logic_error("the rewritten settings do not read back: entry " + std::to_string(field.position));
    return out;
}

std::string described_settings_file_bytes(const Settings& settings) {
    const std::string plain = settings_file_bytes(settings);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < plain.size();) {
        // Relies on CRLF after every line, the last included, because the next start is counted
        // from the place found.
        const std::size_t end = plain.find("\r\n", start);
        lines.push_back(std::string_view(plain).substr(start, end - start));
        start = end + 2;
    }
    std::string bytes;
    for (const SettingField& field : setting_fields()) {
        const auto first = static_cast<std::size_t>(field.position - 1) * 3;
        const std::string unit = field.unit.empty() ? std::string("none") : std::string(field.unit);
        bytes += lines[first];
        // Only the added text is converted; the lines from `plain` are already in the file's
        // encoding and would be spoiled by a second conversion.
        bytes += to_cp1251(" | " + std::string(field.name) + ": " + std::string(field.description));
        bytes += "\r\n";
        bytes += to_cp1251("Unit: " + unit + ". Default: " + setting_value_text(field, field.default_value) + ". ");
        bytes += lines[first + 1];
        bytes += "\r\n";
        bytes += lines[first + 2];
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace convcast
